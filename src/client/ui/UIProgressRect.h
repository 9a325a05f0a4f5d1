#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/UIWidget.h"

class ScheduledEvent;
class UIProgressRect;
using UIProgressRectPtr = std::shared_ptr<UIProgressRect>;

// Shows a percentage as a sector of the padding rect in the background
// colour, swept clockwise from the middle of the top edge, and runs a
// countdown of its own: every 100 ms it takes the elapsed time from the frame
// clock, writes the remaining time as its text and raises "onProgressUpdate",
// and at the end "onProgressFinish".
class UIProgressRect : public UIWidget
{
public:
    UIProgressRect();
    ~UIProgressRect() override;

    void drawSelf(DrawPoolType drawPane) override;
    void onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode) override;

    void setPercent(float percent);
    float getPercent() const { return m_percent; }
    // A running countdown takes the new length from its next update on.
    void setDuration(uint32_t duration) { m_duration = duration; }
    uint32_t getDuration() const { return m_duration; }
    void start();
    // Freezes the percent and the text; raises nothing.
    void stop();
    uint32_t getTimeElapsed() const;
    void showTime(bool show);
    void showProgress(bool show);
    void setPercentReverse(bool reverse);
    bool isPercentReverse() const { return m_percentReverse; }
    bool isRunning() const { return m_running; }

private:
    // The triangles of the sector over a padding rect, each as its three
    // corners (apex first), in sweep order.
    struct Triangle
    {
        Point a, b, c;
    };
    static int sectorTriangles(const Rect& paddingRect, float percent, bool reverse, Triangle (&out)[5]);

    void updateProgress();
    void scheduleNextUpdate();
    void updateTimeText(int64_t remaining);

    float m_percent = 0.0f;
    std::shared_ptr<ScheduledEvent> m_updateEvent;
    uint32_t m_duration = 0;
    // 64 bits inside: a countdown past 2^31 ms must not wrap to "nothing left".
    int64_t m_timeElapsed = 0;
    int64_t m_startTime = 0;
    bool m_timeVisible = true;
    bool m_progressVisible = true;
    bool m_running = false;
    bool m_percentReverse = false;
};
