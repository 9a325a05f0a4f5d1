/*
 * Drives g_ui through style declarations and UI documents and checks what it stores, builds and
 * logs. Texts reach it as .zrui files in a temporary directory that g_resources searches, as
 * strings, as ready-made nodes, or through a download lookup. A failed import or load gives false
 * or null and puts its reason in the log, so the tests look at both. The managers are globals that
 * outlive a test, which is why TearDown resets the styles, the permission for code keys and the
 * download lookup.
 */
#include "support/WidgetTest.h"

#include "framework/markup/ZRMLDocument.h"
#include "framework/platform/Platform.h"
#include "framework/resources/ResourceManager.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace {

// Style documents read from a temporary work directory; widgets made through
// the script class UIWidget, and through "Marker", a script class whose
// widgets record their "onCreate" and "onSetup" by id.
class UIManagerStyleTest : public WidgetTest
{
protected:
    // A failed assertion here makes GoogleTest skip the test body but still call TearDown. The
    // same directory serves for writing and searching, so a file written as look.zrui is found as
    // '/look.zrui'.
    void SetUp() override
    {
        WidgetTest::SetUp();
        g_resources.init("test_ui");
        ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
        ASSERT_TRUE(g_resources.addSearchPath(dir.path().string()));
        g_lua.bindClassMemberFunction<UIWidget>("getChildCount", &UIWidget::getChildCount);
        // The create entry carries no id, while the setup entry adds the id and the number of
        // children at that moment, which lets a test see whether children were in place before
        // their parent's setup ran.
        run(R"(
            Marker = {}
            function Marker.create()
                local widget = UIWidget.create()
                widget.onCreate = function(self) events[#events + 1] = 'create' end
                widget.onSetup = function(self) events[#events + 1] = 'setup ' .. self:getId() .. ' ' .. self:getChildCount() end
                return widget
            end
        )");
    }

    // The resource manager is terminated only after WidgetTest has been torn down, so it is still
    // available to whatever that releases.
    void TearDown() override
    {
        g_ui.clearStyles();
        g_ui.setCodeKeysAllowed(true);
        g_resources.setDownloadLookup({});
        WidgetTest::TearDown();
        g_resources.terminate();
    }

    // Imports the declarations of a text through a file of the work directory.
    bool importText(const std::string& name, const std::string& text)
    {
        dir.write(name + ".zrui", text);
        return g_ui.importStyle("/" + name);
    }

    static std::string childValue(const ZRMLNodePtr& style, const std::string& tag)
    {
        const ZRMLNodePtr child = style ? style->findChild(tag) : nullptr;
        return child ? child->rawValue() : "<none>";
    }

    static std::vector<std::string> childIds(const UIWidgetPtr& widget)
    {
        std::vector<std::string> ids;
        for (const UIWidgetPtr& child : widget->getChildren())
            ids.push_back(child->getId());
        return ids;
    }

    TemporaryDirectory dir{"zrc-ui-styles"};
};

}

TEST_F(UIManagerStyleTest, DeclarationsNeedOneNameOnEachSideOfTheMark)
{
    struct Case
    {
        std::string tag;
        bool valid;
    };
    const Case cases[] = {
        {"A < B < C", false}, {"A <", false}, {"< B", false}, {"A << UIWidget", true}, {"A<UIWidget", true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // B is declared first so that 'A < B < C' can only fail over its form and not over an
        // undefined base; width 7 shows that the accepted spellings really stored a style.
        const bool imported = importText("decl", "B < UIWidget\n" + c.tag + "\n  width: 7\n");
        EXPECT_EQ(imported, c.valid) << c.tag;
        EXPECT_EQ(log.count(Fw::LogError, "not a valid style declaration"), c.valid ? 0 : 1) << c.tag;
        if (!c.valid)
            EXPECT_THAT(log.texts().at(0), HasSubstr("Failed to import UI styles from '/decl.zrui'"));
        EXPECT_EQ(childValue(g_ui.getStyle("A"), "width"), c.valid ? "7" : "<none>") << c.tag;
        // Without this the last case, 'A<UIWidget', could pass on the style left by 'A <<
        // UIWidget'.
        g_ui.clearStyles();
    }
}

TEST_F(UIManagerStyleTest, StylesDeriveFromImplicitClassStylesAndAreFoundLowerCased)
{
    EXPECT_EQ(g_ui.getStyle("uilabel"), nullptr) << "implicit styles exist once their class name was asked for";
    ASSERT_TRUE(importText("button", "Button < UIButton\n  height: 20\nBigButton < Button\n  height: 40\n"));
    for (const std::string name : {"UIButton", "uibutton", "Button", "button", "BigButton", "bigbutton"})
        EXPECT_EQ(childValue(g_ui.getStyle(name), "__class"), "UIButton") << name;
    EXPECT_EQ(childValue(g_ui.getStyle("BigButton"), "height"), "40");
    EXPECT_EQ(g_ui.getStyleName("bigbutton"), "BigButton");
    EXPECT_EQ(g_ui.getStyleClass("UILabel"), "UILabel");
    // The lower-case name gave null at the start of the test; it now finds the style because the
    // class name UILabel was asked for in between.
    EXPECT_EQ(g_ui.getStyle("uilabel"), g_ui.getStyle("UILabel"));
    EXPECT_EQ(g_ui.getStyle("Label"), nullptr);
    EXPECT_EQ(g_ui.getStyleName("Label"), "");

    // A derived style is a snapshot of its base.
    ASSERT_TRUE(importText("button2", "Button < UIButton\n  height: 30\n"));
    EXPECT_EQ(childValue(g_ui.getStyle("Button"), "height"), "30");
    EXPECT_EQ(childValue(g_ui.getStyle("BigButton"), "height"), "40");
}

// A "#" opens a comment in a document, so unique declarations come from code.
TEST_F(UIManagerStyleTest, AUniqueStyleIsReplacedOnlyByAnotherUniqueDeclaration)
{
    const auto declare = [](const std::string& tag, const std::string& width) {
        const ZRMLNodePtr node = ZRMLNode::create(tag);
        node->setChildValue("width", width);
        g_ui.importStyleFromZRML(node);
    };
    declare("#Box < UIWidget", "1");
    // The ordinary declaration is dropped: width stays 1 instead of 2. The later '#Box' changes
    // both values, giving width 3 and class UIButton.
    declare("Box < UIButton", "2");
    EXPECT_EQ(childValue(g_ui.getStyle("Box"), "width"), "1");
    EXPECT_EQ(childValue(g_ui.getStyle("box"), "__unique"), "true");
    EXPECT_EQ(g_ui.getStyle("Box")->tag(), "Box");
    declare("#Box < UIButton", "3");
    EXPECT_EQ(childValue(g_ui.getStyle("Box"), "width"), "3");
    EXPECT_EQ(childValue(g_ui.getStyle("Box"), "__class"), "UIButton");
}

TEST_F(UIManagerStyleTest, AMissingBaseEndsTheFileAndKeepsTheEarlierDeclarations)
{
    LogCapture log;
    // Third is valid by itself, so its absence shows that the import stops at the first bad
    // declaration, while First is not rolled back.
    EXPECT_FALSE(importText("partial", "First < UIWidget\nSecond < Missing\nThird < UIWidget\n"));
    EXPECT_NE(g_ui.getStyle("First"), nullptr);
    EXPECT_EQ(g_ui.getStyle("Second"), nullptr);
    EXPECT_EQ(g_ui.getStyle("Third"), nullptr);
    EXPECT_EQ(log.texts(),
              (Strings{"Failed to import UI styles from '/partial.zrui': base style 'Missing', is not defined"}));
}

TEST_F(UIManagerStyleTest, VariantFilesOfTheDeviceAndSystemOverrideTheMainFile)
{
    const std::string device = g_platform.getDeviceShortName();
    const std::string os = g_platform.getOsShortName();
    // The variant file names below are written out with 'linux', so on another system the test has
    // to stop here.
    ASSERT_EQ(os, "linux");
    dir.write("look.zrui", "Panel < UIWidget\n  width: 1\nOther < UIWidget\n");
    {
        LogCapture log;
        // Neither variant exists yet: each missing one logs an error, yet the result stays true
        // because the main file was imported.
        EXPECT_TRUE(g_ui.importStyle("/look.zrui", true));
        EXPECT_EQ(log.count(Fw::LogError, "Failed to import UI styles from '/" + device + ".look.zrui'"), 1);
        EXPECT_EQ(log.count(Fw::LogError, "Failed to import UI styles from '/linux.look.zrui'"), 1);
    }
    dir.write(device + ".look.zrui", "Panel < UIWidget\n  width: 2\n");
    dir.write("linux.look.zrui", "Other < UIWidget\n  width: 3\n");
    LogCapture log;
    EXPECT_TRUE(g_ui.importStyle("/look", true));
    EXPECT_EQ(childValue(g_ui.getStyle("Panel"), "width"), "2");
    EXPECT_EQ(childValue(g_ui.getStyle("Other"), "width"), "3");
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

TEST_F(UIManagerStyleTest, LoadingBuildsTheMainWidgetWithItsChildrenInOrder)
{
    const std::string text = "Item < UIWidget\n"
                             "  __class: Marker\n"
                             "  height: 10\n"
                             "Item\n"
                             "  id: main\n"
                             "  height: 30\n"
                             "  Item\n"
                             "    id: first\n"
                             "  Item\n"
                             "    id: second\n";
    const UIWidgetPtr widget = g_ui.loadUIFromString(text, g_ui.getRootWidget());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getParent(), g_ui.getRootWidget());
    EXPECT_EQ(widget->getHeight(), 30) << "the declaration overrides the style for this widget";
    EXPECT_EQ(childIds(widget), (Strings{"first", "second"}));
    EXPECT_EQ(widget->getChildById("first")->getHeight(), 10);
    // Main is created first and set up last: each child is created and set up in between, so
    // main's setup already counts 2.
    EXPECT_EQ(events(), (Strings{"create", "create", "setup first 0", "create", "setup second 0", "setup main 2"}));
    // The stored style keeps the properties only.
    EXPECT_EQ(widget->getStyle()->getChildCount(), 3) << widget->getStyle()->toText();
    // The three stored children are __class, height and id; the 30 takes the place of the style's
    // 10 instead of standing beside it, and the nested Items are left out.
    EXPECT_EQ(childValue(widget->getStyle(), "height"), "30");
    EXPECT_EQ(widget->getStyle()->tag(), "Item");
}

TEST_F(UIManagerStyleTest, ADocumentWithoutMainWidgetGivesNothing)
{
    dir.write("styles-only.zrui", "Thing < UIWidget\n");
    LogCapture log;
    EXPECT_EQ(g_ui.loadUI("/styles-only", g_ui.getRootWidget()), nullptr);
    EXPECT_EQ(g_ui.getRootWidget()->getChildCount(), 0u);
    EXPECT_NE(g_ui.getStyle("Thing"), nullptr);
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

// A style holding itself as a child ends at a nesting limit with an error,
// not in a stack overflow.
TEST_F(UIManagerStyleTest, AStyleHoldingItselfStopsAtTheNestingLimit)
{
    // Ping names Pong before Pong is declared. The failure is still the nesting limit and not an
    // undefined style, because child styles are looked up while widgets are built.
    for (const char* text : {"Loop < UIWidget\n  Loop\nLoop\n", "Ping < UIWidget\n  Pong\nPong < UIWidget\n  Ping\nPing\n"}) {
        LogCapture log;
        EXPECT_EQ(g_ui.loadUIFromString(text, nullptr), nullptr) << text;
        EXPECT_EQ(log.count(Fw::LogError, "Failed to load UI from string: widgets nest deeper than 100 levels"), 1)
            << text;
    }
}

TEST_F(UIManagerStyleTest, FailuresAreLoggedWithTheDocumentAndGiveNothing)
{
    struct Case
    {
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"UIWidget\nUIWidget\n", "Failed to load UI from string: cannot have multiple main widgets in zrui files"},
        {"Nothing\n", "Failed to load UI from string: 'Nothing' is not a defined style"},
        {"Odd < UIWidget\n  __class: NoSuchClass\nOdd\n",
         "Failed to load UI from string: unable to create widget of type 'NoSuchClass'"},
        {"A < B < C\n", "not a valid style declaration"},
        {"  width: 1\n", "Failed to load UI from string: ZRML error in '(string)' at line 1: orphaned node"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(g_ui.loadUIFromString(c.text, g_ui.getRootWidget()), nullptr) << c.text;
        // Asserted rather than expected, since front() on an empty list would be undefined
        // behaviour.
        ASSERT_EQ(log.count(Fw::LogError), 1) << c.text;
        EXPECT_THAT(log.texts().front(), HasSubstr(c.line));
    }
    EXPECT_EQ(g_ui.getRootWidget()->getChildCount(), 0u);

    LogCapture log;
    EXPECT_EQ(g_ui.createWidget("Nothing", nullptr), nullptr);
    EXPECT_EQ(log.texts(),
              (Strings{"Failed to create widget from style 'Nothing': 'Nothing' is not a defined style"}));
    EXPECT_EQ(g_ui.loadUI("/absent", nullptr), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "Failed to load UI from '/absent': "), 1);
}

TEST_F(UIManagerStyleTest, TheVariantsMainWidgetsWinTheSystemsLast)
{
    const std::string device = g_platform.getDeviceShortName();
    dir.write("screen.zrui", "UIWidget\n  id: main\n");
    LogCapture log;
    EXPECT_EQ(g_ui.loadUI("/screen.zrui", nullptr)->getId(), "main");
    EXPECT_EQ(log.count(Fw::LogError), 0) << "missing variants are not errors";

    // For loadUI the variant's name stands between the base name and the extension, whereas
    // importStyle puts it in front, as in linux.look.zrui.
    dir.write("screen." + device + ".zrui", "UIWidget\n  id: device\n");
    EXPECT_EQ(g_ui.loadUI("/screen.zrui", nullptr)->getId(), "device");
    dir.write("screen.linux.zrui", "UIWidget\n  id: system\n");
    EXPECT_EQ(g_ui.loadUI("/screen.zrui", nullptr)->getId(), "system");
    // The capture covers all three loads, and the count of 1 comes from the last, the only one
    // made with the linux file present.
    EXPECT_EQ(log.count(Fw::LogInfo, "Found os style 'linux' for '/screen.zrui'"), 1);
}

TEST_F(UIManagerStyleTest, APendingInsertionIndexPlacesTheNewWidget)
{
    const UIWidgetPtr parent = makeParent("parent", {"x", "y", "z"});
    // Insertion indexes count from 1: index 2 puts the widget second, giving x, new, y, z. In the
    // zero-based id list y therefore moves to position 2, and the pending index falls back to -1
    // once used.
    parent->setInsertIndex(2);
    ASSERT_NE(g_ui.createWidget("UIWidget", parent), nullptr);
    EXPECT_EQ(parent->getInsertIndex(), -1);
    const UIWidgetPtr added = parent->getChildByIndex(2);
    EXPECT_EQ(childIds(parent)[0], "x");
    EXPECT_EQ(childIds(parent)[2], "y");
    EXPECT_EQ(parent->getChildIndex(added), 2);
}

TEST_F(UIManagerStyleTest, VariablesCarryFromOneDocumentToTheNext)
{
    ASSERT_TRUE(importText("vars", "&size: 33\nSized < UIWidget\n  width: $size\n"));
    EXPECT_EQ(childValue(g_ui.getStyle("Sized"), "width"), "33");
    // This text never defines size, so the height of 33 can only come from the variable left by
    // the imported file.
    const UIWidgetPtr widget = g_ui.loadUIFromString("UIWidget\n  height: $size\n", nullptr);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getHeight(), 33);
}

// Documents downloaded from a server describe widgets but run no code.
TEST_F(UIManagerStyleTest, CodeKeysRunOnlyInLocalDocuments)
{
    const std::string text = "UIWidget\n  id: panel\n  &ran: true\n  !width: 6 * 7\n";
    // The lookup is asked for 'panel.zrui', without the '/downloads/' part of the path, and serves
    // the same text as the local file, so only the origin can explain a difference.
    g_resources.setDownloadLookup([text](std::string_view name) -> std::optional<std::string> {
        if (name == "panel.zrui")
            return text;
        return std::nullopt;
    });
    dir.write("panel.zrui", text);

    const UIWidgetPtr local = g_ui.loadUI("/panel", nullptr);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->getWidth(), 42);
    setGlobal("loaded", local);
    EXPECT_TRUE(eval<bool>("loaded.ran == true"));

    LogCapture log;
    const UIWidgetPtr downloaded = g_ui.loadUI("/downloads/panel", nullptr);
    ASSERT_NE(downloaded, nullptr);
    EXPECT_EQ(downloaded->getWidth(), 0);
    setGlobal("loaded", downloaded);
    EXPECT_TRUE(eval<bool>("loaded.ran == nil"));
    // The document holds two script keys yet gets a single warning, and it still yields a widget.
    EXPECT_EQ(log.count(Fw::LogWarning, "Script keys of the downloaded document '/downloads/panel.zrui' are ignored"), 1);
}
