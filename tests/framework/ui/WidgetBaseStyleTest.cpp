// The generic style keys: each key with a valid value and what the widget
// shows afterwards, the shorthands, and the exact errors of bad values.
#include "support/LogCapture.h"
#include "support/WidgetTest.h"

#include "framework/html/HtmlNode.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/ui/layouts/UIVerticalLayout.h"

#include <functional>
#include <sstream>

namespace {

// Applies short style texts to widgets and turns what the getters give into strings, so that one
// table can compare colours, sizes, edges and flags alike.
class WidgetBaseStyleTest : public WidgetTest
{
protected:
    // The line 'S' put in front makes the body the children of one style node, which front()
    // returns; the body needs its indentation to belong to S. It also shifts the body by one, so
    // its first line is reported as '/ui/keys.zrui:2'. That path only labels the stream, but
    // errors and relative paths are taken from it.
    static ZRMLNodePtr style(const std::string& body)
    {
        std::istringstream in("S\n" + body);
        return ZRMLDocument::parse(in, "/ui/keys.zrui", {})->getChildren().front();
    }
    // A widget under an anchor-laid parent, given the style.
    UIWidgetPtr styled(const std::string& body)
    {
        // The id 'w' is the name that the expected log lines quote.
        const UIWidgetPtr parent = makeParent("p", {"w"});
        const UIWidgetPtr widget = child(parent, "w");
        widget->applyStyle(style(body));
        return widget;
    }

    static std::string show(const Rect& r) { return fmt::format("{},{} {}x{}", r.x1, r.y1, r.getWidth(), r.getHeight()); }
    static std::string show(const Point& p) { return fmt::format("{},{}", p.x, p.y); }
    static std::string show(const Size& s) { return fmt::format("{}x{}", s.width(), s.height()); }
    // getRgba holds alpha in the highest byte and red in the lowest, so '#ff000080' shows as
    // 800000ff and blue as ffff0000.
    static std::string show(const Color& c) { return fmt::format("{:08x}", c.getRgba()); }
    static std::string show(bool b) { return b ? "true" : "false"; }
    // The callers turn integers into int64_t first: a plain int would convert equally well to
    // bool, int64_t or float, and the call would be ambiguous.
    static std::string show(int64_t i) { return std::to_string(i); }
    static std::string show(float f) { return fmt::format("{}", f); }

    static std::string edges(int32_t top, int32_t right, int32_t bottom, int32_t left)
    {
        return fmt::format("{} {} {} {}", top, right, bottom, left);
    }
    // The digits after 'auto' are flags in the same order as the widths. 'margin: 1 auto' gives '1
    // 0 1 0 auto 0101': right and left are automatic and their widths read 0.
    static std::string margins(const UIWidget& w)
    {
        return edges(w.getMarginTop(), w.getMarginRight(), w.getMarginBottom(),
                     w.getMarginLeft()) +
               fmt::format(" auto {}{}{}{}", int(w.hasAutoMarginTop()), int(w.hasAutoMarginRight()),
                           int(w.hasAutoMarginBottom()), int(w.hasAutoMarginLeft()));
    }
    static std::string paddings(const UIWidget& w)
    {
        return edges(w.getPaddingTop(), w.getPaddingRight(), w.getPaddingBottom(),
                     w.getPaddingLeft());
    }
    // Two of the four colours are enough to tell a colour set for all edges from one set for the
    // left edge alone.
    static std::string borders(const UIWidget& w)
    {
        return edges(w.getBorderTopWidth(), w.getBorderRightWidth(), w.getBorderBottomWidth(),
                     w.getBorderLeftWidth()) +
               " " + show(w.getBorderTopColor()) + " " + show(w.getBorderLeftColor());
    }
};

struct KeyCase
{
    std::string body;
    std::string expected;
    std::function<std::string(const UIWidget&)> shown;
};

}

// Some results are coded as numbers. In the events case the first listener counts 1 and the second
// 2, so the expected 1 means that 'text-click' set only the first and 'shout' was passed over.
TEST_F(WidgetBaseStyleTest, EveryKeyReachesItsSetter)
{
    using W = const UIWidget&;
    // Later keys win: size 50 after width 100 leaves 50, and the reverse order leaves 100. Lengths
    // round halves up, 12.5px to 13 and 4.5 to 5, and 99999999999 is held at 2147483647, the
    // largest int32_t. With three margins, '1 2 3', the left edge takes the right one's 2, while
    // five paddings set nothing. Key names are case-sensitive and unknown ones are passed over, so
    // 'frobnicate' and 'Color' leave the colour white.
    const std::vector<KeyCase> cases = {
        {"  color: #ff000080", "800000ff", [](W w) { return show(w.getColor()); }},
        {"  opacity: 0.5", "0.5", [](W w) { return show(w.getOpacity()); }},
        {"  rotation: 45", "45", [](W w) { return show(w.getRotation()); }},
        {"  x: 7\n  y: 8", "7,8", [](W w) { return show(w.getPosition()); }},
        {"  pos: 3 4", "3,4", [](W w) { return show(w.getPosition()); }},
        {"  width: 100\n  size: 50 50", "50", [](W w) { return show(int64_t{w.getWidth()}); }},
        {"  size: 50 50\n  width: 100", "100", [](W w) { return show(int64_t{w.getWidth()}); }},
        {"  height: 30px", "30", [](W w) { return show(int64_t{w.getHeight()}); }},
        {"  min-width: 12.5px", "13", [](W w) { return show(int64_t{w.getMinWidth()}); }},
        {"  max-width: none", "0", [](W w) { return show(int64_t{w.getMaxWidth()}); }},
        {"  min-height: 99999999999", "2147483647", [](W w) { return show(int64_t{w.getMinHeight()}); }},
        {"  max-height: 40", "40", [](W w) { return show(int64_t{w.getMaxHeight()}); }},
        {"  rect: 1 2 30 40", "1,2 30x40", [](W w) { return show(w.getRect()); }},
        {"  min-size: 5 6", "5x6", [](W w) { return show(w.getMinSize()); }},
        {"  max-size: 70 80", "70x80", [](W w) { return show(w.getMaxSize()); }},
        {"  fixed-size: true", "true", [](W w) { return show(w.isFixedSize()); }},
        {"  clipping: true", "true", [](W w) { return show(w.isClipping()); }},
        {"  background: red", "ff0000ff", [](W w) { return show(w.getBackgroundColor()); }},
        {"  background-color: #00ff00", "ff00ff00", [](W w) { return show(w.getBackgroundColor()); }},
        {"  background-offset-x: 2\n  background-offset-y: 3", "2,3", [](W w) { return show(w.getBackgroundOffset()); }},
        {"  background-offset: 4 5", "4,5", [](W w) { return show(w.getBackgroundOffset()); }},
        {"  background-size: 8 9", "8x9", [](W w) { return show(w.getBackgroundSize()); }},
        {"  background-width: 8\n  background-height: 9", "8x9", [](W w) { return show(w.getBackgroundSize()); }},
        {"  background-rect: 1 1 5 5", "1,1 5x5", [](W w) { return show(w.getBackgroundRect()); }},
        {"  icon-color: blue", "ffff0000", [](W w) { return show(w.getIconColor()); }},
        {"  icon-offset-x: 2\n  icon-offset-y: 3", "2,3", [](W w) { return show(w.getIconOffset()); }},
        {"  icon-offset: 6 7", "6,7", [](W w) { return show(w.getIconOffset()); }},
        {"  icon-size: 16 12", "16x12", [](W w) { return show(w.getIconSize()); }},
        {"  icon-width: 16\n  icon-height: 12", "16x12", [](W w) { return show(w.getIconSize()); }},
        {"  icon-rect: 1 2 3 4", "1,2 3x4", [](W w) { return show(w.getIconRect()); }},
        {"  icon-clip: 0 0 8 8", "0,0 8x8", [](W w) { return show(w.getIconClip()); }},
        {"  icon-align: bottomRight", "10", [](W w) { return show(int64_t{w.getIconAlign()}); }},
        {"  enabled: false", "false", [](W w) { return show(w.isEnabled()); }},
        {"  visible: false", "false", [](W w) { return show(w.isExplicitlyVisible()); }},
        {"  visibility: collapse", "false", [](W w) { return show(w.isExplicitlyVisible()); }},
        {"  checked: true", "true", [](W w) { return show(w.isChecked()); }},
        {"  on: true", "true", [](W w) { return show(w.isOn()); }},
        {"  draggable: true", "true", [](W w) { return show(w.isDraggable()); }},
        {"  focusable: false", "false", [](W w) { return show(w.isFocusable()); }},
        {"  auto-focus: First", "1", [](W w) { return show(int64_t{w.getAutoFocusPolicy()}); }},
        {"  phantom: true", "true", [](W w) { return show(w.isPhantom()); }},
        {"  phantom: true\n  pointer-events: auto", "false", [](W w) { return show(w.isPhantom()); }},
        {"  pointer-events: none", "true", [](W w) { return show(w.isPhantom()); }},
        {"  events: text-click shout", "1", [](W w) { return show(int64_t{w.hasEventListener(1)} + 2 * w.hasEventListener(2)); }},
        {"  border-width: 2px", "2 2 2 2 ff000000 ff000000", [](W w) { return borders(w); }},
        {"  border-top-width: 1\n  border-width-right: 2\n  border-bottom-width: 3\n  border-width-left: 4",
         "1 2 3 4 ff000000 ff000000", [](W w) { return borders(w); }},
        {"  border-color: red\n  border-color-left: blue", "0 0 0 0 ff0000ff ffff0000", [](W w) { return borders(w); }},
        {"  border: 1px solid red", "1 1 1 1 ff0000ff ff0000ff", [](W w) { return borders(w); }},
        {"  border: none", "0 0 0 0 00000000 00000000", [](W w) { return borders(w); }},
        {"  border: thick #00ff00", "3 3 3 3 ff00ff00 ff00ff00", [](W w) { return borders(w); }},
        {"  margin: 1 2", "1 2 1 2 auto 0000", [](W w) { return margins(w); }},
        {"  margin: 1 auto", "1 0 1 0 auto 0101", [](W w) { return margins(w); }},
        {"  margin: 1 2 3", "1 2 3 2 auto 0000", [](W w) { return margins(w); }},
        {"  margin-top: auto\n  margin-left: 4.5", "0 0 0 5 auto 1000", [](W w) { return margins(w); }},
        {"  padding: 1 2 3 4", "1 2 3 4", [](W w) { return paddings(w); }},
        {"  padding: 1 2 3 4 5", "0 0 0 0", [](W w) { return paddings(w); }},
        {"  padding-top: 5\n  padding-left: 6px", "5 0 0 6", [](W w) { return paddings(w); }},
        {"  layout: verticalBox", "vertical", [](W w) { return w.getLayout()->isUIVerticalLayout() ? "vertical" : "?"; }},
        {"  layout:\n    type: grid\n    cell-size: 10 10", "grid", [](W w) { return w.getLayout()->isUIGridLayout() ? "grid" : "?"; }},
        {"  layout:\n    spacing: 3", "none", [](W w) { return w.getLayout() ? "some" : "none"; }},
        {"  anchors.top: parent.top", "1", [](W w) { return show(int64_t{w.getAnchorType(Fw::AnchorTop)}); }},
        {"  anchors.top: parent.top\n  anchors.top: none", "0", [](W w) { return show(int64_t{w.getAnchorType(Fw::AnchorTop)}); }},
        {"  frobnicate: 3\n  Color: red", "ffffffff", [](W w) { return show(w.getColor()); }},
    };
    for (const KeyCase& c : cases) {
        // A new widget for each case keeps a value set by one body from passing for the effect of
        // the next.
        const UIWidgetPtr widget = styled(c.body);
        EXPECT_EQ(c.shown(*widget), c.expected) << c.body;
    }
}

TEST_F(WidgetBaseStyleTest, ColourKeysReadEveryFormAsTheColourReaderDoes)
{
    // Hexadecimal colours take a shorter way than the other forms; every
    // channel must come out as the colour's own reader gives it.
    const std::string texts[] = {
        "#ff000080", "#00FF00", "#0a0B0c", "#12345678", "#000000", "#ffffffff", "#fff", "#abcd",
        "# 102030",  "red",     "rgba(1, 2, 3, 0.5)",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The expected colour comes from the same text through tryCast, so the test compares two
        // ways of reading instead of fixed numbers.
        Color expected;
        ASSERT_TRUE(stdext::tryCast(text, expected));
        const UIWidgetPtr widget = styled("  background-color: " + text + "\n  border-color: " + text);
        // Background and border are read back separately, as each key takes the text to its own
        // place in the widget.
        for (const Color& read : {widget->getBackgroundColor(), widget->getBorderTopColor()}) {
            EXPECT_EQ(show(read), show(expected));
            // The packed value has eight bits for a channel, so the float channels are compared
            // too, exactly, to catch a difference that rounding would hide.
            EXPECT_EQ(read.getRedF(), expected.getRedF());
            EXPECT_EQ(read.getGreenF(), expected.getGreenF());
            EXPECT_EQ(read.getBlueF(), expected.getBlueF());
            EXPECT_EQ(read.getAlphaF(), expected.getAlphaF());
        }
    }

    // Texts that only look hexadecimal fail as the reader fails.
    for (const std::string text : {"#ff00zz", "#ff0000f", "#-10000"}) {
        // The first has letters that are no hexadecimal digits, the second seven digits, and the
        // third a sign inside the usual six characters.
        SCOPED_TRACE(text);
        std::string message;
        try {
            // Asking the node directly throws with the reader's message; the same text, applied to
            // a widget, must then log that message behind its own prefix.
            style("  background-color: " + text)->valueAt<Color>("background-color");
        } catch (const std::exception& e) {
            message = e.what();
        }
        // An empty message would mean that nothing was thrown, and the count below would then
        // match on the prefix alone.
        ASSERT_FALSE(message.empty());
        LogCapture log;
        styled("  background-color: " + text);
        EXPECT_EQ(log.count(Fw::LogError, "failed to apply style to widget 'w': " + message), 1);
    }
}

TEST_F(WidgetBaseStyleTest, DrawOrdersSoundsAndShadersReachTheWidget)
{
    // The recorder and its shader are in place before the style names 'glow', and must stay until
    // the widget has been drawn.
    DrawRecorder pool;
    const ShaderProgramPtr glow = pool.addShader("glow");
    const UIWidgetPtr widget = styled("  background-draw-order: 9\n  background: red\n  shader: glow\n"
                                      "  rect: 0 0 4 4\n  click-sound: 5\n  display-sound: 6\n");
    poll();
    EXPECT_TRUE(widget->hasShader());
    widget->draw(widget->getRect(), FOREGROUND_UI);
    // Asserted, since the next lines index the first draw. The requested order 9 comes out as 4.
    ASSERT_EQ(pool.draws.size(), 1u);
    EXPECT_EQ(pool.draws[0].order, 4) << "at most 4";
    EXPECT_EQ(pool.draws[0].shader, "glow");

    std::vector<int> played;
    UIWidgetHooks hooks;
    hooks.playUiSound = [&played](int id) { played.push_back(id); };
    setUIWidgetHooks(hooks);
    // playSound takes a slot and not a sound id: slot 1 holds the click sound 5 and slot 2 the
    // display sound 6.
    widget->playSound(1);
    widget->playSound(2);
    EXPECT_EQ(played, (std::vector<int>{5, 6}));
}

TEST_F(WidgetBaseStyleTest, BadValuesFailWithTheirMessageAndSource)
{
    struct Case
    {
        std::string body;
        std::string message;
    };
    // Integers are strict for x, where 1.5 fails, unlike lengths such as min-width that round. A
    // border lacking its width and one lacking its colour share one message.
    const Case cases[] = {
        {"  x: 1.5", "ZRML error in '/ui/keys.zrui:2': failed to cast node value '1.5' to type 'int'"},
        {"  enabled: yes", "ZRML error in '/ui/keys.zrui:2': failed to cast node value 'yes' to type 'bool'"},
        {"  border: solid red", "ZRML error in '/ui/keys.zrui:2': border param must include width and color"},
        {"  border: 2px dashed", "ZRML error in '/ui/keys.zrui:2': border param must include width and color"},
        {"  layout: flexBox", "ZRML error in '/ui/keys.zrui:2': cannot determine layout type"},
        {"  anchors.top: parent", "ZRML error in '/ui/keys.zrui:2': invalid anchor description"},
        {"  anchors.sideways: parent.top", "ZRML error in '/ui/keys.zrui:2': invalid anchor edge"},
        {"  anchors.top: parent.sideways", "ZRML error in '/ui/keys.zrui:2': invalid anchor target edge"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        styled(c.body);
        EXPECT_EQ(log.count(Fw::LogError, "failed to apply style to widget 'w': " + c.message), 1) << c.body;
    }

    LogCapture log;
    // Without a parent, anchors fail on a widget's first style. For 'later' the first style is the
    // opacity, so its anchors pass silently and the count stays at the 1 left by 'alone'.
    make("alone")->applyStyle(style("  anchors.fill: parent"));
    EXPECT_EQ(log.count(Fw::LogError, "cannot create anchor, there is no parent widget!"), 1);
    const UIWidgetPtr later = make("later");
    later->applyStyle(style("  opacity: 1"));
    later->applyStyle(style("  anchors.fill: parent"));
    EXPECT_EQ(log.count(Fw::LogError, "there is no parent widget"), 1) << "after the first style it is ignored";

    const UIWidgetPtr parent = make("boxed");
    parent->setLayout(std::make_shared<UIVerticalLayout>(parent));
    const UIWidgetPtr widget = make("w");
    parent->addChild(widget);
    // The widget is already a child here, so the failure comes from the parent's vertical layout
    // and not from a missing parent.
    widget->applyStyle(style("  anchors.centerIn: parent"));
    EXPECT_EQ(log.count(Fw::LogError, "cannot create anchor, the parent widget doesn't use anchor layout!"), 1);
}

TEST_F(WidgetBaseStyleTest, ARelativeIconPathIsTakenFromTheStyleFilesDirectory)
{
    LogCapture log;
    // The style is labelled '/ui/keys.zrui', so 'images/star' becomes '/ui/images/star'. No such
    // texture exists, and the loading error, looked for after poll(), is what reveals the path.
    const UIWidgetPtr widget = styled("  icon: images/star");
    poll();
    EXPECT_EQ(log.count(Fw::LogError, "Unable to load texture '/ui/images/star"), 1);
}

TEST_F(WidgetBaseStyleTest, WidgetsFromHtmlInheritTheirNodesTextAndSkipOnlyTheSizeKey)
{
    const UIWidgetPtr widget = make("w");
    // Builds a span holding 'Hello ' and a bold 'you', so the inherited text has to be gathered
    // from nested nodes: 'Hello you'.
    const HtmlNodePtr node = HtmlNode::createElement("span");
    node->appendChild(HtmlNode::createText("Hello "));
    const HtmlNodePtr bold = HtmlNode::createElement("b");
    bold->appendChild(HtmlNode::createText("you"));
    node->appendChild(bold);
    widget->setHtmlNode(node);
    // This child is there to show that taking over the text with inherit-text: true removes the
    // children.
    widget->addChild(make("built"));

    widget->applyStyle(style("  size: 50 60\n  inherit-text: false\n  opacity: 0.5\n"));
    EXPECT_EQ(widget->getText(), "");
    EXPECT_EQ(widget->getSize(), Size(0, 0)) << "the HTML layout sizes it";
    EXPECT_EQ(widget->getOpacity(), 0.5f) << "the keys after size still apply";

    widget->applyStyle(style("  inherit-text: true\n"));
    EXPECT_EQ(widget->getText(), "Hello you");
    EXPECT_EQ(widget->getChildCount(), 0u);

    const UIWidgetPtr plain = make("plain");
    plain->addChild(make("kept"));
    plain->applyStyle(style("  inherit-text: true\n"));
    EXPECT_EQ(plain->getChildCount(), 1u) << "nothing happens off HTML";
}
