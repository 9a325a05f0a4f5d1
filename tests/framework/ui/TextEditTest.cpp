// Editing a text edit: typed and pasted text under the limits, deleting,
// the cursor and the selection, keys by modifier word, the mouse, focus and
// the style keys. Keys and clicks call the widget's event operations directly.
#include "TextEditFixture.h"

#include "framework/core/stdext/StringUtils.h"
#include "framework/markup/ZRMLDocument.h"

#include <sstream>

namespace {

// Parses style lines as the body of a node S and returns that node, which applyStyle() takes. The
// body lines have to be indented, as the callers here do, to become children of S.
ZRMLNodePtr style(const std::string& body)
{
    std::istringstream in("S\n" + body);
    return ZRMLDocument::parse(in, "/ui/edit.zrui", {})->getChildren().front();
}

}

TEST_F(TextEditTest, HorizontalMovesWrapAroundTheText)
{
    const auto field = edit("abc");
    EXPECT_TRUE(press(*field, Fw::KeyRight));
    EXPECT_EQ(field->getCursorPos(), 0) << "right at the end wraps to the start";
    EXPECT_TRUE(press(*field, Fw::KeyLeft));
    EXPECT_EQ(field->getCursorPos(), 3) << "left at the start wraps to the end";
    press(*field, Fw::KeyLeft);
    EXPECT_EQ(field->getCursorPos(), 2);
}

TEST_F(TextEditTest, InsertionsAreCleanedAndRefusedWholeByTheLimits)
{
    // A limit of 0 and an empty set of valid characters both mean no restriction. Rows with the
    // selection 0-0 select nothing and keep the cursor at the end, so what is pasted is appended.
    struct Case
    {
        std::string name;
        std::string text;
        int32_t selectionStart;
        int32_t selectionEnd;
        uint32_t maxLength;
        std::string validCharacters;
        bool multiline;
        std::string pasted;
        std::string result;
    };
    // The selection goes before the limit is checked: without the d, abc plus yz makes 5 and fits,
    // while abc plus wxyz makes 7 and is refused, yet the d stays deleted. A tab counts as its
    // four blanks, so ab needs a limit of 6. One byte outside the valid set refuses the whole
    // paste, the good c and d included. In a single-line edit the carriage return vanishes and the
    // line feed turns into a blank.
    const Case cases[] = {
        {"fits the limit", "abcd", 0, 0, 5, "", false, "x", "abcdx"},
        {"passes the limit", "abcdx", 0, 0, 5, "", false, "yz", "abcdx"},
        {"length checked after the selection goes", "abcd", 3, 4, 5, "", false, "yz", "abcyz"},
        {"selection removed, too long a paste refused", "abcd", 3, 4, 5, "", false, "wxyz", "abc"},
        {"a tab is four blanks against the limit", "ab", 0, 0, 5, "", false, "\t", "ab"},
        {"a tab is four blanks", "ab", 0, 0, 6, "", false, "\t", "ab    "},
        {"a tab outside the valid characters", "ab", 0, 0, 0, "abcdefgh", false, "c\td", "ab"},
        {"valid characters", "ab", 0, 0, 0, "abcdefgh", false, "cd", "abcd"},
        {"carriage return and line feed in one line", "", 0, 0, 0, "", false, "a\r\nb", "a b"},
        {"line feed kept in a multi-line edit", "", 0, 0, 0, "", true, "a\r\nb", "a\nb"},
        {"only a carriage return", "ab", 0, 0, 0, "", false, "\r", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto field = edit(c.text);
        field->setMultiline(c.multiline);
        field->setMaxLength(c.maxLength);
        field->setValidCharacters(c.validCharacters);
        field->setSelection(c.selectionStart, c.selectionEnd);
        field->paste(c.pasted);
        EXPECT_EQ(field->getText(), c.result);
    }
}

TEST_F(TextEditTest, TypingInsertsAtTheCursorAndDeletingTakesTheSideAsked)
{
    const auto field = edit("ad");
    field->setCursorPos(1);
    type(*field, "bc");
    EXPECT_EQ(field->getText(), "abcd");
    EXPECT_EQ(field->getCursorPos(), 3);
    EXPECT_FALSE(field->onKeyText("\x7f")) << "the delete character is no text";

    struct Case
    {
        int32_t cursor;
        Fw::Key key;
        std::string result;
        int32_t cursorAfter;
    };
    // Delete takes the b after cursor 1 and leaves the cursor, Backspace takes the a before it and
    // moves back to 0. Backspace at 0 finds nothing to take but still counts as handled.
    const Case cases[] = {
        {1, Fw::KeyDelete, "acd", 1},
        {1, Fw::KeyBackspace, "bcd", 0},
        {0, Fw::KeyBackspace, "abcd", 0},
        // At the end the last byte goes, whichever side.
        {4, Fw::KeyDelete, "abc", 3},
        {4, Fw::KeyBackspace, "abc", 3},
    };
    for (const Case& c : cases) {
        const auto other = edit("abcd");
        other->setCursorPos(c.cursor);
        EXPECT_TRUE(press(*other, c.key));
        EXPECT_EQ(other->getText(), c.result) << c.cursor << " " << int(c.key);
        EXPECT_EQ(other->getCursorPos(), c.cursorAfter) << c.cursor << " " << int(c.key);
    }
    // With no text at all both keys come back unhandled, unlike Backspace at the start of a text.
    const auto empty = edit();
    EXPECT_FALSE(press(*empty, Fw::KeyDelete));
    EXPECT_FALSE(press(*empty, Fw::KeyBackspace));
}

TEST_F(TextEditTest, ANonEditableFieldLeavesEditingKeysToItsParents)
{
    const auto field = edit("abc");
    // The selection gives Ctrl+X something to remove. Without one the key would come back
    // unhandled even in an editable field, and the refusal below would prove nothing.
    field->setSelection(0, 1);
    field->setEditable(false);
    EXPECT_FALSE(field->onKeyText("x"));
    EXPECT_FALSE(press(*field, Fw::KeyDelete));
    EXPECT_FALSE(press(*field, Fw::KeyBackspace));
    EXPECT_FALSE(ctrl(*field, Fw::KeyV));
    EXPECT_FALSE(ctrl(*field, Fw::KeyX));
    EXPECT_FALSE(ctrl(*field, Fw::KeyBackspace));
    field->setMultiline(true);
    EXPECT_FALSE(press(*field, Fw::KeyEnter));
    EXPECT_EQ(field->getText(), "abc");
    EXPECT_TRUE(ctrl(*field, Fw::KeyA)) << "selecting still works";
}

TEST_F(TextEditTest, SetSelectionSwapsBeforeTakingMinusOneAsTheEnd)
{
    struct Case
    {
        int32_t start;
        int32_t end;
        std::string selection;
    };
    // 5 and -1 are swapped to -1 and 5 first, so the -1 is now a start and is clamped to 0, giving
    // 0-5 and not 5-10. With -1 twice the second one stays the end and means 10. Other values
    // outside the text, such as -3 and 20, are clamped to 0 and 10.
    const Case cases[] = {
        {5, -1, "0-5"}, {-1, -1, "0-10"}, {7, 2, "2-7"}, {-3, 20, "0-10"}, {4, 4, "4-4"},
    };
    for (const Case& c : cases) {
        const auto field = edit("0123456789");
        field->setSelection(c.start, c.end);
        EXPECT_EQ(selection(*field), c.selection) << c.start << " " << c.end;
    }
    const auto field = edit("0123456789");
    field->setSelection(2, 7);
    EXPECT_EQ(field->getSelection(), "23456");
    field->setText("xy");
    EXPECT_FALSE(field->hasSelection()) << "a text change drops the selection";
}

TEST_F(TextEditTest, CtrlBackspaceDeletesTheWordBeforeTheCursor)
{
    // The run goes back over the blanks first and then over the word: from 9 over two blanks and
    // def to 4. The blank before the word stays.
    const auto field = edit("abc def  ");
    EXPECT_TRUE(ctrl(*field, Fw::KeyBackspace));
    EXPECT_EQ(field->getText(), "abc ");
    EXPECT_EQ(field->getCursorPos(), 4);

    const auto middle = edit("one two three");
    // From 7 only "two" is removed, bytes 4 to 6, so the blanks on both of its sides end up next
    // to each other.
    middle->setCursorPos(7);
    EXPECT_TRUE(ctrl(*middle, Fw::KeyBackspace));
    EXPECT_EQ(middle->getText(), "one  three");
    EXPECT_EQ(middle->getCursorPos(), 4) << "the cursor stays where the removed run began";

    const auto start = edit("abc");
    start->setCursorPos(0);
    EXPECT_TRUE(ctrl(*start, Fw::KeyBackspace));
    EXPECT_EQ(start->getText(), "abc") << "nothing before the cursor, nothing removed";

    const auto selected = edit("abcdef");
    selected->setSelection(1, 3);
    EXPECT_FALSE(ctrl(*selected, Fw::KeyBackspace)) << "deleted, yet left to the parents too";
    EXPECT_EQ(selected->getText(), "adef");
    EXPECT_EQ(selected->getCursorPos(), 1);

    EXPECT_FALSE(ctrl(*edit(), Fw::KeyBackspace));
}

TEST_F(TextEditTest, CtrlKeysNeedTheirConditions)
{
    const auto empty = edit();
    EXPECT_FALSE(ctrl(*empty, Fw::KeyA)) << "nothing to select";
    const auto field = edit("abc");
    EXPECT_FALSE(ctrl(*field, Fw::KeyC)) << "no selection";
    EXPECT_FALSE(ctrl(*field, Fw::KeyX)) << "no selection";
    EXPECT_TRUE(ctrl(*field, Fw::KeyA));
    EXPECT_EQ(selection(*field), "0-3");
    // The modifier word has to match as a whole: A with Ctrl and Shift doesn't fall back to what
    // Ctrl+A does, and Left with Alt doesn't act as a plain Left.
    EXPECT_FALSE(press(*field, Fw::KeyA, 17 | 4)) << "Ctrl with Shift is no table";
    EXPECT_FALSE(press(*field, Fw::KeyLeft, 2)) << "Alt is no table";
    field->setSelectable(false);
    EXPECT_FALSE(ctrl(*field, Fw::KeyA));
    EXPECT_FALSE(ctrl(*field, Fw::KeyC));
}

TEST_F(TextEditTest, CutWithoutASelectionRemovesTheByteBeforeTheCursor)
{
    const auto field = edit("abc");
    field->setCursorPos(2);
    // With nothing selected cut() acts like Backspace and removes the b before cursor 2. It
    // returns an empty string, because no selected text was taken.
    EXPECT_EQ(field->cut(), "");
    EXPECT_EQ(field->getText(), "ac");
    EXPECT_EQ(field->copy(), "");

    field->setSelection(0, 1);
    EXPECT_EQ(field->cut(), "a");
    EXPECT_EQ(field->getText(), "c");
}

TEST_F(TextEditTest, CursorMovesDeletionAndSelectionTakeWholeCharacters)
{
    // "a", "é" (2 bytes), the euro sign (3 bytes), "b".
    const std::string e = "\xc3\xa9";
    const std::string euro = "\xe2\x82\xac";
    // The characters start at bytes 0, 1, 3 and 6 and the text ends at 7. Positions count bytes,
    // so 2, 4 and 5 lie inside a character, and neither the cursor nor a selection end may stay
    // there.
    const std::string text = "a" + e + euro + "b";
    enum Action { Backspace, Delete, Right, Left, RightThenType, ShiftRight, ShiftLeft, SetCursor, Select };
    struct Case
    {
        std::string name;
        Action action;
        int32_t cursor;
        std::string result;
        int32_t cursorAfter;
        std::string selected = {};
        int32_t arg1 = 0;
        int32_t arg2 = 0;
    };
    // In the row that types, the cursor steps from 1 over both bytes to 3, x goes in there and the
    // cursor ends at 4. Position 5 lies in the euro sign and goes back to 3. The selection 2-4 has
    // its start moved back to 1 and its end to 3, which selects just the two-byte character.
    const Case cases[] = {
        {"backspace after the two-byte one", Backspace, 3, "a" + euro + "b", 1},
        {"backspace after the three-byte one", Backspace, 6, "a" + e + "b", 3},
        {"backspace at the end", Backspace, 7, "a" + e + euro, 6},
        {"delete before the two-byte one", Delete, 1, "a" + euro + "b", 1},
        {"delete at the end takes the character before", Delete, 7, "a" + e + euro, 6},
        {"right over the two-byte one", Right, 1, text, 3},
        {"right over the three-byte one", Right, 3, text, 6},
        {"left over the three-byte one", Left, 6, text, 3},
        {"left over the two-byte one", Left, 3, text, 1},
        {"right then a key", RightThenType, 1, "a" + e + "x" + euro + "b", 4},
        {"shift right selects the whole character", ShiftRight, 3, text, 6, euro},
        {"shift left selects the whole character", ShiftLeft, 3, text, 1, e},
        {"a cursor set inside a character goes to its start", SetCursor, 0, text, 3, "", 5},
        {"a selection set inside characters starts and ends at their starts", Select, 0, text, 0, e, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto field = edit(text);
        field->setCursorPos(c.cursor);
        switch (c.action) {
            case Backspace: EXPECT_TRUE(press(*field, Fw::KeyBackspace)); break;
            case Delete: EXPECT_TRUE(press(*field, Fw::KeyDelete)); break;
            case Right: EXPECT_TRUE(press(*field, Fw::KeyRight)); break;
            case Left: EXPECT_TRUE(press(*field, Fw::KeyLeft)); break;
            case RightThenType:
                press(*field, Fw::KeyRight);
                type(*field, "x");
                break;
            case ShiftRight: EXPECT_TRUE(shift(*field, Fw::KeyRight)); break;
            case ShiftLeft: EXPECT_TRUE(shift(*field, Fw::KeyLeft)); break;
            case SetCursor: field->setCursorPos(c.arg1); break;
            case Select: field->setSelection(c.arg1, c.arg2); break;
        }
        EXPECT_EQ(field->getText(), c.result);
        EXPECT_TRUE(stdext::isValidUtf8(field->getText()));
        // The 0 in the Select row is only a filler, so its cursor isn't compared.
        if (c.action != Select) {
            EXPECT_EQ(field->getCursorPos(), c.cursorAfter);
        }
        EXPECT_EQ(field->getSelection(), c.selected);
    }

    // A byte that starts no character (a Latin-1 key) is one of its own.
    const auto latin = edit("a\xe9");
    EXPECT_TRUE(press(*latin, Fw::KeyBackspace));
    EXPECT_EQ(latin->getText(), "a");
}

TEST_F(TextEditTest, PositionsStayInsideATextThatGotShorter)
{
    // Not selectable: the text change keeps the selection, within the text.
    const auto field = edit("0123456789");
    // Selection and cursor are set while the field is still selectable. The new text then cuts 4,
    // 8 and 9 down to its length, 2.
    field->setSelection(4, 8);
    field->setCursorPos(9);
    field->setSelectable(false);
    field->setText("xy");
    EXPECT_EQ(selection(*field), "2-2");
    EXPECT_EQ(field->getCursorPos(), 2);
    EXPECT_EQ(field->getSelection(), "");
    type(*field, "z");
    EXPECT_EQ(field->getText(), "xyz");

    // Clickable spans lose their tags after the text was set and clamped.
    const auto spans = edit("0123456789012345678901234");
    // 20 is a valid position in the tagged string, which has 27 bytes, but not in the 2 bytes left
    // without the tags. Clamping when the text is set is thus not enough; it has to happen again
    // once the tags are gone.
    spans->setCursorPos(20);
    spans->setEventListener(EVENT_TEXT_CLICK);
    listen(spans, "onTextClick");
    spans->setText("[text-event]ab[/text-event]");
    EXPECT_EQ(spans->getText(), "ab");
    EXPECT_EQ(spans->getCursorPos(), 2);
    type(*spans, "c");
    EXPECT_EQ(spans->getText(), "abc");
}

TEST_F(TextEditTest, EnterBreaksLinesOnlyInAMultiLineEdit)
{
    const auto single = edit();
    EXPECT_FALSE(press(*single, Fw::KeyEnter));
    const auto lines = multiline("");
    lines->setCursorPos(0);
    EXPECT_TRUE(press(*lines, Fw::KeyEnter));
    EXPECT_EQ(lines->getText(), "\n");
    EXPECT_EQ(lines->getCursorPos(), 1);
    // The line break already fills the limit of 1, so the second Enter inserts nothing. It still
    // returns true, which keeps the key from the parents.
    lines->setMaxLength(1);
    EXPECT_TRUE(press(*lines, Fw::KeyEnter)) << "refused by the limit, still handled";
    EXPECT_EQ(lines->getText(), "\n");
}

TEST_F(TextEditTest, ShiftExtendsTheSelectionFromItsFirstEnd)
{
    const auto field = edit("abcdef");
    // 2 becomes the anchor at the first Shift move. Two steps right give 2-4, three steps left
    // bring the cursor to 1 and flip the range to 1-2, End gives 2-6 and Home 0-2. The lower
    // position is reported first, whichever side the cursor is on.
    field->setCursorPos(2);
    EXPECT_TRUE(shift(*field, Fw::KeyRight));
    EXPECT_TRUE(shift(*field, Fw::KeyRight));
    EXPECT_EQ(selection(*field), "2-4");
    EXPECT_TRUE(shift(*field, Fw::KeyLeft));
    EXPECT_TRUE(shift(*field, Fw::KeyLeft));
    EXPECT_TRUE(shift(*field, Fw::KeyLeft));
    EXPECT_EQ(selection(*field), "1-2") << "the anchor stays at 2";
    EXPECT_TRUE(shift(*field, Fw::KeyEnd));
    EXPECT_EQ(selection(*field), "2-6");
    EXPECT_EQ(field->getCursorPos(), 6);
    EXPECT_TRUE(shift(*field, Fw::KeyHome));
    EXPECT_EQ(selection(*field), "0-2");
    EXPECT_TRUE(press(*field, Fw::KeyEnd));
    EXPECT_FALSE(field->hasSelection());
    EXPECT_EQ(field->getCursorPos(), 6);
}

TEST_F(TextEditTest, ShiftNavigationLeavesPlainArrowsAndTabUnhandled)
{
    const auto lines = multiline("abc\ndef");
    // Shift navigation changes the arrows' roles: Shift+Right only moves the cursor, here from 1
    // to 2, and the plain arrows are left to the parents, as is Tab with or without Shift.
    lines->setShiftNavigation(true);
    lines->setCursorPos(1);
    EXPECT_FALSE(press(*lines, Fw::KeyLeft));
    EXPECT_FALSE(press(*lines, Fw::KeyRight));
    EXPECT_FALSE(press(*lines, Fw::KeyUp));
    EXPECT_FALSE(press(*lines, Fw::KeyTab));
    EXPECT_FALSE(shift(*lines, Fw::KeyTab));
    EXPECT_TRUE(shift(*lines, Fw::KeyRight));
    EXPECT_EQ(lines->getCursorPos(), 2);
    EXPECT_FALSE(lines->hasSelection()) << "Shift only moves";
    // The second line starts at 4, so column 2 of the first line maps to 6. The selection begins
    // at 2, where Shift+Right left the cursor.
    EXPECT_TRUE(shift(*lines, Fw::KeyDown));
    EXPECT_EQ(lines->getCursorPos(), 6);
    EXPECT_EQ(selection(*lines), "2-6") << "Shift+Down still selects";
}

TEST_F(TextEditTest, TabMovesTheFocusBetweenSiblings)
{
    const UIWidgetPtr parent = keep(std::make_shared<UIWidget>());
    const auto first = edit("first");
    const auto second = edit("second");
    const auto third = edit("third");
    // The order of adding is the order Tab follows: Shift+Tab goes from second back to first, and
    // Tab from third, the last child, around to first.
    for (const auto& field : {first, second, third})
        parent->addChild(field);
    parent->focusChild(second, Fw::ActiveFocusReason);
    second->setSelection(0, 2);

    EXPECT_TRUE(shift(*second, Fw::KeyTab));
    EXPECT_EQ(parent->getFocusedChild(), first);
    EXPECT_EQ(selection(*second), "0-0") << "losing focus drops the selection";

    third->selectAll();
    parent->focusChild(third, Fw::ActiveFocusReason);
    third->setSelection(1, 2);
    first->setCursorPos(0);
    EXPECT_TRUE(press(*third, Fw::KeyTab));
    EXPECT_EQ(parent->getFocusedChild(), first) << "rotating past the last";
    EXPECT_EQ(first->getCursorPos(), 5) << "tabbing in puts the cursor at the end";
}

TEST_F(TextEditTest, ShiftTabKeepsTheSelectionOfAFieldThatKeepsFocus)
{
    const UIWidgetPtr parent = keep(std::make_shared<UIWidget>());
    const auto only = edit("only");
    // With a single child the focus has nowhere else to go, so the selection isn't dropped by
    // losing it. What remains is the keys' own effect: Shift+Tab leaves 1-3 alone, Tab clears it.
    parent->addChild(only);
    parent->focusChild(only, Fw::ActiveFocusReason);
    only->setSelection(1, 3);
    EXPECT_TRUE(shift(*only, Fw::KeyTab));
    EXPECT_EQ(selection(*only), "1-3");
    EXPECT_TRUE(press(*only, Fw::KeyTab));
    EXPECT_EQ(selection(*only), "0-0") << "Tab clears it";
}

TEST_F(TextEditTest, DoubleClicksSelectRunsOfOneByteClass)
{
    struct Case
    {
        std::string text;
        int column;
        std::string selection;
    };
    // The run of blanks, punctuation or word bytes around the click is selected. Letters, digits,
    // the underscore and the bytes of a non-ASCII character share one class, so x_1 and the
    // two-byte character make 0-5, counted in bytes. Column 9 lies past the end of its text and
    // takes the last word.
    const Case cases[] = {
        {"ab   cd", 3, "2-5"},
        {"a.b", 1, "1-2"},
        {"ab cd", 9, "3-5"},
        {"x_1\xc3\xa9 y", 1, "0-5"},
        {"a!?b", 2, "1-3"},
    };
    for (const Case& c : cases) {
        const auto field = edit(c.text);
        EXPECT_TRUE(field->onDoubleClick(glyphPoint(c.column)));
        EXPECT_EQ(selection(*field), c.selection) << c.text << " at " << c.column;
        EXPECT_EQ(field->getCursorPos(), field->getSelectionEnd());
    }

    const auto hidden = edit("ab cd");
    // The displayed stars form a single run, which would give 0-5. Column 4 yields 3-5 because the
    // run is looked up in "ab cd".
    hidden->setTextHidden(true);
    EXPECT_EQ(hidden->getDisplayedText(), "*****");
    EXPECT_TRUE(hidden->onDoubleClick(glyphPoint(4)));
    EXPECT_EQ(selection(*hidden), "3-5") << "words of the real text";
    EXPECT_FALSE(edit()->onDoubleClick(glyphPoint(0)));
}

TEST_F(TextEditTest, ShiftDoubleClickExtendsFromTheAnchor)
{
    const auto field = edit("one two three");
    // The click comes before Shift is held, so it sets the anchor to 5 instead of extending. The
    // double click at 10 then hits "three", 8-13, and takes its far end, 13; the one at 1 hits
    // "one", 0-3, and takes its start, 0.
    click(*field, glyphPoint(5));
    holdShift();
    EXPECT_TRUE(field->onDoubleClick(glyphPoint(10)));
    EXPECT_EQ(selection(*field), "5-13");
    EXPECT_TRUE(field->onDoubleClick(glyphPoint(1)));
    EXPECT_EQ(selection(*field), "0-5") << "the anchor is the selection reference";
    EXPECT_EQ(field->getCursorPos(), 0);
}

TEST_F(TextEditTest, ClicksPlaceTheCursorAndShiftClicksAndDragsSelect)
{
    const auto field = edit("abcdefgh");
    EXPECT_TRUE(click(*field, glyphPoint(2)));
    EXPECT_EQ(field->getCursorPos(), 2);
    EXPECT_FALSE(field->hasSelection());
    EXPECT_FALSE(click(*field, glyphPoint(5), Fw::MouseRightButton));
    EXPECT_EQ(field->getCursorPos(), 2);

    holdShift();
    EXPECT_TRUE(click(*field, glyphPoint(5)));
    EXPECT_EQ(selection(*field), "2-5");
    releaseModifiers();

    // A drag selects from the press point while the widget is pressed.
    EXPECT_TRUE(click(*field, glyphPoint(6)));
    EXPECT_FALSE(field->onMouseMove(glyphPoint(3), Point(-24, 0))) << "not pressed: not a drag";
    // The handlers are called directly, so g_ui has not been told that the field is pressed, and a
    // drag depends on that. The state is reset below, as g_ui is global and would keep it.
    g_ui.updatePressedWidget(field, glyphPoint(6), false);
    EXPECT_TRUE(field->onMouseMove(glyphPoint(3), Point(-24, 0)));
    EXPECT_EQ(selection(*field), "3-6");
    EXPECT_EQ(field->getCursorPos(), 3);
    g_ui.updatePressedWidget(nullptr, glyphPoint(3), false);

    field->setSelectable(false);
    EXPECT_TRUE(click(*field, glyphPoint(1)));
    EXPECT_EQ(field->getCursorPos(), 1);
}

TEST_F(TextEditTest, ScriptHandlersComeFirst)
{
    const auto field = edit("abc");
    // Answering true ends the press before the field's own Left moves the cursor from 3 to 2. For
    // typed text the onKeyText handler would answer true as well, but x is still inserted.
    listen(field, "onKeyPress", "true");
    EXPECT_TRUE(press(*field, Fw::KeyLeft));
    EXPECT_EQ(field->getCursorPos(), 3) << "the handler took the press";
    listen(field, "onKeyText", "true");
    EXPECT_TRUE(field->onKeyText("x"));
    EXPECT_EQ(field->getText(), "abcx") << "no script event for typed text";
}

TEST_F(TextEditTest, StyleKeysSetTheFieldAndForceTheFontScale)
{
    const auto field = edit();
    field->applyStyle(style("  font-scale: 2\n  text: hello\n  max-length: 8\n  text-hidden: true\n"
                            "  selection: 1 3\n  placeholder: Name\n  placeholder-align: center\n"
                            "  selection-color: #ff0000\n  editable: false\n"));
    EXPECT_EQ(field->getText(), "hello");
    EXPECT_EQ(field->getCursorPos(), 5) << "a style text puts the cursor at its end";
    EXPECT_FLOAT_EQ(field->getFontScale(), 1.0f);
    EXPECT_EQ(field->getMaxLength(), 8u);
    EXPECT_TRUE(field->isTextHidden());
    EXPECT_EQ(selection(*field), "1-3") << "kept across the closing relayout";
    EXPECT_EQ(field->getPlaceholder(), "Name");
    EXPECT_EQ(field->getPlaceholderAlign(), 48);
    EXPECT_EQ(field->getSelectionColor(), Color(255, 0, 0, 255));
    EXPECT_FALSE(field->isEditable());

    const auto lines = edit();
    // The same text-align gives 20 here and 48 in the single-line edit below, so the result
    // depends on multiline as well as on its own key.
    lines->applyStyle(style("  multiline: true\n  text-align: center\n"));
    EXPECT_EQ(lines->getTextAlign(), 20) << "a multi-line edit starts at the top";
    const auto single = edit();
    single->applyStyle(style("  text-align: center\n"));
    EXPECT_EQ(single->getTextAlign(), 48);
}

TEST_F(TextEditTest, TheWidgetsTextStyleDecidesWhereTheFieldWraps)
{
    struct Case
    {
        const char* style;
        const char* displayed;
    };
    const Case cases[] = {{"  text-wrap: true\n", "abcde\nfgh"},
                          {"  text-wrap: true\n  hyphens: auto\n", "abcde-\nfgh"}};
    for (const Case& c : cases) {
        // A width of 40 leaves room for five letters. The style is set before the text, and
        // automatic hyphens add a dash at the break without moving it: f still starts the second
        // line.
        const auto field = multiline("", {40, 60});
        field->applyStyle(style(c.style));
        field->setText("abcdefgh");
        EXPECT_EQ(field->getDisplayedText(), c.displayed) << c.style;
    }
}

TEST_F(TextEditTest, ANewFieldStartsEditableAtTheTopLeft)
{
    const auto field = std::make_shared<UITextEdit>();
    keep(field);
    EXPECT_TRUE(field->isEditable());
    EXPECT_TRUE(field->isSelectable());
    EXPECT_TRUE(field->isCursorVisible());
    EXPECT_TRUE(field->isChangingCursorImage());
    EXPECT_TRUE(field->isAutoScroll());
    EXPECT_FALSE(field->isMultiline());
    EXPECT_FALSE(field->isTextHidden());
    EXPECT_EQ(field->getTextAlign(), Fw::AlignTopLeft);
    EXPECT_EQ(field->getPlaceholderAlign(), 33);
    EXPECT_EQ(field->getPlaceholderColor(), Color(160, 160, 160, 255));
    EXPECT_EQ(field->getCursorPos(), 0);
    EXPECT_TRUE(field->isTextEdit());
}

TEST_F(TextEditTest, FocusByMouseFocusesTheAncestorsTowardsTheField)
{
    const UIWidgetPtr outer = keep(std::make_shared<UIWidget>());
    const UIWidgetPtr inner = keep(std::make_shared<UIWidget>());
    outer->addChild(inner);
    const auto field = edit("abc");
    inner->addChild(field);
    // 1 is not the end, so a cursor moved to the end on gaining focus, as tabbing in does, would
    // show as 3.
    field->setCursorPos(1);
    // Only inner is asked to focus a child. With the mouse reason the request climbs on, and outer
    // makes inner its focused child.
    inner->focusChild(field, Fw::MouseFocusReason);
    EXPECT_EQ(outer->getFocusedChild(), inner);
    EXPECT_EQ(field->getCursorPos(), 1) << "a click keeps the cursor";
}
