// The start-up hand-over to a newer copy of the executable, over temporary
// directories: copies are small shell scripts that record their arguments.
#include "framework/resources/ExecutableLauncher.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct NameCase
{
    std::string executable;
    std::string candidate;
    bool isCopy;
};

class UpdateCopyNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(UpdateCopyNames, OnlyTheNamesAnUpdateWritesAreCopies)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(ExecutableLauncher::isUpdateCopyName(c.candidate, "/opt/game/" + c.executable), c.isCopy)
        << c.candidate << " beside " << c.executable;
}

// A match needs the running executable's base name in any letter case, a hyphen, digits only, and
// the same extension. The executable's own number is dropped first, so client-1234.exe accepts
// Client-99.exe and also itself; the name check alone therefore does not exclude the running file.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateCopyNames, testing::Values(
    NameCase{"Client.exe", "client-1234.exe", true},
    NameCase{"Client.exe", "CLIENT-7.exe", true},
    NameCase{"client-1234.exe", "Client-99.exe", true},
    NameCase{"client-1234.exe", "client-1234.exe", true},
    NameCase{"talvuren", "talvuren-1700000000", true},
    NameCase{"Client.exe", "client-old.exe", false},
    NameCase{"Client.exe", "client-.exe", false},
    NameCase{"Client.exe", "client-12a.exe", false},
    NameCase{"Client.exe", "client-1-2.exe", false},
    NameCase{"Client.exe", "client.exe", false},
    NameCase{"Client.exe", "client-1234.dat", false},
    NameCase{"Client.exe", "client-1234", false},
    NameCase{"Client.exe", "clients-1234.exe", false},
    NameCase{"talvuren", "talvuren-12.exe", false}));

TEST(ExecutableLauncher, NamesAnUpdateAfterTheKeyOfTheRunningExecutable)
{
    // The key is lower-cased and loses its suffix even when that is not a number, whereas
    // updateExecutableName keeps the letter case of the running file.
    EXPECT_EQ(ExecutableLauncher::normalizeExecutableName("Client-Old"), "client");
    EXPECT_EQ(ExecutableLauncher::normalizeExecutableName("TALVUREN"), "talvuren");
    EXPECT_EQ(ExecutableLauncher::updateExecutableName("/d/client.exe", 1234), "client-1234.exe");
    // Written by a copy, the next copy keeps the plain form the launcher knows.
    EXPECT_EQ(ExecutableLauncher::updateExecutableName("/d/Client-1700.exe", 1800), "Client-1800.exe");
    EXPECT_EQ(ExecutableLauncher::updateExecutableName("/d/talvuren", 5), "talvuren-5");
}

// --- a directory holding the running executable and its copies ----------------------

class LauncherTree : public testing::Test
{
protected:
    // A copy that writes its arguments, one a line, to its marker file. The
    // marker appears whole (renamed into place): a reader polling for it
    // never sees it created but not yet written.
    fs::path script(const std::string& name, long modified, fs::perms mode = fs::perms(0755))
    {
        const std::string marker = (markers / name).string();
        // printf repeats its format for each argument, so an argument with a space still takes one
        // line. Both paths stand between single quotes in the script and must not contain one.
        return file(name,
                    "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker + ".part' && mv '" + marker + ".part' '" + marker +
                        "'\n",
                    modified, mode);
    }

    // The time is set last because writing the contents would move it. The mode is set explicitly,
    // so the umask cannot strip the write bits some tests depend on.
    fs::path file(const std::string& name, const std::string& contents, long modified, fs::perms mode = fs::perms(0755))
    {
        const fs::path path = dir.write(name, contents);
        fs::permissions(path, mode);
        setTime(path, modified);
        return path;
    }

    // Sets the time of a link itself, not of its target. A failed assertion leaves only this
    // function; the calling test runs on but is marked failed.
    static void setTime(const fs::path& path, long seconds)
    {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }

    // Sorted because directory iteration has no fixed order. The trailing slash tells a directory
    // apart from a file whose name looks like a copy's.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            found.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
        std::sort(found.begin(), found.end());
        return found;
    }

    // The arguments a copy was started with, once its marker appears.
    std::string startedWith(const std::string& name) const
    {
        // The copy runs as a separate process, so its marker may appear only after the launcher
        // has returned. The wait ends after ten seconds with a text that no expected argument list
        // equals.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(markers / name))
                return markers.read(name);
            std::this_thread::sleep_for(10ms);
        }
        return "(not started)";
    }

    TemporaryDirectory dir{"zrc-launcher"};
    // Kept apart from dir so that markers never show up in names(), and an empty directory here
    // means no script has left its record.
    TemporaryDirectory markers{"zrc-launcher-started"};
    LogCapture log;
};

TEST_F(LauncherTree, StartsTheNewestCopyWithTheArgumentsAndDeletesOlderCopies)
{
    // Age is the modification time. client-old.exe and client.dat are newer than client-1234.exe
    // but do not have a copy's name, and client-99999.exe has the name and the newest time but is
    // a directory.
    const fs::path self = file("Client.exe", "running", 100);
    script("client-1234.exe", 300);
    script("client-1000.exe", 200);
    script("client-20.exe", 50);
    script("client-old.exe", 400);
    file("client.dat", "data", 500);
    fs::create_directory(dir / "client-99999.exe");

    EXPECT_TRUE(ExecutableLauncher::relaunchNewestExecutable(self, {"--user-dir=/u", "two words"}));

    EXPECT_EQ(startedWith("client-1234.exe"), "--user-dir=/u\ntwo words\n");
    // Upper case sorts before lower case, and '-' before '.', which gives this order.
    // client-20.exe is gone although it was the oldest and never a candidate to start.
    EXPECT_EQ(names(), (std::vector<std::string>{"Client.exe", "client-1234.exe", "client-99999.exe/", "client-old.exe",
                                                 "client.dat"}));
    EXPECT_FALSE(fs::exists(markers / "client-old.exe"));
}

TEST_F(LauncherTree, StartedFromTheNewestCopyItDeletesOlderCopiesAndKeepsTheOriginal)
{
    // Older than the running copy, like client-1000.exe, but without a number in its name, so the
    // clean-up passes it over.
    file("Client.exe", "original", 100);
    script("client-1000.exe", 200);
    const fs::path self = script("client-1234.exe", 300);

    EXPECT_FALSE(ExecutableLauncher::relaunchNewestExecutable(self, {}));

    EXPECT_EQ(names(), (std::vector<std::string>{"Client.exe", "client-1234.exe"}));
    EXPECT_TRUE(fs::is_empty(markers.path()));
}

TEST_F(LauncherTree, TheRunningExecutableWinsATieAndSurvives)
{
    const fs::path self = file("talvuren", "running", 300);
    // Same time as the running file: a copy has to be strictly newer to be started. Having lost,
    // it is deleted like any older copy.
    script("talvuren-300", 300);

    EXPECT_FALSE(ExecutableLauncher::relaunchNewestExecutable(self, {}));

    EXPECT_EQ(names(), (std::vector<std::string>{"talvuren"}));
    EXPECT_TRUE(fs::is_empty(markers.path()));
}

struct Untrusted
{
    // Becomes the test's name suffix, so it must stay unique among the rows once spaces and
    // hyphens are replaced.
    const char* what;
    fs::perms mode;
    bool foreignOwner;
};

// LauncherTree already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UntrustedCopies : public LauncherTree, public testing::WithParamInterface<Untrusted>
{
};

TEST_P(UntrustedCopies, AreNeitherStartedNorDeleted)
{
    const Untrusted& c = GetParam();
    if (c.foreignOwner && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file away needs root";
    const fs::path self = file("talvuren", "running", 100);
    // At 200 against 100 the copy is newer and would be started on age alone, so only its mode or
    // owner can hold it back.
    const fs::path copy = script("talvuren-200", 200, c.mode);
    if (c.foreignOwner) {
        ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0);
    }

    EXPECT_FALSE(ExecutableLauncher::relaunchNewestExecutable(self, {}));

    EXPECT_EQ(names(), (std::vector<std::string>{"talvuren", "talvuren-200"}));
    EXPECT_TRUE(fs::is_empty(markers.path()));
    // Not even tried.
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

// Each row breaks one condition: 0775 adds write for the group, 0757 write for others, 0644 has no
// execute bit, and the last keeps a good mode but changes the owner.
INSTANTIATE_TEST_SUITE_P(Cases, UntrustedCopies, testing::Values(
    Untrusted{"group-writable", fs::perms(0775), false},
    Untrusted{"world-writable", fs::perms(0757), false},
    Untrusted{"not executable", fs::perms(0644), false},
    Untrusted{"foreign owner", fs::perms(0755), true}),
    [](const testing::TestParamInfo<Untrusted>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "not
        // executable" becomes "not_executable".
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(LauncherTree, ALinkNamedLikeACopyIsNotStarted)
{
    const fs::path self = file("talvuren", "running", 100);
    const fs::path target = script("elsewhere", 200);
    fs::create_symlink(target, dir / "talvuren-200");
    // Link and target both carry 200, so the entry is newer than the executable whichever of the
    // two times is read.
    setTime(dir / "talvuren-200", 200);

    EXPECT_FALSE(ExecutableLauncher::relaunchNewestExecutable(self, {}));

    EXPECT_TRUE(fs::is_symlink(dir / "talvuren-200"));
    EXPECT_TRUE(fs::is_empty(markers.path()));
}

TEST_F(LauncherTree, NothingIsStartedOrDeletedInADirectoryOthersMayWrite)
{
    const fs::path self = file("talvuren", "running", 100);
    script("talvuren-100", 50);
    script("talvuren-200", 200);
    // With a directory only its owner can write, talvuren-100 would be deleted and talvuren-200
    // started; the group write bit stops both.
    fs::permissions(dir.path(), fs::perms(0775));

    EXPECT_FALSE(ExecutableLauncher::relaunchNewestExecutable(self, {}));

    EXPECT_EQ(names(), (std::vector<std::string>{"talvuren", "talvuren-100", "talvuren-200"}));
    EXPECT_TRUE(fs::is_empty(markers.path()));
}

TEST_F(LauncherTree, ACopyThatCannotStartIsLoggedAndTheRunningExecutableCarriesOn)
{
    const fs::path self = file("talvuren", "running", 100);
    // The literal is split because E is a hex digit and would be read as part of the \x7f escape.
    // The 14 bytes begin like an ELF file but end before its header is complete, so the system
    // cannot execute it, although name, time and mode qualify.
    const fs::path copy = file("talvuren-200", std::string("\x7f" "ELF cut short", 14), 200);

    EXPECT_FALSE(ExecutableLauncher::relaunchNewestExecutable(self, {}));

    EXPECT_EQ(log.count(Fw::LogError, "Unable to start the updated executable '" + copy.string() + "'"), 1);
}

TEST_F(LauncherTree, AMissingDirectoryStartsNothing)
{
    EXPECT_FALSE(ExecutableLauncher::relaunchNewestExecutable(dir / "absent" / "talvuren", {}));
    // A bare name has no directory part to search; this too must return false and not throw.
    EXPECT_FALSE(ExecutableLauncher::relaunchNewestExecutable("talvuren", {}));
}

} // namespace
