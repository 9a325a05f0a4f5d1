// The class tables scripts get are plain Lua tables, on the program's own
// script state: Lua's own getmetatable, setmetatable, rawget, rawset, pairs and
// debug functions answer for them as for any table, and edits through them
// reach objects as plain Lua says. Objects without fields of their own take an
// edit of their class metatable at its next update, which invalidateEventCache
// brings about.
#include "LuaTestSupport.h"

#include "framework/app/FrameworkBindings.h"

#include <string>

namespace {

// Each test works on a script state with the framework's functions registered, started by the
// fixture itself. A test may end that state and start another, as long as one is running when it
// finishes, since TearDown terminates it.
class PlainClassTablesTest : public ::testing::Test
{
protected:
    void SetUp() override { start(); }
    void TearDown() override
    {
        // The state is ended first; the owner thread id is static and would otherwise carry over
        // into the next test.
        g_lua.terminate();
        LuaInterface::ownerThreadId = -1;
    }

    // The order matters: init creates the state that the registration then fills with the classes
    // and functions.
    static void start()
    {
        g_lua.init();
        registerFrameworkLuaFunctions();
    }

    // Runs the chunk, then answers the expression as text ("error: ..." when it
    // raises).
    static std::string answer(const std::string& chunk, const std::string& expression)
    {
        // Chunk and expression are compiled as one piece of Lua, so the expression sees what the
        // chunk did, even its locals. The leading \"=\" in the name tells Lua to use the rest of
        // it as it stands in error messages.
        g_lua.loadBuffer(chunk + "\nreturn tostring(" + expression + ")", "=case");
        // The call asks for one result and a failed call leaves one error value, so popping one
        // string empties the stack on both paths.
        if (g_lua.pcall(0, 1) != 0)
            return "error: " + g_lua.popString();
        return g_lua.popString();
    }

    LogCapture log;
};

TEST_F(PlainClassTablesTest, ClassTablesAnswerAsPlainLuaTables)
{
    // An empty chunk is allowed: the expression is then evaluated on the class tables exactly as
    // the registration left them.
    struct Case
    {
        const char* name;
        const char* chunk;
        const char* expression;
        const char* expected;
    };
    // The later cases come in pairs. Setting own gives an object fields of its own, and it sees an
    // edited class metatable at once; its counterpart without fields needs invalidateEventCache
    // first. Adding a method to an existing methods table needs neither, because the table itself
    // is not replaced. In the rawset case zz is stored directly and yy through the script's
    // __newindex, which stores it raw as well, so the sum is 1 + 2 = 3.
    const Case cases[] = {
        {"a class given its own metatable back keeps its base", "setmetatable(UIWidget, getmetatable(UIWidget))",
         "UIWidget.create():getClassName()", "UIWidget"},
        {"a class metatable saved and restored",
         "local mt = getmetatable(UIWidget) setmetatable(UIWidget, nil) setmetatable(UIWidget, mt)",
         "UIWidget.create():getClassName()", "UIWidget"},
        {"the methods table's metatable indexes the base class", "", "rawget(getmetatable(UIWidget), '__index') == LuaObject",
         "true"},
        {"the field methods' metatable indexes the base's", "",
         "rawget(getmetatable(UIWidget_fieldmethods), '__index') == LuaObject_fieldmethods", "true"},
        {"pairs walks the metatable",
         "keys = {} for k in pairs(getmetatable(UIWidget)) do keys[#keys + 1] = k end", "table.concat(keys, ',')",
         "__index"},
        {"a table given the metatable inherits", "t = setmetatable({}, getmetatable(UIWidget))",
         "t.getClassName == LuaObject.getClassName", "true"},
        {"rawset stores past a script's __newindex",
         "getmetatable(UIWidget).__newindex = function(t, k, v) rawset(t, k, v) end "
         "rawset(UIWidget, 'zz', 1) UIWidget.yy = 2",
         "rawget(UIWidget, 'zz') + rawget(UIWidget, 'yy')", "3"},
        {"__metatable locks the metatable", "getmetatable(UIWidget).__metatable = 'locked'", "getmetatable(UIWidget)",
         "locked"},
        {"writes through a metatable that has a metatable of its own",
         "local mt = getmetatable(UIWidget) setmetatable(mt, {}) mt.__index = { a = 'through' }", "UIWidget.a",
         "through"},
        {"debug.getmetatable sees the same table", "", "debug.getmetatable(UIWidget) == getmetatable(UIWidget)", "true"},
        {"debug.setmetatable on a class table",
         "debug.setmetatable(UIWidget, { __index = { b = 'debug' } })", "UIWidget.b", "debug"},
        {"the root class has no metatable", "", "getmetatable(LuaObject) == nil and getmetatable(LuaObject_fieldmethods) == nil",
         "true"},
        {"class metatables have none", "", "getmetatable(UIWidget_mt) == nil and getmetatable(LuaObject_mt) == nil",
         "true"},
        {"a methods table replaced in the class metatable: an object with fields at once",
         "T = setmetatable({ hello = function() return 'T' end }, { __index = UIWidget }) "
         "v = UIWidget.create() v.own = 1 UIWidget_mt.methods = T",
         "v:hello()", "T"},
        {"... and one without, after invalidateEventCache",
         "T = setmetatable({ hello = function() return 'T' end }, { __index = UIWidget }) "
         "w = UIWidget.create() UIWidget_mt.methods = T invalidateEventCache()",
         "w:hello()", "T"},
        {"an index function in the class metatable: an object with fields at once",
         "v = UIWidget.create() v.own = 1 UIWidget_mt.__index = function(o, k) return 'R:' .. k end", "v.zz", "R:zz"},
        {"... and one without, after invalidateEventCache",
         "w = UIWidget.create() UIWidget_mt.__index = function(o, k) return 'R:' .. k end invalidateEventCache()",
         "w.zz", "R:zz"},
        {"a __newindex replaced: an object with fields at once",
         "v = UIWidget.create() v.own = 1 UIWidget_mt.__newindex = function(o, k) written = k end v.q = 1", "written",
         "q"},
        {"... and one without, after invalidateEventCache",
         "w = UIWidget.create() UIWidget_mt.__newindex = function(o, k) written = k end invalidateEventCache() w.q = 1",
         "written", "q"},
        {"an __eq replaced: objects with fields at once",
         "a, b = UIWidget.create(), UIWidget.create() a.own, b.own = 1, 1 UIWidget_mt.__eq = function() return true end",
         "a == b", "true"},
        {"... and objects without, after invalidateEventCache",
         "a, b = UIWidget.create(), UIWidget.create() UIWidget_mt.__eq = function() return true end invalidateEventCache()",
         "a == b", "true"},
        {"a field-methods getter: an object with fields at once",
         "v = UIWidget.create() v.own = 1 UIWidget_fieldmethods.get_tag = function() return 'got' end", "v.tag", "got"},
        {"... and one without, after invalidateEventCache",
         "w = UIWidget.create() UIWidget_fieldmethods.get_tag = function() return 'got' end invalidateEventCache()",
         "w.tag", "got"},
        {"a method added to a methods table reaches an object without fields at once",
         "w = UIWidget.create() function LuaObject:late() return 'late' end", "w:late()", "late"},
        {"getmetatable of an object is its class metatable", "w = UIWidget.create()", "getmetatable(w) == UIWidget_mt",
         "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The chunks change class tables and set globals, so each case gets a state of its own.
        // Without the restart a locked or replaced metatable would leak into the cases after it.
        g_lua.terminate();
        start();
        // A chunk that raises comes back as text starting with \"error: \", so it fails this
        // comparison and shows its message.
        EXPECT_EQ(answer(c.chunk, c.expression), c.expected);
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
}

}
