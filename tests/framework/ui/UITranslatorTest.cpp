/*
 * Pins how words become enum values for widget states, auto-focus policies, anchor edges,
 * alignments and placements. Each test walks a table of text and expected value with EXPECT_EQ, so
 * one wrong entry does not stop the rest. The tables also fix what happens to unknown words, which
 * differs: placements fall back to top-left, the others to their None or Invalid value.
 */
#include "framework/ui/UITranslator.h"

#include <gtest/gtest.h>

#include <string>

template<typename T>
struct Translation
{
    std::string text;
    T value;
};

TEST(UITranslatorTest, States)
{
    // Blanks around the word and its case are ignored, so a padded 'HOVER' gives HoverState, but
    // the whole text must be one known word: 'hovers' and 'pressed on' are invalid.
    const Translation<Fw::WidgetState> cases[] = {
        {"active", Fw::ActiveState},   {"focus", Fw::FocusState},     {"hover", Fw::HoverState},
        {"pressed", Fw::PressedState}, {"checked", Fw::CheckedState}, {"disabled", Fw::DisabledState},
        {"on", Fw::OnState},           {"first", Fw::FirstState},     {"middle", Fw::MiddleState},
        {"last", Fw::LastState},       {"alternate", Fw::AlternateState}, {"dragging", Fw::DraggingState},
        {"hidden", Fw::HiddenState},   {"mobile", Fw::MobileState},   {"  HOVER\t", Fw::HoverState},
        {"hovers", Fw::InvalidState},  {"checkeds", Fw::InvalidState}, {"pressed on", Fw::InvalidState},
        {"", Fw::InvalidState},
    };
    // The quotes in the failure message make blanks and the empty text visible.
    for (const auto& c : cases)
        EXPECT_EQ(translateState(c.text), c.value) << "'" << c.text << "'";
}

TEST(UITranslatorTest, AutoFocusPolicies)
{
    const Translation<Fw::AutoFocusPolicy> cases[] = {
        {"first", Fw::AutoFocusFirst}, {" LAST ", Fw::AutoFocusLast}, {"First", Fw::AutoFocusFirst},
        {"none", Fw::AutoFocusNone},   {"lastly", Fw::AutoFocusNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translateAutoFocusPolicy(c.text), c.value) << "'" << c.text << "'";
}

TEST(UITranslatorTest, AnchorEdges)
{
    // Blanks are dropped inside the text as well, so ' t o p ' reads as top. A bare 'center' names
    // no axis and gives AnchorNone.
    const Translation<Fw::AnchorEdge> cases[] = {
        {"left", Fw::AnchorLeft},     {"right", Fw::AnchorRight},
        {"top", Fw::AnchorTop},       {"bottom", Fw::AnchorBottom},
        {"horizontal center", Fw::AnchorHorizontalCenter}, {"VerticalCenter", Fw::AnchorVerticalCenter},
        {" t o p ", Fw::AnchorTop},   {"center", Fw::AnchorNone},
        {"", Fw::AnchorNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translateAnchorEdge(c.text), c.value) << "'" << c.text << "'";
}

TEST(UITranslatorTest, Alignments)
{
    // A single side is centred along that side: 'left' gives AlignLeftCenter. 'middle' is unknown
    // here, although placements take it as center.
    const Translation<Fw::AlignmentFlag> cases[] = {
        {"TOP LEFT", Fw::AlignTopLeft},      {"topright", Fw::AlignTopRight},
        {"bottom left", Fw::AlignBottomLeft}, {"bottomRight", Fw::AlignBottomRight},
        {"left", Fw::AlignLeftCenter},       {"right", Fw::AlignRightCenter},
        {"top", Fw::AlignTopCenter},         {"bottom", Fw::AlignBottomCenter},
        {"center", Fw::AlignCenter},         {"middle", Fw::AlignNone},
        {"", Fw::AlignNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translateAlignment(c.text), c.value) << "'" << c.text << "'";
}

TEST(UITranslatorTest, Placements)
{
    // A centred side may be written in either order, so 'left-center' and 'center-left' agree. A
    // bare 'bottom', which alignments accept, is not a placement.
    const Translation<Fw::AlignmentFlag> cases[] = {
        {"auto", Fw::AlignNone},
        {"", Fw::AlignNone},
        {"top-left", Fw::AlignTopLeft},
        {"TOP-RIGHT", Fw::AlignTopRight},
        {"bottom-left", Fw::AlignBottomLeft},
        {"bottom-right", Fw::AlignBottomRight},
        {"left-center", Fw::AlignLeftCenter},
        {"center-left", Fw::AlignLeftCenter},
        {"right-center", Fw::AlignRightCenter},
        {"center-right", Fw::AlignRightCenter},
        {"top-center", Fw::AlignTopCenter},
        {"center-top", Fw::AlignTopCenter},
        {"bottom-center", Fw::AlignBottomCenter},
        {"center-bottom", Fw::AlignBottomCenter},
        {"center", Fw::AlignCenter},
        {"middle", Fw::AlignCenter},
        // Words it does not know give top-left, blanks included.
        {"bottom", Fw::AlignTopLeft},
        {" center", Fw::AlignTopLeft},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translatePlacement(c.text), c.value) << "'" << c.text << "'";
}
