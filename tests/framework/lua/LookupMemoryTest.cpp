// The misses that objects and classes remember give the answer of the lookup
// made without remembering, whatever scripts do to the class tables, their
// metatables, the __index chains and the objects. A seeded run of random edits
// compares the two after every step, with the check mode on; a failure names
// the seed (ZRC_TEST_SEED runs it again).
#include "LuaTestSupport.h"

#include "framework/lua/LuaStateData.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Script classes of these tests; at global scope so that their script names are bare.
class RnWidget : public LuaObject
{};

class RnButton : public RnWidget
{};

class RnLabel : public RnWidget
{};

namespace {

// The check mode's reports, in place of ending the process.
std::vector<std::string>& checkFailures()
{
    static std::vector<std::string> failures;
    return failures;
}

void noteCheckFailure(const LuaObject& object, std::string_view field)
{
    checkFailures().push_back(object.getClassName() + "." + std::string(field));
}

class LookupMemoryTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.registerClass<RnWidget, LuaObject>();
        g_lua.registerClass<RnButton, RnWidget>();
        g_lua.registerClass<RnLabel, RnWidget>();
        g_lua.bindGlobalFunction("invalidateEventCache", [] { LuaObject::invalidateEventCache(); });
        checkFailures().clear();
        m_savedReporter = LuaObject::lookupCheckFailed;
        LuaObject::lookupCheckFailed = &noteCheckFailure;
        LuaObject::checkRememberedMisses = true;
        // Handlers tell who ran by setting ran; getters and index functions
        // answer them.
        run(R"(
            handlers = {}
            for i = 1, 4 do handlers[i] = function(self) ran = i end end
            plain = { {}, {} }
            objs = {}
        )");
    }

    void TearDown() override
    {
        LuaObject::checkRememberedMisses = false;
        LuaObject::lookupCheckFailed = m_savedReporter;
        // Objects dressed by scripts get their class metatable back, so that
        // their finalisers release them with the state.
        run("for i, o in ipairs(objs) do debug.setmetatable(o, _G[LuaObject.getClassName(o) .. '_mt']) end objs = nil");
        m_objects.clear();
        LuaTest::TearDown();
    }

    // Raises the event through the object's remembered misses, then without
    // them, then as a script reads the field; answers the three handlers that
    // ran (0 for none) as "a/b/c".
    std::string raiseThreeWays(const std::shared_ptr<LuaObject>& object, int index, const std::string& name)
    {
        const auto ran = [] {
            const int value = eval<int>("ran or 0");
            run("ran = nil");
            return value;
        };
        run("ran = nil");
        object->callLuaField(name);
        const int remembered = ran();

        {
            const LuaInterface::NativeCallScope scope(g_lua);
            luacallbacks::CallTiming timing;
            const LuaInterface::ObjectHandler handler =
                g_lua.pushObjectHandler(*object, name, timing, LuaInterface::Lookup::Uncached);
            if (handler.index)
                g_lua.pop(g_lua.callObjectHandler(handler, 1));
        }
        const int uncached = ran();

        int script = uncached;
        if (index > 0) {
            run("local o = objs[" + std::to_string(index) + "] local h = o['" + name + "'] if h then h(o) end");
            script = ran();
        }
        return std::to_string(remembered) + "/" + std::to_string(uncached) + "/" + std::to_string(script);
    }

    static std::string anyOf(std::mt19937& random, const std::vector<std::string>& choices)
    {
        return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random)];
    }

    // A random script edit of the lookups' world.
    std::string randomEdit(std::mt19937& random)
    {
        static const std::vector<std::string> classes = {"LuaObject", "RnWidget", "RnButton", "RnLabel"};
        static const std::vector<std::string> bases = {"nil", "LuaObject", "RnWidget", "RnWidget"};
        const int which = std::uniform_int_distribution<int>(0, 3)(random);
        const std::string className = classes[which];
        const std::string name = anyOf(random, m_names);
        const std::string handler = "handlers[" + std::to_string(std::uniform_int_distribution<int>(1, 4)(random)) + "]";
        const std::string value = anyOf(random, {handler, handler, "nil"});
        const std::string object = "objs[math.random(#objs)]";
        // What an __index may be: the class's own base, a plain table, a
        // function, nothing.
        const std::string index = anyOf(random, {bases[which], "plain[1]", "plain[2]",
                                                 "function(t, k) if k == '" + name + "' then return " + handler + " end end",
                                                 "nil"});
        const std::string table = anyOf(random, {className, className + "_fieldmethods"});
        const std::string getter = "'get_" + name + "'";
        const std::string getterValue = value == "nil" ? "nil" : "function() return " + handler + " end";
        const std::string edits[] = {
            className + "." + name + " = " + value,
            "rawset(" + className + ", '" + name + "', " + value + ")",
            className + "_fieldmethods[" + getter + "] = " + getterValue,
            "rawset(" + className + "_fieldmethods, " + getter + ", " + getterValue + ")",
            "getmetatable(" + table + ").__index = " + index,
            "rawset(getmetatable(" + table + "), '__index', " + index + ")",
            "plain[math.random(2)]['" + name + "'] = " + value,
            "if #objs > 0 then " + object + "." + name + " = " + value + " end",
            "if #objs > 0 then local f = LuaObject.getFieldsTable(" + object + ") if f then f." + name + " = " + value +
                " end end",
            "invalidateEventCache()",
            // Rarer: a class table out of the watch for good, an object read
            // through a metatable of a script's.
            m_rare(random) ? "setmetatable(" + table + ", { __index = " + index + " })" : "",
            m_rare(random) ? "debug.setmetatable(" + table + ", { __index = " + index + " })" : "",
            m_rare(random) ? "if #objs > 0 then local o = " + object + " local mt = _G[LuaObject.getClassName(o) .. '_mt'] "
                                 "debug.setmetatable(o, { __index = (" + index + ") or {}, __newindex = mt.__newindex, "
                                 "__gc = mt.__gc }) end"
                           : "",
            m_rare(random) ? "if #objs > 0 then local o = " + object + " debug.setmetatable(o, _G[LuaObject.getClassName(o) .. '_mt']) end"
                           : "",
        };
        return edits[std::uniform_int_distribution<size_t>(0, std::size(edits) - 1)(random)];
    }

    // A new object of a random class, known to scripts or not.
    void addObject(std::mt19937& random)
    {
        std::shared_ptr<LuaObject> object;
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
        case 0: object = std::make_shared<RnWidget>(); break;
        case 1: object = std::make_shared<RnButton>(); break;
        default: object = std::make_shared<RnLabel>(); break;
        }
        int index = 0;
        if (std::bernoulli_distribution(0.7)(random)) {
            luavalue_push(object);
            g_lua.setGlobal("created");
            run("objs[#objs + 1] = created created = nil");
            index = eval<int>("#objs");
        }
        m_objects.push_back({object, index});
    }

    struct Known
    {
        std::shared_ptr<LuaObject> object;
        int index; // in objs, 0 when scripts never had it
    };
    std::vector<Known> m_objects;
    const std::vector<std::string> m_names = {"onA", "onB", "onC", "setD"};
    std::bernoulli_distribution m_rare{0.1};

private:
    void (*m_savedReporter)(const LuaObject&, std::string_view) = nullptr;
};

uint32_t testSeed()
{
    if (const char* given = std::getenv("ZRC_TEST_SEED"))
        return static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
    return std::random_device()();
}

TEST_F(LookupMemoryTest, RandomEditsNeverLetARememberedMissHideAHandler)
{
    constexpr int Steps = 3000;
    const uint32_t seed = testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (ZRC_TEST_SEED)");
    std::mt19937 random(seed);
    run("math.randomseed(" + std::to_string(seed % 100000) + ")");
    std::deque<std::string> lastEdits;
    for (int step = 0; step < Steps; ++step) {
        if (m_objects.size() < 3 || std::bernoulli_distribution(0.15)(random)) {
            addObject(random);
            lastEdits.push_back("new object");
        } else {
            const std::string edit = randomEdit(random);
            if (!edit.empty())
                run(edit);
            lastEdits.push_back(edit);
        }
        if (lastEdits.size() > 8)
            lastEdits.pop_front();
        // A few objects raise every name, the newest always: a class's
        // remembered miss answers first for a new object.
        std::vector<const Known*> raising = {&m_objects.back()};
        for (int i = 0; i < 2; ++i)
            raising.push_back(&m_objects[std::uniform_int_distribution<size_t>(0, m_objects.size() - 1)(random)]);
        for (const Known* known : raising) {
            for (const std::string& name : m_names) {
                const std::string answers = raiseThreeWays(known->object, known->index, name);
                const std::string uncached = answers.substr(answers.find('/') + 1, answers.rfind('/') - answers.find('/') - 1);
                if (answers != uncached + "/" + uncached + "/" + uncached || !checkFailures().empty()) {
                    std::string history;
                    for (const std::string& edit : lastEdits)
                        history += "\n  " + edit;
                    FAIL() << "step " << step << ", " << known->object->getClassName() << " #" << known->index << " "
                           << name << ": remembered/uncached/script ran " << answers << "; check mode: "
                           << (checkFailures().empty() ? "quiet" : checkFailures().front()) << "; last edits:" << history;
                }
            }
        }
    }
}

// The check mode stands beside every remembered miss: a record that hides a
// handler (written here by hand, as a broken watch would leave it) is
// reported, for the object's record and for the class's.
TEST_F(LookupMemoryTest, TheCheckModeReportsARememberedMissThatHidesAHandler)
{
    // The class's record answers for a new object without fields of a class
    // that kept its fast metatable.
    run("RnLabel.onB = handlers[2]");
    g_luaStateData.classesByName.at("RnLabel")->missingHandlers["onB"] = LuaObject::lookupVersion;
    std::make_shared<RnLabel>()->callLuaField("onB");
    ASSERT_EQ(checkFailures().size(), 1u);
    EXPECT_EQ(checkFailures()[0], "RnLabel.onB");
    EXPECT_EQ(eval<int>("ran or 0"), 0) << "the remembered answer stands: the check only reports";

    // The object's own record.
    const auto widget = std::make_shared<RnWidget>();
    luavalue_push(widget);
    g_lua.setGlobal("w");
    widget->callLuaField("onA");
    ASSERT_TRUE(widget->isHandlerMissing("onA"));
    run("getmetatable(LuaObject).__index = { onA = handlers[1] }");
    widget->handlerCache().missBitsSince = LuaObject::lookupVersion; // as if nothing had moved the version
    widget->callLuaField("onA");
    ASSERT_EQ(checkFailures().size(), 2u);
    EXPECT_EQ(checkFailures()[1], "RnWidget.onA");
}

}
