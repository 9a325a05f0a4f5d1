/*
 * Turns words into widget enumeration values through small constant tables, one per function. Each
 * function takes its text by value, normalises that copy and hands it to lookUp with the value to
 * give for an unknown word. The functions differ in how much they normalise, so a spelling
 * accepted by one may be unknown to another.
 */
#include "framework/ui/UITranslator.h"

#include "framework/core/stdext/StringUtils.h"

#include <string_view>
#include <utility>

namespace {

// Compares exactly and in table order, so the table words must be written in the form the callers
// normalise to: lower case, and without blanks where those are removed. The table size is deduced,
// so a new word needs only a new row.
template<typename T, size_t N>
T lookUp(const std::string& text, const std::pair<std::string_view, T> (&table)[N], T otherwise)
{
    for (const auto& [word, value] : table) {
        if (text == word)
            return value;
    }
    return otherwise;
}

}

Fw::WidgetState translateState(std::string text)
{
    static constexpr std::pair<std::string_view, Fw::WidgetState> words[] = {
        {"active", Fw::ActiveState},     {"focus", Fw::FocusState},   {"hover", Fw::HoverState},
        {"pressed", Fw::PressedState},   {"checked", Fw::CheckedState}, {"disabled", Fw::DisabledState},
        {"on", Fw::OnState},             {"first", Fw::FirstState},   {"middle", Fw::MiddleState},
        {"last", Fw::LastState},         {"alternate", Fw::AlternateState}, {"dragging", Fw::DraggingState},
        {"hidden", Fw::HiddenState},     {"mobile", Fw::MobileState},
    };
    stdext::toLowerInPlace(text);
    // Only the ends are trimmed: " Hover " is found, but a blank inside a word makes it unknown.
    stdext::trim(text);
    return lookUp(text, words, Fw::InvalidState);
}

Fw::AutoFocusPolicy translateAutoFocusPolicy(std::string text)
{
    static constexpr std::pair<std::string_view, Fw::AutoFocusPolicy> words[] = {
        {"first", Fw::AutoFocusFirst},
        {"last", Fw::AutoFocusLast},
    };
    stdext::toLowerInPlace(text);
    stdext::trim(text);
    return lookUp(text, words, Fw::AutoFocusNone);
}

Fw::AnchorEdge translateAnchorEdge(std::string text)
{
    static constexpr std::pair<std::string_view, Fw::AnchorEdge> words[] = {
        {"left", Fw::AnchorLeft},
        {"right", Fw::AnchorRight},
        {"top", Fw::AnchorTop},
        {"bottom", Fw::AnchorBottom},
        {"horizontalcenter", Fw::AnchorHorizontalCenter},
        {"verticalcenter", Fw::AnchorVerticalCenter},
    };
    stdext::toLowerInPlace(text);
    stdext::removeWhitespace(text);
    return lookUp(text, words, Fw::AnchorNone);
}

// A single edge is centred on the other axis, so "left" gives AlignLeftCenter. Hyphens are not
// removed, so "top-left" is unknown here and gives AlignNone.
Fw::AlignmentFlag translateAlignment(std::string text)
{
    static constexpr std::pair<std::string_view, Fw::AlignmentFlag> words[] = {
        {"topleft", Fw::AlignTopLeft},       {"topright", Fw::AlignTopRight}, {"bottomleft", Fw::AlignBottomLeft},
        {"bottomright", Fw::AlignBottomRight}, {"left", Fw::AlignLeftCenter}, {"right", Fw::AlignRightCenter},
        {"top", Fw::AlignTopCenter},         {"bottom", Fw::AlignBottomCenter}, {"center", Fw::AlignCenter},
    };
    stdext::toLowerInPlace(text);
    stdext::removeWhitespace(text);
    return lookUp(text, words, Fw::AlignNone);
}

// Hyphens are part of the words and blanks are kept. Pairs with "center" are listed in both
// orders, corners only with the vertical edge first, so "right-top" is unknown and gives
// AlignTopLeft, as does a bare "top".
Fw::AlignmentFlag translatePlacement(std::string text)
{
    static constexpr std::pair<std::string_view, Fw::AlignmentFlag> words[] = {
        {"auto", Fw::AlignNone},
        {"", Fw::AlignNone},
        {"top-left", Fw::AlignTopLeft},
        {"top-right", Fw::AlignTopRight},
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
    };
    stdext::toLowerInPlace(text);
    return lookUp(text, words, Fw::AlignTopLeft);
}
