#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/UIWidget.h"

class UIGraph;
using UIGraphPtr = std::shared_ptr<UIGraph>;

// Plots series of integers as line graphs inside the padding rect, each
// scaled to its own range, with a title, three turned value labels on the
// left and, under the pointer, a marker line and one information box a graph,
// the boxes kept apart. Scripts address graphs from 1.
class UIGraph : public UIWidget
{
public:
    struct Graph
    {
        std::vector<Point> points;
        std::deque<int32_t> values;
        std::array<Point, 2> infoLine{};
        Rect savedInfoRect;
        Rect infoValueRect;
        Rect infoRect;
        Rect legendRect{0, 0, 10, 10};
        Rect markerRect{0, 0, 5, 5};
        Rect markerFrameRect{0, 0, 7, 7};
        std::string infoValueText;
        std::string infoText = "Value: ";
        Color infoLineColor = Color::white;
        Color textBackground = Color(0, 0, 0, 100);
        Color lineColor = Color::white;
        int32_t lineWidth = 1;
        int32_t infoIndex = -1;
        bool visible = true;
    };

    ~UIGraph() override;

    void drawSelf(DrawPoolType drawPane) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onLayoutUpdate() override;
    void onVisibilityChange(bool visible) override;

    size_t createGraph();
    size_t getGraphsCount() const { return m_graphs.size(); }
    void clear();
    void addValue(size_t index, int32_t value, bool ignoreSmallValues);
    // A negative capacity is a limit no graph reaches; graphs are cut to it
    // only when they next take a value.
    void setCapacity(int32_t capacity);
    void setTitle(const std::string& title) { m_title = title; }
    void setShowLabels(bool show) { m_showLabels = show; }
    void setShowInfo(bool show) { m_showInfo = show; }
    void setLineWidth(size_t index, int32_t width);
    void setLineColor(size_t index, const Color& color);
    // Shown from the next change of the hovered value on.
    void setInfoText(size_t index, const std::string& text);
    void setInfoLineColor(size_t index, const Color& color);
    void setTextBackground(size_t index, const Color& color);
    void setGraphVisible(size_t index, bool visible);

    static std::string formatValue(int32_t value);

    // Recomputes the points and labels when they are out of date.
    void updateGraph();
    // The hover step for the pointer at a window position: each visible
    // graph's box follows the hovered value, and when one changed the boxes
    // are kept apart. True when something changed.
    bool updateInfo(const Point& pointer);

    const std::vector<Graph>& getGraphs() const { return m_graphs; }
    const std::string& getMinLabel() const { return m_minLabel; }
    const std::string& getMaxLabel() const { return m_maxLabel; }
    const std::string& getAvgLabel() const { return m_avgLabel; }
    bool needsUpdate() const { return m_needsUpdate; }

private:
    Graph* graphAt(size_t index, std::string_view operation);
    bool updateGraphInfo(Graph& graph, const Point& pointer);
    void separateInfoBoxes();
    void drawLabel(const std::string& text, const Point& anchor);

    std::string m_minLabel;
    std::string m_maxLabel;
    std::string m_avgLabel;
    std::string m_title;
    bool m_showLabels = true;
    bool m_showInfo = true;
    bool m_needsUpdate = false;
    uint64_t m_capacity = 100;
    uint64_t m_ignoredSmallValues = 0;
    std::vector<Graph> m_graphs;
};
