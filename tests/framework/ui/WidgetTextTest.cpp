// The widget text as set and as drawn: cuts, clickable spans, coloured
// segments, colour changes and the text keys that need no font metrics.
#include "support/LogCapture.h"
#include "support/WidgetTest.h"

#include "framework/markup/ZRMLDocument.h"

#include <limits>
#include <sstream>

namespace {

class WidgetTextTest : public WidgetTest
{
protected:
    // Builds the style node that applyStyle takes. The lines of the body must be indented, two
    // spaces here, so that they nest under the top node S; the first child of the parsed document
    // is then S itself, with the keys as its children. The text comes from the stream, not from
    // the path.
    static ZRMLNodePtr style(const std::string& body)
    {
        std::istringstream in("S\n" + body);
        return ZRMLDocument::parse(in, "/ui/keys.zrui", {})->getChildren().front();
    }
    // Prints a run as its start position and its colour in eight hex digits, read as alpha, blue,
    // green, red: opaque red is ff0000ff and opaque blue ffff0000.
    static Strings runs(const std::vector<TextColorRun>& list)
    {
        Strings texts;
        for (const TextColorRun& run : list)
            texts.push_back(fmt::format("{} {:08x}", run.position, run.color.getRgba()));
        return texts;
    }
    // Prints a span as its text and its range in the widget's text, with the end exclusive: "Go"
    // at the front is 0-2. The word plain marks a span that is not underlined.
    static Strings spans(const std::vector<TextEvent>& list)
    {
        Strings texts;
        for (const TextEvent& event : list)
            texts.push_back(fmt::format("{} {}-{}{}", event.text, event.start, event.end,
                                        event.noUnderline ? " plain" : ""));
        return texts;
    }
};

}

TEST_F(WidgetTextTest, OverflowCuts)
{
    struct Case
    {
        uint16_t limit;
        std::string text;
        std::string drawn;
    };
    // The limit counts the dots: 5 leaves room for two letters and "...", while a text of exactly
    // 5 is not cut. With a limit of 2 the dots alone do not fit, so the whole text is kept and
    // they are appended. A limit of 0 turns cutting off.
    const Case cases[] = {
        {5, "abcdefgh", "ab..."},
        {5, "abcde", "abcde"},
        {2, "abcdefgh", "abcdefgh..."},
        {0, "abcdefgh", "abcdefgh"},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = make("w");
        widget->setTextOverflowLength(c.limit);
        widget->setText(c.text);
        EXPECT_EQ(widget->getDrawText(), c.drawn) << c.limit << " " << c.text;
        // The cut touches the drawn text alone; the text as set stays whole.
        EXPECT_EQ(widget->getText(), c.text);
    }
}

TEST_F(WidgetTextTest, SetTextRaisesOnlyForAChangeAndUpperCasesWhenAsked)
{
    const UIWidgetPtr widget = make("w");
    listen(widget, "onTextChange");
    widget->setText("abc");
    widget->setText("abc");
    widget->setText("xyz", true);
    // One event for three calls: the second sets the same text, and the third changes it but
    // passes true, which keeps the event back.
    EXPECT_EQ(events(), (Strings{"w.onTextChange(abc )"}));

    // Switching the flag on converts the text that is already there, not just texts set later.
    widget->setTextOnlyUpperCase(true);
    EXPECT_EQ(widget->getText(), "XYZ");
    widget->setTextOnlyUpperCase(false);
    EXPECT_EQ(widget->getText(), "XYZ") << "turning it off keeps the text upper-cased";
}

TEST_F(WidgetTextTest, SpansAreLiftedOutOnlyForAListeningWidget)
{
    // The \x01 right after the tag asks for a span without underline and is itself dropped from
    // the text. A hex escape takes in all hex digits that follow it, so the label must not begin
    // with 0-9 or a-f; the G ends it here.
    const std::string markup = "[text-event]\x01Go[/text-event] now";
    const UIWidgetPtr listening = make("w");
    listening->setEventListener(EVENT_TEXT_CLICK);
    listening->setText(markup);
    EXPECT_EQ(listening->getText(), "Go now");
    EXPECT_EQ(spans(listening->getTextEvents()), (Strings{"Go 0-2 plain"}));

    const UIWidgetPtr deaf = make("deaf");
    deaf->setText(markup);
    EXPECT_EQ(deaf->getDrawText(), markup) << "drawn with its tags";
    EXPECT_TRUE(deaf->getTextEvents().empty());

    struct Case
    {
        std::string text;
        std::string plain;
        Strings spans;
    };
    // Positions count in the text after the tags are gone, so "d" is at 3. An opening tag inside a
    // span is ordinary content: x, 12 characters of tag and y make 0-14. A span holding a line
    // break keeps its tags, which puts "c" at 12 + 3 + 13 + 1 = 29. An unclosed tag stays as
    // written.
    const Case cases[] = {
        {"a[text-event]b[/text-event]c[text-event]d[/text-event]", "abcd", {"b 1-2", "d 3-4"}},
        {"[text-event]x[text-event]y[/text-event]", "x[text-event]y", {"x[text-event]y 0-14"}},
        {"[text-event]a\nb[/text-event] [text-event]c[/text-event]", "[text-event]a\nb[/text-event] c", {"c 29-30"}},
        {"[text-event]open", "[text-event]open", {}},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = make("w");
        widget->setEventListener(EVENT_TEXT_CLICK);
        widget->setText(c.text);
        EXPECT_EQ(widget->getText(), c.plain) << c.text;
        EXPECT_EQ(spans(widget->getTextEvents()), c.spans) << c.text;
    }
}

TEST_F(WidgetTextTest, ColouredSegmentsBecomeRunsAndSpansKeepTheirPlaces)
{
    struct Case
    {
        std::string input;
        std::string text;
        Strings runs;
        Strings spans;
    };
    // The last comma in the braces parts text from colour, so "Hello, world" keeps its own comma
    // and its run ends at 12. Braces without a comma or without a colour stay in the text. A
    // segment that ends the text has no white run after it. Spans are lifted here although the
    // widget has no listener, unlike with setText.
    const Case cases[] = {
        {"{Hello, world, #ff0000}!", "Hello, world!", {"0 ff0000ff", "12 ffffffff"}, {}},
        {"Hello {world, red}!", "Hello world!", {"0 ffffffff", "6 ff0000ff", "11 ffffffff"}, {}},
        {"{[text-event]a[/text-event] and [text-event]b[/text-event], red}", "a and b", {"0 ff0000ff"},
         {"a 0-1", "b 6-7"}},
        {"x {no comma} {a,} y", "x {no comma} {a,} y", {"0 ffffffff"}, {}},
        {"{a,   blue}", "a", {"0 ffff0000"}, {}},
        {"", "", {}, {}},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = make("w");
        widget->setColoredText(c.input);
        EXPECT_EQ(widget->getText(), c.text) << c.input;
        EXPECT_EQ(runs(widget->getColoredRuns()), c.runs) << c.input;
        EXPECT_EQ(spans(widget->getTextEvents()), c.spans) << c.input;
    }
}

TEST_F(WidgetTextTest, SetColorRecoloursOnlyThePlainRuns)
{
    const UIWidgetPtr widget = make("w");
    widget->setColoredText("{Hello, world, #ff0000}!");
    widget->setColor(Color(0, 0, 255, 255));
    // The exclamation mark had the widget's own colour, so it turns blue; the red came from the
    // markup and stays.
    EXPECT_EQ(runs(widget->getColoredRuns()), (Strings{"0 ff0000ff", "12 ffff0000"}));
    EXPECT_EQ(runs(widget->getDrawColoredRuns()), (Strings{"0 ff0000ff", "12 ffff0000"}));

    widget->setText("Hello, world!");
    EXPECT_TRUE(widget->getColoredRuns().empty()) << "the same text again drops the runs";
}

TEST_F(WidgetTextTest, AHugeColouredTextIsScannedInOnePass)
{
    // Every later segment starts at the run of braces before it; the last
    // run of braces has no closing brace and stays plain.
    std::string input;
    size_t segments = 0;
    for (; input.size() < (1u << 20); ++segments)
        input += "{[text-event]x[/text-event],,,, red}{{{{,";
    const UIWidgetPtr widget = make("w");
    widget->setColoredText(input);
    // One run per segment, as red neighbours are not merged, and one more for the plain braces at
    // the end. A piece is 41 characters long, so the 1 MiB of input holds 25,576 segments.
    EXPECT_EQ(widget->getColoredRuns().size(), segments + 1);
    EXPECT_EQ(widget->getTextEvents().size(), segments);
}

TEST_F(WidgetTextTest, TextKeys)
{
    LogCapture log;
    const UIWidgetPtr widget = make("w");
    widget->applyStyle(style("  text: hello\n  text-align: left\n  text-offset: 2 3\n  text-wrap: true\n"
                             "  text-auto-resize: true\n  text-overflow-length: 4\n"
                             "  text-overflow-character: +\n  font-size: 14px\n"));
    EXPECT_EQ(widget->getText(), "hello");
    // The overflow character counts towards the length too: 4 leaves three letters and the plus
    // sign.
    EXPECT_EQ(widget->getDrawText(), "hel+");
    EXPECT_EQ(widget->getTextAlign(), Fw::AlignLeftCenter);
    EXPECT_EQ(widget->getTextOffset(), Point(2, 3));
    EXPECT_TRUE(widget->isTextWrap());
    EXPECT_TRUE(widget->isTextHorizontalAutoResize());
    EXPECT_TRUE(widget->isTextVerticalAutoResize());
    // A font size of 10 is scale 1, so 14px gives 1.4.
    EXPECT_FLOAT_EQ(widget->getFontScale(), 1.4f);

    widget->applyStyle(style("  font-size: 0\n"));
    EXPECT_FLOAT_EQ(widget->getFontScale(), 1.4f) << "0 changes nothing";
    widget->applyStyle(style("  font-scale: 0.5\n  text-only-upper-case: true\n"));
    EXPECT_FLOAT_EQ(widget->getFontScale(), 0.5f);
    EXPECT_EQ(widget->getText(), "HELLO");

    // Zero, negative, infinite and NaN scales are refused alike and the old scale stays. The count
    // of 4 also shows that the font-size of 0 above logged no such warning.
    for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        widget->setFontScale(bad);
    EXPECT_FLOAT_EQ(widget->getFontScale(), 0.5f);
    EXPECT_EQ(log.count(Fw::LogWarning, "refused font scale"), 4);

    // The length is a 16-bit number, at most 65,535. The failed cast ends as one logged error and
    // does not leave applyStyle as an exception.
    widget->applyStyle(style("  text-overflow-length: 70000\n"));
    EXPECT_EQ(log.count(Fw::LogError, "failed to cast node value '70000'"), 1);
}
