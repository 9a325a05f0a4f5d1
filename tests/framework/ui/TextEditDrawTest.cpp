// Drawing a text edit into a recording draw target: glyphs, selection,
// the blinking cursor on the frame clock, and the cached selection.
#include "GlyphRecorder.h"
#include "framework/graphics/AtlasRegion.h"
#include "TextEditFixture.h"

#include "support/FrameClock.h"

#include <algorithm>

namespace {

// Compares what a field draws, as a list of strings, with the exact fills and glyphs expected, in
// their order. Tests that need a cursor take a focused field from activeEdit(), start the blink
// with blinkCursor() and call draw(), which returns one frame. Positions follow from the field's
// corner at (10, 20) and glyphs of 8 x 10. Drawing is not free of effects: it can start a new
// blink cycle and it refreshes the cached selection, so the number and order of draws matter.
class TextEditDrawTest : public TextEditTest
{
protected:
    // A field under the root, focused, so that it is active and draws its cursor.
    std::shared_ptr<UITextEdit> activeEdit(const std::string& text)
    {
        auto field = edit(text);
        g_ui.getRootWidget()->addChild(field);
        g_ui.getRootWidget()->focusChild(field, Fw::ActiveFocusReason);
        return field;
    }
    Strings draw(UITextEdit& field)
    {
        // Earlier frames are dropped, so the result holds this draw alone.
        recorder.draws.clear();
        field.drawSelf(FOREGROUND_UI);
        return recorder.drawTexts();
    }

    // Draws the field anew on every call and counts the entries that match the whole string,
    // colour included.
    int countDraws(UITextEdit& field, const std::string& text)
    {
        const Strings drawn = draw(field);
        return static_cast<int>(std::count(drawn.begin(), drawn.end(), text));
    }

    GlyphRecorder recorder;
};

}

TEST_F(TextEditDrawTest, TheCursorBlinksAThirdOfASecondOnAndOff)
{
    const auto field = activeEdit("ab");
    ASSERT_TRUE(field->isActive());
    const int64_t start = g_clock.millis();
    field->blinkCursor();
    // Behind the last glyph the cursor takes that glyph's last column: 10 + 2 * 8 - 1 = 25. In
    // front of a glyph it takes the glyph's left edge.
    const std::string cursor = "fill 25,20 1x10 ffffffff";
    struct Case
    {
        int64_t at;
        bool shown;
    };
    // The times must rise, because the clock moves on and each draw can change the blink state.
    // The cursor shows up to 333 ms and is hidden after that. The draw at 666 is still without it
    // but restarts the cycle, so the next draw at the same time shows it.
    const Case cases[] = {{333, true}, {334, false}, {665, false}, {666, false}};
    for (const Case& c : cases) {
        advanceFrameClockTo(start + c.at);
        EXPECT_EQ(countDraws(*field, cursor), c.shown ? 1 : 0) << c.at;
    }
    EXPECT_EQ(countDraws(*field, cursor), 1) << "the draw at 666 began a new cycle";

    // The cycle began at 666, so this is 334 ms into it, just past the shown part.
    advanceFrameClockTo(start + 1000);
    EXPECT_EQ(countDraws(*field, cursor), 0);
    type(*field, "c");
    EXPECT_EQ(countDraws(*field, "fill 33,20 1x10 ffffffff"), 1) << "an edit shows it at once";
}

TEST_F(TextEditDrawTest, ASelectionDrawsItsBackgroundAndItsGlyphsAgain)
{
    const auto field = activeEdit("ab cd");
    field->setSelectionBackgroundColor(Color(0, 0, 255, 255));
    field->setSelectionColor(Color(255, 255, 0, 255));
    field->setSelection(1, 4);
    field->setCursorPos(4);
    field->blinkCursor();
    // The order is part of the check: all glyphs, the selection's backgrounds, the selected glyphs
    // again on top, then the cursor. Colours are written alpha, blue, green, red, so the blue
    // background reads ffff0000. The cursor at 4 stands on the selection's end, which still counts
    // as inside.
    EXPECT_EQ(draw(*field), (Strings{
                                "glyph 10,20 8x10 ffffffff", "glyph 18,20 8x10 ffffffff", "glyph 26,20 8x10 ffffffff",
                                "glyph 34,20 8x10 ffffffff", "glyph 42,20 8x10 ffffffff",
                                "fill 18,20 8x10 ffff0000", "fill 26,20 8x10 ffff0000", "fill 34,20 8x10 ffff0000",
                                "glyph 18,20 8x10 ff00ffff", "glyph 26,20 8x10 ff00ffff", "glyph 34,20 8x10 ff00ffff",
                                // Inside the selection the cursor takes the selection colour.
                                "fill 42,20 1x10 ff00ffff",
                            }));
}

TEST_F(TextEditDrawTest, TransparentTextStillShowsItsSelectionAndCursor)
{
    const auto field = activeEdit("abc");
    field->setColor(Color(255, 255, 255, 0));
    field->setSelection(0, 2);
    field->setCursorPos(1);
    field->blinkCursor();
    // The first pass over the glyphs is missing because the text's alpha is 0. The cursor at 1
    // lies in the selection and takes its opaque colour, not that of the text.
    EXPECT_EQ(draw(*field), (Strings{"fill 10,20 8x10 ff000000", "fill 18,20 8x10 ff000000",
                                     "glyph 10,20 8x10 ffffffff", "glyph 18,20 8x10 ffffffff",
                                     "fill 18,20 1x10 ffffffff"}));
}

TEST_F(TextEditDrawTest, AnUnchangedEditRebuildsNoSelectionCache)
{
    const auto field = activeEdit("abcdef");
    field->setSelection(1, 5);
    draw(*field);
    draw(*field);
    draw(*field);
    // Three draws share one rebuild. A changed selection costs one more, and its range 2 to 5
    // leaves three rectangles.
    EXPECT_EQ(field->getSelectionRebuilds(), 1u);
    field->setSelection(2, 5);
    draw(*field);
    draw(*field);
    EXPECT_EQ(field->getSelectionRebuilds(), 2u);
    EXPECT_EQ(field->getSelectionRects().size(), 3u);
}

TEST_F(TextEditDrawTest, TheCursorOfAnEmptyTextSitsAtTheLeftPadding)
{
    const auto field = activeEdit("");
    field->setPaddingLeft(3);
    field->setTextAlign(Fw::AlignRight);
    field->blinkCursor();
    // With no glyph to stand by, the cursor goes to 10 + 3 = 13, and the right alignment does not
    // move it.
    EXPECT_EQ(draw(*field), (Strings{"fill 13,20 1x10 ffffffff"}));

    const auto lines = activeEdit("");
    lines->setMultiline(true);
    lines->setText("\nab");
    lines->setCursorPos(0);
    lines->blinkCursor();
    const Strings drawn = draw(*lines);
    // The cursor is drawn last, hence back(). It sits at y 20, while "ab" on the second line is at
    // y 32.
    EXPECT_EQ(drawn.back(), "fill 10,20 1x10 ffffffff") << "an empty first line sits above the glyphs";
}

TEST_F(TextEditDrawTest, ADisabledOrInactiveFieldDrawsNoCursor)
{
    const auto inactive = edit("ab");
    inactive->blinkCursor();
    EXPECT_EQ(draw(*inactive), (Strings{"glyph 10,20 8x10 ffffffff", "glyph 18,20 8x10 ffffffff"}));
    const auto hidden = activeEdit("ab");
    hidden->setCursorVisible(false);
    hidden->blinkCursor();
    EXPECT_EQ(draw(*hidden).size(), 2u);
    // The cursor is made visible again so that only the disabled state can account for its
    // absence.
    hidden->setCursorVisible(true);
    hidden->setEnabled(false);
    EXPECT_EQ(draw(*hidden).size(), 2u);
}

TEST_F(TextEditDrawTest, AnAtlasMoveRelaysTheFieldOutQuietlyAndPostsItsResize)
{
    struct MovingAtlas : GlyphRecorder
    {
        // Handing out another region pointer is enough to look like a move of the font's texture
        // within the atlas.
        const AtlasRegion* getAtlasRegion(const TexturePtr&) const override { return region; }
        const AtlasRegion* region = nullptr;
    };
    MovingAtlas atlas;
    const auto field = activeEdit("abc");
    field->setTextAutoResize(true);
    EXPECT_EQ(field->getSize(), Size(24, 10));
    listen(field, "onTextAreaUpdate");
    // The rectangle changes, and a draw runs before the logic thread lays the field out.
    field->setRect(Rect(10, 20, 50, 50));
    clearEvents();
    const AtlasRegion moved;
    atlas.region = &moved;
    // Called directly, since draw() would read the fixture's recorder and not this atlas.
    field->drawSelf(FOREGROUND_UI);
    EXPECT_EQ(field->getSize(), Size(50, 50)) << "the draw resizes nothing";
    EXPECT_TRUE(events().empty()) << "and raises nothing";
    EXPECT_EQ(atlas.drawTexts().front(), "glyph 10,20 8x10 ffffffff") << "laid out again for the new atlas place";
    poll();
    EXPECT_EQ(field->getSize(), Size(24, 10)) << "resized on the logic thread";
}

TEST_F(TextEditDrawTest, ASelectionAcrossLinesMarksEachLineBreak)
{
    // The line breaks are placed after their line's last glyph, whatever an
    // earlier text left at their positions.
    const auto lines = activeEdit("");
    lines->setMultiline(true);
    lines->setText("abcdefgh\nxyz");
    lines->setText("ab\n\ncd");
    lines->setSelection(0, 6);
    draw(*lines);
    Strings rects;
    for (const Rect& rect : lines->getSelectionRects())
        rects.push_back(DrawRecorder::text(rect));
    // Lines start at y 20, 32 and 44. A selected line break shows as a strip 2 wide: after "b" at
    // 10 + 16 = 26, and at x 10 on the empty line.
    EXPECT_EQ(rects, (Strings{"10,20 8x10", "18,20 8x10", "26,20 2x10", "10,32 2x10", "10,44 8x10", "18,44 8x10"}));
}

TEST_F(TextEditDrawTest, AClickableSpanGetsItsAreaAndUnderlineFromTheFieldsGlyphs)
{
    const auto field = activeEdit("");
    field->setEventListener(EVENT_TEXT_CLICK);
    listen(field, "onTextClick");
    field->setText("go [text-event]here[/text-event]");
    EXPECT_EQ(field->getText(), "go here");
    ASSERT_EQ(field->getTextEventAreas().size(), 1u);
    // "here" starts at glyph 3, so its area begins at 10 + 24 = 34 and is 4 * 8 = 32 wide.
    EXPECT_EQ(DrawRecorder::text(field->getTextEventAreas().front().rect), "34,20 32x10");
    Strings dots;
    for (const Rect& dot : field->getUnderlineRects())
        dots.push_back(DrawRecorder::text(dot));
    // A dot of 2 pixels every 4 gives 32 / 4 = 8 dots, on the last two rows of the glyphs.
    EXPECT_EQ(dots, (Strings{"34,28 2x2", "38,28 2x2", "42,28 2x2", "46,28 2x2", "50,28 2x2", "54,28 2x2",
                             "58,28 2x2", "62,28 2x2"}));
    EXPECT_EQ(countDraws(*field, "fill 34,28 2x2 ffffffff"), 1) << "drawn in the text colour";

    // Scrolled along with the glyphs.
    field->setWidth(40);
    field->setCursorPos(-1);
    // Seven glyphs take 56 pixels in a width of 40, so the text scrolls by 56 - 40 + 1 = 17 and
    // the area moves from 34 to 17.
    EXPECT_EQ(DrawRecorder::text(field->getTextEventAreas().front().rect), "17,20 32x10");

    field->onClick(Point(20, 25));
    // x 12 lies left of the moved area, so only the click at x 20 raises an event.
    field->onClick(Point(12, 25));
    EXPECT_EQ(events(), (Strings{"edit.onTextClick(here 20,25)"}));
}
