/*
 * Exercises the stack, reference, table and call helpers of g_lua directly, mixing native calls
 * with small scripts. Most tests leave a value on the stack through run or a push, apply one
 * helper, and then check both the result and the stack depth, since a helper that leaves or takes
 * one value too many would upset its callers. Others check what scripts can load through require,
 * and that the current state is right again after calls from coroutines and after errors. The
 * tests that close the state or write a module to disk put things back themselves.
 */
#include "LuaTestSupport.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class LuaInterfaceTest : public LuaTest
{};

TEST_F(LuaInterfaceTest, PopOfNothingOrNegativeLeavesTheStack)
{
    // One value lies on the stack so that a pop of 0 or -1 that removed anything would show in the
    // size.
    g_lua.pushInteger(1);
    g_lua.pop(0);
    g_lua.pop(-1);
    EXPECT_EQ(g_lua.stackSize(), 1);
}

TEST_F(LuaInterfaceTest, ReferencesOfNilAndReleasesAfterTheStateClosed)
{
    // Nil is not stored: its reference is -1, which getRef turns back into nil and unref accepts
    // without effect.
    g_lua.pushNil();
    EXPECT_EQ(g_lua.ref(), -1);
    g_lua.getRef(-1);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    g_lua.unref(-1);

    g_lua.pushString("kept");
    const int ref = g_lua.ref();
    EXPECT_GE(ref, 0);
    g_lua.getRef(ref);
    EXPECT_EQ(g_lua.popString(), "kept");

    g_lua.terminate();
    // The reference went away with its state, so releasing it now must do nothing, and must not
    // open a new state either.
    g_lua.unref(ref);
    EXPECT_FALSE(g_lua.hasState());
    g_lua.init();
}

TEST_F(LuaInterfaceTest, GlobalFieldOfAnythingButATableReadsAsNil)
{
    run(R"(
        numberGlobal = 5
        functionGlobal = print
        tableGlobal = { field = 'value' }
        failing = setmetatable({}, { __index = function() error('no such field') end })
    )");
    struct Case
    {
        const char* table;
        const char* field;
        bool expectNil;
    };
    // Indexing an absent global, a number or a function would raise an error in a script; here
    // each gives nil, just like a missing field.
    const Case cases[] = {
        {"absent", "field", true},        {"numberGlobal", "field", true}, {"functionGlobal", "field", true},
        {"tableGlobal", "missing", true}, {"tableGlobal", "field", false}, {"failing", "field", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        g_lua.getGlobalField(c.table, c.field);
        // Exactly one value is pushed in every case, even when the metamethod fails, so callers
        // can pop without checking.
        EXPECT_EQ(g_lua.stackSize(), 1);
        EXPECT_EQ(g_lua.isNil(), c.expectNil);
        g_lua.pop();
    }
    // The failing metamethod is reported, not raised.
    EXPECT_EQ(log.count(Fw::LogError, "no such field"), 1);
}

TEST_F(LuaInterfaceTest, FieldKeysTravelWithTheirLength)
{
    // The length is given because a string built from the bare literal would end at the zero byte,
    // after "on".
    const std::string key("on\0Click", 8);
    g_lua.newTable();
    g_lua.pushString("full");
    g_lua.setField(key);
    // Looks up "on", the part before the zero byte; it would find the value if setField had cut
    // the key there.
    g_lua.getField(std::string_view(key).substr(0, 2));
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    g_lua.getField(key);
    EXPECT_EQ(g_lua.popString(), "full");

    // A view into a longer buffer is cut at its own length.
    const std::string buffer = "nameAndMore";
    g_lua.pushString("value");
    g_lua.setGlobal(std::string_view(buffer).substr(0, 4));
    EXPECT_EQ(eval<std::string>("name"), "value");
    EXPECT_EQ(eval<std::string>("type(nameAndMore)"), "nil");
    // Removes the table made at the start, which lay under everything since.
    g_lua.pop();
}

TEST_F(LuaInterfaceTest, ClearTableRemovesEveryKeyAndKeepsTheStack)
{
    // Odd numbers become string keys and even ones integer keys: size 1 gives only k1, size 2
    // gives k1 and 2, and 1000 gives 500 of each kind, so both sorts of key must be cleared.
    for (const int size : {0, 1, 2, 3, 1000}) {
        SCOPED_TRACE(size);
        g_lua.pushInteger(42); // a sentinel below the table
        run("local t = setmetatable({}, {}) for i = 1, " + std::to_string(size) +
            " do if i % 2 == 0 then t[i] = i else t['k' .. i] = i end end return t");
        g_lua.clearTable(-1);
        EXPECT_EQ(g_lua.stackSize(), 2);
        g_lua.pushNil();
        // On an empty table next takes the nil key and pushes nothing, so the table is on top
        // again for getMetatable.
        EXPECT_FALSE(g_lua.next(-2));
        g_lua.getMetatable(-1);
        EXPECT_TRUE(g_lua.isTable()) << "the metatable stays";
        // Takes off the metatable and the table, leaving the sentinel, which shows that clearTable
        // did not reach below its table.
        g_lua.pop(2);
        EXPECT_EQ(g_lua.popInteger(), 42);
    }
}

TEST_F(LuaInterfaceTest, FunctionKindsAreToldApart)
{
    g_lua.bindGlobalFunction("nativeFunction", [] { return 1; });
    run("scriptFunction = function() end");
    struct Case
    {
        const char* expression;
        bool isFunction;
        bool isLuaFunction;
    };
    // A function counts as a Lua function only if it was written in a script; bound functions and
    // the built-in print are functions but not Lua functions.
    const Case cases[] = {
        {"nil", false, false},
        {"{}", false, false},
        {"nativeFunction", true, false},
        {"print", true, false},
        {"scriptFunction", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        run(std::string("return ") + c.expression);
        EXPECT_EQ(g_lua.isFunction(), c.isFunction);
        EXPECT_EQ(g_lua.isLuaFunction(), c.isLuaFunction);
        g_lua.pop();
    }
}

TEST_F(LuaInterfaceTest, ReentrantGarbageCollectionReturnsAtOnce)
{
    g_lua.bindGlobalFunction("collectAgain", [] { g_lua.fullGarbageCollect(); });
    // A collection nested in the finaliser would take the fresh table out of
    // the weak table before the finaliser looks at it again.
    run(R"(
        weak = setmetatable({}, { __mode = 'v' })
        local p = newproxy(true)
        getmetatable(p).__gc = function()
            weak[1] = {}
            collectAgain()
            survived = weak[1] ~= nil
        end
        p = nil
    )");
    // The proxy userdata is unreachable by now, so this collection runs its finaliser, which calls
    // back into fullGarbageCollect.
    g_lua.fullGarbageCollect();
    // The variable is set on the last line of the finaliser, so true also proves that it ran to
    // its end.
    EXPECT_TRUE(eval<bool>("survived"));
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

TEST_F(LuaInterfaceTest, ModuleSearchersReachNeitherTheCurrentDirectoryNorNativeCode)
{
    EXPECT_EQ(eval<std::string>("package.path"), "");
    EXPECT_EQ(eval<std::string>("package.cpath"), "");
    // A module that Lua's own searchers would find as ./LuaInterfaceTest.lua or a
    // shared object is not found.
    EXPECT_FALSE(eval<bool>("(pcall(require, 'LuaInterfaceTest'))"));
    // The extra parentheses keep only the first result of pcall, the success flag, and drop the
    // error message.
    EXPECT_FALSE(eval<bool>("(pcall(require, 'socket'))"));
}

TEST_F(LuaInterfaceTest, ScriptsThatResetTheSearchPathsStillLoadNothingFromDiskOrNativeCode)
{
    // A module on disk in the current directory that Lua's own searchers would find.
    const std::filesystem::path module = std::filesystem::current_path() / "LuaInterfaceTestDiskModule.lua";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // any script asks for the module.
    std::ofstream(module) << "return 'read from disk'";
    struct Case
    {
        const char* name;
        const char* expression;
    };
    // Each expression returns true if the forbidden thing worked. They share one state, so a path
    // set by one case stays set for the next.
    const Case refused[] = {
        {"a reset package.path", "package.path = './?.lua;?.lua' return (pcall(require, 'LuaInterfaceTestDiskModule'))"},
        {"a reset package.cpath", "package.cpath = './?.so;/usr/lib/x86_64-linux-gnu/?.so.6' return (pcall(require, 'libm'))"},
        {"the foreign function interface", "return (pcall(require, 'ffi'))"},
        {"loadlib", "return package.loadlib ~= nil"},
        {"ffi anywhere", "return rawget(_G, 'ffi') ~= nil or package.preload.ffi ~= nil or package.loaded.ffi ~= nil"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        run(c.expression);
        EXPECT_FALSE(g_lua.popBoolean());
    }
    // The checks above do not end the test when they fail, so the module file is removed in that
    // case too.
    std::filesystem::remove(module);

    // The preload searcher comes first and the engine's own loader second.
    EXPECT_EQ(eval<int>("#package.loaders"), 2);
    // The loader is called with the module name, so require('early') gives "preloaded early".
    run("package.preload.early = function(name) return 'preloaded ' .. name end");
    EXPECT_EQ(eval<std::string>("require('early')"), "preloaded early");
    EXPECT_TRUE(eval<bool>("type(jit) == 'table'"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaInterfaceTest, NativeFunctionFromACoroutineLeavesTheMainStateCurrent)
{
    lua_State* main = g_lua.getCurrentState();
    lua_State* seen = nullptr;
    g_lua.bindGlobalFunction("where", [&] { seen = g_lua.getCurrentState(); });
    g_lua.bindGlobalFunction("fail", []() -> int { throw stdext::exception("inside"); });
    // The first resume runs where and stops at the yield; the second runs fail, whose C++
    // exception reaches the script as an error.
    run("co = coroutine.create(function() where() coroutine.yield() fail() end)");
    EXPECT_TRUE(eval<bool>("coroutine.resume(co)"));
    EXPECT_NE(seen, nullptr);
    // During the call the current state is the coroutine's own, so values are exchanged on its
    // stack and not on the main one.
    EXPECT_NE(seen, main);
    EXPECT_EQ(g_lua.getCurrentState(), main);
    // The exception ends the coroutine and resume returns false. The main state must be current
    // again, and the native call counted as over, on this path as well as after a normal return.
    EXPECT_FALSE(eval<bool>("(coroutine.resume(co))"));
    EXPECT_EQ(g_lua.getCurrentState(), main);
    EXPECT_FALSE(g_lua.isInNativeCall());
}

TEST_F(LuaInterfaceTest, GlobalsAreReachableThroughTheReferenceTakenAtStart)
{
    EXPECT_EQ(eval<std::string>("type(LuaObject)"), "table");
    EXPECT_EQ(eval<std::string>("type(LuaObject_mt)"), "table");
    EXPECT_EQ(eval<std::string>("type(LuaObject_fieldmethods)"), "table");
    // The root class names itself as its base, so the same name appears twice.
    EXPECT_EQ(eval<std::string>("LuaObject.__name .. LuaObject.__baseName"), "LuaObjectLuaObject");
}

}
