#pragma once

#include "framework/html/HtmlNode.h"

#include <cstdint>
#include <string_view>

class UIWidget;

// A cell's span from its node: the attribute, else the alternative one when
// the first is missing or empty. Missing, empty, 0, negative or without digits
// is 1; above 1,000 is 1,000, which bounds the table's grid.
int32_t getTableSpanAttribute(const HtmlNodePtr& node, std::string_view attribute, std::string_view alternative);
// While both table passes run together, the first pass leaves the widths of
// the cells in the rows the second pass sizes (the table's own rows and those
// of its row groups); the second calls this before writing its own, which
// writes the others and drops those. So a layout that changes nothing writes
// nothing, where each pass would otherwise resize the cells the other sized.
void supersedeTableCellWidths(const UIWidget& table);
