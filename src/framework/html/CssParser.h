#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/html/CssStyleSheet.h"

namespace css {

// Reads a style sheet. Malformed text is never an error: what cannot be used is
// skipped. A text above the size limit gives no rules and one error line.
StyleSheet parse(std::string_view text);

namespace detail {

// One top-level block, as views into the text it was split from.
struct RawBlock
{
    std::string_view selector; // the text before "{", untrimmed; empty for an at-rule
    std::string_view body;     // between the braces
    bool isAtRule = false;
    std::string_view atRule; // "@name prelude", trimmed
};

std::string stripComments(std::string_view text);
std::vector<RawBlock> splitBlocks(std::string_view text);
std::vector<Declaration> parseDeclarations(std::string_view body);
std::vector<std::string> splitSelectorList(std::string_view text);
// The selector without its state and unsupported pseudo-classes; "*" when
// nothing remains.
std::string structuralSelector(std::string_view selector);
// Appends the state pseudo-classes the selector names.
void collectStates(std::string_view selector, std::vector<StateCondition>& conditions, bool negated);

}

}
