#pragma once

#include "framework/html/HtmlNode.h"

#include <cstdint>
#include <string_view>

// A cell's span from its node: the attribute, else the alternative one when
// the first is missing or empty. Missing, empty, 0, negative or without digits
// is 1; above 1,000 is 1,000, which bounds the table's grid.
int32_t getTableSpanAttribute(const HtmlNodePtr& node, std::string_view attribute, std::string_view alternative);
