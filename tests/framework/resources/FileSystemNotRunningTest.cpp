/*
 * Checks what ResourceManager and FileStream return, throw and log when PhysFS is not initialized.
 * Table rows wrap one call each and turn its outcome into a string; a parameterized test runs a
 * row and compares that string, and for some operation rows also the end of the last log line.
 * Operation rows run in two states, never started and shut down after a working session, while
 * stream rows use a stream opened just before the shutdown. The lifecycle tests between them cover
 * repeated starts, repeated shutdowns and a restart. PhysFS state belongs to the whole process, so
 * a test that starts it has to shut it down again before it ends.
 */
#include <algorithm>
#include <functional>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/resources/FileStream.h"
#include "framework/resources/ResourceManager.h"
#include "support/StoredZip.h"
#include "support/TemporaryDirectory.h"

using ::testing::EndsWith;
using ::testing::IsEmpty;

namespace {

// The log history is shared by the whole process, so the result says something about an operation
// only if it is read right after that operation. With no history the result is "", because back()
// on an empty container is undefined.
std::string lastLogLine()
{
    const auto history = g_logger.getHistory();
    return history.empty() ? std::string() : history.back().text;
}

// Turns a thrown error into plain text so that a table row can compare it like a return value.
// Only stdext::exception is caught; another exception type escapes and fails the test. A call that
// returns normally yields the marker text, which the "close" stream row expects.
template<typename Call>
std::string thrownBy(Call&& call)
{
    try {
        call();
    } catch (const stdext::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

std::string text(bool value)
{
    return value ? "true" : "false";
}

// The comma goes in front of an item once the result holds text, so {"a", "b"} gives "a,b" and an
// empty list gives "", the value the listDirectoryFiles row expects.
std::string joined(const std::vector<std::string>& items)
{
    std::string result;
    for (const std::string& item : items)
        result += (result.empty() ? "" : ",") + item;
    return result;
}

// --- every operation while PhysFS is not running --------------------------

struct OperationCase
{
    // Becomes part of the generated test name, so it has to be unique in the table and may hold
    // only letters, digits, underscores and spaces; the spaces are replaced later.
    const char* name;
    // Runs the operation; dir is a real directory holding init.lua and is
    // the mounted root in the session that was shut down.
    std::function<std::string(ResourceManager&, const std::string& dir)> call;
    // Compared in full with the text that call returns, so messages must match to the last
    // character.
    std::string expected;
    // The end of the error line the operation logs; empty: none is checked.
    std::string logEnd;
};

// googletest prints a test's parameter through this operator; without it a failure would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const OperationCase& c)
{
    return out << c.name;
}

// Failed reads throw and name "not initialized" as the reason, while failed writes return false
// and leave the reason in the log. Log endings that begin with a closing quote leave out the path
// before it, since that path depends on the run.
const OperationCase OperationCases[] = {
    {"fileExists", [](ResourceManager& r, auto&) { return text(r.fileExists("/init.lua")); }, "false", ""},
    {"directoryExists", [](ResourceManager& r, auto&) { return text(r.directoryExists("/")); }, "false", ""},
    {"readFileContents", [](ResourceManager& r, auto&) { return thrownBy([&] { r.readFileContents("/init.lua"); }); },
     "unable to open file '/init.lua': not initialized", ""},
    {"readIntoStream",
     [](ResourceManager& r, auto&) {
         // Only gives the call a destination; the row checks the exception, not the contents.
         std::stringstream stream;
         return thrownBy([&] { r.readIntoStream("/init.lua", stream); });
     },
     "unable to open file '/init.lua': not initialized", ""},
    {"openForReading", [](ResourceManager& r, auto&) { return thrownBy([&] { r.openForReading("/init.lua"); }); },
     "unable to open file '/init.lua': not initialized", ""},
    {"openForWriting", [](ResourceManager& r, auto&) { return thrownBy([&] { r.openForWriting("out.bin"); }); },
     "failed to create file 'out.bin': not initialized", ""},
    {"writeFileContents", [](ResourceManager& r, auto&) { return text(r.writeFileContents("out.txt", "x")); },
     "false", "not initialized"},
    {"writeFileBytes creating directories",
     [](ResourceManager& r, auto&) { return text(r.writeFileBytes("a/b.txt", "x", 1, true)); }, "false",
     "Unable to create directory 'a': not initialized"},
    {"writeFileContentsToWorkDir",
     [](ResourceManager& r, auto&) { return text(r.writeFileContentsToWorkDir("out.txt", "x")); }, "false",
     "': not initialized"},
    {"makeDir", [](ResourceManager& r, auto&) { return text(r.makeDir("d")); }, "false", ""},
    {"deleteFile", [](ResourceManager& r, auto&) { return text(r.deleteFile("/init.lua")); }, "false", ""},
    {"listDirectoryFiles", [](ResourceManager& r, auto&) { return joined(r.listDirectoryFiles("/", true, false, true)); },
     "", ""},
    {"getRealDir", [](ResourceManager& r, auto&) { return r.getRealDir("/init.lua"); }, "", ""},
    {"getBaseDir", [](ResourceManager& r, auto&) { return r.getBaseDir(); }, "", ""},
    {"getUserDir", [](ResourceManager& r, auto&) { return r.getUserDir(); }, "", ""},
    {"setWriteDir", [](ResourceManager& r, auto& dir) { return text(r.setWriteDir(dir)); }, "false",
     "': not initialized"},
    {"setupUserWriteDir", [](ResourceManager& r, auto&) { return text(r.setupUserWriteDir("app/")); }, "false",
     "Unable to create write directory 'app/': not initialized"},
    {"addSearchPath", [](ResourceManager& r, auto& dir) { return text(r.addSearchPath(dir)); }, "false", ""},
    {"removeSearchPath", [](ResourceManager& r, auto& dir) { return text(r.removeSearchPath(dir)); }, "false", ""},
    {"findWorkDirectoryAmong",
     [](ResourceManager& r, auto& dir) { return text(r.findWorkDirectoryAmong({dir}, "init.lua")); }, "false", ""},
    {"searchAndAddPackages",
     [](ResourceManager& r, auto&) {
         // The call's own outcome is not looked at. The number of search paths afterwards shows
         // whether a package was mounted.
         r.searchAndAddPackages("/", ".zip");
         return std::to_string(r.getSearchPaths().size());
     },
     "0", ""},
    // A listing of the disk needs no virtual file system; only the mount it
    // makes on the way is skipped.
    {"getDirectoryFiles", [](ResourceManager& r, auto& dir) { return joined(r.getDirectoryFiles(dir, true, false)); },
     "init.lua", ""},
    {"fileChecksum", [](ResourceManager& r, auto&) { return r.fileChecksum("/init.lua"); }, "", ""},
    {"filesChecksums", [](ResourceManager& r, auto&) { return std::to_string(r.filesChecksums({}).size()); }, "0",
     ""},
    {"fileSha256", [](ResourceManager& r, auto&) { return r.fileSha256("/init.lua"); }, "", ""},
    {"writeDownloadedFile", [](ResourceManager& r, auto&) { return text(r.writeDownloadedFile("f.txt", "out.txt", false)); },
     "false", "not initialized"},
    {"writeDownloadedFileToWorkDir",
     [](ResourceManager& r, auto&) { return text(r.writeDownloadedFileToWorkDir("f.txt", "out.txt", false)); },
     "false", "': not initialized"},
    {"extractDownloadedArchive",
     [](ResourceManager& r, auto&) { return text(r.extractDownloadedArchive("pack.zip", "dest", "", false)); },
     "false", "Unable to create directory 'dest/a': not initialized"},
    {"updateFiles",
     [](ResourceManager& r, auto&) {
         // The row returns a fixed empty string, so the comparison with expected holds by itself
         // and the log ending carries the check.
         r.updateFiles({"/f.txt"});
         return std::string();
     },
     "", "Cannot write file: f.txt"},
};

// true: PhysFS ran with the directory mounted and writable, then was shut
// down; false: it was never started.
class NotRunning : public ::testing::TestWithParam<std::tuple<OperationCase, bool>>
{
protected:
    // Prepares both states. A failed ASSERT here makes googletest skip the test body, so no row
    // runs against a half-built session.
    void SetUp() override
    {
        // A session left over from another test would make the never-started half of the table run
        // against a live file system.
        ASSERT_FALSE(PHYSFS_isInit()) << "an earlier test left the file system running";
        dir.write("init.lua", "-- init");
        // Supplies the downloads that the table asks for, so those rows get past the lookup and
        // fail at the write. The archive's entry a/b.txt, extracted below "dest", needs the parent
        // "dest/a", which is the directory named in the expected log line.
        resources.setDownloadLookup([](std::string_view name) -> std::optional<std::string> {
            if (name == "f.txt")
                return "body";
            if (name == "pack.zip")
                return makeStoredZip({{"a/b.txt", "inner"}});
            return std::nullopt;
        });
        // The second tuple element selects the state; for false no PhysFS call is made beyond the
        // check above.
        if (std::get<1>(GetParam())) {
            resources.init("test_resources");
            ASSERT_TRUE(resources.findWorkDirectoryAmong({dir.slashed()}, "init.lua"));
            ASSERT_TRUE(resources.setWriteDir(dir.slashed()));
            // Proves that the mount worked, so a failure after terminate() comes from the shutdown
            // and not from a bad setup.
            ASSERT_EQ(resources.readFileContents("/init.lua"), "-- init");
            resources.terminate();
        }
    }

    // Declared before resources and therefore destroyed after it.
    TemporaryDirectory dir{"zrc-not-running"};
    ResourceManager resources;
};

// The log line is read straight after the call, before anything else can add to the history.
TEST_P(NotRunning, FailsAsForAMissingFile)
{
    const OperationCase& c = std::get<0>(GetParam());
    EXPECT_EQ(c.call(resources, dir.slashed()), c.expected);
    // An empty ending would match whatever line came last, so such rows skip the check.
    if (!c.logEnd.empty()) {
        EXPECT_THAT(lastLogLine(), EndsWith(c.logEnd));
    }
    // An operation must not start PhysFS on its own as a side effect.
    EXPECT_FALSE(PHYSFS_isInit());
    // Nothing reached the disk.
    EXPECT_EQ(dir.read("init.lua"), "-- init");
    // out.txt is the target of several write rows and dest that of the archive row; neither may
    // appear, not even as an empty file or directory.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "dest"));
}

// Combine pairs each row with both values of Bool(), so one new row in the table adds two tests.
INSTANTIATE_TEST_SUITE_P(Operations, NotRunning,
                         ::testing::Combine(::testing::ValuesIn(OperationCases), ::testing::Bool()),
                         [](const auto& info) {
                             // googletest accepts only letters, digits and underscores in names.
                             // "writeFileBytes creating directories" with true becomes
                             // "writeFileBytes_creating_directories_AfterShutdown".
                             std::string name = std::get<0>(info.param).name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name + (std::get<1>(info.param) ? "_AfterShutdown" : "_NeverStarted");
                         });

// --- start and shutdown -----------------------------------------------------

TEST(FileSystemLifecycle, ShutdownWithoutStartDoesNothing)
{
    ResourceManager resources;
    // The first call has no session to end and the second repeats it; both must return normally.
    resources.terminate();
    resources.terminate();
    EXPECT_FALSE(PHYSFS_isInit());
}

// Walks one manager through start, second start, shutdown, second shutdown and restart. The steps
// build on each other, so their order matters.
TEST(FileSystemLifecycle, StartingTwiceKeepsTheMountsAndARestartBeginsEmpty)
{
    TemporaryDirectory dir{"zrc-lifecycle"};
    dir.write("a.txt", "first");
    ResourceManager resources;

    resources.init("test_resources");
    ASSERT_TRUE(resources.addSearchPath(dir.slashed()));
    ASSERT_TRUE(resources.setWriteDir(dir.slashed()));
    // A second start has to leave the running session alone: the mount and the write directory set
    // above must still answer below.
    resources.init("test_resources");
    EXPECT_EQ(resources.readFileContents("/a.txt"), "first");
    EXPECT_EQ(resources.getWriteDir(), dir.slashed());

    resources.terminate();
    // The reason differs from the one expected after the restart: "not initialized" means PhysFS
    // is down, "not found" means it runs but has nothing mounted that holds the file.
    EXPECT_EQ(thrownBy([&] { resources.readFileContents("/a.txt"); }), "unable to open file '/a.txt': not initialized");
    resources.terminate();

    // Shutting down dropped every mount and the write directory; the
    // restarted file system starts without them and takes them again.
    resources.init("test_resources");
    EXPECT_THAT(resources.getSearchPaths(), IsEmpty());
    EXPECT_EQ(resources.getWriteDir(), "");
    EXPECT_EQ(thrownBy([&] { resources.readFileContents("/a.txt"); }), "unable to open file '/a.txt': not found");
    ASSERT_TRUE(resources.addSearchPath(dir.slashed()));
    EXPECT_EQ(resources.readFileContents("/a.txt"), "first");
    ASSERT_TRUE(resources.setWriteDir(dir.slashed()));
    EXPECT_TRUE(resources.writeFileContents("b.txt", "second"));
    EXPECT_EQ(dir.read("b.txt"), "second");
    // Leaves PhysFS down, as the check at the top of NotRunning::SetUp demands.
    resources.terminate();
}

// --- streams whose file system was shut down --------------------------------

struct StreamCase
{
    const char* name;
    // Selects how the stream is opened: true writes w.bin, false reads /f.bin. The expected
    // messages quote the path just as it was passed, with or without the leading slash.
    bool writer;
    std::function<std::string(FileStream&)> call;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const StreamCase& c)
{
    return out << c.name;
}

// Shutting PhysFS down closed the stream's handle: no operation may touch it.
class StreamAfterShutdown : public ::testing::TestWithParam<StreamCase>
{};

// The stream has to be opened while PhysFS runs and used after terminate(), so the order of these
// lines is the test.
TEST_P(StreamAfterShutdown, FailsWithoutTouchingTheClosedHandle)
{
    TemporaryDirectory dir{"zrc-stream-shutdown"};
    // The explicit length 5 keeps the zero byte, where a plain C string would end. The literal is
    // split because the letters a, b and c are hex digits and would otherwise join the \x00
    // escape.
    dir.write("f.bin", std::string("\x03\x00" "abc", 5));
    ResourceManager resources;
    resources.init("test_resources");
    // There is no addSearchPath call: setting the write directory also mounts it for reading,
    // which lets openForReading find /f.bin.
    ASSERT_TRUE(resources.setWriteDir(dir.slashed()));
    FileStreamPtr stream = GetParam().writer ? resources.openForWriting("w.bin") : resources.openForReading("/f.bin");
    resources.terminate();

    EXPECT_EQ(GetParam().call(*stream), GetParam().expected);
    // Releases the stream while PhysFS is still down, so letting go of it after a shutdown is
    // tested as well.
    stream.reset();
}

// tell and size report failure as -1, close ends quietly, and the remaining rows throw an error
// that names the file and the failed action.
INSTANTIATE_TEST_SUITE_P(
    Operations, StreamAfterShutdown,
    ::testing::Values(
        StreamCase{"tell", false, [](FileStream& s) { return std::to_string(s.tell()); }, "-1"},
        StreamCase{"size", false, [](FileStream& s) { return std::to_string(s.size()); }, "-1"},
        StreamCase{"seek", false, [](FileStream& s) { return thrownBy([&] { s.seek(1); }); },
                   "in file '/f.bin': seek failed: not initialized"},
        StreamCase{"getU8", false, [](FileStream& s) { return thrownBy([&] { s.getU8(); }); },
                   "in file '/f.bin': read failed: not initialized"},
        StreamCase{"getU32", false, [](FileStream& s) { return thrownBy([&] { s.getU32(); }); },
                   "in file '/f.bin': read failed: not initialized"},
        // The length is read first; the body must not be read either.
        StreamCase{"getString", false, [](FileStream& s) { return thrownBy([&] { s.getString(); }); },
                   "in file '/f.bin': read failed: not initialized"},
        StreamCase{"read", false,
                   [](FileStream& s) {
                       char buffer[4];
                       return thrownBy([&] { s.read(buffer, 1, 4); });
                   },
                   "in file '/f.bin': read failed: not initialized"},
        StreamCase{"loadIntoMemory", false, [](FileStream& s) { return thrownBy([&] { s.loadIntoMemory(); }); },
                   "in file '/f.bin': unable to read file data: not initialized"},
        StreamCase{"close", false, [](FileStream& s) { return thrownBy([&] { s.close(); }); }, "(nothing thrown)"},
        StreamCase{"addU32", true, [](FileStream& s) { return thrownBy([&] { s.addU32(7); }); },
                   "in file 'w.bin': write failed: not initialized"},
        StreamCase{"addString", true, [](FileStream& s) { return thrownBy([&] { s.addString("abc"); }); },
                   "in file 'w.bin': write failed: not initialized"},
        StreamCase{"flush", true, [](FileStream& s) { return thrownBy([&] { s.flush(); }); },
                   "in file 'w.bin': flush failed: not initialized"},
        StreamCase{"flush of writes held in memory", true,
                   [](FileStream& s) {
                       // The first two calls are outside thrownBy, so they must succeed without
                       // PhysFS: the write lands in memory and only the flush needs the file.
                       s.loadIntoMemory();
                       s.addU32(7);
                       return thrownBy([&] { s.flush(); });
                   },
                   "in file 'w.bin': flush failed: not initialized"}),
    [](const auto& info) {
        // Same rule as for the operation names: "flush of writes held in memory" becomes
        // "flush_of_writes_held_in_memory".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace
