// The first table pass: cells placed on a grid by their column and row spans,
// column widths from the cells and fitted to the room there is, then the
// widths and heights of cells, rows, row groups, captions and the table.
// Positions are the position pass's; every size written here is resolved.
#include "framework/core/stdext/StringUtils.h"
#include "framework/html/HtmlAttributeChanges.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "framework/ui/html/HtmlTableLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Bounds the occupancy list and the per-cell loops.
constexpr int64_t MaxSpan = 1000;
static_assert(MaxSpan <= std::numeric_limits<uint16_t>::max(), "a cell record keeps its spans in 16 bits");

int32_t clampToInt(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool isAutoUnit(CssUnit unit)
{
    return unit == CssUnit::Auto || unit == CssUnit::FitContent;
}

bool isAutoOrPercentUnit(CssUnit unit)
{
    return isAutoUnit(unit) || unit == CssUnit::Percent;
}

constexpr int32_t NotResolved = std::numeric_limits<int32_t>::min();

// The pixels a length is resolved to in the layout of the epoch, or NotResolved.
int32_t resolvedNow(const CssLength& length, int32_t epoch)
{
    return !length.pending && length.epoch == epoch ? length.pixels : NotResolved;
}

// One placed cell; the grid is a list of these per row.
struct HtmlTableCellEntry
{
    // Built in place (a temporary of this size costs more than its fields),
    // which every compiler allows only through a constructor.
    HtmlTableCellEntry(UIWidget* cell, uint32_t column, uint32_t columnSpan, uint32_t rowSpan,
                       int32_t preferredHeight, CssUnit widthUnit, CssUnit heightUnit, bool onHtml,
                       int64_t marginX, int64_t paddingX, int64_t paddingY, Size currentSize,
                       int32_t widthResolvedNow, int32_t heightResolvedNow)
        : cell(cell), column(column), columnSpan(static_cast<uint16_t>(columnSpan)),
          rowSpan(static_cast<uint16_t>(rowSpan)),
          preferredHeight(preferredHeight), widthUnit(widthUnit), heightUnit(heightUnit),
          onHtml(onHtml), marginX(marginX), paddingX(paddingX), paddingY(paddingY), currentSize(currentSize),
          widthResolvedNow(widthResolvedNow), heightResolvedNow(heightResolvedNow)
    {}

    // Not held: no script runs until the cells are written, and then only
    // the cells still in their rows (which the pass holds) are.
    UIWidget* cell = nullptr;
    uint32_t column = 0;
    // At most MaxSpan each.
    uint16_t columnSpan = 1;
    uint16_t rowSpan = 1;
    int32_t preferredHeight = 0;
    // Read once while placing; the later steps work from these.
    CssUnit widthUnit = CssUnit::Auto;
    CssUnit heightUnit = CssUnit::Auto;
    bool onHtml = false;
    int64_t marginX = 0;
    int64_t paddingX = 0;
    int64_t paddingY = 0;
    // The cell as it was, to leave alone what would not change: its size,
    // and the pixels its lengths are resolved to in this layout (NotResolved
    // for none).
    Size currentSize;
    int32_t widthResolvedNow = NotResolved;
    int32_t heightResolvedNow = NotResolved;
    // The sizes to resolve the lengths to, and the size to write when the
    // passes end, -1 for none: each cell is resized at most once, and not at
    // all when nothing changed.
    int32_t resolvedWidth = -1;
    int32_t width = -1;
    int32_t height = -1;
};

// What a layout fills and empties again: kept between layouts, since a
// large table would otherwise allocate it, and have the system map its pages
// in, on every layout.
struct HtmlTableStorage
{
    std::vector<UIWidgetPtr> groups;
    std::vector<UIWidgetPtr> rows;
    std::vector<UIWidgetPtr> captions;
    std::vector<int32_t> groupOfRow;
    std::vector<HtmlTableCellEntry> cells;
    std::vector<size_t> rowStart;
    std::vector<int32_t> widths;
    // Bytes, not bits: set and read once per cell.
    std::vector<uint8_t> fixed;
    std::vector<int64_t> spans;
    std::vector<int32_t> rowHeights;
    std::vector<int64_t> groupHeights;
    std::vector<std::pair<UIWidget*, int32_t>> pending;
    HtmlTableColumnShare columns;

    void clear()
    {
        groups.clear();
        rows.clear();
        captions.clear();
        groupOfRow.clear();
        cells.clear();
        rowStart.clear();
        widths.clear();
        fixed.clear();
        spans.clear();
        rowHeights.clear();
        groupHeights.clear();
        pending.clear();
        columns.clear();
    }
};

// A layout takes it whole (a swap moves the lists, it copies none) and gives
// it back emptied; one nested in another (run by a script) starts from
// nothing. Never destroyed, like the layout queue, for a layout run from an
// exit handler.
HtmlTableStorage& spareStorage()
{
    static HtmlTableStorage& storage = *new HtmlTableStorage;
    return storage;
}

// The spans read from the cells' nodes in the last table pass, by each cell's
// place in it: the nodes lie apart from their cells, and reading the
// attributes again on every pass costs a trip to each. Good while no node's
// attributes changed and no node ended since (htmlAttributeChanges).
struct CellSpans
{
    const HtmlNode* node = nullptr;
    int32_t columns = 1;
    int32_t rows = 1;
};
struct SpanMemo
{
    uint64_t changes = 0;
    std::vector<CellSpans> cells;
};

// Never destroyed, like the spare storage.
SpanMemo& spanMemo()
{
    static SpanMemo& memo = *new SpanMemo;
    return memo;
}

// The widget's size, or the resolved pixels of its length when the size is unset.
int64_t sizeOrPixels(int32_t size, const CssLength& length)
{
    return size < 0 && length.pixels >= 0 ? length.pixels : size;
}

}

int32_t getTableSpanAttribute(const HtmlNodePtr& node, std::string_view attribute, std::string_view alternative)
{
    if (!node)
        return 1;
    // Read in place: the names are lower case already, and most cells have no attributes at all.
    const HtmlAttributes& attributes = node->getAttributes();
    if (attributes.empty())
        return 1;
    const std::string* text = attributes.find(attribute);
    if ((!text || text->empty()) && !alternative.empty())
        text = attributes.find(alternative);
    if (!text || text->empty())
        return 1;
    const int64_t span = stdext::parseRoundedInt(*text);
    return span > 0 ? static_cast<int32_t>(std::min(span, MaxSpan)) : 1;
}

// The pass reaches the CSS lengths of the table's parts directly.
class HtmlTableLayout
{
public:
    explicit HtmlTableLayout(UIWidget& table) : m_table(table) { std::swap(m_s, spareStorage()); }
    ~HtmlTableLayout()
    {
        // Letting the parts go may run scripts, and so other layouts.
        m_s.clear();
        if (m_s.cells.capacity() > spareStorage().cells.capacity())
            std::swap(m_s, spareStorage());
    }
    HtmlTableLayout(const HtmlTableLayout&) = delete;
    HtmlTableLayout& operator=(const HtmlTableLayout&) = delete;
    void run();
    // The second pass over the cells placed here, in place of its own walk:
    // the rows it walks are the table's own and those of its row groups.
    bool distributeColumns();
    // The cells' sizes, once each.
    void writeCellSizes();

private:
    void collectParts();
    void placeCells();
    void prefetchRowsAhead(size_t row) const;
    void sizeColumns();
    void shrinkColumns();
    void writeSizes();
    // Walked by the second pass too.
    bool isSharedRow(size_t row) const;
    static bool isSettled(const HtmlTableCellEntry& e);
    // The cell keeps its size and lengths: nothing to write, or nothing that
    // would change while no other part was resized.
    bool isLeftAlone(const HtmlTableCellEntry& e) const
    {
        return (e.width < 0 && e.height < 0) || (!m_partResized && isSettled(e));
    }

    void writeWidth(UIWidget& widget, int32_t width);
    void writeHeight(UIWidget& widget, int32_t height);

    UIWidget& m_table;
    // The storage, named as the pass uses it.
    HtmlTableStorage m_s;
    std::vector<UIWidgetPtr>& m_groups = m_s.groups;
    std::vector<UIWidgetPtr>& m_rows = m_s.rows;
    std::vector<UIWidgetPtr>& m_captions = m_s.captions;
    // Per row, the index of its group in m_groups, -1 for the table's own rows.
    std::vector<int32_t>& m_groupOfRow = m_s.groupOfRow;
    // The grid: the cells of row n are m_cells[m_rowStart[n]] up to m_cells[m_rowStart[n + 1]].
    std::vector<HtmlTableCellEntry>& m_cells = m_s.cells;
    std::vector<size_t>& m_rowStart = m_s.rowStart;
    uint32_t m_columnCount = 0;
    std::vector<int32_t>& m_widths = m_s.widths;
    std::vector<uint8_t>& m_fixed = m_s.fixed;
    int32_t m_padX = 0;
    int32_t m_tableContent = 0;
    bool m_shrinkFixedCells = false;
    // A part other than a cell was resized: its layout may have run scripts
    // that changed the cells since they were read.
    bool m_partResized = false;
    // Set by the second pass, which has each cell at hand as it sizes it:
    // whether the cells were checked there, and whether one will change.
    bool m_cellsChecked = false;
    bool m_cellChanges = false;
};

namespace {

// The first pass of the table whose two passes run together (logic thread
// only), kept for the second; set and reset by layoutHtmlTableWithColumns alone.
struct HeldTableLayout
{
    const UIWidget* table = nullptr;
    std::optional<HtmlTableLayout> layout;
};
HeldTableLayout* heldTableLayout = nullptr;

}

bool distributeHeldTableColumns(const UIWidget& table)
{
    if (!heldTableLayout || heldTableLayout->table != &table || !heldTableLayout->layout)
        return false;
    heldTableLayout->layout->distributeColumns();
    return true;
}

void UIWidget::layoutHtmlTableWithColumns()
{
    const UIWidgetPtr self = asWidgetPtr();
    HeldTableLayout held{this, std::nullopt};
    {
        // Restores the outer table's record however the passes end.
        struct Scope
        {
            HeldTableLayout* outer;
            ~Scope() { heldTableLayout = outer; }
        } scope{std::exchange(heldTableLayout, &held)};
        layoutHtmlTable();
        distributeTableColumns();
    }
    if (held.layout)
        held.layout->writeCellSizes();
}

void UIWidget::layoutHtmlTable()
{
    if (m_css.display != DisplayType::Table)
        return;
    // Held for the whole pass: resizing may run scripts that drop the table.
    const UIWidgetPtr self = asWidgetPtr();
    if (heldTableLayout && heldTableLayout->table == this && !heldTableLayout->layout) {
        // The second pass follows: the cells are written after it.
        heldTableLayout->layout.emplace(*this).run();
        return;
    }
    HtmlTableLayout layout(*this);
    layout.run();
    layout.writeCellSizes();
}

void HtmlTableLayout::run()
{
    collectParts();
    if (m_rows.empty())
        return;
    placeCells();
    if (m_columnCount == 0)
        return;
    sizeColumns();
    shrinkColumns();
    writeSizes();
}

bool HtmlTableLayout::isSharedRow(size_t row) const
{
    const int32_t group = m_groupOfRow[row];
    return group < 0 || m_groups[group]->m_parent.get() == &m_table;
}

bool HtmlTableLayout::distributeColumns()
{
    const int64_t tableWidth =
        std::max<int64_t>(0, int64_t{m_table.getWidth()} - m_table.m_padding.left - m_table.m_padding.right);
    if (tableWidth <= 0 || m_cells.empty())
        return false;
    // What the cells ask was gathered while they were placed.
    const HtmlTableColumnShare& columns = m_s.columns;
    if (columns.columns() == 0)
        return false;
    const std::vector<int64_t> widths = columns.share(tableWidth);
    // Nothing below runs a script: whether a part was resized is known.
    bool changes = false;
    for (size_t n = 0; n < m_rows.size(); ++n) {
        const bool shared = isSharedRow(n);
        for (size_t k = m_rowStart[n]; k < m_rowStart[n + 1]; ++k) {
            HtmlTableCellEntry& e = m_cells[k];
            if (shared)
                e.width = clampToInt(std::max<int64_t>(0, widths[k - m_rowStart[n]] - e.paddingX));
            changes |= !isLeftAlone(e);
        }
    }
    m_cellsChecked = true;
    m_cellChanges = changes;
    return true;
}

// The cell as read already has its sizes and resolved lengths.
bool HtmlTableLayout::isSettled(const HtmlTableCellEntry& e)
{
    return e.onHtml && (e.width < 0 || e.width == e.currentSize.width()) &&
           (e.height < 0 || e.height == e.currentSize.height()) &&
           (e.resolvedWidth < 0 || e.resolvedWidth == e.widthResolvedNow) &&
           (e.height < 0 || e.height == e.heightResolvedNow);
}

void HtmlTableLayout::writeCellSizes()
{
    // Scripts run by the other parts' resizing may have taken cells out of
    // their rows: those are left alone. Nothing below runs a script until the
    // cells that change are held and resized.
    const auto leftAlone = [this](const HtmlTableCellEntry& e) { return isLeftAlone(e); };
    // In steady state no cell changes: the rows need not be walked at all.
    if (m_cellsChecked ? !m_cellChanges : std::all_of(m_cells.begin(), m_cells.end(), leftAlone))
        return;
    const int32_t epoch = htmlLayoutEpoch();
    std::vector<std::pair<UIWidgetPtr, Size>> changed;
    for (size_t n = 0; n < m_rows.size(); ++n) {
        const UIWidgetList& children = m_rows[n]->getChildrenList();
        size_t j = 0;
        for (size_t k = m_rowStart[n]; k < m_rowStart[n + 1]; ++k) {
            const HtmlTableCellEntry& e = m_cells[k];
            // A cell taken out is skipped alone: the cells after it are still found.
            const size_t from = j;
            while (j < children.size() && children[j].get() != e.cell)
                ++j;
            if (j == children.size()) {
                j = from;
                continue;
            }
            if (leftAlone(e))
                continue;
            UIWidget& cell = *children[j];
            if (e.resolvedWidth >= 0)
                cell.m_css.width.setResolved(e.resolvedWidth, epoch);
            if (e.height >= 0)
                cell.m_css.height.setResolved(e.height, epoch);
            const Size size(e.width < 0 ? cell.getWidth() : e.width, e.height < 0 ? cell.getHeight() : e.height);
            // Outside HTML a resize also keeps a pixel length in step, changed or not.
            if (size != cell.getSize() || !cell.isOnHtml())
                changed.emplace_back(children[j], size);
        }
    }
    for (const auto& [cell, size] : changed)
        cell->resize(size.width(), size.height());
}

void HtmlTableLayout::collectParts()
{
    // Rows that are the table's own children come first, then those of the
    // row groups, the last group found first.
    // Nothing here runs a script: the children lists are read in place.
    std::vector<std::pair<UIWidget*, int32_t>>& stack = m_s.pending;
    stack.assign(1, {&m_table, -1});
    while (!stack.empty()) {
        const auto [widget, group] = stack.back();
        stack.pop_back();
        for (const UIWidgetPtr& child : widget->getChildrenList()) {
            if (!child)
                continue;
            const DisplayType display = child->getDisplay();
            if (isRowGroup(display)) {
                m_groups.push_back(child);
                stack.emplace_back(child.get(), static_cast<int32_t>(m_groups.size() - 1));
            } else if (display == DisplayType::TableRow) {
                m_rows.push_back(child);
                m_groupOfRow.push_back(group);
            } else if (display == DisplayType::TableCaption && widget == &m_table) {
                m_captions.push_back(child);
            }
        }
    }
}

void HtmlTableLayout::placeCells()
{
    m_padX = clampToInt(int64_t{m_table.getPaddingLeft()} + m_table.getPaddingRight());
    m_tableContent = m_table.getWidth() < 1 ? 0 : clampToInt(std::max<int64_t>(0, int64_t{m_table.getWidth()} - m_padX));

    // Per column, the first row a span from an earlier row no longer covers:
    // a column is free in row i when this is i or less, so nothing needs
    // counting down at the end of each row.
    std::vector<int64_t>& occupied = m_s.spans;
    const size_t rowCount = m_rows.size();
    const int32_t epoch = htmlLayoutEpoch();
    m_rowStart.assign(1, 0);
    m_widths.clear();
    m_fixed.clear();
    m_rowStart.reserve(rowCount + 1);
    size_t children = 0;
    for (const UIWidgetPtr& row : m_rows)
        children += row->getChildrenList().size();
    m_cells.reserve(children);
    SpanMemo& memo = spanMemo();
    if (const uint64_t changes = htmlAttributeChanges(); memo.changes != changes) {
        memo.cells.clear();
        memo.changes = changes;
    }
    std::vector<CellSpans>& spans = memo.cells;
    // The cell's place in the grid, m_cells.size() without the division.
    size_t place = 0;
    for (size_t i = 0; i < rowCount; ++i) {
        const bool shared = isSharedRow(i);
        const auto row = static_cast<int64_t>(i);
        const size_t rowFirst = place;
        size_t col = 0;
        const auto skipOccupied = [&] {
            while (col < occupied.size() && occupied[col] > row)
                ++col;
        };
        const UIWidgetList& cells = m_rows[i]->getChildrenList();
        prefetchRowsAhead(i);
        for (const UIWidgetPtr& cell : cells) {
            if (!cell || cell->getDisplay() != DisplayType::TableCell)
                continue;
            skipOccupied();
            const HtmlNode* node = cell->m_htmlNode.get();
            if (place >= spans.size() || spans[place].node != node) {
                const CellSpans read{node, getTableSpanAttribute(cell->m_htmlNode, "colspan", {}),
                                     getTableSpanAttribute(cell->m_htmlNode, "rowspan", "colrows")};
                if (place < spans.size())
                    spans[place] = read;
                else
                    spans.push_back(read);
            }
            const size_t colspan = static_cast<size_t>(spans[place].columns);
            int64_t rowspan = spans[place].rows;
            // One column: skipOccupied stopped on a free one or past the end.
            if (colspan == 1 && occupied.size() <= col)
                occupied.resize(col + 1, 0);
            for (; colspan > 1;) {
                if (occupied.size() < col + colspan)
                    occupied.resize(col + colspan, 0);
                size_t k = 0;
                while (k < colspan && occupied[col + k] <= row)
                    ++k;
                if (k == colspan)
                    break;
                col += k + 1;
                skipOccupied();
            }
            m_columnCount = std::max<uint32_t>(m_columnCount, static_cast<uint32_t>(col + colspan));
            rowspan = std::max<int64_t>(1, std::min<int64_t>(rowspan, static_cast<int64_t>(rowCount - i)));

            UIWidget& c = *cell;
            const CssLength& cssWidth = c.m_css.width;
            const int64_t hm = int64_t{c.getMarginLeft()} + c.getMarginRight();
            const int64_t hp = int64_t{c.getPaddingLeft()} + c.getPaddingRight();
            int64_t preferred = std::max<int64_t>(sizeOrPixels(c.getWidth(), cssWidth), 0) + hm + hp;
            bool fixed = false;
            if (cssWidth.unit == CssUnit::Px) {
                preferred = int64_t{cssWidth.value} + hm + hp;
                fixed = true;
            } else if (cssWidth.unit == CssUnit::Percent && m_tableContent > 0) {
                const double share = std::round(static_cast<double>(m_tableContent) * cssWidth.value / 100.0);
                preferred = int64_t{clampToInt(static_cast<int64_t>(std::clamp(share, -4e18, 4e18)))} + hm + hp;
                fixed = true;
            }

            const CssLength& cssHeight = c.m_css.height;
            int64_t h = sizeOrPixels(c.getHeight(), cssHeight);
            if (cssHeight.unit == CssUnit::Px) {
                h = cssHeight.value;
            } else if (isAutoUnit(cssHeight.unit) && !c.m_children.empty()) {
                // A cell without children has no content height.
                const int32_t content = c.getTableCellContentHeight();
                if (content >= 0)
                    h = content;
            }
            const int64_t preferredHeight = std::max<int64_t>(h, 0) + c.getPaddingTop() + c.getPaddingBottom();

            m_cells.emplace_back(cell.get(), static_cast<uint32_t>(col), static_cast<uint32_t>(colspan),
                                 static_cast<uint32_t>(rowspan), clampToInt(preferredHeight), cssWidth.unit, cssHeight.unit, c.isOnHtml(), hm, hp,
                                 int64_t{c.getPaddingTop()} + c.getPaddingBottom(), c.getSize(),
                                 resolvedNow(cssWidth, epoch), resolvedNow(cssHeight, epoch));
            // The second pass's column: the n-th cell of a row is in column n, spans or not.
            if (shared) {
                // A cell without content and with neither a pixel nor a
                // percent width asks nothing (most cells): no call for it.
                const bool asks = !c.m_children.empty() ||
                    ((cssWidth.unit == CssUnit::Px || cssWidth.unit == CssUnit::Percent) && cssWidth.value > 0);
                m_s.columns.require(place - rowFirst,
                                    asks ? HtmlTableColumnShare::of(c) : HtmlTableColumnShare::Requirement{});
            }
            // The first pass's: a spanning cell asks each of its columns for
            // an equal share, rounded up.
            if (m_widths.size() < col + colspan) {
                m_widths.resize(col + colspan, 0);
                m_fixed.resize(col + colspan, 0);
            }
            const int32_t share = colspan == 1 ? clampToInt(preferred)
                                               : clampToInt((int64_t{clampToInt(preferred)} + colspan - 1) / colspan);
            for (size_t k = 0; k < colspan; ++k) {
                m_widths[col + k] = std::max(m_widths[col + k], share);
                if (fixed)
                    m_fixed[col + k] = 1;
            }
            for (size_t k = 0; k < colspan; ++k)
                occupied[col + k] = std::max(occupied[col + k], row + rowspan);
            col += colspan;
            ++place;
        }
        m_rowStart.push_back(place);
    }
}

void HtmlTableLayout::prefetchRowsAhead(size_t row) const
{
    // The cells lie apart: asked for two rows ahead, they arrive together,
    // not one by one. Their nodes are read only when a cell's spans are not
    // known from the last pass.
    if (row + 2 < m_rows.size()) {
        for (const UIWidgetPtr& cell : m_rows[row + 2]->getChildrenList()) {
            if (const UIWidget* widget = cell.get()) {
                // Every line the pass reads of a cell: the widget keeps them
                // together, from its margins to its CSS height.
                const auto first = reinterpret_cast<uintptr_t>(&widget->m_margin) & ~uintptr_t{63};
                const auto last = reinterpret_cast<uintptr_t>(&widget->m_css.height + 1) - 1;
                for (uintptr_t line = first; line <= last; line += 64)
                    __builtin_prefetch(reinterpret_cast<const void*>(line));
            }
        }
    }
}

void HtmlTableLayout::sizeColumns()
{
    // The columns are as wide as their cells asked while placed.
    // Grow to the table's content width: the free columns share the rest.
    int64_t sum = 0;
    for (const int32_t width : m_widths)
        sum += width;
    const int64_t target = m_tableContent > 0 ? std::max<int64_t>(m_tableContent, sum) : sum;
    if (sum >= target)
        return;
    const int64_t extra = target - sum;
    int64_t takers = std::count(m_fixed.begin(), m_fixed.end(), uint8_t{0});
    const bool everyColumn = takers == 0;
    if (everyColumn)
        takers = m_columnCount;
    const int64_t each = extra / takers;
    int64_t rest = extra % takers;
    for (uint32_t i = 0; i < m_columnCount; ++i) {
        if (!everyColumn && m_fixed[i])
            continue;
        int64_t grown = int64_t{m_widths[i]} + each;
        if (rest > 0) {
            ++grown;
            --rest;
        }
        m_widths[i] = clampToInt(grown);
    }
}

void HtmlTableLayout::shrinkColumns()
{
    const CssUnit unit = m_table.m_css.width.unit;
    const bool percent = unit == CssUnit::Percent && m_tableContent > 0;
    const UIWidgetPtr parent = m_table.getParent();
    if (!(isAutoUnit(unit) || percent) || !parent)
        return;

    const int64_t available = percent
        ? m_tableContent
        : int64_t{parent->getWidth()} - parent->getPaddingLeft() - parent->getPaddingRight() -
            std::max(0, m_table.getMarginLeft()) - std::max(0, m_table.getMarginRight()) - m_padX;
    int64_t total = 0;
    int64_t fixedSum = 0;
    for (uint32_t i = 0; i < m_columnCount; ++i) {
        total += m_widths[i];
        if (m_fixed[i])
            fixedSum += m_widths[i];
    }
    if (available <= 0 || available >= total)
        return;

    const bool scaleAll = fixedSum >= available || total == fixedSum;
    m_shrinkFixedCells = scaleAll && fixedSum > 0;
    const int64_t denominator = scaleAll ? total : total - fixedSum;
    const int64_t numerator = scaleAll ? available : available - fixedSum;
    int64_t newSum = 0;
    for (uint32_t i = 0; i < m_columnCount; ++i) {
        if (scaleAll || !m_fixed[i]) {
            m_widths[i] = clampToInt(std::max<int64_t>(1, int64_t{m_widths[i]} * numerator / denominator));
            newSum += m_widths[i];
        }
    }
    // The truncated pixels go one at a time to the first columns.
    for (uint32_t i = 0; i < m_columnCount && newSum < numerator; ++i) {
        if (scaleAll || !m_fixed[i]) {
            m_widths[i] = clampToInt(int64_t{m_widths[i]} + 1);
            ++newSum;
        }
    }
}

// A part of the page already of the size is left as setRect would leave it:
// its size came from setRect, within its limits, and only a part outside the
// page has a pixel length to keep in step.
void HtmlTableLayout::writeWidth(UIWidget& widget, int32_t width)
{
    if (!widget.isOnHtml() || widget.getWidth() != width)
        m_partResized |= widget.setRect(Rect(widget.getPosition(), Size(width, widget.getHeight())));
    widget.m_css.width.setResolved(width, htmlLayoutEpoch());
}

void HtmlTableLayout::writeHeight(UIWidget& widget, int32_t height)
{
    if (!widget.isOnHtml() || widget.getHeight() != height)
        m_partResized |= widget.setRect(Rect(widget.getPosition(), Size(widget.getWidth(), height)));
    widget.m_css.height.setResolved(height, htmlLayoutEpoch());
}

void HtmlTableLayout::writeSizes()
{
    int64_t sum = 0;
    for (const int32_t width : m_widths)
        sum += width;
    const int32_t tableSum = clampToInt(sum);

    // The cells first: writing the other parts may run scripts.
    const size_t rowCount = m_rows.size();
    std::vector<int32_t>& rowHeights = m_s.rowHeights;
    rowHeights.assign(rowCount, 0);
    for (size_t n = 0; n < rowCount; ++n) {
        for (size_t k = m_rowStart[n]; k < m_rowStart[n + 1]; ++k) {
            HtmlTableCellEntry& e = m_cells[k];
            const uint32_t span = std::min<uint32_t>(e.columnSpan, m_columnCount - e.column);
            if (span == 0)
                continue;
            int64_t cellWidth = m_widths[e.column];
            for (uint32_t c = 1; c < span; ++c)
                cellWidth += m_widths[e.column + c];
            const int32_t inner =
                clampToInt(std::max<int64_t>(0, std::max<int64_t>(0, cellWidth - e.marginX) - e.paddingX));
            const CssUnit unit = e.widthUnit;
            if ((isAutoOrPercentUnit(unit) && cellWidth >= 1) ||
                (m_shrinkFixedCells && unit == CssUnit::Px && cellWidth > 0 && inner < e.currentSize.width())) {
                e.resolvedWidth = inner;
                e.width = inner;
            }

            // Most cells are over one row: their height needs no share.
            if (e.rowSpan == 1) {
                rowHeights[n] = std::max(rowHeights[n], e.preferredHeight);
                continue;
            }
            int64_t perRow = e.preferredHeight;
            perRow = perRow >= 0 ? (perRow + e.rowSpan - 1) / e.rowSpan : perRow / e.rowSpan;
            for (size_t r = n; r < n + e.rowSpan && r < rowCount; ++r)
                rowHeights[r] = std::max(rowHeights[r], clampToInt(perRow));
        }
        // The row's height is known once its own cells are in (the earlier
        // rows' spans are): a cell over several rows takes the height of its
        // first one.
        if (rowHeights[n] <= 0)
            continue;
        for (size_t k = m_rowStart[n]; k < m_rowStart[n + 1]; ++k) {
            HtmlTableCellEntry& e = m_cells[k];
            if (isAutoUnit(e.heightUnit))
                e.height = clampToInt(std::max<int64_t>(0, int64_t{rowHeights[n]} - e.paddingY));
        }
    }

    if (isAutoUnit(m_table.m_css.width.unit) && int64_t{m_padX} + tableSum > 0)
        writeWidth(m_table, tableSum);
    for (const UIWidgetPtr& row : m_rows) {
        if (isAutoOrPercentUnit(row->m_css.width.unit) && tableSum > 0)
            writeWidth(*row, tableSum);
    }

    std::vector<int64_t>& groupHeights = m_s.groupHeights;
    groupHeights.assign(m_groups.size(), 0);
    for (size_t n = 0; n < rowCount; ++n) {
        UIWidget& row = *m_rows[n];
        if (rowHeights[n] > 0 && isAutoUnit(row.m_css.height.unit))
            writeHeight(row, rowHeights[n]);
        const int64_t height = rowHeights[n] >= 1 ? rowHeights[n]
                                                  : std::max<int64_t>(0, sizeOrPixels(row.getHeight(), row.m_css.height));
        const int64_t outer = height + row.getPaddingTop() + row.getPaddingBottom() + row.getMarginTop() +
                              row.getMarginBottom();
        if (m_groupOfRow[n] >= 0)
            groupHeights[m_groupOfRow[n]] += outer;
    }

    for (size_t g = 0; g < m_groups.size(); ++g) {
        UIWidget& group = *m_groups[g];
        if (isAutoOrPercentUnit(group.m_css.width.unit) && tableSum > 0)
            writeWidth(group, tableSum);
        if (isAutoUnit(group.m_css.height.unit) && groupHeights[g] > 0)
            writeHeight(group, clampToInt(groupHeights[g]));
    }
    for (const UIWidgetPtr& caption : m_captions) {
        if (isAutoOrPercentUnit(caption->m_css.width.unit) && tableSum > 0)
            writeWidth(*caption, tableSum);
    }

    int64_t tableHeight = 0;
    for (const UIWidgetPtr& child : m_table.getChildrenList()) {
        if (!child || !isTablePart(child->getDisplay()))
            continue;
        tableHeight += std::max<int64_t>(0, sizeOrPixels(child->getHeight(), child->m_css.height)) +
                       child->getPaddingTop() + child->getPaddingBottom() + child->getMarginTop() +
                       child->getMarginBottom();
    }
    if (isAutoUnit(m_table.m_css.height.unit) && tableHeight > 0)
        writeHeight(m_table, clampToInt(tableHeight));
}

int32_t UIWidget::getTableCellContentHeight()
{
    const int64_t available = std::max<int64_t>(0, int64_t{getWidth()} - m_padding.left - m_padding.right);
    int64_t total = 0;
    int64_t lineWidth = 0;
    int64_t lineHeight = 0;
    bool any = false;
    for (const UIWidgetPtr& child : m_children) {
        if (!child || !child->m_css.inFlow || child->m_css.display == DisplayType::None ||
            child->m_css.floatMode != FloatMode::None || child->m_css.positionType == PositionType::Absolute)
            continue;
        const int64_t ow =
            std::max<int64_t>(0, int64_t{child->getWidth()} + child->m_margin.left + child->m_margin.right);
        const int64_t oh =
            std::max<int64_t>(0, int64_t{child->getHeight()} + child->m_margin.top + child->m_margin.bottom);
        any = true;
        if (isBlockLevel(child->m_css.display)) {
            total += lineHeight + oh;
            lineHeight = lineWidth = 0;
            continue;
        }
        if (lineWidth > 0 && available > 0 && available < ow + lineWidth) {
            total += lineHeight;
            lineHeight = lineWidth = 0;
        }
        lineWidth += ow;
        lineHeight = std::max(lineHeight, oh);
    }
    return any ? clampToInt(total + lineHeight) : -1;
}
