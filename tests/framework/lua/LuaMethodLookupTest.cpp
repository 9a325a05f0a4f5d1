// How scripts find the methods of bound objects while scripts change the class
// tables under them: objects without fields of their own find methods through
// the class's methods table itself, so a change of a methods table is seen at
// once; a change of a class metatable or of a field-methods table reaches them
// at the next update of their class's fast metatable (invalidateEventCache,
// or a new object of the class), and objects with fields of their own at once.
#include "LuaTestSupport.h"

#include <memory>
#include <string>

// Script classes of these tests; at global scope so that their script names are bare.
class LookupWidget : public LuaObject
{
public:
    std::string name() const { return "widget"; }
};

class LookupButton : public LookupWidget
{};

namespace {

class LuaMethodLookupTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        registerClasses();
    }

    // What a field call returned: no handler (-1), or one result, the text
    // expected, with the stack left as it was.
    static void expectHandlerResult(int n, const char* expected)
    {
        if (!expected) {
            EXPECT_EQ(n, -1);
        } else {
            ASSERT_EQ(n, 1);
            EXPECT_EQ(g_lua.popString(), expected);
        }
        EXPECT_EQ(g_lua.stackSize(), 0);
    }

    static void registerClasses()
    {
        g_lua.registerClass<LookupWidget, LuaObject>();
        g_lua.registerClass<LookupButton, LookupWidget>();
        g_lua.bindClassStaticFunction<LookupWidget>("create", [] { return std::make_shared<LookupWidget>(); });
        g_lua.bindClassStaticFunction<LookupButton>("create", [] { return std::make_shared<LookupButton>(); });
        g_lua.bindClassMemberFunction<LookupWidget>("name", &LookupWidget::name);
        g_lua.bindGlobalFunction("invalidateEventCache", [] { LuaObject::invalidateEventCache(); });
    }

    // A fresh state with the objects w (widget) and b (button) already in scripts.
    void restart()
    {
        g_lua.terminate();
        g_lua.init();
        registerClasses();
        run("w = LookupWidget.create() b = LookupButton.create()");
    }
};

TEST_F(LuaMethodLookupTest, ChangesOfClassTablesReachObjectsAlreadyInScripts)
{
    struct Case
    {
        const char* name;
        const char* change;
        const char* expression;
        const char* expected;
        // An edit of a class metatable or a field-methods table: objects
        // without fields see it after invalidateEventCache.
        bool afterInvalidation = false;
    };
    const Case cases[] = {
        {"a method added to the class at run time", "function LookupWidget:late() return 'late' end", "w:late()",
         "late"},
        {"a method added to the base reaches subclass objects", "function LookupWidget:late() return 'base' end",
         "b:late()", "base"},
        {"a subclass overriding a method", "function LookupButton:name() return 'button' end",
         "b:name() .. '/' .. w:name()", "button/widget"},
        {"a bound method replaced by a script", "LookupWidget.name = function() return 'script' end",
         "w:name() .. '/' .. b:name()", "script/script"},
        {"a field shadowing a method, seen through every reference",
         "other = w w.name = function() return 'own' end", "other:name() .. '/' .. LookupWidget.create():name()",
         "own/widget"},
        {"a field cleared again lets the method through", "w.name = function() return 'own' end w.name = nil",
         "w:name()", "widget"},
        {"the global class table replaced: objects keep the registered tables", "LookupWidget = {}",
         "w:name() .. '/' .. b:name()", "widget/widget"},
        {"a methods table given another base", "setmetatable(LookupButton, { __index = { name = function() return 'adopted' end } })",
         "b:name() .. '/' .. w:name()", "adopted/widget"},
        {"a methods table given a __newindex that stores with rawset",
         "setmetatable(LookupWidget, { __index = LuaObject, __newindex = function(t, k, v) rawset(t, k, v .. '!') end }) "
         "LookupWidget.tag = 'set'",
         "w.tag .. '/' .. b.tag", "set!/set!"},
        {"a getter assigned later is read before the method",
         "LookupWidget_fieldmethods.get_name = function() return 'getter' end", "w.name .. '/' .. b.name",
         "getter/getter", true},
        {"a getter stored with rawset", "rawset(LookupWidget_fieldmethods, 'get_name', function() return 'raw' end)",
         "w.name", "raw", true},
        {"a getter reached through a field-methods table given another base",
         "setmetatable(LookupButton_fieldmethods, { __index = { get_name = function() return 'inherited' end } })",
         "b.name .. '/' .. type(w.name)", "inherited/function", true},
        {"a metamethod added to the class metatable", "LookupWidget_mt.__tostring = function() return 'a widget' end",
         "tostring(w)", "a widget", true},
        {"a metamethod stored with rawset", "rawset(LookupWidget_mt, '__len', function() return 7 end)",
         "tostring(#w)", "7", true},
        {"the index of the class metatable replaced with rawset",
         "rawset(LookupWidget_mt, '__index', function(o, k) return 'replaced ' .. k end)", "w.anything",
         "replaced anything", true},
        {"a userdata given its own metatable is read through it",
         "debug.setmetatable(w, { __index = function(o, k) return 'dressed ' .. k end, __gc = LookupWidget_mt.__gc })",
         "w.name", "dressed name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        run(c.change);
        if (c.afterInvalidation)
            run("invalidateEventCache()");
        EXPECT_EQ(eval<std::string>(c.expression), c.expected);
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
}

TEST_F(LuaMethodLookupTest, AnObjectKeepsOneUserdataThatShowsItsClassMetatable)
{
    auto widget = std::make_shared<LookupWidget>();
    for (const char* name : {"a", "b"}) {
        luavalue_push(widget);
        g_lua.setGlobal(name);
    }
    EXPECT_TRUE(eval<bool>("getmetatable(a) == LookupWidget_mt"));
    run("a.tag = 1");
    EXPECT_TRUE(eval<bool>("getmetatable(b) == LookupWidget_mt and b.tag == 1"));

    // Once scripts let go of the userdata, the next push makes a new one.
    run("a = nil b = nil");
    g_lua.fullGarbageCollect();
    EXPECT_EQ(widget.use_count(), 1);
    luavalue_push(widget);
    EXPECT_EQ(g_lua.popValue<std::shared_ptr<LookupWidget>>(), widget);
}

TEST_F(LuaMethodLookupTest, FieldsStoredFromNativeCodeShadowMethodsOfObjectsInScripts)
{
    auto widget = std::make_shared<LookupWidget>();
    luavalue_push(widget);
    g_lua.setGlobal("w");
    EXPECT_EQ(eval<std::string>("w:name()"), "widget");
    widget->setField("name", std::string("native field"));
    EXPECT_EQ(eval<std::string>("w.name"), "native field");
    widget->removeField("name");
    EXPECT_EQ(eval<std::string>("w:name()"), "widget");
}

TEST_F(LuaMethodLookupTest, EventsFindTheirHandlerAsScriptsWould)
{
    auto widget = std::make_shared<LookupWidget>();
    luavalue_push(widget);
    g_lua.setGlobal("w");
    struct Case
    {
        const char* name;
        const char* change;
        const char* result; // what the handler returns, or null for no handler
    };
    // In order: each case keeps the changes of the ones before.
    const Case cases[] = {
        {"no handler", "", nullptr},
        {"a method of the class", "function LookupWidget:onPing() return 'class method' end", "class method"},
        {"a method of the base class", "function LuaObject:onPing() return 'base method' end LookupWidget.onPing = nil",
         "base method"},
        {"the object's own field first", "w.onPing = function() return 'own field' end", "own field"},
        {"a getter before all", "LookupWidget_fieldmethods.get_onPing = function() return function() return 'getter' end end",
         "getter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.change);
        expectHandlerResult(widget->luaCallLuaField("onPing"), c.result);
    }

    // A userdata a script dressed in its own metatable offers its handler through it.
    run("debug.setmetatable(w, { __index = function(o, k) return function() return 'dressed ' .. k end end })");
    ASSERT_EQ(widget->luaCallLuaField("onPing"), 1);
    EXPECT_EQ(g_lua.popString(), "dressed onPing");
    // Dressed back: its finaliser releases the object with the state.
    run("debug.setmetatable(w, LookupWidget_mt)");
}

TEST_F(LuaMethodLookupTest, AMissOneObjectRemembersHidesNoHandlerAnotherObjectCanFind)
{
    // Each event is first missed by one widget through the cached call, which
    // remembers it; then the change is made and a second widget of the class,
    // "x" to scripts, finds the handler, while the first one skips the event
    // until the cache is invalidated.
    const auto first = std::make_shared<LookupWidget>();
    struct Case
    {
        const char* event;
        const char* change;
        const char* result; // what the handler returns, or null for no handler
    };
    const Case cases[] = {
        {"onA", "", nullptr},
        {"onB", "function LookupWidget:onB() return 'class method' end", "class method"},
        {"onC", "function LuaObject:onC() return 'base method' end", "base method"},
        {"onD", "rawset(LookupWidget, 'onD', function() return 'set raw' end)", "set raw"},
        {"onE", "x.onE = function() return 'own field' end", "own field"},
        {"onF", "debug.setmetatable(x, { __index = function(o, k) return function() return 'dressed ' .. k end end })",
         "dressed onF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        first->callLuaField(c.event);
        ASSERT_TRUE(first->isHandlerMissing(c.event));
        const auto other = std::make_shared<LookupWidget>();
        ASSERT_EQ(other->luaCallLuaField(c.event), -1) << "no handler yet";
        luavalue_push(other);
        g_lua.setGlobal("x");
        run(c.change);
        expectHandlerResult(other->luaCallLuaField(c.event), c.result);
        EXPECT_TRUE(first->isHandlerMissing(c.event));
    }
    LuaObject::invalidateEventCache();
    for (const Case& c : cases)
        EXPECT_FALSE(first->isHandlerMissing(c.event)) << c.event;
    // Dressed back: its finaliser releases the object with the state.
    run("debug.setmetatable(x, LookupWidget_mt)");
}
}
