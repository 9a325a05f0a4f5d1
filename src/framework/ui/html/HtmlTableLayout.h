#pragma once

#include "framework/html/HtmlNode.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

class UIWidget;

// A cell's span from its node: the attribute, else the alternative one when
// the first is missing or empty. Missing, empty, 0, negative or without digits
// is 1; above 1,000 is 1,000, which bounds the table's grid.
int32_t getTableSpanAttribute(const HtmlNodePtr& node, std::string_view attribute, std::string_view alternative);

// The second pass's columns, counted by cell position: what their cells ask
// for, then the table's content width shared out among them.
class HtmlTableColumnShare
{
public:
    // What a cell asks of its column: its fixed width with paddings, else its
    // percentage, else its minimum content width with paddings (0 for none).
    struct Requirement
    {
        enum class Kind : uint8_t { Fixed, Percent, Minimum } kind = Kind::Minimum;
        int64_t amount = 0;
    };
    static Requirement of(const UIWidget& cell);
    // The n-th cell of a row asks column n.
    // Inline: called once per cell of a table pass.
    void require(size_t column, Requirement requirement);
    size_t columns() const { return m_columns.size(); }
    // No column asks anything; the storage stays for the next table.
    void clear() { m_columns.clear(); }
    // Per column, its width of the table's content width.
    std::vector<int64_t> share(int64_t tableWidth) const;

private:
    // What a column's cells ask, together: one list to grow per cell.
    struct Column
    {
        // -1 for none.
        int64_t fixed = -1;
        int64_t percent = 0;
        // 0 for none.
        int64_t minimum = 0;
    };
    std::vector<Column> m_columns;
};

inline void HtmlTableColumnShare::require(size_t column, Requirement requirement)
{
    if (column >= m_columns.size())
        m_columns.resize(column + 1);
    Column& c = m_columns[column];
    switch (requirement.kind) {
    case Requirement::Kind::Fixed:
        c.fixed = std::max(c.fixed, requirement.amount);
        break;
    case Requirement::Kind::Percent:
        c.percent = std::max(c.percent, requirement.amount);
        break;
    case Requirement::Kind::Minimum:
        c.minimum = std::max(c.minimum, requirement.amount);
        break;
    }
}

// When the table's first pass is held (both passes run together), shares the
// table's width over the cells it placed, to be written with the first pass's
// sizes, and returns true; else returns false.
bool distributeHeldTableColumns(const UIWidget& table);
