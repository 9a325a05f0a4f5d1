// The layout of a text edit: the displayed text and its index maps, hit
// tests, vertical moves, line starts and ends, scrolling to the cursor and
// the text-area event.
#include "TextEditFixture.h"

namespace {

using Ints = std::vector<int32_t>;

// Checks the numbers a field derives from its text and size: displayed text, index maps, glyph
// rectangles, scroll offset and cursor positions. The tests set a text, move the cursor by call or
// key press and compare the results with values worked out from the 8 pixel advance and the 12
// pixel line step. Cursor positions count bytes of the unwrapped text, while glyphs belong to the
// displayed one, which may hold added line breaks. Turning a point or a vertical move into a
// position therefore has to go back through the maps.
class TextEditLayoutTest : public TextEditTest
{
protected:
    // Records "offset virtual-size total-size" for every text-area event.
    static void listenArea(const std::shared_ptr<UITextEdit>& field)
    {
        setGlobal("listened", field);
        run(R"(listened.onTextAreaUpdate = function(self, o, v, t)
                   events[#events + 1] = string.format('%d,%d %dx%d %dx%d', o.x, o.y, v.width, v.height, t.width, t.height)
               end)");
    }
};

}

TEST_F(TextEditLayoutTest, WrappedTextMapsPositionsBothWays)
{
    struct Case
    {
        std::string text;
        std::string displayed;
        // One entry for each text position and one for the end. In "abc defgh" the "d" at 4 maps
        // to 5, since the added break takes 4.
        Ints textToDisplayed;
        // The way back, again with an entry for the end. An added break shares the text position
        // of the glyph after it, so 4 appears twice in the first case; a break that belongs to the
        // text has its own.
        Ints displayedToText;
    };
    // Five glyphs to a line.
    const Case cases[] = {
        {"abc defgh", "abc \ndefgh", {0, 1, 2, 3, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9}},
        {"abcdefgh", "abcde\nfgh", {0, 1, 2, 3, 4, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 5, 6, 7, 8}},
        {"ab-cdefg", "ab-\ncdefg", {0, 1, 2, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 3, 4, 5, 6, 7, 8}},
        {"ab\ncd", "ab\ncd", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {"", "", {0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto field = multiline({}, {40, 60});
        field->setTextWrap(true);
        field->setText(c.text);
        EXPECT_EQ(field->getDisplayedText(), c.displayed);
        EXPECT_EQ(field->getText(), c.text) << "the text itself stays unwrapped";
        EXPECT_EQ(field->getTextToDisplayed(), c.textToDisplayed);
        EXPECT_EQ(field->getDisplayedToText(), c.displayedToText);
    }
}

TEST_F(TextEditLayoutTest, AHiddenTextShowsOneStarPerByte)
{
    const auto field = edit("p\xc3\xa4ss");
    field->setTextHidden(true);
    // The letter in the middle is two bytes in UTF-8, so four letters give five stars and both
    // maps stay one to one.
    EXPECT_EQ(field->getDisplayedText(), "*****");
    EXPECT_EQ(field->getTextToDisplayed(), (Ints{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(field->getText(), "p\xc3\xa4ss");
}

TEST_F(TextEditLayoutTest, HitTestsFindTheNearestLineAndTheGlyphUnderThePoint)
{
    // Lines at y 20..29, 32..41 (empty), 44..53; the gaps are two pixels.
    const auto field = multiline("ab\n\ncd");
    struct Case
    {
        Point point;
        int32_t position;
    };
    // Positions are a 0, b 1, the breaks 2 and 3, c 4, d 5 and the end 6. Above and below the
    // lines x does not count: 22 is the column of "b", yet the results are the start and the end
    // of the text.
    const Case cases[] = {
        {{22, 10}, 0},       // above the first line
        {{22, 60}, 6},       // below the last
        {glyphPoint(1), 1},  // on "b", its left half
        {{24, 25}, 1},       // on "b", its right half: still before it
        {{100, 25}, 2},      // right of the first line: before its line break
        {{5, 25}, 0},        // left of it
        {{22, 30}, 1},       // in the gap, nearer the first line
        {{22, 35}, 3},       // the empty line
        {{22, 43}, 5},       // in the gap, nearer the last line
        {{100, 50}, 6},      // right of the last line
    };
    for (const Case& c : cases)
        EXPECT_EQ(field->getTextPos(c.point), c.position) << c.point.x << "," << c.point.y;
    EXPECT_EQ(edit()->getTextPos(glyphPoint(0)), 0);
}

TEST_F(TextEditLayoutTest, VerticalMovesKeepTheColumnAndStopBeforeTheLastGlyph)
{
    // The lines start at 0, 7 and 13, the breaks are at 6 and 12, and the end is 15.
    const auto field = multiline("abcdef\nvwxyz\nxy");
    field->setCursorPos(2);
    field->moveCursorVertically(false);
    EXPECT_EQ(field->getCursorPos(), 9) << "the column of \"c\" is before \"x\"";
    field->moveCursorVertically(false);
    EXPECT_EQ(field->getCursorPos(), 14) << "a shorter line: before its last glyph";
    field->moveCursorVertically(true);
    EXPECT_EQ(field->getCursorPos(), 9) << "the first column is kept across moves";
    field->moveCursorVertically(false);
    // From 9 the first move goes to 14 on the last line, the second to the end.
    field->moveCursorVertically(false);
    EXPECT_EQ(field->getCursorPos(), 15) << "down on the last line goes to the end";
    field->setCursorPos(6);
    field->moveCursorVertically(false);
    EXPECT_EQ(field->getCursorPos(), 11) << "from the end of a long line to before \"z\"";
    field->moveCursorVertically(true);
    field->moveCursorVertically(true);
    EXPECT_EQ(field->getCursorPos(), 0) << "up on the first line goes to the start";

    EXPECT_TRUE(press(*field, Fw::KeyDown));
    EXPECT_EQ(field->getCursorPos(), 11) << "the column of the moves before is kept";
    // Left goes from 11 to 10, which is column 3 of its line, so Up lands on 3 and not at the end
    // of the first line.
    EXPECT_TRUE(press(*field, Fw::KeyLeft));
    EXPECT_TRUE(press(*field, Fw::KeyUp));
    EXPECT_EQ(field->getCursorPos(), 3) << "a horizontal move forgets the column";
    const auto single = edit("abc");
    EXPECT_FALSE(press(*single, Fw::KeyUp)) << "a single-line edit leaves Up to its parents";
}

TEST_F(TextEditLayoutTest, HomeAndEndAndVerticalMovesFollowWrappedLines)
{
    const auto field = multiline({}, {40, 60});
    field->setTextWrap(true);
    field->setText("abc defgh");
    field->setCursorPos(6);
    EXPECT_TRUE(press(*field, Fw::KeyHome));
    // The second visual line starts at "d", position 4, not at the start of the text.
    EXPECT_EQ(field->getCursorPos(), 4);
    EXPECT_TRUE(press(*field, Fw::KeyEnd));
    EXPECT_EQ(field->getCursorPos(), 9);
    field->setCursorPos(1);
    EXPECT_TRUE(press(*field, Fw::KeyEnd));
    // Position 4 already belongs to "d" on the next line, so the end of this line has to be 3,
    // before the blank.
    EXPECT_EQ(field->getCursorPos(), 3) << "the end of the first visual line, before its break";
    field->setCursorPos(6);
    field->moveCursorVertically(true);
    // Position 6 is column 2 of the second visual line, which is 2 on the first.
    EXPECT_EQ(field->getCursorPos(), 2);
    EXPECT_EQ(field->getTextPos({45, 25}), 3) << "right of a wrapped line: before the blank the break took";
    EXPECT_EQ(field->getTextPos({60, 37}), 9);
}

TEST_F(TextEditLayoutTest, TypingPastTheRightEdgeScrollsToTheCursorAndBack)
{
    // Five glyphs wide: the text area's columns are x 10..49.
    const auto field = edit({}, {40, 20});
    listenArea(field);
    clearEvents();
    type(*field, "abcdefgh");
    // Eight glyphs are 64 wide, and 64 - 40 + 1 = 25 brings the end into view with one column free
    // at x 49.
    EXPECT_EQ(field->getTextVirtualOffset(), Point(25, 0));
    const Rect& last = field->getGlyphCoords()[7].first;
    EXPECT_EQ(last.getRight(), 48);
    // Unclipped, "d" would start at 10 + 24 - 25 = 9. The lost column is taken off the texture's
    // left side as well, or the glyph would be shifted.
    EXPECT_EQ(field->getGlyphCoords()[3].first, Rect(10, 20, 7, 10)) << "\"d\" cut on its left";
    EXPECT_EQ(field->getGlyphCoords()[3].second.getLeft(), (100 % 16) * 8 + 1);
    EXPECT_FALSE(field->getGlyphCoords()[0].first.isValid()) << "scrolled out";
    // The first four letters raise nothing, as they fit. From the fifth on the offset grows by 8 a
    // letter: 40 - 40 + 1 = 1, then 9, 17 and 25.
    EXPECT_EQ(events(), (Strings{"1,0 40x20 40x20", "9,0 40x20 48x20", "17,0 40x20 56x20", "25,0 40x20 64x20"}))
        << "once per layout that changed something";

    clearEvents();
    for (int i = 0; i < 4; ++i)
        press(*field, Fw::KeyLeft);
    EXPECT_EQ(field->getTextVirtualOffset(), Point(25, 0)) << "the cursor at x 32 is still in view";
    // The cursor is now at x 24, one pixel left of the view, so the offset gives way by just that
    // one.
    press(*field, Fw::KeyLeft);
    EXPECT_EQ(field->getTextVirtualOffset(), Point(24, 0));
    press(*field, Fw::KeyHome);
    EXPECT_EQ(field->getTextVirtualOffset(), Point(0, 0));
    EXPECT_EQ(events(), (Strings{"24,0 40x20 64x20", "0,0 40x20 64x20"}));
}

TEST_F(TextEditLayoutTest, AnOffsetGivenByScriptsStaysUntilTheTextFits)
{
    const auto field = edit("abcdefgh", {40, 20});
    field->setCursorPos(0);
    field->setTextVirtualOffset(Point(100, 50));
    // One line of 10 fits the height of 20, so y falls back to 0. The 64 pixels of text do not fit
    // 40, so x is kept, even though 100 lies beyond the text.
    EXPECT_EQ(field->getTextVirtualOffset(), Point(100, 0)) << "y fits, x does not; no scroll to the cursor";
    EXPECT_FALSE(field->isCursorInRange());
    field->setText("ab");
    // "ab" needs only 16 of the 40 pixels, and the offset is dropped.
    EXPECT_EQ(field->getTextVirtualOffset(), Point(0, 0));
}

TEST_F(TextEditLayoutTest, AlignmentMovesTheDrawAreaAndThePaddingsShrinkIt)
{
    const auto field = edit("ab", {100, 30});
    field->setPaddingLeft(4);
    field->setPaddingTop(2);
    field->setTextAlign(Fw::AlignCenter);
    // The padding rectangle is 96 x 28 at (14, 22); the text 16 x 10.
    EXPECT_EQ(field->getDrawArea(), Rect(14 + 40, 22 + 9, 96, 28));
    EXPECT_EQ(field->getTextVirtualSize(), Size(96, 28));
    EXPECT_EQ(field->getGlyphCoords()[0].first, Rect(54, 31, 8, 10));
}

TEST_F(TextEditLayoutTest, WrapTextMakesTheWrappedFormTheText)
{
    const auto field = multiline("abcdefgh", {40, 60});
    // Listening starts after the text is in place, so only the change made by wrapText is
    // recorded.
    listen(field, "onTextChange");
    field->wrapText();
    EXPECT_EQ(field->getText(), "abcde\nfgh");
    // The event carries the new text first, then the old one.
    EXPECT_EQ(events(), (Strings{"edit.onTextChange(abcde\nfgh abcdefgh)"}));
}
