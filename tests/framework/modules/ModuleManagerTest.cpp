/*
 * Drives the module manager through discovery, automatic loading, dependencies, sandboxes,
 * failures, unloading and reloading. Each test writes small descriptors and scripts to a temporary
 * root, lets g_modules discover them, and then judges the outcome by three traces: the events the
 * scripts record, the error lines in the log, and the order of the module list. The managers and
 * the Lua state are globals, so a module must be discovered before it can be looked up, and tests
 * that check a failure also check that the Lua stack, the environment or the current module is
 * back to normal.
 */
#include "ModuleTestSupport.h"

#include "framework/platform/FatalErrorDisplay.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Adds two script functions the module scripts of these tests use in place of
// the script API: loadModule(name) and currentModule() (its name, or "").
class ModuleManagerTest : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        g_lua.bindGlobalFunction("loadModule", [](const std::string& name) {
            const ModulePtr module = g_modules.getModule(name);
            // An unknown name gives the script false instead of a call through a null pointer.
            // Otherwise the script sees the result of load itself, which one test relies on for a
            // module that is still loading.
            return module && module->load();
        });
        g_lua.bindGlobalFunction("currentModule", [] {
            const ModulePtr module = g_modules.getCurrentModule();
            return module ? module->getName() : std::string();
        });
    }

    // Looks the module up again on each call. A missing one fails the test under its name, but
    // null is still returned, because ASSERT cannot be used in a function with a result.
    ModulePtr module(std::string_view name) const
    {
        ModulePtr found = g_modules.getModule(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static bool sandboxIsEmpty(const ModulePtr& module)
    {
        // Leaves the sandbox table on the Lua stack. The nil pushed after it asks next for the
        // table's first key.
        module->getSandbox(&g_lua);
        g_lua.pushNil();
        const bool hasKey = g_lua.next(-2);
        // When a key is found, next replaces the nil with a key and a value, so three slots are
        // popped along with the table. When none is found it has already removed the nil, and only
        // the table is left.
        g_lua.pop(hasKey ? 3 : 1);
        return !hasKey;
    }

    // The name is pasted into a quoted Lua string, so it must not contain a quote or a backslash.
    static bool isPublished(const std::string& name) { return eval<bool>("package.loaded['" + name + "'] ~= nil"); }
};

// --- discovery ----------------------------------------------------------------

TEST_F(ModuleManagerTest, DiscoveryFindsDescriptorsOneDirectoryBelowTheRootOnly)
{
    // Two descriptors in one directory both count. The files that follow each miss one condition:
    // deep.zrmod lies two directories down, top.zrmod lies in the root itself, and the last two
    // have the wrong extension.
    writeDescriptor("one/one.zrmod", {"name: one"});
    writeDescriptor("one/second.zrmod", {"name: second"});
    writeDescriptor("two/deeper/deep.zrmod", {"name: deep"});
    writeDescriptor("top.zrmod", {"name: top"});
    writeDescriptor("three/three.txt", {"name: three"});
    writeDescriptor("four/four.zrmod.bak", {"name: four"});
    // The extension and the depth are right, but the content is no module, so this is the one file
    // that earns an error line.
    root.write("five/broken.zrmod", "Widget\n");

    g_modules.discoverModules();

    EXPECT_THAT(moduleNames(), ElementsAre("one", "second"));
    // ASSERT, since the next line reads the first entry.
    ASSERT_EQ(errorLines().size(), 1u);
    EXPECT_THAT(errorLines()[0], HasSubstr("Unable to discover module from file '/five/broken.zrmod'"));
}

TEST_F(ModuleManagerTest, ASecondDiscoveryPassKeepsTheModuleObjectsAndRebuildsTheAutoLoadTable)
{
    writeRecordingModule("a", {"autoload: true", "autoload-priority: 1"});
    writeRecordingModule("b", {"autoload: true", "autoload-priority: 2"});
    g_modules.discoverModules();
    const ModulePtr a = module("a");

    // b is no longer auto-loaded after the second pass; a is the same object.
    writeRecordingModule("b", {"autoload: false"});
    g_modules.discoverModules();
    // The limit lies above both priorities, so b can be missing from the events only because the
    // second pass dropped it from the table.
    g_modules.autoLoadModules(100);

    EXPECT_EQ(module("a"), a);
    EXPECT_THAT(moduleNames(), ElementsAre("a", "b"));
    EXPECT_THAT(takeEvents(), ElementsAre("a:load"));
}

TEST_F(ModuleManagerTest, ANewModuleWhoseDescriptorFailedIsNeitherListedNorAutoLoaded)
{
    // The priority is not a number, which makes the descriptor fail.
    writeRecordingModule("broken", {"autoload: true", "autoload-priority: first"});
    writeRecordingModule("fine", {"autoload: true"});
    g_modules.discoverModules();

    // A module without a priority of its own still falls under this limit, although it misses the
    // limit of 1000 used in the next test.
    g_modules.autoLoadModules(10000);

    EXPECT_THAT(moduleNames(), ElementsAre("fine"));
    EXPECT_THAT(takeEvents(), ElementsAre("fine:load"));
    EXPECT_EQ(errorLines().size(), 1u);
}

// --- load order -------------------------------------------------------------

TEST_F(ModuleManagerTest, AutoLoadFollowsPriorityThenDiscoveryOrderUpToTheLimit)
{
    // The priorities are out of step with the names, so that an order by name or by discovery
    // alone would show. The limit is inclusive: c at 1000 loads and d at 1001 does not. e gives no
    // priority and is left out as well.
    writeRecordingModule("a", {"autoload: true", "autoload-priority: 500"});
    writeRecordingModule("b", {"autoload: true", "autoload-priority: 100"});
    writeRecordingModule("c", {"autoload: true", "autoload-priority: 1000"});
    writeRecordingModule("d", {"autoload: true", "autoload-priority: 1001"});
    writeRecordingModule("e", {"autoload: true"});
    writeRecordingModule("f", {"autoload: false", "autoload-priority: 1"});
    // f is not loaded automatically itself, but g needs it, so it loads just before g. h needs b,
    // which is loaded by then and is not run again.
    writeRecordingModule("g", {"autoload: true", "autoload-priority: 100", "dependencies: [f]"});
    writeRecordingModule("h", {"autoload: true", "autoload-priority: 600", "dependencies: [b]"});
    g_modules.discoverModules();

    g_modules.autoLoadModules(1000);

    // Equal priorities keep discovery order; dependencies load first and once.
    EXPECT_THAT(takeEvents(), ElementsAre("b:load", "f:load", "g:load", "a:load", "h:load", "c:load"));
    EXPECT_FALSE(module("d")->isLoaded());
    EXPECT_FALSE(module("e")->isLoaded());
    // Each loaded module moves to the front, so the loaded ones read in reverse load order,
    // followed by d and e in the order they were discovered.
    EXPECT_THAT(moduleNames(), ElementsAre("c", "h", "a", "g", "f", "b", "d", "e"));
}

TEST_F(ModuleManagerTest, TheListKeepsLoadedModulesFirstAndUnloadingRunsInReverseLoadOrder)
{
    writeRecordingModule("a");
    writeRecordingModule("b");
    writeRecordingModule("c");
    g_modules.discoverModules();

    ASSERT_TRUE(module("a")->load());
    ASSERT_TRUE(module("b")->load());
    // The module loaded last comes first, and c, never loaded, stays behind both. Walking this
    // list from the front therefore unloads b before a.
    EXPECT_THAT(moduleNames(), ElementsAre("b", "a", "c"));

    g_modules.unloadModules();

    EXPECT_THAT(takeEvents(), ElementsAre("a:load", "b:load", "b:unload", "a:unload"));
    // The result is as if each unload moved its module to the end: b, a, c becomes a, c, b and
    // then c, b, a.
    EXPECT_THAT(moduleNames(), ElementsAre("c", "b", "a"));
    EXPECT_FALSE(isPublished("a"));
    EXPECT_FALSE(isPublished("b"));
}

TEST_F(ModuleManagerTest, LoadLaterModulesLoadAfterTheModuleAndAMissingOneIsReported)
{
    // The missing module stands between two good ones, to show that it costs an error line but
    // neither stops c from loading nor makes a's own load fail.
    writeRecordingModule("a", {"load-later: [b, ghost, c]"});
    writeRecordingModule("b");
    writeRecordingModule("c");
    g_modules.discoverModules();

    EXPECT_TRUE(module("a")->load());

    EXPECT_THAT(takeEvents(), ElementsAre("a:load", "b:load", "c:load"));
    EXPECT_THAT(errorLines(), ElementsAre("Unable to find module 'ghost' required by 'a'"));
    EXPECT_TRUE(module("a")->isLoaded());
    EXPECT_EQ(g_modules.getCurrentModule(), nullptr);
}

TEST_F(ModuleManagerTest, ALoadThatLeadsBackToAModuleStillLoadingRunsItsScriptsOnce)
{
    // b's load-later list and c's script both come back to a module whose load
    // is under way.
    writeRecordingModule("a", {"dependencies: [b]"});
    // Loading a starts b first, and b then asks for a, which is already under way. That request
    // must neither start a's scripts early nor count as a dependency cycle.
    writeRecordingModule("b", {"load-later: [a]"});
    writeDescriptor("c/c.zrmod", {"name: c", "scripts: [c]"});
    // The script asks for its own module and records the answer. The expected "true" shows that
    // loading a module still under way reports success without running the script a second time.
    root.write("c/c.lua", "table.insert(events, 'c:load')\n"
                          "table.insert(events, tostring(loadModule('c')))\n");
    g_modules.discoverModules();

    EXPECT_TRUE(module("a")->load());
    EXPECT_TRUE(module("c")->load());

    EXPECT_THAT(takeEvents(), ElementsAre("b:load", "a:load", "c:load", "true"));
    EXPECT_TRUE(module("a")->isLoaded());
    EXPECT_TRUE(module("c")->isLoaded());
    EXPECT_THAT(errorLines(), IsEmpty());
}

// Each module of a long chain used to search the whole chain for cycles, and
// each load nests in the one before: a few thousand took minutes, and more
// exhausted the stack. Loads nest up to a limit, and fail beyond it.
TEST_F(ModuleManagerTest, LongChainsLoadQuicklyUpToTheNestingLimit)
{
    // One chain to build: the descriptor key that links its modules, how many modules it has, and
    // whether the whole chain is expected to load.
    struct Case
    {
        const char* key;
        int length;
        bool loads;
    };
    // Both kinds of link are tried at the limit and one module beyond it, because they nest loads
    // in different ways: a dependency loads before the module that names it, a load-later module
    // after it.
    const Case cases[] = {
        {"dependencies", Module::MaxNestedLoads, true},
        {"load-later", Module::MaxNestedLoads, true},
        {"dependencies", Module::MaxNestedLoads + 1, false},
        {"load-later", Module::MaxNestedLoads + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.length));
        TemporaryDirectory chain{"zrc-module-chain"};
        for (int i = 0; i < c.length; ++i) {
            // Each module names the next one and the last names none, so m0 leads through the
            // whole chain. The descriptor files all have the same name, so the module's name must
            // come from the text.
            std::string text = "Module\n  name: m" + std::to_string(i) + "\n";
            if (i + 1 < c.length)
                text += std::string("  ") + c.key + ": [m" + std::to_string(i + 1) + "]\n";
            chain.write("m" + std::to_string(i) + "/m.zrmod", text);
        }
        ASSERT_TRUE(g_resources.addSearchPath(chain.slashed(), true));
        g_modules.clear();
        g_modules.discoverModules();
        // An exact count also shows that nothing from an earlier chain is left over.
        ASSERT_EQ(g_modules.getModules().size(), static_cast<size_t>(c.length));

        // The log runs on across the cases, so only the lines added from here on belong to this
        // one.
        const size_t errorsBefore = errorLines().size();
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = module("m0")->load();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // m0 counts as depending on itself, while m0 and m1 do not depend on each other, because
        // m1 never leads back to m0.
        EXPECT_TRUE(g_modules.dependOnEachOther(*module("m0"), *module("m0")));
        EXPECT_FALSE(g_modules.dependOnEachOther(*module("m0"), *module("m1")));
        // With true the search follows the whole chain, so m0 reaches the last module although it
        // names only m1. Load-later links are no dependencies and must give false. The key is
        // compared as a std::string, since two const char pointers would compare addresses.
        EXPECT_TRUE(module("m0")->dependsOn("m" + std::to_string(c.length - 1), true) == (c.key == std::string("dependencies")));
        const std::vector<std::string> all = errorLines();
        const std::vector<std::string> errors(all.begin() + static_cast<ptrdiff_t>(errorsBefore), all.end());
        if (c.loads) {
            EXPECT_TRUE(loaded);
            EXPECT_TRUE(module("m" + std::to_string(c.length - 1))->isLoaded());
            EXPECT_THAT(errors, IsEmpty());
        } else {
            // m0 is the first load, so the module numbered MaxNestedLoads is one load too many and
            // the first to be refused. The check looks for this line among others, as the modules
            // above a failed dependency can report errors too.
            EXPECT_THAT(errors, Contains("Unable to load module 'm" + std::to_string(Module::MaxNestedLoads) +
                                               "': modules nest deeper than " +
                                               std::to_string(Module::MaxNestedLoads) + " loads"));
        }
        // Unloading comes first, while the modules are still listed and their directory still
        // exists. The directory goes at the end of this pass, so its search path has to be removed
        // before that.
        g_modules.unloadModules();
        g_modules.clear();
        g_resources.removeSearchPath(chain.slashed());
    }
}

TEST_F(ModuleManagerTest, OnUnloadCodeThatUnloadsItsOwnModuleRunsOnce)
{
    // The code records the event before it calls back into unload, so a second run would show as a
    // second event.
    writeDescriptor("a/a.zrmod", {"name: a", "@onUnload: table.insert(events, 'a:unload') unloadModule('a')"});
    g_lua.bindGlobalFunction("unloadModule", [](const std::string& name) { g_modules.getModule(name)->unload(); });
    g_modules.discoverModules();
    ASSERT_TRUE(module("a")->load());

    module("a")->unload();

    EXPECT_THAT(takeEvents(), ElementsAre("a:unload"));
    EXPECT_FALSE(module("a")->isLoaded());
    // The module loads again afterwards, so whatever stops the nested unload does not stay in
    // force.
    EXPECT_TRUE(module("a")->load());
}

TEST_F(ModuleManagerTest, ADisabledModuleReportsSuccessWithoutLoading)
{
    writeRecordingModule("off", {"enabled: false"});
    g_modules.discoverModules();

    // Success here means only that nothing went wrong. Callers that need the module to be running
    // have to ask isLoaded.
    EXPECT_TRUE(module("off")->load());
    EXPECT_FALSE(module("off")->isLoaded());
    EXPECT_THAT(takeEvents(), IsEmpty());
    // Counts as loaded: no fatal line.
    g_modules.ensureModuleLoaded("off");
}

TEST_F(ModuleManagerTest, EnsureModuleLoadedEndsTheProcessWhenTheModuleCannotLoad)
{
    writeDescriptor("bad/bad.zrmod", {"name: bad", "dependencies: [ghost]"});
    g_modules.discoverModules();

    // One module is known but lacks its dependency, and the other was never discovered. Both end
    // with the same message.
    for (const char* name : {"bad", "ghost"}) {
        // The block runs in a child process, so neither the handler nor the exit affects the other
        // tests. The message is matched against the child's standard error, which is why the
        // handler prints there. If ensureModuleLoaded returned, exit(0) would fail the status
        // check, and an end by a signal would fail it too.
        EXPECT_EXIT(
            {
                FatalErrorDisplay::setHandler([](std::string_view message) { std::fputs(std::string(message).c_str(), stderr); });
                g_modules.ensureModuleLoaded(name);
                std::exit(0);
            },
            [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
            "Unable to load '" + std::string(name) + "' module");
    }
}

// --- dependencies and their failures ------------------------------------------

struct DependencyFailureCase
{
    const char* name;
    // An entry with a name alone, such as {"d"}, has no dependencies.
    std::vector<std::vector<std::string>> modules; // name, then its dependencies
    std::string loaded;                           // the module asked to load
    // The complete list, so an extra line fails the case as well.
    std::vector<std::string> errors;              // error lines in order
    std::vector<std::string> stillLoaded;         // modules loaded afterwards
};

// The parameter comes in through WithParamInterface because the fixture already derives from the
// test base class, and TestWithParam would bring in a second one.
class DependencyFailureTest : public ModuleManagerTest, public ::testing::WithParamInterface<DependencyFailureCase>
{};

TEST_P(DependencyFailureTest, EndsWithItsErrorAndLeavesTheModuleUnpublished)
{
    // Turns each entry into a descriptor: {"a", "d", "b"} becomes module a with "dependencies: [d,
    // b]", and {"d"} gets an empty list.
    for (const auto& spec : GetParam().modules) {
        std::string dependencies;
        for (size_t i = 1; i < spec.size(); ++i)
            dependencies += (i > 1 ? ", " : "") + spec[i];
        writeRecordingModule(spec[0], {"dependencies: [" + dependencies + "]"});
    }
    g_modules.discoverModules();

    EXPECT_FALSE(module(GetParam().loaded)->load());

    EXPECT_EQ(errorLines(), GetParam().errors);
    for (const auto& spec : GetParam().modules) {
        // Being loaded and being published under package.loaded must agree for each module, the
        // one that failed as well as those loaded on the way.
        const bool expectLoaded = std::find(GetParam().stillLoaded.begin(), GetParam().stillLoaded.end(), spec[0]) !=
                                  GetParam().stillLoaded.end();
        EXPECT_EQ(module(spec[0])->isLoaded(), expectLoaded) << spec[0];
        EXPECT_EQ(isPublished(spec[0]), expectLoaded) << spec[0];
    }
    EXPECT_EQ(g_modules.getCurrentModule(), nullptr);
}

// Where the cycle includes a, in OnEachOther and ThroughAChain, a's own load notices it before b
// is started, so there is a single line. Where the fault lies further down, b fails first and a
// then reports that b failed, which gives two lines. In DependencyFailed, d is listed before b and
// so is already loaded when b fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, DependencyFailureTest,
    ::testing::Values(
        DependencyFailureCase{"OnItself", {{"a", "a"}}, "a", {"Unable to load module 'a': cannot depend on itself"}, {}},
        DependencyFailureCase{"NotFound", {{"a", "ghost"}}, "a", {"Unable to load module 'a': dependency 'ghost' was not found"}, {}},
        DependencyFailureCase{"OnEachOther",
                              {{"a", "b"}, {"b", "a"}},
                              "a",
                              {"Unable to load module 'a': dependency 'b' is recursively depending on itself"},
                              {}},
        DependencyFailureCase{"ThroughAChain",
                              {{"a", "b"}, {"b", "c"}, {"c", "a"}},
                              "a",
                              {"Unable to load module 'a': dependency 'b' is recursively depending on itself"},
                              {}},
        // b and c need each other but not a: the cycle is found inside b's load.
        DependencyFailureCase{"CycleBelow",
                              {{"a", "b"}, {"b", "c"}, {"c", "b"}},
                              "a",
                              {"Unable to load module 'b': dependency 'c' is recursively depending on itself",
                               "Unable to load module 'a': dependency 'b' has failed to load"},
                              {}},
        // The dependency's own line comes first; dependencies loaded on the way stay.
        DependencyFailureCase{"DependencyFailed",
                              {{"a", "d", "b"}, {"b", "ghost"}, {"d"}},
                              "a",
                              {"Unable to load module 'b': dependency 'ghost' was not found",
                               "Unable to load module 'a': dependency 'b' has failed to load"},
                              {"d"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- scripts, sandboxes and their failures -----------------------------------

TEST_F(ModuleManagerTest, ASandboxedModuleKeepsItsGlobalsInItsOwnTableUntilUnloaded)
{
    run("shared = 'global'");
    // The unload code writes through _G because a plain assignment would land in the sandbox,
    // which is emptied by the time the test looks.
    writeDescriptor("box/box.zrmod", {"name: box", "sandboxed: true", "scripts: [box]",
                                      "@onLoad: seenOnLoad = value", "@onUnload: _G.unloadSaw = value"});
    root.write("box/box.lua", "value = shared .. '+box'\n");
    g_modules.discoverModules();
    const ModulePtr box = module("box");

    ASSERT_TRUE(box->load());

    // Reads fall back to the globals; writes stay in the sandbox.
    EXPECT_EQ(eval<std::string>("package.loaded.box.value"), "global+box");
    // The @onLoad code sees the value the script set, so it runs after the scripts and in the same
    // sandbox.
    EXPECT_EQ(eval<std::string>("package.loaded.box.seenOnLoad"), "global+box");
    EXPECT_TRUE(eval<bool>("value == nil and seenOnLoad == nil"));
    // The sandbox table stays on the stack below the field. popString takes the field, and the
    // last pop takes the table.
    box->getSandbox(&g_lua);
    g_lua.getField("value");
    EXPECT_EQ(g_lua.popString(), "global+box");
    g_lua.pop();
    // The globals are the environment again once the load is over.
    run("after = 1");
    EXPECT_EQ(eval<int>("after"), 1);

    box->unload();

    // The sandbox still had its content while the unload code ran. It is emptied only after that.
    EXPECT_EQ(eval<std::string>("unloadSaw"), "global+box");
    EXPECT_FALSE(isPublished("box"));
    EXPECT_TRUE(sandboxIsEmpty(box));
}

TEST_F(ModuleManagerTest, AnUnsandboxedModuleWritesTheGlobalsAndStillPublishesItsTable)
{
    // The @onLoad code writes into package.loaded.open, so the table has to be published before
    // that code runs.
    writeDescriptor("open/open.zrmod",
                    {"name: open", "scripts: [open]", "@onLoad: package.loaded.open.marker = opened"});
    root.write("open/open.lua", "opened = 'yes'\n");
    g_modules.discoverModules();

    ASSERT_TRUE(module("open")->load());

    EXPECT_EQ(eval<std::string>("opened"), "yes");
    EXPECT_EQ(eval<std::string>("package.loaded.open.marker"), "yes");
    // rawget looks only at the table itself, so a value reached by falling back to the globals
    // would not count.
    EXPECT_TRUE(eval<bool>("rawget(package.loaded.open, 'opened') == nil"));
}

TEST_F(ModuleManagerTest, AFailingScriptLeavesNoHalfLoadedModuleAndLogsInOrder)
{
    // The first script succeeds and the second raises an error, so the load breaks off halfway and
    // the @onLoad code must not run.
    writeDescriptor("box/box.zrmod", {"name: box", "sandboxed: true", "scripts: [first, second]",
                                      "@onLoad: table.insert(events, 'box:onLoad')"});
    root.write("box/first.lua", "partial = 1\n_G.sideEffect = true\n");
    root.write("box/second.lua", "error('second broke')\n");
    g_modules.discoverModules();
    const ModulePtr box = module("box");

    EXPECT_FALSE(box->load());

    const std::vector<std::string> errors = errorLines();
    // The Lua error is logged where it happens, and the module's own line follows with the same
    // message inside it.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], HasSubstr("Lua exception: "));
    EXPECT_THAT(errors[0], HasSubstr("second broke"));
    EXPECT_THAT(errors[1], HasSubstr("Unable to load module 'box': "));
    EXPECT_THAT(errors[1], HasSubstr("second broke"));
    EXPECT_FALSE(box->isLoaded());
    EXPECT_FALSE(isPublished("box"));
    EXPECT_EQ(g_modules.getCurrentModule(), nullptr);
    EXPECT_THAT(takeEvents(), IsEmpty());
    // What ran outside the sandbox stays; the sandbox itself is emptied.
    EXPECT_TRUE(eval<bool>("sideEffect"));
    EXPECT_TRUE(sandboxIsEmpty(box));
    // The globals are the thread's environment again.
    run("restored = 1");
    EXPECT_EQ(eval<int>("restored"), 1);
    // A failed load must not leave anything behind on the Lua stack, or the leftovers would pile
    // up with each attempt.
    EXPECT_EQ(g_lua.stackSize(), 0);

    // The corrected script reads a variable that first.lua sets. The sandbox was emptied, so a
    // result of 1 proves that the reload ran both scripts from the start.
    root.write("box/second.lua", "fixed = partial\n");
    EXPECT_TRUE(box->reload());
    EXPECT_EQ(eval<int>("package.loaded.box.fixed"), 1);
    EXPECT_THAT(takeEvents(), ElementsAre("box:onLoad"));
}

TEST_F(ModuleManagerTest, FailingOnLoadOrOnUnloadCodeIsReportedWithTheDescriptorLine)
{
    // This code is not complete Lua, so it fails before any of it runs, while n's code compiles
    // and fails when it is called.
    writeDescriptor("m/m.zrmod", {"name: m", "sandboxed: true", "@onLoad: local x = ", "@onUnload: error('bye')"});
    writeDescriptor("n/n.zrmod", {"name: n", "@onUnload: error('bye')"});
    g_modules.discoverModules();

    EXPECT_FALSE(module("m")->load());
    ASSERT_EQ(errorLines().size(), 1u);
    EXPECT_THAT(errorLines()[0], HasSubstr("Unable to load module 'm': "));
    // The number is the line within the descriptor: the Module line is 1, the name 2, sandboxed 3
    // and @onLoad 4.
    EXPECT_THAT(errorLines()[0], HasSubstr("/m/m.zrmod:4:[@onLoad]"));

    ASSERT_TRUE(module("n")->load());
    module("n")->unload();
    // One line is left from m. The failing unload adds two, and the module's own line is the last
    // of them.
    ASSERT_EQ(errorLines().size(), 3u);
    EXPECT_THAT(errorLines()[2], HasSubstr("Unable to unload module 'n': "));
    EXPECT_THAT(errorLines()[2], HasSubstr("/n/n.zrmod:3:[@onUnload]"));
    // Unloaded all the same.
    EXPECT_FALSE(module("n")->isLoaded());
    EXPECT_FALSE(isPublished("n"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(ModuleManagerTest, ALoadStartedByAScriptRunsInItsOwnEnvironmentAndHandsBackTheCurrentModule)
{
    // dep loads before the script runs, so "before" also checks that a finished dependency hands
    // the current module back to outer.
    writeDescriptor("outer/outer.zrmod", {"name: outer", "sandboxed: true", "dependencies: [dep]", "scripts: [outer]"});
    root.write("outer/outer.lua", "before = currentModule()\n"
                                  "loadModule('plain')\n"
                                  "loadModule('boxed')\n"
                                  "after = currentModule()\n");
    writeDescriptor("dep/dep.zrmod", {"name: dep"});
    // Runs while outer's sandbox is in use, and records both which module is current and where its
    // own global ends up.
    writeDescriptor("plain/plain.zrmod", {"name: plain", "@onLoad: plainGlobal = currentModule()"});
    writeDescriptor("boxed/boxed.zrmod", {"name: boxed", "sandboxed: true", "@onLoad: boxedValue = 1"});
    g_modules.discoverModules();

    ASSERT_TRUE(module("outer")->load());

    EXPECT_EQ(eval<std::string>("package.loaded.outer.before"), "outer");
    EXPECT_EQ(eval<std::string>("package.loaded.outer.after"), "outer");
    // plain is not sandboxed: its globals are the real ones even when another
    // module's sandbox was installed around the call.
    EXPECT_EQ(eval<std::string>("plainGlobal"), "plain");
    // An ordinary read would find the real global through the sandbox's fallback, so rawget is
    // needed to show that outer's table does not hold it.
    EXPECT_TRUE(eval<bool>("rawget(package.loaded.outer, 'plainGlobal') == nil"));
    EXPECT_EQ(eval<int>("package.loaded.boxed.boxedValue"), 1);
    // The sandboxed writes of both boxed and outer have stayed out of the globals.
    EXPECT_TRUE(eval<bool>("boxedValue == nil and after == nil"));
    EXPECT_EQ(g_modules.getCurrentModule(), nullptr);
}

// --- reload ---------------------------------------------------------------------

struct ReloadOrderCase
{
    const char* name;
    bool reloadDependencyFirst; // makes the list read b, a instead of a, b
};

class ReloadModulesTest : public ModuleManagerTest, public ::testing::WithParamInterface<ReloadOrderCase>
{};

TEST_P(ReloadModulesTest, DependenciesLoadAgainBeforeTheModulesThatNeedThem)
{
    writeRecordingModule("a", {"dependencies: [b]"});
    writeRecordingModule("b");
    writeRecordingModule("fixed", {"reloadable: false"});
    writeRecordingModule("idle");
    g_modules.discoverModules();
    ASSERT_TRUE(module("fixed")->load());
    ASSERT_TRUE(module("a")->load());
    if (GetParam().reloadDependencyFirst) {
        // Unloads b directly although a still needs it. Loading it again moves it ahead of a in
        // the list without touching a.
        module("b")->unload();
        ASSERT_TRUE(module("b")->load());
    }
    // Drops the events of the set-up, so that only those of the reload are compared.
    takeEvents();

    g_modules.reloadModules();

    // Both list orders must give the same sequence: a is unloaded before the b it needs and loaded
    // after it. The match is exact, so it also shows that fixed and idle ran nothing.
    EXPECT_THAT(takeEvents(), ElementsAre("a:unload", "b:unload", "b:load", "a:load"));
    EXPECT_TRUE(module("fixed")->isLoaded());
    EXPECT_FALSE(module("idle")->isLoaded());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReloadModulesTest,
                         ::testing::Values(ReloadOrderCase{"ListReadsAThenB", false},
                                           ReloadOrderCase{"ListReadsBThenA", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleManagerTest, ModulesNeededByLoadedModulesCannotBeUnloadedOrReloaded)
{
    writeRecordingModule("a", {"dependencies: [b]"});
    writeRecordingModule("b");
    writeRecordingModule("fixed", {"reloadable: false"});
    g_modules.discoverModules();
    ASSERT_TRUE(module("a")->load());

    EXPECT_TRUE(module("a")->canUnload());
    // Only a's being loaded holds b back. Once a is unloaded below, b can be unloaded.
    EXPECT_FALSE(module("b")->canUnload());
    EXPECT_FALSE(module("b")->canReload());
    EXPECT_FALSE(module("fixed")->canReload());
    // fixed was never loaded, which is enough for canUnload to refuse.
    EXPECT_FALSE(module("fixed")->canUnload());
    // canReload does not look at the loaded flag; canUnload does.
    module("a")->unload();
    EXPECT_TRUE(module("a")->canReload());
    EXPECT_FALSE(module("a")->canUnload());
    EXPECT_TRUE(module("b")->canUnload());
}

TEST_F(ModuleManagerTest, ReloadRunsTheScriptsAgainAndLoadsANotLoadedModule)
{
    writeRecordingModule("a");
    g_modules.discoverModules();

    // With nothing loaded yet, the first reload only loads. The second one unloads first, which
    // gives the three events below.
    EXPECT_TRUE(module("a")->reload());
    EXPECT_TRUE(module("a")->reload());

    EXPECT_THAT(takeEvents(), ElementsAre("a:load", "a:unload", "a:load"));
}

TEST_F(ModuleManagerTest, ClearForgetsEveryModule)
{
    writeRecordingModule("a", {"autoload: true"});
    g_modules.discoverModules();

    g_modules.clear();
    // The limit is high enough for a, so the absence of events shows that clear also emptied the
    // table used for automatic loading.
    g_modules.autoLoadModules(10000);

    EXPECT_THAT(moduleNames(), IsEmpty());
    EXPECT_THAT(takeEvents(), IsEmpty());
}

} // namespace
