/*
 * Checks how a module descriptor on disk becomes a Module object, and two answers later drawn from
 * it: whether it loads on the running platform and whether it depends on another module. Tests
 * write descriptors and scripts below the fixture's temporary root, then have g_modules discover
 * them, so a file written as "mods/m.zrmod" is looked up as "/mods/m.zrmod". Results are read from
 * the module's getters, from the captured error log, or from the script-side "events" list. The
 * module manager, platform and script state are globals that the fixture resets around each test,
 * so the files must be written before discovery and nothing carries over to the next test.
 */
#include "ModuleTestSupport.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using DescriptorTest = ModuleTest;

// Gives each key a value other than its default, so a key that was skipped shows up as a mismatch.
// The defaults themselves are pinned by MissingKeysTakeTheirDefaults.
TEST_F(DescriptorTest, EveryKeyIsReadIntoTheModule)
{
    // Only this script exists; first.lua is never written, yet both appear in the script list
    // below. A script named outright is not checked for existence when the descriptor is read.
    root.write("mods/sub/c.lua", "");
    writeDescriptor("mods/full.zrmod", {"name: full", "description: all keys", "author: someone",
                                        "website: example.test", "version: 1.2", "enabled: false", "autoload: true",
                                        "reloadable: false", "sandboxed: true", "autoload-priority: -20",
                                        "devices: [desktop:windows, mobile]", "dependencies: [a, b]",
                                        "scripts: [first.lua, sub/c]", "load-later: [later]", "@onLoad: loaded = 1",
                                        "@onUnload: |", "  unloaded = 1"});

    const ModulePtr module = g_modules.discoverModule("/mods/full.zrmod");
    // An ASSERT rather than an EXPECT, because the lines below dereference the pointer and a
    // failed discovery must end the test here.
    ASSERT_NE(module, nullptr);

    EXPECT_EQ(module->getName(), "full");
    EXPECT_EQ(module->getDescription(), "all keys");
    EXPECT_EQ(module->getAuthor(), "someone");
    EXPECT_EQ(module->getWebsite(), "example.test");
    EXPECT_EQ(module->getVersion(), "1.2");
    EXPECT_FALSE(module->isEnabled());
    EXPECT_TRUE(module->isAutoLoad());
    EXPECT_FALSE(module->isReloadble());
    EXPECT_TRUE(module->isSandboxed());
    EXPECT_EQ(module->getAutoLoadPriority(), -20);
    // An entry without an operating system keeps 0 in the second field, so "mobile" becomes
    // {Mobile, 0}.
    EXPECT_THAT(module->getDevices(), ElementsAre(Module::DeviceEntry{Platform::Desktop, Platform::Windows},
                                                  Module::DeviceEntry{Platform::Mobile, 0}));
    EXPECT_THAT(module->getDependencies(), ElementsAre("a", "b"));
    EXPECT_THAT(module->getScripts(), ElementsAre("/mods/first", "/mods/sub/c"));
    EXPECT_THAT(module->getLoadLaterModules(), ElementsAre("later"));
    // Chunk names point into the descriptor, so script errors name its line.
    EXPECT_EQ(module->getOnLoadCode(), (Module::CodeChunk{"loaded = 1", "@/mods/full.zrmod:16:[@onLoad]"}));
    EXPECT_EQ(module->getOnUnloadCode(), (Module::CodeChunk{"unloaded = 1\n", "@/mods/full.zrmod:17:[@onUnload]"}));
}

TEST_F(DescriptorTest, MissingKeysTakeTheirDefaults)
{
    writeDescriptor("mods/bare.zrmod", {"name: bare"});

    const ModulePtr module = g_modules.discoverModule("/mods/bare.zrmod");
    ASSERT_NE(module, nullptr);

    EXPECT_EQ(module->getDescription(), "none");
    EXPECT_EQ(module->getAuthor(), "none");
    EXPECT_EQ(module->getWebsite(), "none");
    EXPECT_EQ(module->getVersion(), "none");
    EXPECT_TRUE(module->isEnabled());
    EXPECT_FALSE(module->isAutoLoad());
    EXPECT_TRUE(module->isReloadble());
    EXPECT_FALSE(module->isSandboxed());
    EXPECT_EQ(module->getAutoLoadPriority(), 9999);
    // An empty device list does not bar the module from loading: the NoDevices case further down
    // loads with one.
    EXPECT_THAT(module->getDevices(), IsEmpty());
    EXPECT_THAT(module->getScripts(), IsEmpty());
    EXPECT_TRUE(module->getOnLoadCode().first.empty());
}

struct ScriptPathCase
{
    // Becomes the suffix of the generated test name, so googletest needs it to be unique within
    // the suite and made of letters, digits or underscores.
    const char* name;
    std::vector<std::string> values;
    // Compared as a whole vector, so order and duplicates count.
    std::vector<std::string> expected;
};

class ScriptPathTest : public ModuleTest, public ::testing::WithParamInterface<ScriptPathCase>
{};

TEST_P(ScriptPathTest, ScriptNamesAreResolvedAgainstTheDescriptorAndLoseTheirExtension)
{
    // Written before a.lua on purpose: the wildcard cases still expect a before b, so the result
    // does not follow the order of creation.
    root.write("mods/b.lua", "");
    root.write("mods/a.lua", "");
    root.write("mods/deep/c.lua", "");
    // This text file and the descriptor below lie within reach of the wildcard and must not turn
    // up as scripts.
    root.write("mods/deep/notes.txt", "");
    root.write("mods/mods.zrmod", "");

    std::string list;
    // Joins the values into the inline list form: {"b", "*"} becomes "b, *", and the descriptor
    // line reads "scripts: [b, *]".
    for (const std::string& value : GetParam().values)
        list += (list.empty() ? "" : ", ") + value;
    writeDescriptor("mods/m.zrmod", {"name: m", "scripts: [" + list + "]"});

    const ModulePtr module = g_modules.discoverModule("/mods/m.zrmod");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getScripts(), GetParam().expected);
}

// Plain names are only rewritten: "x.min.lua" loses its last extension and becomes /mods/x.min,
// while the dot in "v1.0/run" belongs to a directory and stays. Duplicates are dropped only by a
// wildcard, which leaves out scripts already listed: [b, *] gives b first, then a and deep/c,
// whereas [x, x.lua] keeps /mods/x twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptPathTest,
    ::testing::Values(
        ScriptPathCase{"Relative", {"x.lua"}, {"/mods/x"}},
        ScriptPathCase{"Absolute", {"/lib/y.lua"}, {"/lib/y"}},
        ScriptPathCase{"NoExtension", {"sub/z"}, {"/mods/sub/z"}},
        ScriptPathCase{"DotInDirectoryOnly", {"v1.0/run"}, {"/mods/v1.0/run"}},
        ScriptPathCase{"OnlyLastExtension", {"x.min.lua"}, {"/mods/x.min"}},
        ScriptPathCase{"LeadingDotIsNoExtension", {".hidden"}, {"/mods/.hidden"}},
        ScriptPathCase{"DuplicatesKept", {"x", "x.lua"}, {"/mods/x", "/mods/x"}},
        // Every lua file below the directory, in listing order, each once.
        ScriptPathCase{"Wildcard", {"*"}, {"/mods/a", "/mods/b", "/mods/deep/c"}},
        ScriptPathCase{"WildcardSkipsListed", {"b", "*"}, {"/mods/b", "/mods/a", "/mods/deep/c"}},
        ScriptPathCase{"WildcardBelowSubdirectory", {"deep/*"}, {"/mods/deep/c"}},
        ScriptPathCase{"WildcardOfMissingDirectory", {"none/*"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadDescriptorCase
{
    const char* name;
    // The complete file content, written without writeDescriptor so that the "Module" root itself
    // can be wrong or absent. Being a std::string, it can hold NUL bytes, at which a plain C
    // string would end.
    std::string text;
    std::string reason;
};

class BadDescriptorTest : public ModuleTest, public ::testing::WithParamInterface<BadDescriptorCase>
{};

TEST_P(BadDescriptorTest, IsReportedAndAddsNoModule)
{
    root.write("mods/bad.zrmod", GetParam().text);

    const ModulePtr module = g_modules.discoverModule("/mods/bad.zrmod");

    EXPECT_THAT(moduleNames(), IsEmpty());
    // Exactly one line: a bad descriptor must not be reported twice. The ASSERT also guards the
    // indexing below.
    ASSERT_EQ(errorLines().size(), 1u);
    EXPECT_THAT(errorLines()[0], HasSubstr("Unable to discover module from file '/mods/bad.zrmod': "));
    EXPECT_THAT(errorLines()[0], HasSubstr(GetParam().reason));
}

// Values are converted strictly: "yes" is no boolean, 1.5 is not rounded to an integer, and
// 99999999999 is refused rather than wrapped, as it exceeds the 32-bit maximum of 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDescriptorTest,
    ::testing::Values(
        BadDescriptorCase{"Empty", "", ""},
        BadDescriptorCase{"OtherRoot", "Widget\n  name: w\n", "child node with tag 'Module' not found"},
        BadDescriptorCase{"NoName", "Module\n  author: a\n", "child node with tag 'name' not found"},
        // An empty name would be watched by live reload as the whole root.
        BadDescriptorCase{"EmptyName", "Module\n  name:\n", "module name is empty"},
        BadDescriptorCase{"BoolNotTrueOrFalse", "Module\n  name: m\n  enabled: yes\n", "failed to cast node value 'yes'"},
        BadDescriptorCase{"PriorityNotANumber", "Module\n  name: m\n  autoload-priority: soon\n", "failed to cast node value 'soon'"},
        BadDescriptorCase{"PriorityNotAnInteger", "Module\n  name: m\n  autoload-priority: 1.5\n", "failed to cast node value '1.5'"},
        BadDescriptorCase{"PriorityOutOfRange", "Module\n  name: m\n  autoload-priority: 99999999999\n", "failed to cast"},
        BadDescriptorCase{"Truncated", "Modu", "child node with tag 'Module' not found"},
        BadDescriptorCase{"Binary", std::string("\x00\xff\x01Module\x00", 9), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DescriptorTest, AMissingFileIsReported)
{
    EXPECT_EQ(g_modules.discoverModule("/mods/none.zrmod"), nullptr);
    ASSERT_EQ(errorLines().size(), 1u);
    EXPECT_THAT(errorLines()[0], HasSubstr("Unable to discover module from file '/mods/none.zrmod'"));
}

// Discovering a known name updates the existing module instead of adding another, so pointers
// already held see the new values. Lists have to be emptied before each read, or the second pass
// would leave the dependencies as a, a.
TEST_F(DescriptorTest, ReadingAgainReplacesTheListsOfTheSameModule)
{
    root.write("mods/a.lua", "");
    // The script list names a and then a wildcard that also finds a.lua, so /mods/a must appear
    // once after the first read and still once after the second.
    const std::vector<std::string> lines{"name: m",          "devices: [desktop]", "dependencies: [a]",
                                         "scripts: [a, *]", "load-later: [z]",    "author: first",
                                         "@onLoad: x = 1",  "@onUnload: x = nil"};
    writeDescriptor("mods/m.zrmod", lines);

    const ModulePtr first = g_modules.discoverModule("/mods/m.zrmod");
    const ModulePtr second = g_modules.discoverModule("/mods/m.zrmod");

    EXPECT_EQ(first, second);
    EXPECT_THAT(moduleNames(), ElementsAre("m"));
    EXPECT_THAT(second->getDevices(), ElementsAre(Module::DeviceEntry{Platform::Desktop, 0}));
    EXPECT_THAT(second->getDependencies(), ElementsAre("a"));
    EXPECT_THAT(second->getScripts(), ElementsAre("/mods/a"));
    EXPECT_THAT(second->getLoadLaterModules(), ElementsAre("z"));

    // Leaves out devices, scripts, load-later and both code keys; their old values must not
    // survive the third read.
    writeDescriptor("mods/m.zrmod", {"name: m", "dependencies: [b, c]", "author: second"});
    g_modules.discoverModule("/mods/m.zrmod");

    EXPECT_EQ(second->getAuthor(), "second");
    EXPECT_THAT(second->getDevices(), IsEmpty());
    EXPECT_THAT(second->getDependencies(), ElementsAre("b", "c"));
    EXPECT_THAT(second->getScripts(), IsEmpty());
    EXPECT_THAT(second->getLoadLaterModules(), IsEmpty());
    // Code the descriptor no longer has is gone too.
    EXPECT_EQ(second->getOnLoadCode(), Module::CodeChunk{});
    EXPECT_EQ(second->getOnUnloadCode(), Module::CodeChunk{});
}

// A failed re-read is not rolled back. Author and sandboxed are already replaced when the priority
// "x" fails, while the priority stays 5 and the dependencies, not reached any more, stay [a]. The
// module is then a mix of both descriptors.
TEST_F(DescriptorTest, AFailedReReadKeepsTheKeysReadBeforeTheBadValue)
{
    writeDescriptor("mods/m.zrmod",
                    {"name: m", "author: first", "sandboxed: false", "autoload-priority: 5", "dependencies: [a]"});
    const ModulePtr module = g_modules.discoverModule("/mods/m.zrmod");

    writeDescriptor("mods/m.zrmod", {"name: m", "author: second", "sandboxed: true", "autoload-priority: x",
                                     "dependencies: [b]"});
    // Unlike a first read that fails, which adds no module, a failed re-read still returns the
    // known module and keeps it registered.
    EXPECT_EQ(g_modules.discoverModule("/mods/m.zrmod"), module);

    EXPECT_EQ(module->getAuthor(), "second");
    EXPECT_TRUE(module->isSandboxed());
    EXPECT_EQ(module->getAutoLoadPriority(), 5);
    EXPECT_THAT(module->getDependencies(), ElementsAre("a"));
    EXPECT_THAT(moduleNames(), ElementsAre("m"));
}

// List entries are taken from child nodes, so "dependencies: a" yields nothing where
// "dependencies: [a]" yields one entry. No error stops the discovery.
TEST_F(DescriptorTest, AListKeyWithAValueButNoChildrenAddsNothing)
{
    writeDescriptor("mods/m.zrmod", {"name: m", "dependencies: a", "devices: desktop", "load-later: b"});
    const ModulePtr module = g_modules.discoverModule("/mods/m.zrmod");
    ASSERT_NE(module, nullptr);
    EXPECT_THAT(module->getDependencies(), IsEmpty());
    EXPECT_THAT(module->getDevices(), IsEmpty());
    EXPECT_THAT(module->getLoadLaterModules(), IsEmpty());
}

// --- devices ---------------------------------------------------------------

struct DeviceCase
{
    const char* name;
    std::string devices; // the "devices" list as written
    Platform::Device running;
    // Whether the module ends up loaded, which differs from the return value of load().
    bool loads;
};

class DeviceFilterTest : public ModuleTest, public ::testing::WithParamInterface<DeviceCase>
{};

// The platform filter acts in load(), not in discovery, which returns the module on any of these
// platforms. A module filtered out still gives true, so callers must ask isLoaded() to learn
// whether it runs.
TEST_P(DeviceFilterTest, AModuleLoadsOnlyOnAListedPlatformAndReportsSuccessEitherWay)
{
    // Changes global state; the fixture's TearDown puts the saved device back.
    g_platform.setDevice(GetParam().running);
    writeRecordingModule("m", {"devices: " + GetParam().devices});
    const ModulePtr module = g_modules.discoverModule("/m/m.zrmod");
    ASSERT_NE(module, nullptr);

    EXPECT_TRUE(module->load());
    EXPECT_EQ(module->isLoaded(), GetParam().loads);
    // The module's script appends one event when it runs, so an empty list proves that a filtered
    // module executed nothing.
    EXPECT_EQ(takeEvents().size(), GetParam().loads ? 1u : 0u);
}

constexpr Platform::Device DesktopWindows{Platform::Desktop, Platform::Windows};
constexpr Platform::Device DesktopLinux{Platform::Desktop, Platform::Linux};
constexpr Platform::Device MobileAndroid{Platform::Mobile, Platform::Android};
constexpr Platform::Device MobileIos{Platform::Mobile, Platform::iOS};

// An unrecognised name widens the filter instead of narrowing it: "tablet" loads on desktop Linux,
// and "mobile:beos" loads on iOS because only the device part still counts. Names must match in
// case, so "Desktop" is just another unknown name and loads even on mobile. With several entries,
// one match is enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceFilterTest,
    ::testing::Values(DeviceCase{"DesktopWindowsOnIt", "[desktop:windows]", DesktopWindows, true},
                      DeviceCase{"DesktopWindowsOnLinux", "[desktop:windows]", DesktopLinux, false},
                      DeviceCase{"DesktopWindowsOnMobile", "[desktop:windows]", MobileAndroid, false},
                      DeviceCase{"MobileOnAndroid", "[mobile]", MobileAndroid, true},
                      DeviceCase{"MobileOnIos", "[mobile]", MobileIos, true},
                      DeviceCase{"MobileOnDesktop", "[mobile]", DesktopLinux, false},
                      DeviceCase{"UnknownDeviceMatchesAll", "[tablet]", DesktopLinux, true},
                      DeviceCase{"UnknownOsMatchesAllOfTheDevice", "[mobile:beos]", MobileIos, true},
                      DeviceCase{"NamesAreCaseSensitive", "[Desktop]", MobileIos, true},
                      DeviceCase{"AnyEntryMatching", "[mobile, desktop:linux]", DesktopLinux, true},
                      DeviceCase{"OsAlone", "[:linux]", DesktopLinux, true},
                      // An entry of separators only is dropped; nothing left means any platform.
                      DeviceCase{"SeparatorsOnly", "[':', '::']", MobileIos, true},
                      DeviceCase{"NoDevices", "[]", MobileIos, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- dependsOn --------------------------------------------------------------

TEST_F(ModuleTest, DependsOnFollowsTheGraphAndEndsOnCyclesThatAvoidTheStart)
{
    // The graph is a to b, b to c and "missing", c back to b and on to d. The cycle of b and c can
    // be reached from a but does not contain it.
    writeDescriptor("a/a.zrmod", {"name: a", "dependencies: [b]"});
    writeDescriptor("b/b.zrmod", {"name: b", "dependencies: [c, missing]"});
    writeDescriptor("c/c.zrmod", {"name: c", "dependencies: [b, d]"});
    writeDescriptor("d/d.zrmod", {"name: d"});
    g_modules.discoverModules();
    const ModulePtr a = g_modules.getModule("a");
    ASSERT_NE(a, nullptr);

    // The second argument selects the search: false looks at the module's own list only, true
    // follows the dependencies of dependencies. Hence d is found from a only with true, by way of
    // b and c.
    EXPECT_TRUE(a->dependsOn("b", false));
    EXPECT_FALSE(a->dependsOn("d", false));
    EXPECT_TRUE(a->dependsOn("d", true));
    // No module of this name exists; being named in b's list is enough for a match.
    EXPECT_TRUE(a->dependsOn("missing", true));
    // b and c need each other; the search must still end.
    EXPECT_FALSE(a->dependsOn("a", true));
    // A name found nowhere makes the search go through the whole reachable graph, cycle included,
    // before it answers false.
    EXPECT_FALSE(a->dependsOn("nothing", true));
    // The start is not excluded from the search: b needs c and c needs b, so b depends on itself.
    // This tells a module on a cycle from one like a that merely leads to it.
    EXPECT_TRUE(g_modules.getModule("b")->dependsOn("b", true));
}

} // namespace
