// The widget text with a font: wrapping, the laid-out size and auto-resize,
// span hit areas and underlines, the glyph quads of the draw, the
// line-breaking keys and HTML white space. Every glyph of the font is 6 pixels
// wide and 10 high.
#include "framework/graphics/AtlasRegion.h"
#include "support/CoordsQuads.h"
#include "support/FixedAdvanceFont.h"
#include "support/WidgetTest.h"

#include "framework/core/stdext/StringUtils.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/markup/ZRMLDocument.h"

#include <sstream>

namespace {

// Writes top left corner and size, such as "18,0 30x10", so that a failed comparison prints
// readable rectangles.
std::string show(const Rect& r)
{
    return fmt::format("{},{} {}x{}", r.x1, r.y1, r.getWidth(), r.getHeight());
}

// Keeps the glyph draws besides what the recorder keeps.
class TextRecorder : public DrawRecorder
{
public:
    // Goes into the same list as the recorder's own entries, so a test can check that the scale
    // sits between "push" and "pop".
    void scale(float factor) override { calls.push_back(fmt::format("scale {}", factor)); }
    // Notes the number of quads, the colour and the draw order, as in "glyphs 12 ff0000ff order
    // 0". Positions are left out; tests that need them read the widget's coordinates.
    void addTexturedCoordsBuffer(const TexturePtr&, const AtlasRegion*, const CoordsBuffer& coords,
                                 const Color& color) override
    {
        calls.push_back(fmt::format("glyphs {} {:08x} order {}", quadsOf(coords).size(), color.getRgba(), order));
    }
    // Gives the same answer for every texture. Changing the pointer between draws is how a test
    // pretends that the font texture has moved.
    const AtlasRegion* getAtlasRegion(const TexturePtr&) const override { return region; }
    // Not owned: the region a test points this at must live through the draws that follow.
    const AtlasRegion* region = nullptr;
};

// Fixture that makes every text size plain arithmetic: a line of n glyphs is 6n wide and each line
// is 10 high. The font is global. It is installed after the base set-up and removed only after the
// base tear-down, so it is still there while the base cleans up.
class WidgetTextLayoutTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        g_fonts.setDefaultWidgetFont(fixedAdvanceFont());
    }
    void TearDown() override
    {
        WidgetTest::TearDown();
        g_fonts.setDefaultWidgetFont(nullptr);
    }

    // A widget at (0, 0) of that size with its text at the top left.
    UIWidgetPtr label(const Size& size, const std::string& id = "w")
    {
        const UIWidgetPtr widget = make(id);
        widget->setTextAlign(Fw::AlignTopLeft);
        widget->setRect(Rect(Point(0, 0), size));
        return widget;
    }
    // Puts the node line in front, so the body must consist of lines indented by two blanks, each
    // ending in a newline.
    static ZRMLNodePtr style(const std::string& body)
    {
        std::istringstream in("S\n" + body);
        return ZRMLDocument::parse(in, "/ui/keys.zrui", {})->getChildren().front();
    }
};

}

// The expected size is the text size plus offset plus paddings, all multiplied by the scale. For
// "abc" that is 18 + 4 = 22 by 10 + 2 = 12, and at scale 2 it is 44 by 24, so the paddings grow
// along with the text.
TEST_F(WidgetTextLayoutTest, AutoResizeTakesTheTextSizeWithPaddingsOffsetAndAScaleOfAtLeastOne)
{
    struct Case
    {
        std::string text;
        Point offset;
        float scale;
        Size size;
    };
    const Case cases[] = {
        // Paddings 2 + 2 across and 1 + 1 down.
        {"abc", {}, 1.0f, {22, 12}},
        {"abc\nabcde", {}, 1.0f, {34, 22}},
        {"abc", {2, 1}, 1.0f, {24, 13}},
        {"abc", {}, 2.0f, {44, 24}},
        {"abc", {}, 0.5f, {22, 12}}, // a scale below 1 asks for the plain size
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = make("w");
        // All sides first, then top and bottom again: in the other order the 2 would overwrite the
        // 1.
        widget->setPadding(2);
        widget->setPaddingVertical(1);
        widget->setTextOffset(c.offset);
        widget->setFontScale(c.scale);
        widget->setTextAutoResize(true);
        widget->setText(c.text);
        EXPECT_EQ(widget->getSize(), c.size) << c.text << " scale " << c.scale;
        // Spoils the size on purpose, so that the check below passes only if resizeToText works it
        // out anew.
        widget->setSize(Size(1, 1));
        widget->resizeToText();
        EXPECT_EQ(widget->getSize(), c.size) << "resizeToText " << c.text;
    }

    // A widget without a size takes the text's; one with a size keeps it.
    const UIWidgetPtr unsized = make("u");
    unsized->setText("abcd");
    EXPECT_EQ(unsized->getSize(), Size(24, 10));
    EXPECT_EQ(unsized->getTextSize(), Size(24, 10));
    const UIWidgetPtr sized = label(Size(100, 40));
    sized->setText("abcd");
    EXPECT_EQ(sized->getSize(), Size(100, 40));
}

TEST_F(WidgetTextLayoutTest, WrappingFollowsTheWidthTheOffsetAndTheLineBreakingKeys)
{
    struct Case
    {
        std::string keys;
        std::string text;
        int width;
        std::string drawn;
    };
    // The wrapper keeps the blank a line breaks after.
    const Case cases[] = {
        {"", "aa bbbb cccc", 60, "aa bbbb \ncccc"},
        {"  text-offset: 24 0\n", "aa bbbb cccc", 60, "aa \nbbbb \ncccc"},
        {"", "abcdefghijkl", 30, "abcde\nfghij\nkl"},
        {"  hyphens: auto\n", "abcdefghijkl", 30, "abcde-\nfghij-\nkl"},
        {"  hyphens: auto\n  overflow-wrap: normal\n", "abcdefghijkl", 30, "abcde\nfghij\nkl"},
        {"  hyphens: auto\n  overflow-wrap: normal\n  word-break: break-all\n", "abcdefghijkl", 30,
         "abcde-\nfghij-\nkl"},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = label(Size(c.width, 40));
        // Wrapping and the breaking keys are in place before the text arrives, so setText lays it
        // out under them.
        widget->applyStyle(style("  text-wrap: true\n" + c.keys));
        widget->setText(c.text);
        EXPECT_EQ(widget->getDrawText(), c.drawn) << c.keys << c.text;
        // Breaks and hyphens exist only in the drawn text; the text handed back to callers stays
        // as it was set.
        EXPECT_EQ(widget->getText(), c.text);
    }

    const UIWidgetPtr widget = label(Size(60, 40));
    widget->applyStyle(style("  word-break: keep-all\n  hyphens: none\n  text-lang: fi\n"));
    EXPECT_EQ(widget->getTextStyle().wordBreak, TextWrapOptions::WordBreakKeepAll);
    EXPECT_EQ(widget->getTextStyle().hyphens, TextWrapOptions::HyphensNone);
    EXPECT_EQ(widget->getTextStyle().lang, "fi");
    // A word that is not known does not keep the earlier value. It falls back to the default:
    // keep-all becomes normal, and hyphens goes from none to manual.
    widget->applyStyle(style("  word-break: other\n  overflow-wrap: anywhere\n  hyphens: other\n"));
    EXPECT_EQ(widget->getTextStyle().wordBreak, TextWrapOptions::WordBreakNormal);
    EXPECT_EQ(widget->getTextStyle().overflowWrap, TextWrapOptions::OverflowWrapAnywhere);
    EXPECT_EQ(widget->getTextStyle().hyphens, TextWrapOptions::HyphensManual);

    // A narrower widget wraps again when its new width is announced.
    widget->setTextWrap(true);
    widget->setText("aa bbbb cccc");
    // Five glyphs fit now instead of ten, so "aa bbbb " splits once more. The wrapping is checked
    // after the poll, which delivers the change of size.
    widget->setWidth(30);
    poll();
    EXPECT_EQ(widget->getDrawText(), "aa \nbbbb \ncccc");
}

TEST_F(WidgetTextLayoutTest, AMarkedSpanIsClickedOnlyOnItsGlyphs)
{
    TextRecorder recorder;
    const UIWidgetPtr widget = label(Size(120, 20));
    widget->setEventListener(EVENT_TEXT_CLICK);
    listen(widget, "onTextClick");
    // The 0x01 right after the opening tag is a mark and not part of the text. In C++ a hex escape
    // swallows every hex digit that follows it. "Go" ends it properly, but a word starting with a
    // digit or a letter from a to f would need a split literal.
    widget->setText("[text-event]\x01Go[/text-event] now");
    EXPECT_EQ(widget->getText(), "Go now");
    // The hit areas are read after a draw, so the clicks below come after it too.
    widget->drawSelf(FOREGROUND_UI);
    ASSERT_EQ(widget->getTextEventAreas().size(), 1u);
    EXPECT_EQ(show(widget->getTextEventAreas().front().rect), "0,0 12x10");
    EXPECT_TRUE(widget->getUnderlineRects().empty()) << "marked 0x01: no underline";

    // "Go" covers x 0 to 11 and y 0 to 9. The second click falls on "now" and the third below the
    // line, so only the first one raises an event.
    widget->onClick(Point(3, 5));
    widget->onClick(Point(30, 5));
    widget->onClick(Point(3, 15));
    EXPECT_EQ(events(), (Strings{"w.onTextClick(Go 3,5)"}));
    EXPECT_EQ(widget->getTextByPos(Point(11, 9)), "Go") << "edges inclusive";
}

TEST_F(WidgetTextLayoutTest, AWrappedSpanGivesAnAreaAndAnUnderlineALine)
{
    TextRecorder recorder;
    const UIWidgetPtr widget = label(Size(60, 40));
    widget->setEventListener(EVENT_TEXT_CLICK);
    widget->setTextWrap(true);
    // The first line holds "aa bbbb ", as cccc would need twelve glyphs where ten fit. The span
    // starts at glyph 3, so x is 18, and its part of that line is five glyphs with the blank, 30
    // wide.
    widget->setText("aa [text-event]bbbb cccc[/text-event] d");
    EXPECT_EQ(widget->getDrawText(), "aa bbbb \ncccc d");
    widget->drawSelf(FOREGROUND_UI);

    // Each area carries the whole text of the span, not just its own line's part, so a click on
    // either line reports the same.
    Strings areas;
    for (const TextEventArea& area : widget->getTextEventAreas())
        areas.push_back(show(area.rect) + " " + area.text);
    EXPECT_EQ(areas, (Strings{"18,0 30x10 bbbb cccc", "0,10 24x10 bbbb cccc"})) << "the kept blank is the span's";
    Strings dots;
    for (const Rect& dot : widget->getUnderlineRects())
        dots.push_back(show(dot));
    // Dots of 2x2 stand every 4 pixels along the bottom two rows of the line. The 30 wide part
    // gets eight, at x 18 to 46, and the 24 wide one six, at 0 to 20.
    EXPECT_EQ(dots, (Strings{"18,8 2x2", "22,8 2x2", "26,8 2x2", "30,8 2x2", "34,8 2x2", "38,8 2x2", "42,8 2x2",
                             "46,8 2x2", "0,18 2x2",
                             "4,18 2x2", "8,18 2x2", "12,18 2x2", "16,18 2x2", "20,18 2x2"}));
    const Strings draws = recorder.drawTexts();
    EXPECT_EQ(std::count(draws.begin(), draws.end(), "fill 0,18 2x2 ffffffff"), 1)
        << "the underlines are drawn in the text colour";

    // Dropping the listener empties both lists at once, with no redraw in between.
    widget->removeEventListener(EVENT_TEXT_CLICK);
    EXPECT_TRUE(widget->getTextEventAreas().empty());
    EXPECT_TRUE(widget->getUnderlineRects().empty());
}

TEST_F(WidgetTextLayoutTest, GlyphQuadsAreBuiltOncePerRectangleOneListAColour)
{
    TextRecorder recorder;
    const UIWidgetPtr widget = label(Size(120, 20));
    // The colour comes after the last comma, so the comma in "Hello, world" stays in the text.
    // That part has twelve quads, the blank included, and the "!" outside the braces takes the
    // widget's own colour.
    widget->setColoredText("{Hello, world, #ff0000}!");
    widget->drawSelf(FOREGROUND_UI);
    const auto colours = [&] {
        Strings lists;
        for (const auto& [color, coords] : widget->getColoredTextCoords())
            lists.push_back(fmt::format("{:08x} {}", color.getRgba(), quadsOf(*coords).size()));
        return lists;
    };
    EXPECT_EQ(colours(), (Strings{"ff0000ff 12", "ffffffff 1"}));

    // The counter is static and goes on across widgets, so it is compared with its value before
    // the draw and not with a fixed number.
    const uint64_t rebuilds = UIWidget::textQuadRebuilds();
    recorder.calls.clear();
    widget->drawSelf(FOREGROUND_UI);
    EXPECT_EQ(UIWidget::textQuadRebuilds(), rebuilds) << "an unchanged frame rebuilds nothing";
    EXPECT_EQ(recorder.calls, (Strings{"glyphs 12 ff0000ff order 0", "glyphs 1 ffffffff order 0"}));

    // Only the part without a colour of its own follows the widget, so the "!" turns blue and the
    // red list stays. The kept quads must not hide such a change.
    widget->setColor(Color(0, 0, 255, 255));
    widget->drawSelf(FOREGROUND_UI);
    EXPECT_EQ(colours(), (Strings{"ff0000ff 12", "ffff0000 1"}));

    // One colour: a single list; the glyphs fit in the rectangle.
    widget->setText("Hello");
    widget->setTextDrawOrder(3);
    recorder.calls.clear();
    widget->drawSelf(FOREGROUND_UI);
    EXPECT_EQ(recorder.calls, (Strings{"glyphs 5 ffff0000 order 3"}));
    ASSERT_EQ(quadsOf(widget->getTextCoords()).size(), 5u);
    // The second glyph starts at x 6, right where the first one ends.
    EXPECT_EQ(show(quadsOf(widget->getTextCoords())[1].first), "6,0 6x10");

    // Half size: drawn through a scale, glyphs laid out in the unscaled box.
    widget->setFontScale(0.5f);
    recorder.calls.clear();
    widget->drawSelf(FOREGROUND_UI);
    EXPECT_EQ(recorder.calls, (Strings{"push", "scale 0.5", "glyphs 5 ffff0000 order 3", "pop"}));
    // Extreme scales keep the box in range.
    for (const float scale : {1e-30f, 1e30f}) {
        widget->setFontScale(scale);
        widget->drawSelf(FOREGROUND_UI);
    }
    widget->setFontScale(0.5f);

    // A transparent colour draws nothing.
    widget->setColor(Color(0, 0, 255, 0));
    recorder.calls.clear();
    widget->drawSelf(FOREGROUND_UI);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(WidgetTextLayoutTest, ALayoutWantedWhileDrawingResizesAtTheNextPoll)
{
    TextRecorder recorder;
    const UIWidgetPtr widget = make("w");
    widget->setTextAutoResize(true);
    widget->setText("abc");
    EXPECT_EQ(widget->getSize(), Size(18, 10));
    // The padding alone does not resize the widget. It waits for the next layout, which the
    // changed region brings about during the draw.
    widget->setPaddingLeft(4);
    const AtlasRegion moved; // the font texture moved in the atlas: laid out again
    recorder.region = &moved;
    widget->drawSelf(FOREGROUND_UI);
    EXPECT_EQ(widget->getSize(), Size(18, 10)) << "not while drawing";
    // The size found while drawing is applied here: 18 for the text plus the new left padding of 4
    // makes 22.
    poll();
    EXPECT_EQ(widget->getSize(), Size(22, 10));
}

TEST_F(WidgetTextLayoutTest, HtmlWhiteSpaceCollapsesOrKeepsBlanksAndSetsWrapping)
{
    struct Case
    {
        std::string whiteSpace;
        std::string text;
        bool inlineSiblings;
        std::string result;
        bool wrap;
    };
    // Blank runs shrink to one, and blanks at the ends survive only beside inline siblings. The
    // pre kinds keep blanks but drop one line break at the start, "\r\n" included. pre-line keeps
    // the inner break and shrinks the runs around it, turning "x  \n  y" into "x \n y".
    const Case cases[] = {
        {"", " a \n b ", true, " a b ", true},
        {"", " a \n b ", false, "a b", true},
        {"normal", "   ", true, " ", true},
        {"nowrap", "a\tb", false, "a b", false},
        {"pre", " a \n b ", true, " a \n b ", false},
        {"pre", "\r\nx  y", false, "x  y", false},
        {"pre-wrap", "\nx  y", false, "x  y", true},
        {"pre-line", "\nx  \n  y", false, "x \n y", true},
    };
    for (const Case& c : cases) {
        const HtmlNodePtr parent = HtmlNode::createElement("p");
        const HtmlNodePtr before = HtmlNode::createElement(c.inlineSiblings ? "b" : "div");
        const HtmlNodePtr text = HtmlNode::createText("");
        const HtmlNodePtr after = HtmlNode::createElement(c.inlineSiblings ? "i" : "div");
        if (!c.inlineSiblings) {
            // The display is written on the node itself, so the block cases do not depend on what
            // the element name implies.
            before->getInlineStyle()["display"] = "block";
            after->getInlineStyle()["display"] = "block";
        }
        parent->appendChild(before);
        parent->appendChild(text);
        parent->appendChild(after);
        if (!c.whiteSpace.empty())
            text->getInlineStyle()["white-space"] = c.whiteSpace;

        const UIWidgetPtr widget = make("w");
        // The node must be set before the text, because white-space and the siblings are looked up
        // through it when the text comes in.
        widget->setHtmlNode(text);
        widget->setText(c.text);
        EXPECT_EQ(widget->getText(), c.result) << c.whiteSpace << " '" << c.text << "'";
        EXPECT_EQ(widget->isTextWrap(), c.wrap) << c.whiteSpace;
        // Text that may not wrap has to widen its widget instead, so the two flags are always
        // opposite here.
        EXPECT_EQ(widget->isTextHorizontalAutoResize(), !c.wrap) << c.whiteSpace;
        // The expected width is that of the longest line after collapsing: "x \n y" has two lines
        // of two characters, which gives 12.
        size_t widest = 0;
        for (const std::string& line : stdext::split(c.result, "\n"))
            widest = std::max(widest, line.size());
        EXPECT_EQ(widget->getHtmlTextSize().width(), static_cast<int>(widest * 6)) << c.whiteSpace;
    }
}
