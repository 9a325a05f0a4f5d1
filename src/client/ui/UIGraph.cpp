/*
 * Keeps several series of integers and plots each as a line scaled to its own range. New values
 * and layout events only mark the widget out of date; the next drawSelf calls updateGraph, which
 * turns the values into window points and the three labels, then drops the mark. While the pointer
 * is over the widget, drawSelf also runs updateInfo, which moves each visible graph's box to the
 * nearest value and spreads the boxes apart. Lines are queued as actions that hold copies of their
 * points, each with a hash of what it shows.
 */
#include "client/ui/UIGraph.h"

#include "framework/core/Logger.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Painter.h"
#include "framework/platform/PlatformWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include <fmt/format.h>

namespace {

const Color LightGray(192, 192, 192, 255);

// One graph's range: values are 32-bit, so its difference needs 64 bits.
struct ValueRange
{
    int64_t lo = 0;
    int64_t hi = 1;
    double range = 1.0;
};

// The series must not be empty, because the iterators found are dereferenced at once. Both callers
// test for that first.
ValueRange rangeOf(const std::deque<int32_t>& values)
{
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    // Widening one operand makes the subtraction 64-bit: from -2147483648 to 2147483647 the
    // difference is 4294967295, more than an int32_t holds.
    ValueRange r{*lo, *hi, static_cast<double>(int64_t{*hi} - *lo)};
    // A flat series would make rowOf divide by zero. Only the divisor becomes 1; lo and hi stay
    // equal, so the labels still show the real value and the line lies on the bottom edge.
    if (r.range == 0.0)
        r.range = 1.0;
    return r;
}

// The horizontal distance between two neighbouring values.
float stepOf(float width, size_t count)
{
    // Five values have four gaps, so a width of 200 gives a step of 50. The signed subtraction and
    // the floor of 1 keep the divisor positive for one value or none.
    return width / static_cast<float>(std::max<int64_t>(static_cast<int64_t>(count) - 1, 1));
}

float rowOf(int64_t value, const ValueRange& r, float top, float height)
{
    const auto share = static_cast<float>(static_cast<double>(value - r.lo) / r.range);
    // Window rows grow downwards, so the share is taken off the bottom edge. With values from 10
    // to 50 and a height of 100, the value 30 has a share of 0.5 and lands 50 below top.
    return top + height - share * height;
}

// The points as x, y floats in one buffer kept by the replaying thread: once
// it is large enough, drawing a line allocates nothing.
void drawLineStrip(std::span<const Point> points, int width, const Color& color)
{
    static std::vector<float> vertices;
    vertices.clear();
    for (const Point& point : points) {
        vertices.push_back(static_cast<float>(point.x));
        vertices.push_back(static_cast<float>(point.y));
    }
    g_painter->setColor(color);
    // The count is in points, not floats: three points fill six floats.
    g_painter->drawLine(vertices.data(), static_cast<int>(points.size()), width);
}

// What drawLineStrip draws, for the frame's hash: a new value moves the line.
uint64_t lineStripHash(std::span<const Point> points, int width, const Color& color)
{
    // Whatever changes the look of the strip has to enter this hash, so a new parameter of
    // drawLineStrip belongs here too.
    uint64_t hash = points.size();
    for (const Point& point : points)
        stdext::hash_combine(hash, point.hash());
    stdext::hashCombine(hash, width);
    stdext::hashCombine(hash, color.getRgba());
    return hash;
}

}

UIGraph::~UIGraph() = default;

// Returns the new graph's index as scripts use it, counted from 1. Growing the vector may move the
// graphs, so no Graph pointer or reference may be held across this call.
size_t UIGraph::createGraph()
{
    m_graphs.emplace_back();
    return m_graphs.size();
}

void UIGraph::clear()
{
    m_graphs.clear();
    m_needsUpdate = true;
}

// Turns a script's index into a graph, or logs a warning and returns null, which callers take as
// "do nothing". Index 0 is rejected like one past the end. The pointer leads into m_graphs and is
// good only until that vector changes.
UIGraph::Graph* UIGraph::graphAt(size_t index, std::string_view operation)
{
    if (index >= 1 && index <= m_graphs.size())
        return &m_graphs[index - 1];
    if (operation == "addValue")
        g_logger.warning("[UIGraph::addValue ({})] Graph of index {} out of bounds. Use:\n"
                         "    if graph:getGraphsCount() == 0 then\n"
                         "        graph:createGraph()\n"
                         "        graph:setLineWidth(1, 1)\n"
                         "        graph:setLineColor(1, \"#FF0000\")\n"
                         "    end\n"
                         "    graph:addValue(1,value)",
                         getId(), index);
    else
        g_logger.warning(fmt::format("[UIGraph::{} ({})] Graph of index {} out of bounds.", operation, getId(), index));
    return nullptr;
}

void UIGraph::addValue(size_t index, int32_t value, bool ignoreSmallValues)
{
    Graph* graph = graphAt(index, "addValue");
    if (!graph)
        return;
    if (ignoreSmallValues) {
        // Of a run of small values after a small one, every eleventh is kept.
        if (!graph->values.empty() && graph->values.back() <= 2 && value <= 2 && ++m_ignoredSmallValues <= 10)
            return;
        // Reached whenever a value is kept, be it a large one or the eleventh small one, so the
        // next run can again drop ten.
        m_ignoredSmallValues = 0;
    }
    graph->values.push_back(value);
    // A loop rather than a single pop, since setCapacity may have lowered the limit by more than
    // one. With a capacity of 0 the value just added goes as well.
    while (graph->values.size() > m_capacity)
        graph->values.pop_front();
    m_needsUpdate = true;
}

void UIGraph::setCapacity(int32_t capacity)
{
    // Widening to 64 bits before dropping the sign turns -1 into 2^64 - 1.
    m_capacity = static_cast<uint64_t>(static_cast<int64_t>(capacity));
    m_needsUpdate = true;
}

void UIGraph::setLineWidth(size_t index, int32_t width)
{
    if (Graph* graph = graphAt(index, "setLineWidth")) {
        graph->lineWidth = width;
        m_needsUpdate = true;
    }
}

void UIGraph::setLineColor(size_t index, const Color& color)
{
    // No update is requested: the colour plays no part in the points, and drawSelf reads it afresh
    // each frame.
    if (Graph* graph = graphAt(index, "setLineColor"))
        graph->lineColor = color;
}

void UIGraph::setInfoText(size_t index, const std::string& text)
{
    if (Graph* graph = graphAt(index, "setInfoText"))
        graph->infoText = text;
}

void UIGraph::setInfoLineColor(size_t index, const Color& color)
{
    if (Graph* graph = graphAt(index, "setInfoLineColor"))
        graph->infoLineColor = color;
}

void UIGraph::setTextBackground(size_t index, const Color& color)
{
    if (Graph* graph = graphAt(index, "setTextBackground"))
        graph->textBackground = color;
}

void UIGraph::setGraphVisible(size_t index, bool visible)
{
    if (Graph* graph = graphAt(index, "setGraphVisible"))
        graph->visible = visible;
}

// Shortens a value for labels and boxes: 999 stays "999", -1500 becomes "-1.5K", 2000 becomes "2K"
// and 1500000 becomes "1.5KK".
std::string UIGraph::formatValue(int32_t value)
{
    // 64 bits: the magnitude of the smallest int does not fit in 32.
    const int64_t magnitude = std::abs(int64_t{value});
    const std::string sign = value < 0 ? "-" : "";
    if (magnitude < 1000)
        return sign + std::to_string(magnitude);
    const auto scaled = [&](float divisor, std::string_view suffix, bool wholeAbove100) {
        const float q = static_cast<float>(magnitude) / divisor;
        // Only millions lose their fraction from 100 up: 250500000 gives "250KK", while 150500
        // still gives "150.5K".
        if (wholeAbove100 && q >= 100.0f)
            return fmt::format("{}{}{}", sign, static_cast<int64_t>(q), suffix);
        if (q != std::trunc(q))
            return fmt::format("{}{:.1f}{}", sign, q, suffix);
        return fmt::format("{}{}{}", sign, static_cast<int64_t>(q), suffix);
    };
    if (magnitude < 1000000)
        return scaled(1000.0f, "K", false);
    return scaled(1000000.0f, "KK", true);
}

void UIGraph::updateGraph()
{
    // With an invalid rect the mark stays set, so the work is done once the widget has a size.
    if (!m_needsUpdate || !m_rect.isValid())
        return;

    const Rect r = getPaddingRect();
    const auto left = static_cast<float>(r.x1);
    const auto top = static_cast<float>(r.y1);
    const auto width = static_cast<float>(r.getWidth());
    const auto height = static_cast<float>(r.getHeight());
    // Without width or height there is nowhere to plot.
    const bool plots = r.isValid();
    // Without values the labels show the range 0 to 1.
    ValueRange last;
    for (Graph& graph : m_graphs) {
        if (graph.values.empty())
            continue;
        graph.points.clear();
        // Each graph with values overwrites this, so after the loop the minimum and maximum labels
        // describe the last such graph. The average further down is taken from the first graph.
        last = rangeOf(graph.values);
        if (!plots)
            continue;
        const float step = stepOf(width, graph.values.size());
        graph.points.reserve(graph.values.size());
        for (size_t i = 0; i < graph.values.size(); ++i)
            graph.points.emplace_back(static_cast<int>(left + static_cast<float>(i) * step),
                                      static_cast<int>(rowOf(graph.values[i], last, top, height)));
    }

    m_minLabel = formatValue(static_cast<int32_t>(last.lo));
    m_maxLabel = formatValue(static_cast<int32_t>(last.hi));
    if (m_graphs.empty() || m_graphs.front().values.empty()) {
        m_avgLabel = "0.5";
    } else {
        const std::deque<int32_t>& first = m_graphs.front().values;
        float sum = 0.0f;
        for (const int32_t value : first)
            sum += static_cast<float>(value);
        // The cast drops the fraction: the values 1 and 2 average 1.5 and are shown as "1".
        m_avgLabel = formatValue(static_cast<int32_t>(sum / static_cast<float>(first.size())));
    }
    m_needsUpdate = false;
}

// Moves one graph's marker line, marker and box to the value nearest the pointer. Returns false,
// leaving them as they are, when the hovered index is unchanged. The box is placed as if it were
// alone; separateInfoBoxes settles overlaps afterwards.
bool UIGraph::updateGraphInfo(Graph& graph, const Point& pointer)
{
    const Rect r = getPaddingRect();
    // An empty rect has no step to find the hovered value by.
    if (graph.values.empty() || !r.isValid())
        return false;
    const size_t count = graph.values.size();
    const float step = stepOf(static_cast<float>(r.getWidth()), count);
    // Adding 0.5 before truncation rounds to the nearest value: with a step of 50, a pointer 80
    // from the left gives 1.6 + 0.5 = 2.1, so index 2. The clamp keeps a pointer over the padding
    // on the first or last value.
    const float at = std::clamp(static_cast<float>(pointer.x - r.x1) / step + 0.5f, 0.0f,
                                static_cast<float>(count - 1));
    const auto index = static_cast<int32_t>(at);
    // infoIndex starts at -1, which no clamped index equals, so the first hover always fills in
    // the box.
    if (index == graph.infoIndex)
        return false;

    graph.infoIndex = index;
    const float x = static_cast<float>(r.x1) + static_cast<float>(index) * step;
    const int32_t value = graph.values[index];
    graph.infoLine = {Point(static_cast<int>(x), r.y1), Point(static_cast<int>(x), r.y2)};
    graph.infoValueText = graph.infoText + " " + formatValue(value);

    const float y = rowOf(value, rangeOf(graph.values), static_cast<float>(r.y1), static_cast<float>(r.getHeight()));
    const Size textSize = m_font ? m_font->calculateTextSize(graph.infoValueText) : Size(0, 0);

    Rect& box = graph.infoRect;
    box = Rect(0, 0, textSize.width() + 16, textSize.height());
    box.expand(4);
    box.moveTop(static_cast<int>(y - static_cast<float>(box.getHeight() / 2)));
    // The box goes on the side of the line facing the middle, which gives it the wider half of the
    // plot to lie in.
    if (x >= static_cast<float>(r.getHorizontalCenter()))
        box.moveRight(static_cast<int>(x - 10.0f));
    else
        box.moveLeft(static_cast<int>(x + 10.0f));

    graph.infoValueRect = Rect(Point(), textSize);
    graph.infoValueRect.moveRight(box.x2 - 4);
    graph.infoValueRect.moveVerticalCenter(box.getVerticalCenter());
    // The gap left of the legend equals the gap above and below it: a box 22 high and a legend 10
    // wide leave 6.
    graph.legendRect.moveLeft(box.x1 + (box.getHeight() - graph.legendRect.getWidth()) / 2);
    graph.legendRect.moveVerticalCenter(box.getVerticalCenter());
    graph.markerRect.moveLeft(static_cast<int>(x - 3.0f));
    graph.markerRect.moveTop(static_cast<int>(y - 3.0f));
    graph.markerFrameRect.moveCenter(graph.markerRect.getCenter());
    // The wanted position is kept apart from infoRect, which separateInfoBoxes shifts. Starting
    // from it each time stops the shifts from adding up.
    graph.savedInfoRect = box;
    return true;
}

// Places the boxes in graph order. Each is compared with the others in turn and tries the space
// above, then the space below, staying within the padding rect's top and bottom. Text and legend
// are recentred after every move because they have rects of their own.
void UIGraph::separateInfoBoxes()
{
    const Rect r = getPaddingRect();
    std::vector<Rect> placed(m_graphs.size());
    const auto recentre = [](Graph& graph) {
        const int centre = graph.infoRect.getVerticalCenter();
        graph.infoValueRect.moveVerticalCenter(centre);
        graph.legendRect.moveVerticalCenter(centre);
    };
    for (size_t i = 0; i < m_graphs.size(); ++i) {
        Graph& graph = m_graphs[i];
        Rect& box = graph.infoRect;
        box = graph.savedInfoRect;
        recentre(graph);
        placed[i] = box;
        for (size_t j = 0; j < m_graphs.size(); ++j) {
            if (j == i)
                continue;
            // Above is tried first, with a gap of 2. If that passes the top edge, the box is put
            // at the edge, and if it overlaps there, it goes below the other box instead.
            if (placed[j].intersects(box)) {
                box.moveBottom(placed[j].y1 - 2);
                recentre(graph);
            }
            if (box.y1 < r.y1) {
                box.moveTop(r.y1);
                recentre(graph);
            }
            if (placed[j].intersects(box)) {
                box.moveTop(placed[j].y2 + 2);
                recentre(graph);
            }
            if (box.y2 > r.y2) {
                box.moveBottom(r.y2);
                recentre(graph);
            }
        }
        placed[i] = box;
    }
}

bool UIGraph::updateInfo(const Point& pointer)
{
    bool changed = false;
    // The |= does not short-circuit, so every visible graph is updated even after one has reported
    // a change.
    for (Graph& graph : m_graphs)
        if (graph.visible)
            changed |= updateGraphInfo(graph, pointer);
    if (changed)
        separateInfoBoxes();
    return changed;
}

void UIGraph::drawLabel(const std::string& text, const Point& anchor)
{
    if (!m_font)
        return;
    struct Pass
    {
        Point offset;
        Color color;
    };
    // Eight dark copies, shifted by one pixel in each direction, form an outline around the light
    // text drawn last.
    static const Pass Outline[] = {
        {{-1, -1}, Color(0, 0, 0, 200)}, {{1, -1}, Color(0, 0, 0, 200)}, {{-1, 1}, Color(0, 0, 0, 200)},
        {{1, 1}, Color(0, 0, 0, 200)},   {{0, -1}, Color(0, 0, 0, 150)}, {{0, 1}, Color(0, 0, 0, 150)},
        {{-1, 0}, Color(0, 0, 0, 150)},  {{1, 0}, Color(0, 0, 0, 150)},
    };
    // The push and pop must stay paired, or the quarter turn around the anchor would carry over to
    // whatever is drawn next.
    g_drawPool.pushTransformMatrix();
    g_drawPool.rotate(anchor, -1.5707964f);
    const Rect box(anchor.x - 50, anchor.y - 8, 100, 16);
    for (const Pass& pass : Outline) {
        Rect moved = box;
        moved.translate(pass.offset);
        m_font->drawText(text, moved, pass.color, Fw::AlignCenter);
    }
    m_font->drawText(text, box, LightGray, Fw::AlignCenter);
    g_drawPool.popTransformMatrix();
}

void UIGraph::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::FOREGROUND_UI)
        return;
    if (m_backgroundColor.getAlphaF() > 0.003f)
        drawBackground(m_rect);
    drawImage(m_rect);
    if (m_needsUpdate)
        updateGraph();

    if (!m_graphs.empty()) {
        const Rect r = getPaddingRect();
        // The action runs later, when the frame is replayed, so it captures copies and the graph
        // may change in the meantime.
        for (const Graph& graph : m_graphs) {
            if (graph.visible)
                g_drawPool.addAction([points = graph.points, width = graph.lineWidth,
                                      color = graph.lineColor] { drawLineStrip(points, width, color); },
                                     lineStripHash(graph.points, graph.lineWidth, graph.lineColor));
        }
        const bool hovering = m_showInfo && isHovered(false);
        if (hovering) {
            updateInfo(g_window.getMousePosition());
            // Lines, markers and boxes get a loop each, so that no graph's line or marker covers
            // another graph's box.
            for (const Graph& graph : m_graphs) {
                if (graph.visible)
                    g_drawPool.addAction(
                        [line = graph.infoLine, color = graph.infoLineColor] { drawLineStrip(line, 1, color); },
                        lineStripHash(graph.infoLine, 1, graph.infoLineColor));
            }
            for (const Graph& graph : m_graphs) {
                if (!graph.visible)
                    continue;
                // The 7 by 7 frame goes down before the 5 by 5 marker and remains visible as a
                // white border.
                g_drawPool.addFilledRect(graph.markerFrameRect, Color::white);
                g_drawPool.addFilledRect(graph.markerRect, graph.lineColor);
            }
            for (const Graph& graph : m_graphs) {
                if (!graph.visible)
                    continue;
                g_drawPool.addFilledRect(graph.infoRect, graph.textBackground);
                g_drawPool.addFilledRect(graph.legendRect, graph.lineColor);
                if (m_font)
                    m_font->drawText(graph.infoValueText, graph.infoValueRect, LightGray, Fw::AlignLeftCenter);
            }
        }
        if (!m_title.empty() && m_font)
            m_font->drawText(m_title, r, LightGray, Fw::AlignTopCenter);
        if (m_showLabels) {
            drawLabel(m_maxLabel, Point(r.x1 - 10, r.y1));
            drawLabel(m_minLabel, Point(r.x1 - 10, r.y2));
            drawLabel(m_avgLabel, Point(r.x1 - 10, r.getVerticalCenter()));
        }
    }

    drawBorder(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
}

void UIGraph::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    // The points are window coordinates, so a plain move makes them as stale as a resize does.
    UIWidget::onGeometryChange(oldRect, newRect);
    m_needsUpdate = true;
}

void UIGraph::onLayoutUpdate()
{
    UIWidget::onLayoutUpdate();
    m_needsUpdate = true;
}

void UIGraph::onVisibilityChange(bool visible)
{
    UIWidget::onVisibilityChange(visible);
    // Hiding drops a pending update, which loses nothing because showing the widget requests a new
    // one.
    m_needsUpdate = visible;
}
