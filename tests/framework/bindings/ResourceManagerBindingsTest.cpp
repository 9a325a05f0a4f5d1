/*
 * Calls bound resource, platform and logger functions from Lua and then checks the real
 * directories behind them. The fixture fills a work directory, publishes both directory paths as
 * Lua globals and loads support.lua, so each test starts from the same files and helpers. One test
 * runs a whole script file. The other evaluates single Lua expressions under pcall, compares the
 * text they give, and finally looks for side effects on disk.
 */
#include "BindingsTestSupport.h"

#include "framework/resources/ResourceManager.h"
#include "support/StoredZip.h"
#include "support/TemporaryDirectory.h"

#include <map>
#include <optional>
#include <string>

namespace {

// g_resources over a work directory and a separate write directory (both
// known to scripts as workDir and writeDir, ending in "/"), with downloads
// held in a map.
class ResourceManagerBindings : public BindingsTest
{
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        g_resources.init("test_bindings");
        workDir.write("init.lua", "");
        workDir.write("abc.txt", "abc");
        workDir.write("mods/a.lua", "c");
        // A fatal failure here ends SetUp and keeps the test body from running, but TearDown still
        // runs. The init.lua named here has to be written before this call.
        ASSERT_TRUE(g_resources.findWorkDirectoryAmong({workDir.slashed()}, "init.lua"));
        ASSERT_TRUE(g_resources.setWriteDir(writeDir.slashed()));
        g_resources.setDownloadLookup([this](std::string_view name) -> std::optional<std::string> {
            // The map is keyed by std::string without a transparent comparator, so the view must
            // become a string before the lookup.
            const auto it = downloads.find(std::string(name));
            if (it == downloads.end())
                return std::nullopt;
            return it->second;
        });

        g_lua.pushString(workDir.slashed());
        g_lua.setGlobal("workDir");
        g_lua.pushString(writeDir.slashed());
        g_lua.setGlobal("writeDir");
        // Runs after both globals are set, so support.lua can already read them while it loads.
        runScript(readScript("support.lua"), "=support.lua");
    }

    void TearDown() override
    {
        // The lookup captured this fixture and reads its downloads map, so it is dropped while the
        // map still exists; g_resources outlives the fixture.
        g_resources.setDownloadLookup({});
        g_resources.terminate();
        BindingsTest::TearDown();
    }

    TemporaryDirectory workDir{"zrc-bindings-work"};
    TemporaryDirectory writeDir{"zrc-bindings-write"};
    // In update.zip the second entry goes down one level and up two, so it resolves to "evil" one
    // level above wherever the archive is unpacked. broken.zip is found by name but its bytes are
    // no archive.
    std::map<std::string, std::string> downloads{
        {"plain.txt", "downloaded"},
        {"update.zip", makeStoredZip({{"top/x.lua", "x"}, {"top/../../evil", "e"}})},
        {"broken.zip", "not an archive"},
    };
};

TEST_F(ResourceManagerBindings, ScriptRunsWithoutErrors)
{
    runScript(readScript("resources.lua"), "=resources.lua");
    // Where the climbing archive entry would land if it were unpacked at the root of either
    // directory.
    EXPECT_FALSE(std::filesystem::exists(writeDir.path().parent_path() / "evil"));
    EXPECT_FALSE(std::filesystem::exists(workDir.path().parent_path() / "evil"));
}

// The system's file functions stop at a NUL byte, so such a path would name
// another file (or the directory above, listed without end).
TEST_F(ResourceManagerBindings, PathsHoldingANulByteNeverReachTheFileSystem)
{
    writeDir.write("kept.txt", "kept");
    struct Case
    {
        // Holds a backslash and a zero, not a NUL: Lua's own parser makes the byte, so this C
        // string stays whole.
        const char* call;
        const char* result; // as tostring shows it, or nil for a script error
    };
    const Case cases[] = {
        {"#g_resources.listDirectoryFiles('/\\0', true, false, true)", "0"},
        {"#g_resources.listDirectoryFiles('/mods\\0', false, true, false)", "0"},
        {"#g_resources.getDirectoryFiles(workDir .. '\\0', false, true)", "0"},
        {"g_resources.readFileContents('/init.lua\\0.png')", nullptr},
        {"g_resources.readFileContentsFromWorkDir('abc.txt\\0.png')", nullptr},
        {"g_resources.fileExists('/abc.txt\\0.png')", "false"},
        {"g_resources.fileExistsInWorkDir('abc.txt\\0.png')", "false"},
        {"g_resources.directoryExists('/mods\\0.png')", "false"},
        {"g_resources.getRealDir('/abc.txt\\0.png')", ""},
        {"g_resources.fileChecksum('/abc.txt\\0.png')", ""},
        {"g_resources.fileSha256('/abc.txt\\0.png')", ""},
        {"g_resources.fileSha256InWorkDir('abc.txt\\0.png')", ""},
        {"g_resources.writeFileContents('kept.txt\\0.png', 'replaced')", "false"},
        {"g_resources.writeFileContentsToWorkDir('abc.txt\\0.png', 'replaced')", "false"},
        {"g_resources.deleteFile('/kept.txt\\0.png')", "false"},
        {"g_resources.makeDir('made\\0.png')", "false"},
        {"g_resources.addSearchPath(workDir .. 'mods\\0.png')", "false"},
        {"g_resources.setWriteDir(workDir .. 'mods\\0.png')", "false"},
        {"g_platform.fileExists(workDir .. 'abc.txt\\0.png')", "false"},
        {"g_platform.getFileModificationTime(workDir .. 'abc.txt\\0.png')", "0"},
        {"g_platform.copyFile(workDir .. 'abc.txt\\0.png', writeDir .. 'copy.txt')", "false"},
        {"g_platform.removeFile(writeDir .. 'kept.txt\\0.png')", "false"},
        {"g_platform.spawnProcess('/bin/true\\0.png', {})", "false"},
        {"g_logger.setLogFile(writeDir .. 'log.txt\\0.png')", "nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const int loggedBefore = log.count(Fw::LogError, "it holds a NUL byte");
        // The inner parentheses cut the call to exactly one value. A call that returns nothing,
        // such as setLogFile, then gives "nil", where a bare tostring() would raise an error.
        g_lua.loadBuffer(std::string("return pcall(function() return tostring((") + c.call + ")) end)", "=test");
        g_lua.protectedCall(0, 2);
        // pcall leaves its flag below the text, so the text, either the result or the error
        // message, is popped first.
        const std::string result = g_lua.popString();
        const bool succeeded = g_lua.popBoolean();
        if (c.result) {
            EXPECT_TRUE(succeeded) << result;
            EXPECT_EQ(result, c.result);
        } else {
            EXPECT_FALSE(succeeded);
        }
        // A refusal is a script error or, where the answer is a value, an error line.
        const int logged = log.count(Fw::LogError, "it holds a NUL byte") - loggedBefore;
        // The log keeps growing over the cases, so only lines added since loggedBefore count. For
        // a script error, finding ".png'" in the message shows that the path was reported beyond
        // its NUL byte.
        if (succeeded)
            EXPECT_GE(logged, 1);
        else
            EXPECT_NE(result.find(".png': it holds a NUL byte"), std::string::npos) << result;
    }
    // Return values alone would not reveal a path cut at the NUL: the write and delete cases would
    // then have hit kept.txt or abc.txt, and setWriteDir would have moved to mods.
    EXPECT_EQ(g_resources.readFileContents("/kept.txt"), "kept");
    EXPECT_EQ(g_resources.readFileContentsFromWorkDir("abc.txt"), "abc");
    EXPECT_EQ(g_resources.getWriteDir(), writeDir.slashed());
    EXPECT_FALSE(std::filesystem::exists(writeDir / "copy.txt"));
    EXPECT_FALSE(std::filesystem::exists(writeDir / "made"));
    EXPECT_FALSE(std::filesystem::exists(writeDir / "log.txt"));
}

}
