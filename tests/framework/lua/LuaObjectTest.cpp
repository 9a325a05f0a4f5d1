/*
 * Checks how native objects behave once Lua scripts can see them: identity, lifetime, script
 * fields, getters and setters, handler records, bound functions, and the conversion of arguments
 * and results. The fixture registers three small classes on the shared g_lua state, and tests
 * publish objects as script globals. They then alternate between script chunks and native calls,
 * comparing what both sides see. Widgets keep a static count of living instances, which the
 * fixture expects to be zero after the base tear-down. A test may therefore leave widgets to the
 * script state, but not to a native owner that lives longer.
 */
#include "LuaTestSupport.h"

#include "framework/core/stdext/ThreadId.h"
#include "framework/platform/FatalErrorDisplay.h"

#include <atomic>
#include <sys/wait.h>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

// Script classes of these tests; at global scope so that their script names are bare.
class TestWidget : public LuaObject
{
public:
    TestWidget() { ++alive; }
    // The copy has to be counted by hand: the destructor counts down for copies too, so a
    // defaulted constructor would leave alive one too low for each copy made.
    TestWidget(const TestWidget& other) : LuaObject(other), size(other.size) { ++alive; }
    ~TestWidget() override { --alive; }

    int getSize() const { return size; }
    std::tuple<int, std::string> sizes() const { return {size, "size"}; }
    void setSize(int value) { size = value; }
    bool isVisible() const { return true; }
    std::string describe(const std::string& prefix, int count) const { return prefix + std::to_string(count); }
    std::shared_ptr<TestWidget> self() { return static_self_cast<TestWidget>(); }

    // Raises an event whose failing handler empties this call's stack frame, so
    // that nothing on the script side holds the object any more, then lets the
    // collector run before touching the object again.
    int raiseDroppingEvent()
    {
        // A LuaException from the failing handler ends here, so that the collection and the checks
        // below still run.
        try {
            g_lua.getGlobal("dropAndFail");
            g_lua.protectedCall(0, 0);
        } catch (const LuaException&) {
        }
        // Two full cycles: the first runs the finalisers of dead userdata, the second frees the
        // userdata themselves.
        lua_gc(g_lua.getCurrentState(), LUA_GCCOLLECT, 0);
        lua_gc(g_lua.getCurrentState(), LUA_GCCOLLECT, 0);
        // Reads the owner count through the weak pointer, since shared_from_this would add an
        // owner and falsify the number.
        ownersAfterEvent = weak_from_this().use_count();
        // Writes to the object after the collection; with no owner left this would touch freed
        // memory. A new widget goes from 0 to 1 and returns 1.
        return ++size;
    }

    int size = 0;
    // Counts TestButton objects as well, because their TestWidget base runs the same constructors
    // and destructor.
    static inline int alive = 0;
    // Static, so that a test can still read it when the object that wrote it is gone.
    static inline long ownersAfterEvent = 0;
};

class TestButton : public TestWidget
{
public:
    std::string getText() const { return "button"; }
};

// Related to TestWidget through LuaObject alone, which makes it the wrong-class object for casts
// and member calls.
class TestSound : public LuaObject
{};

namespace {

class LuaObjectTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.registerClass<TestWidget, LuaObject>();
        g_lua.registerClass<TestButton, TestWidget>();
        g_lua.registerClass<TestSound, LuaObject>();
        // No native owner stays behind: after create returns, the script's reference is what keeps
        // the object alive.
        g_lua.bindClassStaticFunction<TestWidget>("create", [] { return std::make_shared<TestWidget>(); });
        g_lua.bindClassStaticFunction<TestButton>("create", [] { return std::make_shared<TestButton>(); });
        g_lua.bindClassStaticFunction<TestSound>("create", [] { return std::make_shared<TestSound>(); });
        g_lua.bindClassMemberFunction<TestWidget>("getSize", &TestWidget::getSize);
        g_lua.bindClassMemberFunction<TestWidget>("setSize", &TestWidget::setSize);
        g_lua.bindClassMemberFunction<TestWidget>("isVisible", &TestWidget::isVisible);
        g_lua.bindClassMemberFunction<TestWidget>("describe", &TestWidget::describe);
        g_lua.bindClassMemberFunction<TestWidget>("self", &TestWidget::self);
        g_lua.bindClassMemberFunction<TestWidget>("raiseDroppingEvent", &TestWidget::raiseDroppingEvent);
        g_lua.bindClassMemberFunction<TestButton>("getText", &TestButton::getText);
        // Callables bound as members, each way of receiving the object.
        g_lua.bindClassMemberFunction<TestWidget>(
            "label", [](const TestWidget& widget, const std::string& prefix) { return prefix + std::to_string(widget.size); });
        g_lua.bindClassMemberFunction<TestWidget>("grow", [](TestWidget* widget, int by) { widget->size += by; });
        g_lua.bindClassMemberFunction<TestWidget>(
            "isShared", [](const std::shared_ptr<TestWidget>& widget) { return widget.use_count() > 1; });
    }
    void TearDown() override
    {
        LuaTest::TearDown();
        // Counted after the base tear-down, because until then script globals may still own
        // widgets.
        EXPECT_EQ(TestWidget::alive, 0) << "objects outlived the state";
    }

    // Publishes a native object to scripts as a global.
    static void setGlobalObject(const char* name, const LuaObjectPtr& object)
    {
        // The push adds one value and setGlobal takes it off again, so the stack height stays the
        // same for tests that check it.
        luavalue_push(object);
        g_lua.setGlobal(name);
    }
};

TEST_F(LuaObjectTest, ObjectsTravelToScriptsAndBack)
{
    auto widget = std::make_shared<TestWidget>();
    widget->size = 3;
    setGlobalObject("w", widget);
    EXPECT_EQ(eval<int>("w:getSize()"), 3);
    run("w:setSize(9)");
    EXPECT_EQ(widget->size, 9);

    // The same object comes back, whatever pointer type asks for it.
    EXPECT_EQ(eval<std::shared_ptr<TestWidget>>("w"), widget);
    EXPECT_EQ(eval<LuaObjectPtr>("w"), widget);
    EXPECT_EQ(eval<std::shared_ptr<TestWidget>>("w:self()"), widget);
    EXPECT_EQ(eval<std::shared_ptr<TestSound>>("w"), nullptr) << "another class reads as no object";
    EXPECT_EQ(eval<std::shared_ptr<TestWidget>>("nil"), nullptr);
    // A value that is no object at all fails the cast and throws, while nil and an object of
    // another class succeed with an empty pointer.
    EXPECT_THROW(eval<std::shared_ptr<TestWidget>>("5"), LuaBadValueCastException);
    // The throw may have cut eval short before it popped its value, so the stack is emptied before
    // the test goes on.
    g_lua.clearStack();

    // A script reference keeps the object alive after native code drops it.
    const TestWidget* raw = widget.get();
    // From here on raw owns nothing; it serves for comparing addresses and must not be
    // dereferenced.
    widget.reset();
    EXPECT_EQ(TestWidget::alive, 1);
    EXPECT_EQ(eval<std::shared_ptr<TestWidget>>("w").get(), raw);
    run("w = nil");
    // Setting the global to nil merely makes the userdata unreachable. The native object is
    // released when the collector finalises that userdata.
    g_lua.fullGarbageCollect();
    EXPECT_EQ(TestWidget::alive, 0);
}

TEST_F(LuaObjectTest, IdentityAcrossPushes)
{
    auto widget = std::make_shared<TestWidget>();
    setGlobalObject("a", widget);
    setGlobalObject("b", widget);
    setGlobalObject("other", std::make_shared<TestWidget>());
    setGlobalObject("sound", std::make_shared<TestSound>());
    // The == operator could be satisfied by an __eq metamethod; rawequal on the next line skips
    // metamethods and holds just for one and the same userdata.
    EXPECT_TRUE(eval<bool>("a == b"));
    EXPECT_TRUE(eval<bool>("rawequal(a, b)")) << "an object known to scripts keeps one userdata";
    EXPECT_FALSE(eval<bool>("a == other"));
    EXPECT_FALSE(eval<bool>("a == sound"));
    EXPECT_TRUE(eval<bool>("a ~= sound"));
    // Fields live on the object, not on one userdata.
    run("a.tag = 'shared'");
    EXPECT_EQ(eval<std::string>("b.tag"), "shared");
}

TEST_F(LuaObjectTest, ScriptFieldsShadowMethodsUntilCleared)
{
    auto widget = std::make_shared<TestWidget>();
    setGlobalObject("w", widget);
    EXPECT_FALSE(widget->hasScriptField("x"));
    run("w.x = 5");
    EXPECT_TRUE(widget->hasScriptField("x"));
    EXPECT_EQ(eval<int>("w.x"), 5);
    // Writing nil removes the field instead of storing an empty one, so the native check turns
    // false again.
    run("w.x = nil");
    EXPECT_FALSE(widget->hasScriptField("x"));
    EXPECT_TRUE(eval<bool>("w.x == nil"));

    // Assigning a method's name hides the method for this object only.
    run("w.getSize = 'shadow'");
    EXPECT_EQ(eval<std::string>("w.getSize"), "shadow");
    // A second widget still finds the method through the class; being new, it has size 0.
    EXPECT_EQ(eval<int>("TestWidget.create():getSize()"), 0);
    run("w.getSize = nil");
    EXPECT_EQ(eval<int>("w:getSize()"), 0);

    // Inherited methods and the base class's functions are reachable.
    EXPECT_EQ(eval<std::string>("TestButton.create():getClassName()"), "TestButton");
    EXPECT_EQ(eval<std::string>("w:getClassName()"), "TestWidget");
    EXPECT_EQ(eval<int>("TestButton.create():getSize()"), 0);
    // Inheritance runs one way: a method added by TestButton doesn't appear on its parent class.
    EXPECT_TRUE(eval<bool>("TestWidget.create().getText == nil"));
}

TEST_F(LuaObjectTest, NativeSideOfScriptFields)
{
    auto widget = std::make_shared<TestWidget>();
    g_lua.pushString("from native");
    // storeField takes the value on top of the stack and pops it, which is why the string is
    // pushed first.
    widget->storeField("label");
    setGlobalObject("w", widget);
    EXPECT_EQ(eval<std::string>("w.label"), "from native");
    EXPECT_EQ(eval<std::string>("LuaObject.getFieldsTable(w).label"), "from native");
    // Tables without an __eq metamethod compare by identity, so this proves that both calls return
    // the same table and not equal copies.
    EXPECT_TRUE(eval<bool>("w:getFieldsTable() == LuaObject.getFieldsTable(w)"));

    widget->pushField("label");
    EXPECT_EQ(g_lua.popString(), "from native");
    widget->removeField("label");
    EXPECT_FALSE(widget->hasScriptField("label"));

    widget->releaseFieldsTable();
    // A second release finds nothing to give back and must do no harm, so callers needn't track
    // whether it has happened.
    widget->releaseFieldsTable();
    // Without a fields table this pushes nil, so there is one value to pop in either case.
    widget->pushFieldsTable();
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();

    // A copy has its own (empty) script side.
    run("w.kept = 1");
    // The copy lives on the C++ stack without a shared owner, so it is used through its own
    // methods and never published to scripts.
    TestWidget copy(*widget);
    EXPECT_FALSE(copy.hasScriptField("kept"));
    g_lua.pushInteger(2);
    copy.storeField("kept");
    // The copy stored 2 under the same name; the original still reading 1 shows that the two
    // tables are separate.
    EXPECT_EQ(eval<int>("w.kept"), 1);

    EXPECT_TRUE(eval<bool>("LuaObject.getFieldsTable(5) == nil"));
    // A file handle is a full userdata like an object's, so the Lua type alone can't tell the two
    // apart.
    EXPECT_TRUE(eval<bool>("LuaObject.getFieldsTable(io.stdout) == nil"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaObjectTest, NativeCodeSetsScriptFieldsToValues)
{
    auto widget = std::make_shared<TestWidget>();
    auto child = std::make_shared<TestWidget>();
    setGlobalObject("w", widget);
    setGlobalObject("c", child);
    // setField converts the value and stores it in one step, so nothing has to be pushed
    // beforehand as with storeField.
    widget->setField("child", child);
    widget->setField("count", 5);
    widget->setField("label", std::string("text"));
    EXPECT_TRUE(eval<bool>("w.child == c and w.count == 5 and w.label == 'text'"));
    // An empty object clears the field.
    widget->setField("child", std::shared_ptr<TestWidget>());
    EXPECT_FALSE(widget->hasScriptField("child"));
    EXPECT_TRUE(eval<bool>("w.child == nil"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaObjectTest, AssignmentSharesTheScriptFieldsOfTheOther)
{
    auto source = std::make_shared<TestWidget>();
    auto target = std::make_shared<TestWidget>();
    setGlobalObject("source", source);
    setGlobalObject("target", target);
    run("source.kept = 1 target.old = 2");

    // The cast picks the assignment of LuaObject alone: the script side is assigned, while
    // TestWidget's size stays as it is.
    static_cast<LuaObject&>(*target) = *source;
    // The target takes over the whole table instead of merging: kept appears, and its own old is
    // gone.
    EXPECT_TRUE(eval<bool>("target.kept == 1 and target.old == nil"));
    run("target.added = 3");
    EXPECT_EQ(eval<int>("source.added"), 3) << "one table seen from both objects";
    EXPECT_EQ(eval<std::shared_ptr<TestWidget>>("target"), target) << "the self reference stays";

    // Each object holds its own reference: releasing one leaves the other's
    // table reachable, and no reference is released twice.
    source->releaseFieldsTable();
    source.reset();
    run("source = nil");
    g_lua.fullGarbageCollect();
    EXPECT_EQ(eval<int>("target.kept"), 1);
    target->releaseFieldsTable();
    // A reference released twice could also be handed out twice. Then first and second would share
    // one table, and first would read 20 instead of 10.
    auto first = std::make_shared<TestWidget>();
    auto second = std::make_shared<TestWidget>();
    g_lua.pushInteger(10);
    first->storeField("value");
    g_lua.pushInteger(20);
    second->storeField("value");
    first->pushField("value");
    EXPECT_EQ(g_lua.popInteger(), 10);
    second->pushField("value");
    EXPECT_EQ(g_lua.popInteger(), 20);

    // Assigning an object without fields drops the target's.
    static_cast<LuaObject&>(*first) = *std::make_shared<TestWidget>();
    // Asks for the table itself, not for one name as hasScriptField does; an empty table left
    // behind would fail here.
    EXPECT_FALSE(first->hasFieldsTable());
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaObjectTest, FieldMethodsComeBeforeFieldsAndMethods)
{
    setGlobalObject("w", std::make_shared<TestWidget>());
    setGlobalObject("button", std::make_shared<TestButton>());
    // Getters and setters are found in the class's _fieldmethods table as get_ or set_ plus the
    // field name. The plain w.size is written first, while no setter exists, so it lands in w's
    // own fields table.
    run(R"(
        w.size = 'plain field'
        setterCalls = {}
        TestWidget_fieldmethods.get_size = function(self) return 42 end
        TestWidget_fieldmethods.set_size = function(self, value) table.insert(setterCalls, tostring(value)) end
        TestWidget_fieldmethods.get_getSize = function(self) return 'getter wins' end
    )");
    EXPECT_EQ(eval<int>("w.size"), 42) << "an object with fields of its own reads getters at once";
    EXPECT_EQ(eval<std::string>("type(button.size)"), "nil") << "one without, at its class's next update";
    // Makes the classes update at their next use; button, which read nil a moment ago, then finds
    // the getter defined on its parent class.
    LuaObject::invalidateEventCache();
    EXPECT_EQ(eval<int>("button.size"), 42) << "getters are inherited";
    // A getter also beats a bound method of the same name, so the read gives the getter's text and
    // not a function.
    EXPECT_EQ(eval<std::string>("w.getSize"), "getter wins");

    run("w.size = 7 button.size = 8");
    // Both writes went through the one setter on TestWidget, in order: 7 from w, then 8 from
    // button, which inherits it.
    EXPECT_EQ(eval<std::string>("table.concat(setterCalls, ',')"), "7,8");
    EXPECT_EQ(eval<std::string>("LuaObject.getFieldsTable(w).size"), "plain field") << "the setter got the value";
    // A write taken by a setter creates no fields table, so button still has none.
    EXPECT_TRUE(eval<bool>("LuaObject.getFieldsTable(button) == nil"));
}

TEST_F(LuaObjectTest, FieldMethodsWithTheWrongResultCountAreLogged)
{
    setGlobalObject("w", std::make_shared<TestWidget>());
    run(R"(
        TestWidget_fieldmethods.get_empty = function(self) end
        TestWidget_fieldmethods.get_failing = function(self) error('getter failed') end
        TestWidget_fieldmethods.set_noisy = function(self, value) return value end
    )");
    // w has no fields of its own: its fast metatable takes the getters at the
    // next update.
    LuaObject::invalidateEventCache();
    EXPECT_TRUE(eval<bool>("w.empty == nil"));
    EXPECT_TRUE(eval<bool>("w.failing == nil"));
    run("w.noisy = 3");
    // Two calls return the wrong number of results: get_empty gives 0 where one is read, and
    // set_noisy gives 1 where none is wanted. get_failing raises an error instead, and together
    // they make the 3 failed calls counted below.
    EXPECT_EQ(log.count(Fw::LogError, "function call didn't return the expected number of results"), 2);
    EXPECT_EQ(log.count(Fw::LogError, "Lua exception: test:3: getter failed"), 1);
    EXPECT_EQ(log.count(Fw::LogError, "Protected lua call failed: "), 3);
    EXPECT_TRUE(eval<bool>("LuaObject.getFieldsTable(w) == nil")) << "a setter's write never lands in the fields";
}

TEST_F(LuaObjectTest, ClassTablesAreReadAsLuaReadsThem)
{
    setGlobalObject("w", std::make_shared<TestWidget>());
    setGlobalObject("button", std::make_shared<TestButton>());
    setGlobalObject("sound", std::make_shared<TestSound>());
    // Each object has a field of its own, so it wears its class metatable and
    // is read by the class rules, with every edit seen at once.
    run("w.mark, button.mark, sound.mark = 1, 1, 1");
    struct Case
    {
        const char* name;
        const char* setup;
        const char* expression;
        const char* expected;
        const char* loggedError; // fragment of the one error line expected, or null
    };
    // In order: each case leaves its class tables changed for the next ones.
    const Case cases[] = {
        {"a number key reads its getter", "TestWidget_fieldmethods.get_1 = function() return 'one' end", "w[1]", "one",
         nullptr},
        {"a number key reads its method", "TestWidget['2.5'] = 'two and a half'", "w[2.5]", "two and a half", nullptr},
        {"a number key writes through its setter",
         "TestWidget_fieldmethods.set_3 = function(self, v) lastSet = v end w[3] = 'set'", "lastSet", "set", nullptr},
        {"other keys read as the empty text", "TestWidget[''] = 'empty'", "w[true] .. w[{}]", "emptyempty", nullptr},
        {"a function as the methods' __index",
         "setmetatable(TestSound, { __index = function(t, k) return 'dyn_' .. k end })", "sound.anything",
         "dyn_anything", nullptr},
        {"a function as the field methods' __index",
         "setmetatable(TestButton_fieldmethods, { __index = function(t, k) "
         "if k == 'get_label' then return function() return 'computed' end end end })",
         "button.label", "computed", nullptr},
        {"a failing __index reads as nil",
         "setmetatable(TestButton, { __index = function() error('broken class') end })", "tostring(button.missing)",
         "nil", "broken class"},
        {"an __index loop reads as nil",
         "setmetatable(TestWidget_fieldmethods, { __index = TestWidget_fieldmethods })",
         "type(w.getSize)", "function", "loop in gettable"},
    };
    // Keys are turned into text before the lookup: w[1] asks for get_1, and w[2.5] finds the
    // method named 2.5. A key that is neither text nor number, such as true or a table, becomes
    // the empty text, so two such reads join to emptyempty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that an error logged by an earlier case can't count
        // towards this one.
        const LogCapture capture;
        run(c.setup);
        // In the last case the getter lookup runs into the loop and counts as finding no getter.
        // The read goes on to the methods, so w.getSize is still a function although an error was
        // logged.
        EXPECT_EQ(eval<std::string>(c.expression), c.expected);
        if (c.loggedError) {
            EXPECT_EQ(capture.count(Fw::LogError, "Unable to read a lua field"), 1);
            EXPECT_EQ(capture.count(Fw::LogError, c.loggedError), 1);
        } else {
            // A null loggedError allows no error line of any kind, not just none about fields.
            EXPECT_EQ(capture.count(Fw::LogError), 0);
        }
        // Failed reads have to clean up after themselves as well, so the height is checked after
        // each case.
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
}

TEST_F(LuaObjectTest, ManyDistinctKeysLeaveGettersAndSettersReachable)
{
    auto widget = std::make_shared<TestWidget>();
    setGlobalObject("w", widget);
    // The loop reads k1 to k5000 and writes f1 to f5000, 10000 distinct names in all. k7 comes up
    // early among them, and its getter and setter must still be found after the rest.
    run(R"(
        TestWidget_fieldmethods.get_k7 = function() return 'seven' end
        TestWidget_fieldmethods.set_k7 = function(self, v) lastSet = v end
        for i = 1, 5000 do local _ = w['k' .. i] w['f' .. i] = i end
    )");
    EXPECT_EQ(eval<std::string>("w.k7"), "seven");
    run("w.k7 = 'written'");
    EXPECT_EQ(eval<std::string>("lastSet"), "written");
    EXPECT_EQ(eval<int>("w.f4999"), 4999);
    // The setter took the write, so no plain field named k7 was stored on the widget.
    EXPECT_FALSE(widget->hasScriptField("k7"));
}

// With 8-byte pointers and a 16-byte enable_shared_from_this, as is usual on 64-bit platforms, the
// limit is 8 + 16 + 8 + 8 = 40 bytes, where the first 8 are the virtual table pointer. A further
// member in LuaObject can break it.
TEST_F(LuaObjectTest, AnObjectCarriesItsHandlerCacheBehindOnePointer)
{
    // The self reference, the fields reference with its state generation, and one pointer.
    EXPECT_LE(sizeof(LuaObject), sizeof(void*) + sizeof(std::enable_shared_from_this<LuaObject>) + 8 + sizeof(void*));
    auto widget = std::make_shared<TestWidget>();
    EXPECT_TRUE(widget->handlerMissingSince().empty());
    // An event that finds no handler makes the object remember the name as missing; marking
    // onHover on the next line records the opposite state.
    widget->callLuaField("onClick");
    widget->markHandlerPresent("onHover");
    const TestWidget copy(*widget);
    // Changes the original after the copy was made; with shared maps, onClick would no longer be
    // missing in the copy.
    widget->markHandlerPresent("onClick");
    EXPECT_EQ(copy.handlerMissingSince().size(), 1u) << "a copy owns its own maps";
    EXPECT_TRUE(copy.isHandlerMissing("onClick"));
    EXPECT_TRUE(copy.isHandlerPresent("onHover"));
}

// Assigning a key that begins with "on" on the object, nil included, makes
// the name present: its next event makes a lookup, whatever was remembered.
// Other keys leave the record alone.
TEST_F(LuaObjectTest, AssigningAnOnKeyMakesTheNamePresent)
{
    auto widget = std::make_shared<TestWidget>();
    setGlobalObject("w", widget);
    struct Case
    {
        const char* name;
        const char* write;
        bool present;
    };
    // Present means that a lookup is due, not that a handler exists: assigning nil to onHover
    // stores nothing and still counts. A false case keeps the missing state that the event before
    // the write gave it.
    const Case cases[] = {
        {"onClick", "w.onClick = function() end", true},
        {"onHover", "w.onHover = nil", true},
        {"click", "w.click = function() end", false},
        {"addWidget", "w.addWidget = function() end", false},
        {"Onward", "w.Onward = 1", false}, // the prefix is case-sensitive
        {"onSize", "TestWidget_fieldmethods.set_onSize = function() end w.onSize = 1", true}, // a setter takes it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        // Firing the event first marks the name as missing, so each case starts from the same
        // state and the write alone can change it.
        widget->callLuaField(c.name);
        ASSERT_TRUE(widget->isHandlerMissing(c.name));
        run(c.write);
        EXPECT_EQ(widget->isHandlerMissing(c.name), !c.present);
        EXPECT_EQ(widget->isHandlerPresent(c.name), c.present);
        EXPECT_EQ(widget->handlerMissingSince().contains(c.name), !c.present) << "one state at a time";
    }
}

// A handler stored by native code under an "on" key (a document's
// "@onClick") is called at the next event, as one a script assigns.
TEST_F(LuaObjectTest, AHandlerStoredByNativeCodeUnderAnOnKeyIsFoundAtTheNextEvent)
{
    auto widget = std::make_shared<TestWidget>();
    setGlobalObject("w", widget);
    // This first event records onClick as missing. If the store below didn't undo that record, the
    // second event would skip its lookup and clicked would stay nil.
    widget->callLuaField("onClick");
    run("handler = function() clicked = true end");
    g_lua.getGlobal("handler");
    widget->storeField("onClick");
    widget->callLuaField("onClick");
    EXPECT_TRUE(eval<bool>("clicked == true"));
}

TEST_F(LuaObjectTest, MemberCallOnNoObjectIsSkippedWithTheDefaultResult)
{
    setGlobalObject("sound", std::make_shared<TestSound>());
    struct Case
    {
        const char* call;
        const char* result;
    };
    // Each call lacks a usable widget in its own way: nil, no argument, another class or foreign
    // userdata, among it the bound function's own first upvalue. The result is the default of the
    // return type: 0, false, empty text or nil. select('#') gives 0 for a function without
    // results, where a returned nil would count as 1.
    const Case cases[] = {
        {"TestWidget.getSize(nil)", "0"},
        {"TestWidget.getSize()", "0"},
        {"select('#', TestWidget.setSize())", "0"},
        {"TestWidget.isVisible(nil)", "false"},
        {"TestWidget.describe(nil, 'a', 1)", ""},
        {"TestWidget.self(nil)", "nil"},
        {"TestWidget.getSize(sound)", "0"},
        {"TestWidget.getSize(io.stdout)", "0"},
        {"TestWidget.getSize(newproxy())", "0"},
        {"TestWidget.getSize(select(2, debug.getupvalue(TestWidget.getSize, 1)))", "0"},
        {"select('#', TestWidget.setSize(nil, 1))", "0"},
        {"TestWidget.label(nil, 'a')", ""},
        {"TestWidget.label(sound, 'a')", ""},
        {"select('#', TestWidget.grow(nil, 1))", "0"},
        {"TestWidget.isShared(io.stdout)", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The log gathers the warnings of the whole test, so the count before the call is kept and
        // exactly one more is expected.
        const int before = log.count(Fw::LogWarning, "Lua warning: member function call skipped because the passed object is nil");
        // tostring lets one text comparison serve numbers, booleans and nil.
        EXPECT_EQ(eval<std::string>(std::string("tostring(") + c.call + ")"), c.result);
        EXPECT_EQ(log.count(Fw::LogWarning, "member function call skipped"), before + 1);
    }
}

TEST_F(LuaObjectTest, CallablesBoundAsMembersReceiveTheObjectTheyAreCalledOn)
{
    auto button = std::make_shared<TestButton>();
    button->size = 3;
    setGlobalObject("b", button);
    // label takes a const reference, grow a raw pointer and isShared a shared_ptr; each must reach
    // this same button through its TestWidget base.
    EXPECT_EQ(eval<std::string>("b:label('size ')"), "size 3");
    run("b:grow(4)");
    EXPECT_EQ(button->size, 7);
    EXPECT_TRUE(eval<bool>("b:isShared()"));
    // Two owners remain, button here and the script's userdata; a count of 3 would mean that
    // isShared left one behind.
    EXPECT_EQ(button.use_count(), 2) << "the owner made for the call is gone";
}

TEST_F(LuaObjectTest, OtherUserdataIsNeverReadAsAnObject)
{
    // Even dressed in a class metatable, a file handle is no object.
    run("debug.setmetatable(io.stdout, TestWidget_mt)");
    // The metatable makes getSize reachable on the file handle, so the bound function has to
    // reject the userdata itself and return the default 0.
    EXPECT_EQ(eval<int>("io.stdout:getSize()"), 0);
    EXPECT_TRUE(eval<bool>("io.stdout == io.stdout"));
    // Run by hand on a file handle, the finaliser must leave it alone; had the file been closed,
    // io.type below would say closed file.
    run("TestWidget_mt.__gc(io.stdout)");
    run("debug.setmetatable(io.stdout, nil)");
    EXPECT_EQ(eval<std::string>("io.type(io.stdout)"), "file");

    // A finaliser called by hand releases the object once; the userdata then reads as nil.
    auto widget = std::make_shared<TestWidget>();
    setGlobalObject("w", widget);
    run("TestWidget_mt.__gc(w) TestWidget_mt.__gc(w)");
    // Two finaliser calls take away one owner, not two: the count goes from 2 to 1, which is the
    // native pointer here.
    EXPECT_EQ(widget.use_count(), 1);
    EXPECT_EQ(eval<std::shared_ptr<TestWidget>>("w"), nullptr);
    EXPECT_EQ(eval<int>("w:getSize()"), 0);
    EXPECT_TRUE(eval<bool>("w.field == nil"));
    // The widget is still alive on the native side, so a write that wrongly got through the
    // released userdata would show up in it.
    run("w.field = 1");
    EXPECT_FALSE(widget->hasScriptField("field"));
}

TEST_F(LuaObjectTest, ExtraArgumentsAreDroppedAndMissingOnesReadAsNil)
{
    std::string seen;
    g_lua.bindGlobalFunction("pair", [&](int number, const std::string& text) {
        seen = std::to_string(number) + "/" + text;
        return number;
    });
    EXPECT_EQ(eval<int>("pair(1, 'a', 'extra', {})"), 1);
    EXPECT_EQ(seen, "1/a");
    // A missing argument reads as nil, which becomes 0 for an int and empty text for a string:
    // pair(2) is seen as 2/ and pair() as 0/.
    EXPECT_EQ(eval<int>("pair(2)"), 2);
    EXPECT_EQ(seen, "2/");
    EXPECT_EQ(eval<int>("pair()"), 0);
    EXPECT_EQ(seen, "0/");
    EXPECT_EQ(eval<std::string>("TestWidget.create():describe('n', 4, 'extra')"), "n4");
    EXPECT_EQ(eval<std::string>("TestWidget.create():describe('n')"), "n0");
    EXPECT_EQ(eval<int>("select('#', pair(1, 'a'))"), 1);

    // Members taking only integers run on the stack as passed.
    auto widget = std::make_shared<TestWidget>();
    setGlobalObject("w", widget);
    run("w:setSize(5, 'extra', {})");
    EXPECT_EQ(widget->size, 5);
    EXPECT_EQ(eval<int>("w:getSize('extra', {}, 7)"), 5);
    // Unused arguments stay on the stack during such a call and must not be counted as results;
    // exactly 1 is returned.
    EXPECT_EQ(eval<int>("select('#', w:getSize(1, 2, 3))"), 1);
    run("w:grow(2, 'extra')");
    EXPECT_EQ(widget->size, 7);
    // The missing size reads as nil and therefore as 0, which replaces the 7 left by 5 + 2.
    run("w:setSize()");
    EXPECT_EQ(widget->size, 0);
}

TEST_F(LuaObjectTest, TupleAndPairResultsAreSeveralResults)
{
    g_lua.bindGlobalFunction("tuple", [] { return std::tuple<int, std::string, bool>(7, "seven", true); });
    g_lua.bindGlobalFunction("pair", [] { return std::pair<std::string, double>("half", 0.5); });
    g_lua.bindGlobalFunction("empty", [] { return std::tuple<>(); });
    g_lua.bindGlobalFunction("nested", [] { return std::vector<std::tuple<int, int>>{{1, 2}}; });
    g_lua.bindClassMemberFunction<TestWidget>("sizes", &TestWidget::sizes);
    setGlobalObject("w", std::make_shared<TestWidget>());
    run("w:setSize(4)");
    struct Case
    {
        const char* call;
        const char* results; // the results packed into a table, as text
    };
    // In the case without an object the second result is the empty text, so joining 0 and nothing
    // leaves the trailing space in the expected text.
    const Case cases[] = {
        {"tuple()", "3: 7 seven true"},
        {"pair()", "2: half 0.5"},
        {"empty()", "0:"},
        {"w:sizes()", "2: 4 size"},
        // Without an object: the defaults of every member.
        {"TestWidget.sizes(nil)", "2: 0 "},
        // Inside a container a tuple stays one table.
        {"nested()", "1: table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The wrapper receives the results as varargs and so sees how many there are: tuple()
        // gives 3: 7 seven true. The space after the colon is added for counts above 0, so empty()
        // gives 0: alone. Tables are shown by the word table, since their tostring text contains
        // an address that changes.
        const std::string code = std::string("(function(...) local parts = {} for i = 1, select('#', ...) do ") +
                                 "parts[i] = type(select(i, ...)) == 'table' and 'table' or tostring(select(i, ...)) end " +
                                 "return select('#', ...) .. ':' .. (select('#', ...) > 0 and ' ' or '') .. " +
                                 "table.concat(parts, ' ') end)(" + c.call + ")";
        EXPECT_EQ(eval<std::string>(code), c.results);
    }
}

TEST_F(LuaObjectTest, IntegerArgumentsAtTheirLimits)
{
    unsigned char byte = 0;
    unsigned int word = 0;
    unsigned long long wide = 0;
    g_lua.bindGlobalFunction("takeByte", [&](unsigned char value) { byte = value; });
    g_lua.bindGlobalFunction("takeWord", [&](unsigned int value) { word = value; });
    g_lua.bindGlobalFunction("takeWide", [&](unsigned long long value) { wide = value; });
    run("takeByte(300) takeWord(-1) takeWide(2^53)");
    // Narrow unsigned types wrap: 300 - 256 = 44 for the byte, and -1 becomes 4294967295, the
    // largest 32-bit value.
    EXPECT_EQ(byte, 44);
    EXPECT_EQ(word, 4294967295u);
    EXPECT_EQ(wide, 9007199254740992ULL);
    // Above 2^53 a double can no longer hold every integer. 2^53 + 1 would round back to 2^53 and
    // be accepted, so the first value that can be refused is 2^53 + 2.
    run("return pcall(takeWide, 2^53 + 2)");
    // pcall returns false and then the message, so the message is on top and comes off first.
    EXPECT_NE(g_lua.popString().find("attempt to cast a 'number' lua value to 'unsigned long long'"), std::string::npos);
    EXPECT_FALSE(g_lua.popBoolean());
    EXPECT_EQ(wide, 9007199254740992ULL) << "a failed cast skips the call";
}

TEST_F(LuaObjectTest, AnObjectSurvivesItsOwnEventDroppingTheLastReference)
{
    run(R"(
        w = TestWidget.create()
        function dropAndFail() w = nil error('handler failed') end
    )");
    EXPECT_EQ(TestWidget::alive, 1);
    EXPECT_EQ(eval<int>("w:raiseDroppingEvent()"), 1);
    EXPECT_EQ(TestWidget::ownersAfterEvent, 1) << "only the running call still holds it";
    // The owner made for the call ended with it, and the global was set to nil by the handler, so
    // nothing should keep the widget now.
    g_lua.fullGarbageCollect();
    EXPECT_EQ(TestWidget::alive, 0);
}

TEST_F(LuaObjectTest, TextArgumentsStayValidWhileTheCollectorRuns)
{
    std::string seen;
    g_lua.bindGlobalFunction("useView", [&](std::string_view first, std::string_view second) {
        // The only reference to each text is the argument slot.
        lua_State* state = g_lua.getCurrentState();
        lua_gc(state, LUA_GCCOLLECT, 0);
        // New strings are likely to reuse memory that was freed too early, so a view into a
        // collected text would show up as garbage in seen.
        for (int i = 0; i < 200; ++i) {
            lua_pushfstring(state, "%d-garbage-garbage-garbage-garbage-garbage-garbage-garbage-%d", i, i);
            lua_pop(state, 1);
        }
        lua_gc(state, LUA_GCCOLLECT, 0);
        seen = std::string(first) + "|" + std::string(second);
    });
    // The texts are built at run time, because a literal would be kept alive as a constant of the
    // chunk and the test would prove nothing.
    run("useView(string.rep('a', 60) .. tostring(12345), string.rep('b', 60) .. tostring(67890))");
    EXPECT_EQ(seen, std::string(60, 'a') + "12345|" + std::string(60, 'b') + "67890");
}

TEST_F(LuaObjectTest, ScriptFieldsOfAnObjectDroppedOnAnotherThreadAreReleasedByTheOwner)
{
    auto widget = std::make_shared<TestWidget>();
    setGlobalObject("w", widget);
    // The weak table watches the fields table without keeping it alive: weak[1] turns nil once
    // nothing else refers to that table and a collection has run.
    run(R"(
        w.payload = {}
        weak = setmetatable({ LuaObject.getFieldsTable(w) }, { __mode = 'v' })
        w = nil
    )");
    lua_gc(g_lua.getCurrentState(), LUA_GCCOLLECT, 0); // the userdata goes; native code still owns the object
    EXPECT_EQ(TestWidget::alive, 1);

    // The thread becomes the last owner and destroys the widget; join makes sure this has happened
    // before the checks.
    std::thread([object = std::move(widget)]() mutable { object.reset(); }).join();
    EXPECT_EQ(TestWidget::alive, 0);
    lua_gc(g_lua.getCurrentState(), LUA_GCCOLLECT, 0);
    EXPECT_TRUE(eval<bool>("weak[1] ~= nil")) << "the other thread must not touch the state";

    // Carries out the release that the other thread had to leave behind; without it the fields
    // table stays referenced and the next collection can't free it.
    g_lua.releasePendingRefs();
    lua_gc(g_lua.getCurrentState(), LUA_GCCOLLECT, 0);
    EXPECT_TRUE(eval<bool>("weak[1] == nil"));
}

TEST_F(LuaObjectTest, WhileAnotherThreadOwnsTheStateReleasesWaitForIt)
{
    auto widget = std::make_shared<TestWidget>();
    g_lua.pushInteger(1);
    widget->storeField("x");
    widget->pushFieldsTable();
    run("return function(t) weak = setmetatable({ t }, { __mode = 'v' }) end");
    // The stack holds the fields table with the function above it; moving the function below gives
    // the order the call needs, function first and then its one argument.
    g_lua.insert(-2);
    g_lua.protectedCall(1, 0);

    std::atomic<int16_t> ownerId{-1};
    // Borrows the id of a thread that has already ended, so the state appears to belong to another
    // thread while nothing really runs in parallel.
    std::thread([&] { ownerId = stdext::currentThreadId(); }).join();
    LuaInterface::ownerThreadId = ownerId.load();
    widget.reset(); // on this thread, which no longer owns the state
    // Called by a thread that isn't the owner, this must release nothing, and the collection after
    // it has to find the table still referenced.
    g_lua.releasePendingRefs();
    lua_gc(g_lua.getCurrentState(), LUA_GCCOLLECT, 0);
    LuaInterface::ownerThreadId = -1;
    EXPECT_TRUE(eval<bool>("weak[1] ~= nil"));

    // Native calls into scripts drain the queue on the owner thread.
    run("return 1");
    // The chunk's result is of no interest; running it has released the waiting reference, so the
    // collection below can free the table.
    g_lua.pop();
    lua_gc(g_lua.getCurrentState(), LUA_GCCOLLECT, 0);
    EXPECT_TRUE(eval<bool>("weak[1] == nil"));
}

TEST_F(LuaObjectTest, ObjectsOutlivingTheStateReleaseNothingInTheNextOne)
{
    auto survivor = std::make_shared<TestWidget>();
    g_lua.pushInteger(1);
    survivor->storeField("old");

    // survivor now holds a reference from a state that is gone; in the next state the same number
    // may stand for something else.
    g_lua.terminate();
    g_lua.init();
    g_lua.registerClass<TestWidget, LuaObject>();
    auto fresh = std::make_shared<TestWidget>();
    g_lua.pushString("new");
    fresh->storeField("value");
    EXPECT_FALSE(survivor->hasScriptField("old"));

    // If this released the old reference in the new state, the table created next could take over
    // the slot of fresh's fields, and fresh would no longer read new.
    survivor.reset();
    g_lua.newTable();
    const int unrelated = g_lua.ref();
    fresh->pushField("value");
    EXPECT_EQ(g_lua.popString(), "new");
    g_lua.unref(unrelated);
}

TEST_F(LuaObjectTest, PushingAnObjectOfAnUnregisteredClassIsFatal)
{
    class Unregistered : public LuaObject
    {};
    // The statement runs in a child process, so the fatal exit doesn't end the test run. The
    // predicate wants a normal exit with a non-zero code, so death by a signal fails the test.
    EXPECT_EXIT(
        {
            FatalErrorDisplay::setHandler([](std::string_view) {});
            luavalue_push(std::make_shared<Unregistered>());
        },
        // Any exit: the leak checker of sanitized builds may replace the code.
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "");
}

}
