#pragma once

#include <string>

// The value a node keeps for one property of one state key.
struct HtmlStyleValue
{
    std::string value;
    // The HTML id of the widget whose node handed the value down; empty for a
    // value set on the node itself.
    std::string inheritedFrom;
    bool important = false;
    // Set by a rule whose selector list is exactly "*".
    bool fromUniversal = false;

    bool isReplaceable() const { return !important && (fromUniversal || !inheritedFrom.empty()); }
};
