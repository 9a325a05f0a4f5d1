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
    size_t columns() const { return m_fixed.size(); }
    // No column asks anything; the storage stays for the next table.
    void clear()
    {
        m_fixed.clear();
        m_percent.clear();
        m_minimum.clear();
    }
    // Per column, its width of the table's content width.
    std::vector<int64_t> share(int64_t tableWidth) const;

private:
    // Per column: the fixed width (-1 for none), the percentage and the
    // minimum width (0 for none).
    std::vector<int64_t> m_fixed;
    std::vector<int64_t> m_percent;
    std::vector<int64_t> m_minimum;
};

inline void HtmlTableColumnShare::require(size_t column, Requirement requirement)
{
    if (column >= m_fixed.size()) {
        m_fixed.resize(column + 1, -1);
        m_percent.resize(column + 1, 0);
        m_minimum.resize(column + 1, 0);
    }
    switch (requirement.kind) {
    case Requirement::Kind::Fixed:
        m_fixed[column] = std::max(m_fixed[column], requirement.amount);
        break;
    case Requirement::Kind::Percent:
        m_percent[column] = std::max(m_percent[column], requirement.amount);
        break;
    case Requirement::Kind::Minimum:
        m_minimum[column] = std::max(m_minimum[column], requirement.amount);
        break;
    }
}

// When the table's first pass is held (both passes run together), shares the
// table's width over the cells it placed, to be written with the first pass's
// sizes, and returns true; else returns false.
bool distributeHeldTableColumns(const UIWidget& table);
