/*
 * Exercises ResourceManager on real temporary directories with PhysFS running. Most tests put
 * files on disk directly, act through the manager and then check the outcome from the other side:
 * files written through the manager are read from disk, and files placed on disk are read through
 * the manager. The fixture starts PhysFS before a test and shuts it down afterwards, so mounts and
 * write directories do not carry over. The log is shared by the process, so its last line is read
 * right after the call that should have written it. The tests that change an environment variable
 * or a process limit restore it or do so in a child process.
 */
#include "framework/resources/ResourceManager.h"

#include <map>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <physfs.h>
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>

#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "support/StoredZip.h"
#include "support/TemporaryDirectory.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Asks PhysFS itself instead of the manager, so it also shows the mounted work directory, which
// getSearchPaths() does not list after discovery. PhysFS allocates the null-terminated list: the
// strings are copied out before freeList releases it, and a null list gives an empty result.
std::vector<std::string> physfsSearchPath()
{
    std::vector<std::string> result;
    char** list = PHYSFS_getSearchPath();
    for (char** entry = list; entry && *entry; ++entry)
        result.emplace_back(*entry);
    PHYSFS_freeList(list);
    return result;
}

// Takes its own copy of the history and returns "" when nothing has been logged, so a matcher
// fails with a readable message instead of reading past an empty container.
std::string lastLogLine()
{
    const auto history = g_logger.getHistory();
    return history.empty() ? std::string() : history.back().text;
}

// Every test starts PhysFS afresh, so that no mount outlives its test.
class ResourceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { resources.init("test_resources"); }
    // Runs even when a test body stops at a failed ASSERT, so the next test still finds PhysFS
    // shut down.
    void TearDown() override { resources.terminate(); }

    // Makes root the work directory, as the start-up discovery would.
    void useRootAsWorkDir()
    {
        // Only the presence of the probe matters, so an empty file is enough. The ASSERT below
        // leaves just this helper on failure; the calling test goes on.
        root.write("init.lua", "");
        ASSERT_TRUE(resources.findWorkDirectoryAmong({root.slashed()}, "init.lua"));
    }

    // Declared before resources, so the manager is destroyed first.
    TemporaryDirectory root{"zrc-resources"};
    ResourceManager resources;
};

// --- work directory -------------------------------------------------------

TEST_F(ResourceManagerTest, TheFirstCandidateHoldingTheProbeBecomesTheMountedWorkDir)
{
    TemporaryDirectory empty{"zrc-empty"}, first{"zrc-first"}, second{"zrc-second"}, directory{"zrc-dir"};
    first.write("init.lua", "-- first");
    second.write("init.lua", "-- second");
    // A directory named as the probe is not the probe.
    directory.write("init.lua/inner.lua", "-- a directory");
    // This directory is never created, which gives a candidate that cannot be mounted at all.
    const std::string missing = (empty / "not-there/").generic_string();

    // The first three candidates fail for different reasons: no directory, no probe, and a probe
    // that is a directory. The fourth matches, and the fifth must lose although it holds the probe
    // too.
    ASSERT_TRUE(resources.findWorkDirectoryAmong(
        {missing, empty.slashed(), directory.slashed(), first.slashed(), second.slashed()}, "init.lua"));

    EXPECT_EQ(resources.getWorkDir(), first.slashed());
    EXPECT_EQ(resources.readFileContents("/init.lua"), "-- first");
    // The candidates that lacked the probe were unmounted again, and the
    // work directory is not one of the added search paths.
    EXPECT_EQ(physfsSearchPath().size(), 1u);
    EXPECT_THAT(resources.getSearchPaths(), IsEmpty());
}

// Both candidates exist and can be mounted, so a mount made for the probe check and not undone
// would show up in the PhysFS list.
TEST_F(ResourceManagerTest, NoCandidateHoldingTheProbeLeavesNothingMounted)
{
    TemporaryDirectory a{"zrc-a"}, b{"zrc-b"};
    EXPECT_FALSE(resources.findWorkDirectoryAmong({a.slashed(), b.slashed()}, "init.lua"));
    EXPECT_THAT(physfsSearchPath(), IsEmpty());
    EXPECT_EQ(resources.getWorkDir(), "");
}

// The order decides who wins, because the search stops at the first candidate holding the probe:
// the current directory comes before the executable's own. The size is asserted first, since the
// indexing below needs five entries.
TEST_F(ResourceManagerTest, CandidatesStartWithTheCurrentAndTheExecutableDirectory)
{
    const std::vector<std::string> candidates = resources.workDirectoryCandidates();
    const std::string base = resources.getBaseDir();
    ASSERT_EQ(candidates.size(), 5u);
    EXPECT_EQ(candidates[0], std::filesystem::current_path().generic_string() + "/");
    EXPECT_EQ(candidates[1], base);
    EXPECT_EQ(candidates[2], base + "/game_data/");
    EXPECT_EQ(candidates[3], base + "../");
    EXPECT_EQ(candidates[4], base + "../share/talvuren/");
}

using ResourceManagerDeathTest = ResourceManagerTest;

// The alias gives the suite a name ending in DeathTest, and googletest runs such suites before the
// others.
TEST_F(ResourceManagerDeathTest, NoWorkDirectoryIsFatal)
{
    // In this style the child process starts the test program again and runs only this test up to
    // the exit statement, instead of continuing from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(resources.requireWorkDirectory("no-such-probe-file-7c1e.lua"), ::testing::ExitedWithCode(255),
                "Unable to find work directory, the application cannot be initialized\\.");
}

// --- paths -----------------------------------------------------------------

struct ResolveCase
{
    const char* path;
    const char* scriptDir; // null: no script runs
    // When true the script directory is ignored: "img/x.png" under "modules/x" resolves to
    // "/img/x.png" instead of "/modules/x/img/x.png".
    bool drawing;
    const char* expected;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the fixture's.
class ResolvePathTest : public ResourceManagerTest, public ::testing::WithParamInterface<ResolveCase>
{};

TEST_P(ResolvePathTest, Resolves)
{
    const ResolveCase& c = GetParam();
    // The provider is installed only for a non-null directory, so the null row runs with no
    // provider and the "" row with one that returns nothing; both must give "/a.lua".
    if (c.scriptDir)
        resources.setSourcePathProvider([dir = std::string(c.scriptDir)] { return dir; });
    resources.setDrawingThreadTest([drawing = c.drawing] { return drawing; });
    EXPECT_EQ(resources.resolvePath(c.path), c.expected);
}

// Relative paths are put below the script directory and absolute ones ignore it. A double slash
// shrinks to one without a second look at the result: "/a//b" becomes "/a/b", but "///a" becomes
// "//a".
INSTANTIATE_TEST_SUITE_P(Cases, ResolvePathTest, ::testing::Values(
    ResolveCase{"a.lua", "modules/x", false, "/modules/x/a.lua"},
    ResolveCase{"a.lua", nullptr, false, "/a.lua"},
    ResolveCase{"a.lua", "", false, "/a.lua"},
    ResolveCase{"/a//b", "modules/x", false, "/a/b"},
    ResolveCase{"///a", nullptr, false, "//a"},
    ResolveCase{"/data/x.png", "modules/x", false, "/data/x.png"},
    ResolveCase{"img/x.png", "modules/x", true, "/img/x.png"},
    ResolveCase{"sub//x.png", "modules/x/", false, "/modules/x/sub/x.png"}));

// These functions work on text alone, so the test needs neither the fixture nor a running PhysFS.
// A type matches only as a dot plus the exact letters at the end: "apng" has no dot and "a.PNG"
// differs in case, so both get ".png" appended.
TEST(ResourceManagerNames, FileTypesAndGuessedPaths)
{
    ResourceManager resources;
    struct Case { const char* name; const char* type; bool isType; const char* guessed; };
    const Case cases[] = {
        {"font", "png", false, "font.png"},
        {"font.png", "png", true, "font.png"},
        {"a.PNG", "png", false, "a.PNG.png"},
        {"apng", "png", false, "apng.png"},
        {"png", "png", false, "png.png"},
        {"dir.png/x", "png", false, "dir.png/x.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resources.isFileType(c.name, c.type), c.isType);
        EXPECT_EQ(resources.guessFilePath(c.name, c.type), c.guessed);
    }
}

// An empty result means the path was refused. Each ".." removes one earlier part: "a/../b" leaves
// "b", "a/../../x" climbs above the work directory and is refused, and "a/.." leaves nothing that
// could name a file. Backslashes count as separators, a leading slash is dropped, and a drive
// prefix is refused.
TEST(ResourceManagerNames, WorkDirPathsNeverLeaveTheWorkDir)
{
    const std::pair<const char*, const char*> cases[] = {
        {"../x", ""},
        {"a/../../x", ""},
        {"C:/x", ""},
        {"c:x", ""},
        {".", ""},
        {"..", ""},
        {"a/..", ""},
        {"", ""},
        {"/", ""},
        {"/etc/x", "etc/x"},
        {"\\a\\b.txt", "a/b.txt"},
        {"a/./b//c", "a/b/c"},
        {"a/../b", "b"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ResourceManager::sanitizeWorkDirPath(path), expected);
    }
}

// The existence check and the read have to agree on what they refuse: the first answers false, the
// second throws.
TEST_F(ResourceManagerTest, WorkDirReadsRefuseEscapingPathsAndDropALeadingSlash)
{
    useRootAsWorkDir();
    root.write("etc/x", "inside");
    for (const char* path : {"../x", "a/../../x", "C:/x", "."}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(resources.fileExistsInWorkDir(path));
        try {
            resources.readFileContentsFromWorkDir(path);
            // Non-fatal on purpose, so that the remaining paths of the loop are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const stdext::exception& e) {
            // The message quotes the path as the caller passed it, not a cleaned-up form.
            EXPECT_EQ(std::string(e.what()), std::string("invalid workdir file path '") + path + "'");
        }
    }
    // The leading slash means the root of the work directory, not of the disk; the contents
    // "inside" prove which file was read.
    EXPECT_TRUE(resources.fileExistsInWorkDir("/etc/x"));
    EXPECT_EQ(resources.readFileContentsFromWorkDir("/etc/x"), "inside");
    EXPECT_THROW(resources.readFileContentsFromWorkDir("missing"), stdext::exception);
}

// The path's text stays inside, but a link in the work directory points out.
TEST_F(ResourceManagerTest, WorkDirReadsDoNotFollowLinksOutOfTheWorkDir)
{
    useRootAsWorkDir();
    root.write("inside.txt", "inside");
    TemporaryDirectory outside{"zrc-outside"};
    outside.write("secret.txt", "secret");
    // Covers the two ways out: a link as the last part of the path, and a linked directory in the
    // middle with an ordinary file behind it.
    std::filesystem::create_symlink(outside / "secret.txt", root / "link.txt");
    std::filesystem::create_directory_symlink(outside.path(), root / "linkdir");
    // Links as such are allowed. What counts is where the target lies, and this one stays inside.
    std::filesystem::create_symlink(root / "inside.txt", root / "innerlink.txt");

    for (const char* path : {"link.txt", "linkdir/secret.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(resources.fileExistsInWorkDir(path));
        EXPECT_THAT([&] { resources.readFileContentsFromWorkDir(path); },
                    ::testing::ThrowsMessage<stdext::exception>(HasSubstr("it is not inside the work directory")));
        // The checksum reports a refused path as an empty string, where the read throws.
        EXPECT_EQ(resources.fileSha256InWorkDir(path), "");
    }
    EXPECT_TRUE(resources.fileExistsInWorkDir("innerlink.txt"));
    EXPECT_EQ(resources.readFileContentsFromWorkDir("innerlink.txt"), "inside");
}

// --- reading and existence ---------------------------------------------------

TEST_F(ResourceManagerTest, ReadsWholeFilesWithEmbeddedZeroBytes)
{
    // The length is given because the zero after "a" would otherwise end the string at one byte.
    const std::string bytes("a\0b\0\xff", 5);
    root.write("data/bin", bytes);
    ASSERT_TRUE(resources.addSearchPath(root.slashed()));
    EXPECT_EQ(resources.readFileContents("/data/bin"), bytes);
    // With "data" as the script directory the relative name "bin" resolves to "/data/bin", the
    // same file as above.
    resources.setSourcePathProvider([] { return std::string("data"); });
    EXPECT_EQ(resources.readFileContents("bin"), bytes);
}

// The error shows where the manager looked: "gone.txt" requested from a script in "mods" is
// reported as "/mods/gone.txt".
TEST_F(ResourceManagerTest, AMissingFileThrowsWithTheResolvedPath)
{
    ASSERT_TRUE(resources.addSearchPath(root.slashed()));
    resources.setSourcePathProvider([] { return std::string("mods"); });
    try {
        resources.readFileContents("gone.txt");
        FAIL() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_EQ(std::string(e.what()), "unable to open file '/mods/gone.txt': not found");
    }
}

TEST_F(ResourceManagerTest, ReadIntoStreamRewindsAndAnEmptyFileIsNotGood)
{
    root.write("text.txt", "line one\nline two");
    root.write("empty.txt", "");
    ASSERT_TRUE(resources.addSearchPath(root.slashed()));

    std::stringstream stream;
    // The stream starts out failed, so getline below works only if readIntoStream clears the state
    // as well as moving the read position to the start.
    stream.setstate(std::ios::failbit);
    resources.readIntoStream("/text.txt", stream);
    std::string line;
    ASSERT_TRUE(std::getline(stream, line));
    EXPECT_EQ(line, "line one");

    // An empty file is not an error and throws nothing. It leaves the stream at its end, so a
    // caller can detect it by testing good().
    std::stringstream empty;
    resources.readIntoStream("/empty.txt", empty);
    EXPECT_FALSE(empty.good());
    EXPECT_TRUE(empty.eof());

    std::stringstream unused;
    EXPECT_THROW(resources.readIntoStream("/none.txt", unused), stdext::exception);
}

// The two questions exclude each other: no name in the table is both. A trailing slash does not
// matter for a directory, and "/downloads" counts as a directory although nothing of that name was
// created on disk.
TEST_F(ResourceManagerTest, ExistenceTellsFilesFromDirectories)
{
    root.write("dir/file.txt", "x");
    ASSERT_TRUE(resources.addSearchPath(root.slashed()));
    struct Case { const char* name; bool file; bool directory; };
    const Case cases[] = {
        {"/dir/file.txt", true, false},
        {"/dir", false, true},
        {"/dir/", false, true},
        {"/nothing", false, false},
        {"/downloads", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resources.fileExists(c.name), c.file);
        EXPECT_EQ(resources.directoryExists(c.name), c.directory);
    }
}

// Both forms are refused, a link to a file and a path through a linked directory. The link is
// reported as missing rather than as a file that cannot be read.
TEST_F(ResourceManagerTest, SymbolicLinksDoNotLeadOutOfTheMountedRoots)
{
    TemporaryDirectory outside{"zrc-outside"};
    outside.write("secret.txt", "secret");
    std::filesystem::create_symlink(outside / "secret.txt", root / "link.txt");
    std::filesystem::create_directory_symlink(outside.path(), root / "linkdir");
    ASSERT_TRUE(resources.addSearchPath(root.slashed()));

    EXPECT_FALSE(resources.fileExists("/link.txt"));
    EXPECT_THROW(resources.readFileContents("/link.txt"), stdext::exception);
    EXPECT_THROW(resources.readFileContents("/linkdir/secret.txt"), stdext::exception);
}

// --- downloads held in memory ------------------------------------------------

class DownloadsTest : public ResourceManagerTest
{
protected:
    // The base SetUp has to come first, because addSearchPath below needs PhysFS running.
    void SetUp() override
    {
        ResourceManagerTest::SetUp();
        resources.setDownloadLookup([this](std::string_view name) -> std::optional<std::string> {
            // Recorded before the search, so misses are logged too and a test can tell whether
            // memory was consulted at all.
            lookedUp.emplace_back(name);
            const auto it = downloads.find(std::string(name));
            if (it == downloads.end())
                return std::nullopt;
            return it->second;
        });
        ASSERT_TRUE(resources.addSearchPath(root.slashed()));
    }

    // The keys have no "/downloads/" in front: the manager strips that before it calls the lookup.
    std::map<std::string, std::string> downloads{{"x.png", "png bytes"}, {"sub/y.txt", "y"}};
    std::vector<std::string> lookedUp;
};

TEST_F(DownloadsTest, DownloadsAreReadFromMemory)
{
    EXPECT_EQ(resources.readFileContents("/downloads/x.png"), "png bytes");
    EXPECT_EQ(resources.readFileContents("/downloads/sub/y.txt"), "y");
    EXPECT_TRUE(resources.fileExists("/downloads/x.png"));
    EXPECT_FALSE(resources.fileExists("/downloads/other.png"));
    // The exact list shows that each of the four calls above, existence checks included, asked the
    // lookup once and with the stripped name.
    EXPECT_THAT(lookedUp, ElementsAre("x.png", "sub/y.txt", "x.png", "other.png"));
}

// Memory is asked first; on a miss the full path is looked up in the mounted directories, where
// "/downloads/local.txt" is an ordinary file.
TEST_F(DownloadsTest, AMissingDownloadFallsBackToTheFileSystem)
{
    root.write("downloads/local.txt", "on disk");
    EXPECT_EQ(resources.readFileContents("/downloads/local.txt"), "on disk");
    EXPECT_THROW(resources.readFileContents("/downloads/none.txt"), stdext::exception);
}

TEST_F(DownloadsTest, TheMarkerCountsOnlyAtTheStartOfThePath)
{
    // The name x.png is also a key in the downloads map, so a marker matched in the middle of the
    // path would return "png bytes" instead of this text.
    root.write("mods/downloads/x.png", "a module's own file");
    EXPECT_EQ(resources.readFileContents("/mods/downloads/x.png"), "a module's own file");
    EXPECT_TRUE(resources.fileExists("/mods/downloads/x.png"));
    EXPECT_FALSE(resources.fileExists("/mods/downloads/other.png"));
    EXPECT_THAT(lookedUp, IsEmpty());
}

// --- search path and write directory ---------------------------------------

TEST_F(ResourceManagerTest, ASearchPathThatDoesNotMountIsTriedBelowEachSearchPath)
{
    root.write("mods/m.lua", "m");
    ASSERT_TRUE(resources.addSearchPath(root.slashed()));
    // "mods" is not a directory that can be mounted from where the tests run, so it is tried again
    // as the search path plus "mods". The new entry goes behind the existing one because the
    // second argument is false.
    ASSERT_TRUE(resources.addSearchPath("mods", false));
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(root.slashed(), root.slashed() + "mods"));
    EXPECT_EQ(resources.readFileContents("/m.lua"), "m");
    // A path that mounts neither directly nor below a search path leaves the list as it was.
    EXPECT_FALSE(resources.addSearchPath("nowhere-7c1e", true));
    EXPECT_EQ(resources.getSearchPaths().size(), 2u);
}

// The same directory is listed twice, once added at the back and once at the front. One removal
// takes out both entries, so a second removal finds nothing and returns false.
TEST_F(ResourceManagerTest, RemovingASearchPathEraseseveryEntryOfIt)
{
    ASSERT_TRUE(resources.addSearchPath(root.slashed(), false));
    ASSERT_TRUE(resources.addSearchPath(root.slashed(), true));
    EXPECT_EQ(resources.getSearchPaths().size(), 2u);
    EXPECT_TRUE(resources.removeSearchPath(root.slashed()));
    EXPECT_THAT(resources.getSearchPaths(), IsEmpty());
    EXPECT_FALSE(resources.removeSearchPath(root.slashed()));
}

TEST_F(ResourceManagerTest, ANewWriteDirectoryReplacesThePreviousOne)
{
    TemporaryDirectory a{"zrc-wa"}, b{"zrc-wb"};
    ASSERT_TRUE(resources.setWriteDir(a.path().string()));
    ASSERT_TRUE(resources.setWriteDir(b.path().string()));
    EXPECT_EQ(resources.getWriteDir(), b.path().string());
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(b.path().string()));
    // PhysFS returns null for a path that is not mounted, so this shows that the old directory was
    // really unmounted and not just dropped from the manager's list.
    EXPECT_EQ(PHYSFS_getMountPoint(a.path().c_str()), nullptr);
    ASSERT_TRUE(resources.writeFileContents("f.txt", "in b"));
    EXPECT_EQ(b.read("f.txt"), "in b");
    EXPECT_FALSE(std::filesystem::exists(a / "f.txt"));
}

TEST_F(ResourceManagerTest, AFailedWriteDirectoryChangeIsReportedAndChangesNothing)
{
    TemporaryDirectory a{"zrc-wa"};
    ASSERT_TRUE(resources.setWriteDir(a.path().string()));
    // Two levels are absent, and setWriteDir is not expected to create them.
    const std::string missing = (a / "missing/deeper").string();
    EXPECT_FALSE(resources.setWriteDir(missing));
    EXPECT_THAT(lastLogLine(), HasSubstr("Unable to set write directory '" + missing + "'"));
    EXPECT_EQ(resources.getWriteDir(), a.path().string());
    EXPECT_THAT(resources.getSearchPaths(), ElementsAre(a.path().string()));
    // Writes still land in the directory that was set before.
    ASSERT_TRUE(resources.writeFileContents("still.txt", "a"));
    EXPECT_EQ(a.read("still.txt"), "a");
}

TEST_F(ResourceManagerTest, WritesLandInTheWriteDirectoryAndReadBack)
{
    TemporaryDirectory w{"zrc-write"};
    ASSERT_TRUE(resources.setWriteDir(w.path().string()));
    // A leading slash is taken relative to the write directory, so the file lands at its top.
    EXPECT_TRUE(resources.writeFileContents("/settings.zrml", "a: 1"));
    EXPECT_EQ(w.read("settings.zrml"), "a: 1");
    EXPECT_EQ(resources.readFileContents("/settings.zrml"), "a: 1");

    // Without directory creation a missing parent makes the write fail.
    EXPECT_FALSE(resources.writeFileContents("x\\y.txt", "z"));
    EXPECT_FALSE(std::filesystem::exists(w / "x"));
}

TEST_F(ResourceManagerTest, WritingWithDirectoriesCreatesTheParents)
{
    TemporaryDirectory w{"zrc-write"};
    ASSERT_TRUE(resources.setWriteDir(w.path().string()));
    const std::string data = "c";
    // The last argument asks for the missing parents, and backslashes separate them: "a" and "a/b"
    // are made before c.txt is written.
    EXPECT_TRUE(resources.writeFileBytes("a\\b\\c.txt", data.data(), data.size(), true));
    EXPECT_EQ(w.read("a/b/c.txt"), "c");

    // With a plain file in place of the first parent the creation stops there, which is why the
    // log names 'f' and not the whole path.
    w.write("f", "a file");
    EXPECT_FALSE(resources.writeFileBytes("f/b/c.txt", data.data(), data.size(), true));
    EXPECT_THAT(lastLogLine(), HasSubstr("Unable to create directory 'f': path is a file"));
}

// Replacing a file must be all or nothing: a write that fails halfway returns false, the earlier
// contents stay readable, and no partial file stays in the directory.
TEST_F(ResourceManagerTest, AWriteCutShortIsAFailureThatLeavesTheOldFileWhole)
{
    TemporaryDirectory w{"zrc-write"};
    ASSERT_TRUE(resources.setWriteDir(w.path().string()));
    w.write("big.bin", "the old contents");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A file size limit stands in for a full disk.
    const auto writeBeyondTheLimit = [&] {
        // Exceeding the size limit raises this signal, which by default kills the process.
        // Ignored, it lets the write fail with an error that the manager can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The write of 65536 bytes passes the 4096-byte limit after a sixteenth of the data. The
        // limit lasts as long as the process, so it is set only inside the death test's child.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = resources.writeFileContents("big.bin", std::string(64 * 1024, 'x'));
        const bool oldKept = w.read("big.bin") == "the old contents";
        // big.bin is the single entry the directory may hold; a temporary file left behind would
        // make the count 2.
        const bool nothingLeft = std::distance(std::filesystem::directory_iterator(w.path()), {}) == 1;
        // Passes the verdict to the parent as the exit code, without running destructors or exit
        // handlers in the child.
        std::_Exit(!written && oldKept && nothingLeft ? 0 : 1);
    };
    EXPECT_EXIT(writeBeyondTheLimit(), ::testing::ExitedWithCode(0), "");
}

// Three different causes must each give a log line with the file's name: a directory already has
// that name, the parent does not allow writing, and the parent does not exist.
TEST_F(ResourceManagerTest, AFailedWriteNamesTheFile)
{
    TemporaryDirectory w{"zrc-write"};
    ASSERT_TRUE(resources.setWriteDir(w.path().string()));
    std::filesystem::create_directory(w / "taken.zrml");
    std::filesystem::create_directory(w / "locked");
    // Without write permission on the directory no new entry can be created in it, while reading
    // and entering it still work.
    std::filesystem::permissions(w / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool asRoot = ::geteuid() == 0; // root writes into any directory
    for (const char* name : {"taken.zrml", "locked/settings.zrml", "missing/settings.zrml"}) {
        SCOPED_TRACE(name);
        if (asRoot && std::string_view(name).starts_with("locked"))
            continue;
        EXPECT_FALSE(resources.writeFileContents(name, "a: 1"));
        EXPECT_THAT(lastLogLine(), HasSubstr(std::string("Unable to write file '") + name + "': "));
    }
    // The failed write must neither replace the directory nor leave something inside it.
    EXPECT_TRUE(std::filesystem::is_directory(w / "taken.zrml"));
    EXPECT_TRUE(std::filesystem::is_empty(w / "taken.zrml"));
    // Restored so that the directory and its contents can be removed again.
    std::filesystem::permissions(w / "locked", std::filesystem::perms::owner_all);
}

// The write goes to the work directory although another write directory is set, and that one is
// back in place afterwards. The missing parent "data" is created on the way.
TEST_F(ResourceManagerTest, WorkDirWritesGoToTheWorkDirAndRestoreTheWriteDir)
{
    useRootAsWorkDir();
    TemporaryDirectory w{"zrc-write"};
    ASSERT_TRUE(resources.setWriteDir(w.path().string()));

    EXPECT_TRUE(resources.writeFileContentsToWorkDir("data\\new.txt", "new"));
    EXPECT_EQ(root.read("data/new.txt"), "new");
    EXPECT_EQ(resources.getWriteDir(), w.path().string());
    // After discovery the work directory is mounted but not listed among the search paths; after
    // this write it is listed, and ahead of the write directory.
    EXPECT_EQ(resources.getSearchPaths().front(), root.slashed());
    EXPECT_EQ(resources.readFileContents("/data/new.txt"), "new");
}

TEST_F(ResourceManagerTest, WorkDirWritesWithoutAWriteDirLeaveNoWriteDirBehind)
{
    useRootAsWorkDir();
    // The count is compared after the write, so that having no earlier write directory to restore
    // does not count as an error worth logging.
    const size_t logged = g_logger.getHistory().size();

    EXPECT_TRUE(resources.writeFileContentsToWorkDir("first.txt", "1"));
    EXPECT_EQ(root.read("first.txt"), "1");
    EXPECT_EQ(g_logger.getHistory().size(), logged);
    EXPECT_EQ(resources.getWriteDir(), "");
    // Checked in PhysFS as well as in the manager, because the two could disagree.
    EXPECT_EQ(PHYSFS_getWriteDir(), nullptr);
    EXPECT_EQ(resources.readFileContents("/first.txt"), "1");

    // With no write directory a plain write has to fail; had the work directory stayed set, this
    // file would have landed there.
    EXPECT_FALSE(resources.writeFileContents("second.txt", "2"));
    EXPECT_FALSE(std::filesystem::exists(root / "second.txt"));
}

TEST_F(ResourceManagerTest, TheUserWriteDirectoryIsMadeInsideThePerUserDirectory)
{
    // Both the pointer and a copy are kept: the pointer tells an unset variable from an empty one,
    // and the text it points to may change once setenv runs.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string savedValue = saved ? saved : "";
    // PhysFS takes the per-user data directory on Unix from this variable, so the test writes
    // below root and not into the real home directory.
    setenv("XDG_DATA_HOME", root.path().c_str(), 1);
    const std::string userDir = resources.getUserDir();
    // Stored and asserted only further down, because a failed ASSERT at this point would leave the
    // test before the variable is restored.
    const bool setUp = resources.setupUserWriteDir("client");
    if (saved)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    // PhysFS leaves the organisation out of the per-user directory on Unix.
    EXPECT_EQ(userDir, root.slashed() + "talvuren/");
    ASSERT_TRUE(setUp);
    EXPECT_EQ(resources.getWriteDir(), userDir + "client");
    EXPECT_TRUE(std::filesystem::is_directory(root / "talvuren/client"));
    ASSERT_TRUE(resources.writeFileContents("settings.zrml", "x"));
    EXPECT_EQ(root.read("talvuren/client/settings.zrml"), "x");
}

// With an override the name passed to setupUserWriteDir is not appended. Neither "profile" nor
// "one" exists beforehand, so the setup has to create both levels.
TEST_F(ResourceManagerTest, UserDirOverrideIsTheWriteDirectoryItself)
{
    const std::string overrideDir = (root / "profile/one").string();
    resources.setUserDirOverride(overrideDir);
    ASSERT_TRUE(resources.setupUserWriteDir("ignored"));
    EXPECT_EQ(resources.getWriteDir(), overrideDir);
    EXPECT_TRUE(std::filesystem::is_directory(overrideDir));
    EXPECT_FALSE(std::filesystem::exists(root / "profile/one/ignored"));
}

// Both calls take paths relative to the write directory; makeDir creates the missing parent "made"
// too, and the slash in front of "gone.txt" means the top of that directory.
TEST_F(ResourceManagerTest, DeletingAndMakingDirectoriesUseTheWriteDirectory)
{
    ASSERT_TRUE(resources.setWriteDir(root.path().string()));
    EXPECT_TRUE(resources.makeDir("made/inner"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "made/inner"));
    root.write("gone.txt", "x");
    EXPECT_TRUE(resources.deleteFile("/gone.txt"));
    EXPECT_FALSE(std::filesystem::exists(root / "gone.txt"));
}

// --- listings ---------------------------------------------------------------------

TEST_F(ResourceManagerTest, ListingsAreSortedAndRecursiveListingsGiveFullPaths)
{
    root.write("mods/c.lua", "");
    root.write("mods/a.lua", "");
    root.write("mods/B.lua", "");
    root.write("mods/sub/z.lua", "");
    root.write("mods/sub/deep/y.lua", "");
    ASSERT_TRUE(resources.addSearchPath(root.slashed()));

    // Sorted by character code, so capital letters come first: "B.lua" stands before "a.lua". The
    // plain listing includes the directory "sub".
    EXPECT_THAT(resources.listDirectoryFiles("/mods"), ElementsAre("B.lua", "a.lua", "c.lua", "sub"));
    // The recursive listing leaves out the directories themselves. Its order follows the full
    // path, so "sub/deep/y.lua" comes before "sub/z.lua" because d sorts before z.
    EXPECT_THAT(resources.listDirectoryFiles("/mods", true, false, true),
                ElementsAre("/mods/B.lua", "/mods/a.lua", "/mods/c.lua", "/mods/sub/deep/y.lua", "/mods/sub/z.lua"));
    EXPECT_THAT(resources.listDirectoryFiles("/nothing"), IsEmpty());
    resources.setSourcePathProvider([] { return std::string("mods"); });
    EXPECT_THAT(resources.listDirectoryFiles("sub"), ElementsAre("deep", "z.lua"));
}

TEST_F(ResourceManagerTest, PackagesAreMountedAtTheFrontLastListedFirst)
{
    root.write("packages/a.pkg/shared.txt", "from a");
    root.write("packages/b.pkg/shared.txt", "from b");
    root.write("packages/c.txt", "not a package");
    ASSERT_TRUE(resources.addSearchPath(root.slashed()));
    resources.searchAndAddPackages("/packages", ".pkg");
    const std::string realDir = root.slashed();
    EXPECT_THAT(resources.getSearchPaths(),
                ElementsAre(realDir + "packages/b.pkg", realDir + "packages/a.pkg", realDir));
    EXPECT_EQ(resources.readFileContents("/shared.txt"), "from b");
}

TEST_F(ResourceManagerTest, EveryReadOnAnyThreadSeesTheSearchPathAsItIsNow)
{
    TemporaryDirectory second{"zrc-second"};
    root.write("shared.txt", "first");
    root.write("only-first.txt", "1");
    second.write("shared.txt", "second");
    ASSERT_TRUE(resources.addSearchPath(root.slashed()));
    ASSERT_TRUE(resources.addSearchPath(second.slashed()));

    // A worker reads before and after each change of the search path.
    const auto readOnWorker = [this](const std::string& name) {
        std::string contents;
        std::thread([&] {
            try {
                contents = resources.readFileContents(name);
            } catch (const stdext::exception&) {
                contents = "(missing)";
            }
        }).join();
        return contents;
    };
    struct Step
    {
        const char* change;
        std::function<void()> apply;
        const char* shared;
        const char* onlyFirst;
    };
    // Each step starts from the state the previous one left, so the order is part of the data. The
    // mounts go from root, second to second alone, then to second, root; after that the deleted
    // file makes the read fall through to root and return "first" again.
    const Step steps[] = {
        {"both mounted, the first wins", [] {}, "first", "1"},
        {"the first removed", [&] { resources.removeSearchPath(root.slashed()); }, "second", "(missing)"},
        {"the first added again at the end", [&] { resources.addSearchPath(root.slashed()); }, "second", "1"},
        {"the file of the second removed", [&] { std::filesystem::remove(second / "shared.txt"); }, "first", "1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        // The second round would expose an answer that changes once a name has been read before.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(readOnWorker("/shared.txt"), step.shared);
            EXPECT_EQ(readOnWorker("/only-first.txt"), step.onlyFirst);
        }
        // The test's own thread must see the same mounts as the worker.
        EXPECT_EQ(resources.readFileContents("/shared.txt"), step.shared);
    }
    // A directory is no file, whoever reads it.
    root.write("dir/inner.txt", "x");
    EXPECT_THROW(resources.readFileContents("/dir"), stdext::exception);
}

TEST_F(ResourceManagerTest, ArchivePackagesAreReadLikeDirectories)
{
    root.write("base.zip", makeStoredZip({{"data/things.txt", "from the archive"}, {"init.lua", "--"}}));
    // Has the extension and the opening bytes of an archive but no readable contents, so it is
    // picked up as a package and then fails to mount.
    root.write("broken.zip", "PK\x03\x04 cut short");
    ASSERT_TRUE(resources.addSearchPath(root.slashed()));
    resources.searchAndAddPackages("/", ".zip");

    EXPECT_EQ(resources.getSearchPaths().front(), root.slashed() + "base.zip");
    EXPECT_EQ(resources.readFileContents("/data/things.txt"), "from the archive");
    EXPECT_TRUE(resources.directoryExists("/data"));
    EXPECT_THAT(resources.listDirectoryFiles("/data"), ElementsAre("things.txt"));
    // base.zip is listed before broken.zip, so the failure is the last thing logged. It does not
    // stop the search or undo the mount of base.zip.
    EXPECT_THAT(lastLogLine(), HasSubstr("Unable to read package '" + root.slashed() + "broken.zip'"));
}

TEST_F(ResourceManagerTest, RealDirectoryListingsMountWhatTheyList)
{
    root.write("real/one.txt", "1");
    root.write("real/inner/two.txt", "2");
    const std::string dir = (root / "real").generic_string();

    // A recursive listing gives bare file names, "two.txt" and not "inner/two.txt". Nothing here
    // relies on an order, hence the sort.
    std::vector<std::string> names = resources.getDirectoryFiles(dir, true, true);
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("one.txt", "two.txt"));
    // The file lies in "inner" on disk but is found at the top, so the subdirectory was mounted on
    // its own as well.
    EXPECT_EQ(resources.readFileContents("/two.txt"), "2");
    // A directory that does not exist gives an empty list instead of an exception.
    EXPECT_THAT(resources.getDirectoryFiles((root / "none").string(), true, false), IsEmpty());
}

TEST_F(ResourceManagerTest, RealPathsAndFileTimes)
{
    root.write("t.txt", "x");
    ASSERT_TRUE(resources.addSearchPath(root.slashed()));
    EXPECT_EQ(resources.getRealDir("/t.txt"), root.slashed());
    // The real path is the mounted root, with its closing slash, followed by the resolved name
    // "/t.txt".
    EXPECT_EQ(resources.getRealPath("t.txt"), root.slashed() + "/t.txt");
    EXPECT_EQ(resources.getFileName("/a/b/t.txt"), "t.txt");
    EXPECT_GT(resources.getFileTime("t.txt"), 0);
    // A missing file reports time 0 and does not throw.
    EXPECT_EQ(resources.getFileTime("none.txt"), 0);
}

} // namespace
