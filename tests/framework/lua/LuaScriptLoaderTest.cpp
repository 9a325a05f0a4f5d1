/*
 * Tests how Lua scripts are located, compiled and run when their files come from the virtual file
 * system. Most tests write small scripts below a temporary root, start them from C++ or from a Lua
 * chunk, and read the results, the captured log and the Lua stack. Relative names depend on which
 * script is calling, so many scripts sit in subdirectories and load their neighbours. Raised
 * errors are usually caught by pcall inside Lua, which leaves a false flag with the message above
 * it, so the message is popped first. Many tests end with a stack size check, because a leaked or
 * missing slot would upset whatever runs next on the same state.
 */
#include "LuaTestSupport.h"

#include "framework/core/stdext/ThreadId.h"
#include "framework/resources/ResourceManager.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A Lua state over a virtual file system whose only search path is a fresh
// temporary directory.
class LuaScriptLoaderTest : public LuaTest
{
protected:
    void SetUp() override
    {
        // The file system starts before the Lua state and stops after it, so the state can reach
        // its script files for its whole life.
        g_resources.init("test_lua_scripts");
        ASSERT_TRUE(g_resources.addSearchPath(root.slashed()));
        LuaTest::SetUp();
    }
    void TearDown() override
    {
        LuaTest::TearDown();
        g_resources.terminate();
    }

    // The texts of the global list 'order' that the scripts append to.
    static std::vector<std::string> order()
    {
        // getGlobal pushes the list and popValue takes it off again, so reading the order leaves
        // the stack balanced between cases.
        g_lua.getGlobal("order");
        auto result = g_lua.popValue<std::vector<std::string>>();
        return result;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the directory exists
    // for as long as it is a search path.
    TemporaryDirectory root{"zrc-lua-scripts"};
};

TEST_F(LuaScriptLoaderTest, DofileResolvesAgainstTheCallingScript)
{
    root.write("lib.lua", "return 'root lib'");
    // The second value lets the last part of the test prove that results after the first survive
    // both dofile and protectedCall.
    root.write("modules/m/lib.lua", "return 'module lib', 2");
    // Not a tail call: that would take the calling script off the call stack.
    root.write("modules/m/init.lua", "local a, b = dofile(name) return a, b");

    struct Case
    {
        const char* name;
        const char* expected;
    };
    // A plain name is looked up beside the calling script in /modules/m, a leading slash starts
    // from the root, and the .lua extension may be left out in both forms.
    const Case cases[] = {
        {"lib", "module lib"},
        {"lib.lua", "module lib"},
        {"/lib.lua", "root lib"},
        {"/lib", "root lib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lua.pushString(c.name);
        g_lua.setGlobal("name");
        g_lua.loadScriptFile("/modules/m/init.lua");
        // A result count of -1 asks for everything the script returns instead of a fixed number of
        // values.
        const int results = g_lua.protectedCall(0, -1);
        ASSERT_GE(results, 1);
        // The script returns a and b, so there are two results and -2 is the first of them. For
        // the root lib, which returns one value, b is nil but still takes a slot.
        EXPECT_EQ(g_lua.toString(-results), c.expected);
        g_lua.pop(results);
    }
    // Every value the script returns comes back.
    g_lua.pushString("lib");
    g_lua.setGlobal("name");
    g_lua.loadScriptFile("/modules/m/init.lua");
    EXPECT_EQ(g_lua.protectedCall(0, -1), 2);
    // Results come off the top in reverse, so the second value, 2, is popped before the text.
    EXPECT_EQ(g_lua.popInteger(), 2);
    EXPECT_EQ(g_lua.popString(), "module lib");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// With no calling script the current source path is empty, so a plain name gets just a slash in
// front: init.lua becomes /init.lua.
TEST_F(LuaScriptLoaderTest, WithNoScriptRunningNamesResolveAgainstTheRoot)
{
    root.write("init.lua", "initRan = true");
    EXPECT_TRUE(g_lua.tryRunScript("init.lua"));
    EXPECT_TRUE(eval<bool>("initRan"));
    EXPECT_EQ(g_lua.getCurrentSourcePath(0), "");
    EXPECT_EQ(g_resources.resolvePath("init.lua"), "/init.lua");
}

TEST_F(LuaScriptLoaderTest, LoadFailuresRaiseErrorsInTheCallingScript)
{
    root.write("broken.lua", "this is not lua");
    struct Case
    {
        const char* call;
        const char* fragment;
    };
    // The calling chunk is text named '=test' and has no directory, so 'missing' becomes
    // '/missing.lua'. A file that exists but does not compile must raise too, with its path and
    // line in the message, and so must dofile without a name.
    const Case cases[] = {
        {"loadfile('missing')", "unable to open file '/missing.lua'"},
        {"dofile('missing')", "unable to open file '/missing.lua'"},
        {"loadfile('broken')", "LUA ERROR"},
        {"dofile('broken')", "/broken.lua:1"},
        {"dofile()", "unable to open file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The call is wrapped in a function so that pcall also covers the evaluation of its
        // arguments. An error leaves false and then the message on the stack.
        run(std::string("return pcall(function() return ") + c.call + " end)");
        const std::string message = g_lua.popString();
        EXPECT_FALSE(g_lua.popBoolean());
        EXPECT_THAT(message, HasSubstr(c.fragment));
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
}

// The engine does not verify precompiled chunks, so a damaged one runs wild in
// memory: every way of loading code takes source text only.
TEST_F(LuaScriptLoaderTest, EveryLoadPathRefusesBinaryChunksNamingThem)
{
    // string.dump gives a chunk in the running engine's own format, so a refusal here cannot come
    // from a malformed header.
    run("return string.dump(function() return 'compiled' end)");
    const std::string binary = g_lua.popString();
    root.write("compiled.lua", binary);
    g_lua.pushString(binary);
    g_lua.setGlobal("binary");
    // Each call of pieces() makes a new reader that hands over the whole chunk once and then nil,
    // which is how a reader tells load that the input has ended.
    run("function pieces() local done = false return function() if done then return nil end done = true return binary end end");

    struct Case
    {
        const char* call;
        const char* name;
    };
    // loadstring and load report failure by returning nil and a message, so assert turns that into
    // an error like the one the file loaders raise. The leading '=' or '@' of a chunk name does
    // not appear in the message, files are named by their resolved path, and asking for mode 'b'
    // does not lift the refusal.
    const Case cases[] = {
        {"assert(loadstring(binary))", "(load)"},
        {"assert(loadstring(binary, '=dumped'))", "dumped"},
        {"assert(load(binary, '@dumped.lua'))", "dumped.lua"},
        {"assert(load(pieces(), '=from a reader'))", "from a reader"},
        {"assert(load(binary, '=asked binary', 'b'))", "asked binary"},
        {"dofile('compiled')", "/compiled.lua"},
        {"loadfile('compiled')", "/compiled.lua"},
        {"require('compiled')", "/compiled.lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        run(std::string("return pcall(function() return ") + c.call + " end)");
        const std::string message = g_lua.popString();
        EXPECT_FALSE(g_lua.popBoolean());
        EXPECT_THAT(message, HasSubstr(std::string("refused to load the binary chunk '") + c.name + "'"));
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
    // The C++ entry point refuses the same file by throwing, with no pcall in between.
    EXPECT_THROW(g_lua.loadScriptFile("compiled"), LuaException);

    // Source text still loads by each of them, from a reader in pieces too.
    run("local parts = {'return ', '4', '2'} local i = 0 "
        "return load(function() i = i + 1 return parts[i] end)() + loadstring('return 1')() + load('return 1', 'x', 'bt')()");
    // The reader's pieces join to 'return 42', with the number itself split between two of them.
    // Adding 1 from loadstring and 1 from load gives 44, and mode 'bt' still accepts text.
    EXPECT_EQ(g_lua.popInteger(), 44);
}

TEST_F(LuaScriptLoaderTest, LoadfileReturnsTheChunkWithoutRunningIt)
{
    root.write("counted.lua", "runs = (runs or 0) + 1 return runs");
    run("chunk = loadfile('counted')");
    // The counter is still nil after loadfile, so compiling the file did not execute it.
    EXPECT_TRUE(eval<bool>("runs == nil"));
    // Both calls run the same compiled chunk and share the global counter: the first returns 1,
    // the second 2, together 3.
    EXPECT_EQ(eval<int>("chunk() + chunk()"), 3);
}

TEST_F(LuaScriptLoaderTest, AnErrorInsideADofileChunkLeavesTheStacksAsTheyWere)
{
    root.write("fails.lua", "local t = {} error('chunk failed')");
    // Remembered so that the end of the test can tell whether the coroutine's state was left
    // behind as the current one.
    lua_State* const mainState = g_lua.getCurrentState();
    // A marker below everything else: if error handling removed one slot too many, this value
    // would be gone or out of place.
    g_lua.pushString("kept below");

    // Directly, and from a coroutine whose native calls swap the current state.
    run(R"(
        local plain = { pcall(dofile, 'fails') }
        local fromCoroutine = { coroutine.wrap(function() return pcall(dofile, 'fails') end)() }
        return plain[1], plain[2], fromCoroutine[1], fromCoroutine[2]
    )");
    // The four results come off in reverse: the coroutine's message and flag first, then those of
    // the plain call.
    EXPECT_THAT(g_lua.popString(), HasSubstr("chunk failed"));
    EXPECT_FALSE(g_lua.popBoolean());
    EXPECT_THAT(g_lua.popString(), HasSubstr("/fails.lua:1: chunk failed"));
    EXPECT_FALSE(g_lua.popBoolean());
    EXPECT_EQ(g_lua.stackSize(), 1);
    EXPECT_EQ(g_lua.popString(), "kept below");
    EXPECT_EQ(g_lua.getCurrentState(), mainState);
    EXPECT_FALSE(g_lua.isInNativeCall());
}

TEST_F(LuaScriptLoaderTest, DofilesRunsMatchingScriptsInNameOrder)
{
    // Each script appends its own name, so the list shows both which files ran and in what order.
    // z_test.txt matches the 'test' filter and is left out only by its extension.
    for (const char* name : {"b_test.lua", "a_test.lua", "c.lua", "sub/d_test.lua", "sub/e.lua", "z_test.txt"})
        root.write(std::string("d/") + name, std::string("table.insert(order, '") + name + "')");
    // This text is not valid Lua, so picking it up would raise a syntax error instead of passing
    // unnoticed.
    root.write("d/readme_test.txt", "not lua at all");

    struct Case
    {
        const char* call;
        std::vector<std::string> expected;
    };
    // The second argument turns on subdirectories and the third keeps only names containing that
    // text, which drops c.lua and sub/e.lua. The last case has no leading slash and resolves from
    // the root, because the calling chunk has no directory.
    const Case cases[] = {
        {"dofiles('/d')", {"a_test.lua", "b_test.lua", "c.lua"}},
        {"dofiles('/d', false, 'test')", {"a_test.lua", "b_test.lua"}},
        {"dofiles('/d', true)", {"a_test.lua", "b_test.lua", "c.lua", "sub/d_test.lua", "sub/e.lua"}},
        {"dofiles('/d', true, 'test')", {"a_test.lua", "b_test.lua", "sub/d_test.lua"}},
        {"dofiles('d/sub')", {"sub/d_test.lua", "sub/e.lua"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        run(std::string("order = {} ") + c.call);
        EXPECT_EQ(order(), c.expected);
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
}

TEST_F(LuaScriptLoaderTest, DofilesStopsAtTheFirstFailingScript)
{
    root.write("d/a.lua", "table.insert(order, 'a')");
    // The comment marker swallows the closing parenthesis, so this file fails to compile and none
    // of it runs.
    root.write("d/b.lua", "table.insert(order, 'b' --");
    root.write("d/c.lua", "table.insert(order, 'c')");
    root.write("e/a.lua", "table.insert(order, 'a') error('stop here')");
    root.write("e/b.lua", "table.insert(order, 'b')");

    run("order = {} return pcall(dofiles, '/d')");
    EXPECT_THAT(g_lua.popString(), HasSubstr("/d/b.lua"));
    EXPECT_FALSE(g_lua.popBoolean());
    // Scripts are handled one by one: a.lua has already run when b.lua fails to compile, and c.lua
    // is not reached.
    EXPECT_THAT(order(), ElementsAre("a"));

    run("order = {} return pcall(dofiles, '/e')");
    EXPECT_THAT(g_lua.popString(), HasSubstr("stop here"));
    EXPECT_FALSE(g_lua.popBoolean());
    // Here a.lua fails while running, after its insert. What a script did before the error stays
    // done, and b.lua does not run.
    EXPECT_THAT(order(), ElementsAre("a"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaScriptLoaderTest, RequireFindsModulesOnlyThroughTheVirtualFileSystem)
{
    // The result goes through a local because a tail call would take init.lua off the call stack,
    // and with it the directory that 'helper' is resolved against.
    root.write("mods/a/init.lua", "local helper = require('helper') return helper");
    root.write("mods/a/helper.lua", "loads = (loads or 0) + 1 return { name = 'helper of a' }");
    root.write("mods/b/init.lua", "local missing = require('missing')");

    g_lua.loadScriptFile("/mods/a/init.lua");
    g_lua.protectedCall(0, 1);
    // getField pushes the name above the module table, so after popString the table itself still
    // has to be popped.
    g_lua.getField("name");
    EXPECT_EQ(g_lua.popString(), "helper of a");
    g_lua.pop();

    // Present in the process's current directory, not in the virtual one.
    TemporaryDirectory elsewhere{"zrc-lua-cwd"};
    elsewhere.write("cwdonly.lua", "return 'from the current directory'");
    const auto previous = std::filesystem::current_path();
    // Lua's stock package.path searches the current directory, so a require that still used it
    // would find cwdonly.lua here.
    std::filesystem::current_path(elsewhere.path());
    run("return pcall(require, 'cwdonly')");
    // Restored before 'elsewhere' is destroyed, since Windows does not let a process's current
    // directory be removed.
    std::filesystem::current_path(previous);
    // The newline and tab are how require lists each place it tried, so the loader's message has
    // to fit into that list.
    EXPECT_THAT(g_lua.popString(), HasSubstr("\n\tunable to open file '/cwdonly.lua'"));
    EXPECT_FALSE(g_lua.popBoolean());

    g_lua.loadScriptFile("/mods/b/init.lua");
    try {
        g_lua.protectedCall(0, 0);
        ADD_FAILURE() << "a missing module loaded";
    } catch (const LuaException& e) {
        // The path shows that 'missing' was looked for beside the script that required it and not
        // at the root.
        EXPECT_THAT(e.what(), HasSubstr("\n\tunable to open file '/mods/b/missing.lua'"));
    }
}

TEST_F(LuaScriptLoaderTest, TryRunScriptReportsFailuresAndGoesOn)
{
    root.write("good.lua", "goodRan = true");
    root.write("bad.lua", "error('bad script')");
    EXPECT_TRUE(g_lua.tryRunScript("good.lua"));
    EXPECT_FALSE(g_lua.tryRunScript("bad.lua"));
    EXPECT_FALSE(g_lua.tryRunScript("absent"));
    // The runtime error is logged with the script's path and line, while the absent file below
    // gives only the open failure. Each is expected exactly once, and neither exception reaches
    // the caller.
    EXPECT_EQ(log.count(Fw::LogError, "Failed to load script 'bad.lua': LUA ERROR:\n/bad.lua:1: bad script"), 1);
    EXPECT_EQ(log.count(Fw::LogError, "Failed to load script 'absent': unable to open file '/absent.lua'"), 1);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaScriptLoaderTest, SourcePathOfTheInnermostScript)
{
    // One call comes from the chunk itself and one from a function inside it; both must report the
    // directory of the file they were written in.
    root.write("mods/game/ui/panel.lua", "return whereAmI(), (function() return whereAmI() end)()");
    std::vector<std::string> seen;
    // The path is read inside a native call because it depends on a script being on the call stack
    // at that moment.
    g_lua.bindGlobalFunction("whereAmI", [&seen] {
        seen.push_back(g_lua.getCurrentSourcePath(0));
        return g_resources.resolvePath("icon.png");
    });

    g_lua.loadScriptFile("mods/game/ui/panel");
    EXPECT_EQ(g_lua.protectedCall(0, -1), 2);
    EXPECT_EQ(g_lua.popString(), "/mods/game/ui/icon.png");
    EXPECT_EQ(g_lua.popString(), "/mods/game/ui/icon.png");
    EXPECT_THAT(seen, ElementsAre("/mods/game/ui", "/mods/game/ui"));

    // A chunk made from text has no directory.
    seen.clear();
    run("whereAmI()");
    EXPECT_THAT(seen, ElementsAre(""));
}

TEST_F(LuaScriptLoaderTest, SourcePathIsRefusedOffTheOwnerThread)
{
    root.write("mods/x/probe.lua", "probe()");
    // Both start as a non-empty text, so finding them empty later proves that the calls ran and
    // returned an empty path.
    std::string fromOtherThread = "unset";
    std::string ownedElsewhere = "unset";
    g_lua.bindGlobalFunction("probe", [&] {
        // The state was made on this thread and no owner is set: another thread
        // must not walk its call stack.
        std::thread([&] { fromOtherThread = g_lua.getCurrentSourcePath(0); }).join();
        // Any id other than this thread's own will do: the same call on the same thread must now
        // be refused because the owner is set to another.
        LuaInterface::ownerThreadId = static_cast<int16_t>(stdext::currentThreadId() + 1);
        ownedElsewhere = g_lua.getCurrentSourcePath(0);
        // The value -1 means that no owner is set, and it is put back before the script continues.
        LuaInterface::ownerThreadId = -1;
    });
    g_lua.runScriptFile("/mods/x/probe.lua");
    EXPECT_EQ(fromOtherThread, "");
    EXPECT_EQ(ownedElsewhere, "");
    // One warning for the call from the other thread and one for the call under a foreign owner.
    EXPECT_EQ(log.count(Fw::LogWarning,
                        "GetCurrentSourcePath is being called outside the context of the lua call."),
              2);
}

TEST_F(LuaScriptLoaderTest, SandboxGlobalsStayInTheirSandbox)
{
    root.write("mods/a/init.lua", "shared = 'from a' function greet() return 'a says ' .. shared end");
    root.write("mods/b/init.lua", "seenByB = shared return type(greet)");

    const int sandboxA = g_lua.createSandboxTable();
    const int sandboxB = g_lua.createSandboxTable();

    // Globals written by the script go into this sandbox until restoreGlobalEnvironment is called,
    // so each set needs its restore before other code runs.
    g_lua.setThreadEnvironment(sandboxA);
    g_lua.runScriptFile("/mods/a/init.lua");
    g_lua.restoreGlobalEnvironment();

    g_lua.setThreadEnvironment(sandboxB);
    g_lua.loadScriptFile("/mods/b/init.lua");
    g_lua.protectedCall(0, 1);
    // This is the text 'nil' returned by type(greet): sandbox b does not see the function that a
    // defined.
    EXPECT_EQ(g_lua.popString(), "nil");
    g_lua.restoreGlobalEnvironment();

    // Evaluated after the restore, so it looks at the real globals, where neither script may have
    // left anything.
    EXPECT_TRUE(eval<bool>("shared == nil and greet == nil and seenByB == nil"));

    // The sandbox holds a's globals and reads the real ones through them.
    g_lua.getRef(sandboxA);
    g_lua.getField("greet");
    // greet is called from outside its sandbox and still finds 'shared', because a Lua function
    // keeps the environment it was created with.
    EXPECT_EQ(g_lua.protectedCall(0, 1), 1);
    EXPECT_EQ(g_lua.popString(), "a says from a");
    // No script stored 'string' in the sandbox, so this lookup is answered by the real globals.
    g_lua.getField("string");
    EXPECT_TRUE(g_lua.isTable());
    g_lua.pop();

    // Unloading empties it.
    g_lua.clearTable(-1);
    g_lua.getField("shared");
    EXPECT_TRUE(g_lua.isNil());
    // Two slots remain: the nil just read and the sandbox table pushed by getRef.
    g_lua.pop(2);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaScriptLoaderTest, SandboxedScriptLoadsItsNeighboursByRelativeName)
{
    // The script reaches its neighbours by dofile, require and dofiles, each with a relative name.
    // partValue is a global set by parts/one.lua, so reading it here works only if that file ran
    // in the same sandbox.
    root.write("mods/game/init.lua", R"(
        local helper = dofile('helper')
        local util = require('util')
        dofiles('parts')
        return helper.value + util.value + partValue
    )");
    root.write("mods/game/helper.lua", "helperLoaded = true return { value = 1 }");
    root.write("mods/game/util.lua", "return { value = 10 }");
    root.write("mods/game/parts/one.lua", "partValue = 100");

    const int sandbox = g_lua.createSandboxTable();
    g_lua.setThreadEnvironment(sandbox);
    g_lua.loadScriptFile("/mods/game/init.lua");
    const int results = g_lua.protectedCall(0, 1);
    g_lua.restoreGlobalEnvironment();
    ASSERT_EQ(results, 1);
    // 1 from the helper, 10 from util and 100 from the part.
    EXPECT_EQ(g_lua.popInteger(), 111);

    // Files loaded by a sandboxed script inherit its environment, so their globals appear in the
    // sandbox and not among the real ones.
    EXPECT_TRUE(eval<bool>("helperLoaded == nil and partValue == nil"));
    g_lua.getRef(sandbox);
    g_lua.getField("helperLoaded");
    EXPECT_TRUE(g_lua.popBoolean());
    g_lua.pop();
}

TEST_F(LuaScriptLoaderTest, ExpressionsAndFunctionsCompiledFromText)
{
    // Empty text is not an error: each call pushes one nil, so there are two slots to pop
    // afterwards.
    g_lua.evalExpression("");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.compileFunction("");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop(2);

    g_lua.evalExpression("2 * 21");
    EXPECT_EQ(g_lua.popInteger(), 42);

    struct Case
    {
        const char* code;
        int argument;
        int expected;
    };
    // Text that is not a function expression becomes a function body whose first argument is
    // called self, so 7 comes back unchanged. Text that is a function expression yields that
    // function itself, and 7 * 3 gives 21.
    const Case cases[] = {
        {"return self", 7, 7},
        {"function(value) return value * 3 end", 7, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_lua.compileFunction(c.code);
        ASSERT_TRUE(g_lua.isLuaFunction());
        g_lua.pushInteger(c.argument);
        g_lua.protectedCall(1, 1);
        EXPECT_EQ(g_lua.popInteger(), c.expected);
    }
    // No helper global of either name may remain visible to scripts after compiling.
    EXPECT_TRUE(eval<bool>("__exp == nil and __func == nil"));

    // The first expression fails to compile and the second fails while running, by indexing a nil
    // global. Both throw and leave nothing on the stack.
    EXPECT_THROW(g_lua.evalExpression("1 +"), LuaException);
    EXPECT_THROW(g_lua.evalExpression("nothing.here"), LuaException);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// A state can run before the virtual file system starts (tools, tests): loading
// then fails like a missing file instead of reaching into a stopped file system.
class LuaScriptLoaderWithoutFilesTest : public LuaTest
{};

TEST_F(LuaScriptLoaderWithoutFilesTest, LoadingFailsCleanlyBeforeTheFileSystemStarts)
{
    for (const char* call : {"dofile('lib')", "loadfile('lib')", "require('lib')"}) {
        SCOPED_TRACE(call);
        run(std::string("return pcall(function() return ") + call + " end)");
        EXPECT_THAT(g_lua.popString(), HasSubstr("unable to open file '/lib.lua': the virtual file system is not running"));
        EXPECT_FALSE(g_lua.popBoolean());
    }
    // Unlike the loaders above, dofiles finds nothing to run and raises no error; an error here
    // would escape run as an exception and fail the test.
    run("dofiles('/d', true)");
    EXPECT_FALSE(g_lua.tryRunScript("init.lua"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

}
