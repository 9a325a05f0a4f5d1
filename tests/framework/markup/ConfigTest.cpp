/*
 * Drives Config and ConfigManager against real files in a temporary directory. A test usually
 * writes a file, loads it through a document name such as "/a.zrml", changes it in memory and then
 * compares the bytes on disk, the returned pointers and the number of logged lines. The settings
 * are saved by terminate(), while other documents reach the disk only through create(), save() or
 * getOrCreateNode(). The fixture calls terminate() again after each test, so a second call must do
 * no harm.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "ConfigTestSupport.h"
#include "ZRMLTestSupport.h"

using namespace zrmltest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// The settings and named documents of one configuration manager.
class ConfigFiles : public ConfigManagerFiles
{
protected:
    int linesContaining(std::string_view text) const { return log.count(text); }
};

TEST_F(ConfigFiles, SettingsAreSavedAtShutdownInDocumentTextAndReadBack)
{
    configs.init();
    // A settings file that does not exist yet still names where shutdown writes.
    EXPECT_EQ(configs.loadSettings("/settings.zrml"), nullptr);
    // The load returned null, yet a settings object exists, so a first run can fill it and have it
    // written at shutdown.
    const ConfigPtr settings = configs.getSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getFileName(), "/settings.zrml");

    settings->setValue("volume", "5");
    settings->setList("keys", {"a", "b"});
    // Writes the file and also drops the settings from the manager, although this test still holds
    // a pointer to them.
    configs.terminate();
    EXPECT_EQ(configs.getSettings(), nullptr);
    EXPECT_EQ(dir.read("settings.zrml"), "volume: 5\nkeys:\n  - a\n  - b\n");

    configs.init();
    const ConfigPtr reread = configs.loadSettings("/settings.zrml");
    ASSERT_NE(reread, nullptr);
    // loadSettings fills the manager's own settings object and returns that same object, so both
    // ways of reaching it see the same values.
    EXPECT_EQ(reread, configs.getSettings());
    EXPECT_EQ(reread->getValue("volume"), "5");
    EXPECT_THAT(reread->getList("keys"), ElementsAre("a", "b"));
}

TEST_F(ConfigFiles, ValuesAreSetReplacedAndRemovedByKey)
{
    struct Case
    {
        const char* name;
        // Applied in order to a new Config, so a later pair acts on what the earlier ones left.
        std::vector<std::pair<std::string, std::string>> sets;
        const char* key;
        const char* value;
        bool exists;
    };
    // An empty value means removal: after "5" and then "", the key no longer exists and reads as
    // "", just like a key never set. In the escape case the six characters of the quoted text,
    // with a backslash and an n inside, read back as three: x, a line feed and y.
    const Case cases[] = {
        {"a missing key reads empty", {}, "k", "", false},
        {"a plain value", {{"k", "5"}}, "k", "5", true},
        {"a later value replaces", {{"k", "5"}, {"k", "6"}}, "k", "6", true},
        {"an empty value removes", {{"k", "5"}, {"k", ""}}, "k", "", false},
        {"double quotes are dropped", {{"k", "\"a b\""}}, "k", "a b", true},
        {"escapes inside quotes are undone", {{"k", "\"x\\ny\""}}, "k", "x\ny", true},
        {"other keys stay", {{"k", "5"}, {"j", ""}}, "k", "5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config config;
        for (const auto& [key, value] : c.sets)
            config.setValue(key, value);
        EXPECT_EQ(config.getValue(c.key), c.value);
        EXPECT_EQ(config.exists(c.key), c.exists);
    }
}

TEST_F(ConfigFiles, ListsReplaceTheKeyAndAnEmptyListRemovesIt)
{
    Config config;
    EXPECT_THAT(config.getList("keys"), IsEmpty());
    config.setList("keys", {"a", "b", "c"});
    // The second list takes the place of the first instead of extending it: three items become
    // two. Quotes around an item are dropped as they are for single values.
    config.setList("keys", {"d", "\"e f\""});
    EXPECT_THAT(config.getList("keys"), ElementsAre("d", "e f"));
    EXPECT_EQ(config.getNodeSize("keys"), 2);

    // Removes the node itself, so exists() is false afterwards instead of finding a key with no
    // items.
    config.setList("keys", {});
    EXPECT_FALSE(config.exists("keys"));
    EXPECT_THAT(config.getList("keys"), IsEmpty());
    EXPECT_EQ(config.getNodeSize("keys"), 0);
}

TEST_F(ConfigFiles, MergeAbsorbsChildrenWhileSetNodeStoresAPlainCopy)
{
    Config config;
    // Each parsed document is a temporary that ends with its statement; the node taken from it
    // stays usable on its own.
    const ZRMLNodePtr first = parseText("window:\n  width: 10\n  height: 20\n")->findChild("window");
    const ZRMLNodePtr second = parseText("other: 7\n  height: 30\n  x: 5\n")->findChild("other");

    config.setNode("window", first);
    config.mergeNode("window", second);
    // Children are matched by tag: height goes from 20 to 30, x is added and width stays at 10
    // because the second node has none.
    EXPECT_EQ(describe(config.getNode("window")), "width!=10\nheight!=30\nx!=5");
    // The stored node keeps the key as its tag, although the node merged into it was tagged
    // "other".
    EXPECT_EQ(config.getNode("window")->tag(), "window");

    // setNode replaces instead of merging, so the width left by the first node is gone.
    config.setNode("window", second);
    EXPECT_EQ(describe(config.getNode("window")), "height!=30\nx!=5");
    // The document holds its own copy: changing the argument changes nothing.
    second->setChildValue("x", "99");
    EXPECT_EQ(config.getNode("window")->valueAt("x"), "5");
}

TEST_F(ConfigFiles, GetOrCreateNodeSavesTheDefaultAtOnce)
{
    const ConfigPtr config = configs.create("/layout.zrml");
    ASSERT_NE(config, nullptr);
    // With neither a stored node nor a default there is nothing to add, and the file stays the
    // empty document that create() wrote.
    EXPECT_EQ(config->getOrCreateNode("panel", nullptr), nullptr);
    EXPECT_EQ(dir.read("layout.zrml"), "\n");

    const ZRMLNodePtr defaults = parseText("panel:\n  open: true\n")->findChild("panel");
    // The call that stores the default hands back the argument itself. Later calls return the node
    // held by the document, which is a different object, so changes to the argument do not reach
    // it.
    EXPECT_EQ(config->getOrCreateNode("panel", defaults), defaults);
    EXPECT_EQ(dir.read("layout.zrml"), "panel:\n  open: true\n");
    EXPECT_NE(config->getOrCreateNode("panel", nullptr), defaults);
    EXPECT_EQ(config->getOrCreateNode("panel", nullptr)->valueAt("open"), "true");
}

TEST_F(ConfigFiles, NamedDocumentsAreLoadedOnceFoundByNameAndUnloaded)
{
    configs.init();
    dir.write("a.zrml", "x: 1\n");
    dir.write("s.zrml", "y: 2\n");
    ASSERT_NE(configs.loadSettings("/s.zrml"), nullptr);

    const ConfigPtr a = configs.load("/a.zrml");
    ASSERT_NE(a, nullptr);
    // Loading a name again returns the object already in the list, so all holders share one
    // document.
    EXPECT_EQ(configs.load("/a.zrml"), a);
    EXPECT_EQ(configs.get("/a.zrml"), a);
    EXPECT_EQ(configs.get("a.zrml"), nullptr) << "names are compared exactly";
    EXPECT_EQ(configs.get("/s.zrml"), nullptr) << "the settings are not in the list";
    EXPECT_EQ(configs.load("/missing.zrml"), nullptr);
    EXPECT_EQ(configs.get("/missing.zrml"), nullptr);

    EXPECT_FALSE(configs.unload("/missing.zrml"));
    // Unloading takes the name off the list and also empties the object that a still points to: it
    // loses its document and its file name.
    EXPECT_TRUE(configs.unload("/a.zrml"));
    EXPECT_EQ(configs.get("/a.zrml"), nullptr);
    EXPECT_FALSE(a->isLoaded());
    EXPECT_EQ(a->getFileName(), "");
    EXPECT_FALSE(configs.unload("/a.zrml"));
}

TEST_F(ConfigFiles, AnEmptyNameIsRefusedButCreateStillGivesAConfig)
{
    // Runs before init(), which shows that named documents do not depend on it; the settings load
    // below comes after it.
    EXPECT_EQ(configs.load(""), nullptr);
    configs.init();
    EXPECT_EQ(configs.loadSettings(""), nullptr);
    EXPECT_EQ(linesContaining("Must provide a configuration file to load."), 2);

    const ConfigPtr created = configs.create("");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getFileName(), "");
    EXPECT_FALSE(created->save());
    // The new object is listed even under an empty name, though it can't be saved.
    EXPECT_EQ(configs.get(""), created);
    EXPECT_EQ(linesContaining("Must provide a configuration file to load."), 3);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(ConfigFiles, CreateWritesAnEmptyDocumentThatLoadsAgain)
{
    const ConfigPtr created = configs.create("/new.zrml");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(dir.read("new.zrml"), "\n");
    EXPECT_EQ(configs.create("/new.zrml"), created);

    // A second manager has a list of its own, so it has to read the file instead of returning
    // created. The fixture doesn't know this manager, so the test terminates it itself.
    ConfigManager later;
    const ConfigPtr reloaded = later.load("/new.zrml");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_FALSE(reloaded->getNode("anything"));
    later.terminate();
}

TEST_F(ConfigFiles, AFailedLoadKeepsTheDocumentItHad)
{
    Config config;
    dir.write("good.zrml", "x: 1\n");
    dir.write("bad.zrml", "a:\n   b: 1\n");
    ASSERT_TRUE(config.load("/good.zrml"));
    EXPECT_FALSE(config.load("/bad.zrml"));
    // The name follows the latest attempt while the values remain those of the last good load, so
    // the two can come from different files.
    EXPECT_EQ(config.getFileName(), "/bad.zrml");
    EXPECT_EQ(config.getValue("x"), "1");
    EXPECT_EQ(linesContaining("Unable to parse configuration file '/bad.zrml': ZRML error in '/bad.zrml' at line 2"), 1);

    EXPECT_FALSE(config.load("/absent.zrml"));
    EXPECT_EQ(config.getValue("x"), "1");
    EXPECT_EQ(linesContaining("absent"), 0) << "a missing file is no error";
}

TEST_F(ConfigFiles, AnUnreadableSettingsFileIsKeptBeforeShutdownWritesANewOne)
{
    const std::string broken = "volume: 5\nkeys:\n   - a\n";
    dir.write("settings.zrml", broken);
    configs.init();
    EXPECT_EQ(configs.loadSettings("/settings.zrml"), nullptr);
    EXPECT_EQ(linesContaining("Unable to parse configuration file '/settings.zrml': "), 1);
    configs.getSettings()->setValue("volume", "7");
    EXPECT_EQ(dir.read("settings.zrml"), broken) << "nothing is written before the save";

    // The save at shutdown first copies the unreadable file to the .bak name and only then writes
    // the new text, so the user's old settings can still be recovered.
    configs.terminate();
    EXPECT_EQ(dir.read("settings.zrml.bak"), broken);
    EXPECT_EQ(dir.read("settings.zrml"), "volume: 7\n");
    EXPECT_EQ(linesContaining("'/settings.zrml' was kept as '/settings.zrml.bak'"), 1);
}

TEST_F(ConfigFiles, CreateOnAnUnreadableFileKeepsItAndLogsTheParseErrorTwice)
{
    const std::string broken = "a:\n   b: 1\n";
    dir.write("named.zrml", broken);
    const ConfigPtr created = configs.create("/named.zrml");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(linesContaining("Unable to parse configuration file '/named.zrml': "), 2);
    // The copy exists as soon as create() returns, because create() itself writes an empty
    // document over the file.
    EXPECT_EQ(dir.read("named.zrml.bak"), broken);
    EXPECT_EQ(dir.read("named.zrml"), "\n");

    // Only the first save after the failed load keeps a copy.
    created->setValue("b", "2");
    EXPECT_TRUE(created->save());
    // Had this save made another copy, the .bak file would now hold the empty document and the
    // broken text would be lost.
    EXPECT_EQ(dir.read("named.zrml.bak"), broken);
}

TEST_F(ConfigFiles, AnUnreadableFileThatCannotBeKeptIsNotOverwritten)
{
    const std::string broken = "a:\n   b: 1\n";
    dir.write("settings.zrml", broken);
    // A directory where the copy would go makes the copy fail.
    std::filesystem::create_directory(dir / "settings.zrml.bak");
    Config config;
    EXPECT_FALSE(config.load("/settings.zrml"));
    config.setValue("v", "1");
    // When the copy can't be made, the save gives up and returns false, since writing would
    // destroy the only version of the text.
    EXPECT_FALSE(config.save());
    EXPECT_EQ(dir.read("settings.zrml"), broken);
    EXPECT_EQ(linesContaining("it is not overwritten"), 1);
}

TEST_F(ConfigFiles, AnUnloadedConfigAnswersAsEmptyAndSavesNothing)
{
    dir.write("a.zrml", "x: 1\n");
    Config config;
    EXPECT_FALSE(config.unload()) << "nothing loaded yet";
    ASSERT_TRUE(config.load("/a.zrml"));
    EXPECT_TRUE(config.isLoaded());
    EXPECT_TRUE(config.unload());
    EXPECT_FALSE(config.isLoaded());

    // A new Config accepts values without any load, but an unloaded one has no document left, so
    // these calls must do nothing and the reads below must find nothing.
    config.setValue("x", "2");
    config.setList("l", {"a"});
    config.mergeNode("n", ZRMLNode::create("n", true));
    EXPECT_EQ(config.getValue("x"), "");
    EXPECT_FALSE(config.exists("x"));
    EXPECT_EQ(config.getNode("n"), nullptr);
    EXPECT_EQ(config.getNodeSize("l"), 0);
    // Unlike on a loaded config, the default isn't handed back, as there is no document to store
    // it in.
    EXPECT_EQ(config.getOrCreateNode("n", ZRMLNode::create("n", true)), nullptr);
    // These two have no result to compare; the test only needs them to return normally without a
    // document.
    config.clear();
    config.remove("x");

    // A later failed load records the name but has no document to save.
    EXPECT_FALSE(config.load("/absent.zrml"));
    EXPECT_FALSE(config.save());
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.zrml"));
    EXPECT_EQ(dir.read("a.zrml"), "x: 1\n");
}

TEST_F(ConfigFiles, ShutdownSavesOnlyTheSettings)
{
    configs.init();
    dir.write("other.zrml", "x: 1\n");
    const ConfigPtr other = configs.load("/other.zrml");
    ASSERT_NE(other, nullptr);
    // Changed in memory only: shutdown drops this value, so a caller who wants to keep it must
    // call save() first.
    other->setValue("x", "2");
    configs.terminate();
    EXPECT_EQ(dir.read("other.zrml"), "x: 1\n");
    EXPECT_FALSE(other->isLoaded());
    EXPECT_EQ(configs.get("/other.zrml"), nullptr);
    // The settings were never given a file name, so nothing else was written.
    EXPECT_FALSE(std::filesystem::exists(dir / "config.ini"));
}

}
