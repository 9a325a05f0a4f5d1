/*
 * Runs a countdown on the frame clock and paints its percentage as up to five triangles around the
 * centre of the padding rect. start() resets the state and calls updateProgress(), which works out
 * the percent and text, raises the Lua event and books the next update, until the duration is
 * reached or stop() is called. m_running and m_updateEvent together tell whether a countdown is
 * alive and whether its next step is already booked. Lua handlers may call start() or stop() from
 * inside an update, so the state is tested again after the event.
 */
#include "client/ui/UIProgressRect.h"

#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/lua/LuaCallbacks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace {

constexpr int UpdateInterval = 100;

// Scripts see the times as unsigned 32-bit values.
uint32_t clampToU32(int64_t millis)
{
    // Negative times become 0 and times above 4294967295 become that maximum, instead of wrapping.
    return static_cast<uint32_t>(std::clamp<int64_t>(millis, 0, std::numeric_limits<uint32_t>::max()));
}

}

UIProgressRect::UIProgressRect()
{
    // The pending update holds the widget: a destroyed one must not go on
    // raising events and writing its text.
    addOnDestroyCallback("progress", [this] { stop(); });
}

UIProgressRect::~UIProgressRect()
{
    stop();
    m_updateEvent = nullptr;
}

void UIProgressRect::setPercent(float percent)
{
    percent = std::clamp(percent, 0.0f, 100.0f);
    if (percent == m_percent)
        return;
    m_percent = percent;
    repaint();
}

void UIProgressRect::start()
{
    // Cancels a pending update first; otherwise a restart would leave two chains of updates
    // running.
    stop();
    // With no duration the whole run happens inside this call: 100 percent, one update event with
    // zero times, then the finish event, and nothing is scheduled.
    if (m_duration == 0) {
        setPercent(100.0f);
        if (m_timeVisible)
            setText("");
        callLuaField("onProgressUpdate", m_percent, 0u, 0u);
        callLuaField("onProgressFinish");
        return;
    }
    m_running = true;
    m_startTime = g_clock.millis();
    m_timeElapsed = 0;
    setPercent(0.0f);
    if (m_timeVisible)
        setText("");
    // The first update runs at once, so "onProgressUpdate" is raised before start() returns.
    updateProgress();
}

void UIProgressRect::stop()
{
    if (m_updateEvent) {
        m_updateEvent->cancel();
        m_updateEvent = nullptr;
    }
    if (m_running) {
        // The elapsed time stays at the last update's value, capped in case the duration was
        // shortened meanwhile. With updates at 100 and 200 ms and a stop at 260 ms, it remains
        // 200.
        m_timeElapsed = std::min<int64_t>(m_timeElapsed, m_duration);
        m_running = false;
    }
}

uint32_t UIProgressRect::getTimeElapsed() const
{
    // While running the time is read fresh from the clock, so it can be ahead of the percent and
    // text, which change only with updates.
    if (m_running)
        return clampToU32(std::min<int64_t>(std::max<int64_t>(g_clock.millis() - m_startTime, 0), m_duration));
    return clampToU32(std::min<int64_t>(m_timeElapsed, m_duration));
}

void UIProgressRect::showTime(bool show)
{
    if (show == m_timeVisible)
        return;
    m_timeVisible = show;
    if (!show)
        setText("");
    else if (m_running)
        updateTimeText(std::max<int64_t>(int64_t{m_duration} - m_timeElapsed, 0));
}

void UIProgressRect::showProgress(bool show)
{
    if (show == m_progressVisible)
        return;
    m_progressVisible = show;
    repaint();
}

void UIProgressRect::setPercentReverse(bool reverse)
{
    if (reverse == m_percentReverse)
        return;
    m_percentReverse = reverse;
    repaint();
}

void UIProgressRect::updateProgress()
{
    if (!m_running)
        return;
    if (isDestroyed()) {
        stop();
        return;
    }
    const int64_t elapsed = std::max<int64_t>(g_clock.millis() - m_startTime, 0);
    // A late update must not pass the end: at 4050 ms of a 4000 ms duration the elapsed time is
    // 4000, the percent 100 and the remaining time 0. At 1000 ms they are 1000, 25 and 3000.
    m_timeElapsed = std::min<int64_t>(elapsed, m_duration);
    setPercent(m_duration > 0 ? static_cast<float>(m_timeElapsed) * 100.0f / static_cast<float>(m_duration) : 100.0f);
    const int64_t remaining = std::max<int64_t>(int64_t{m_duration} - m_timeElapsed, 0);
    if (m_timeVisible)
        updateTimeText(remaining);
    callLuaField("onProgressUpdate", m_percent, clampToU32(remaining), clampToU32(m_timeElapsed));
    // The handler stopped the countdown, or started it again with its own update.
    if (!m_running || m_updateEvent)
        return;
    if (m_timeElapsed < m_duration) {
        scheduleNextUpdate();
        return;
    }
    // Stopping before the event lets the finish handler see isRunning() as false and call start()
    // without its new countdown being stopped afterwards.
    stop();
    callLuaField("onProgressFinish");
}

void UIProgressRect::scheduleNextUpdate()
{
    const auto self = std::static_pointer_cast<UIProgressRect>(asWidgetPtr());
    if (!self)
        return;
    m_updateEvent = g_dispatcher.scheduleEvent(
        [self] {
            // Cleared before the update runs, so that a set m_updateEvent after the Lua handler
            // can only mean that the handler started a new countdown.
            self->m_updateEvent = nullptr;
            self->updateProgress();
        },
        UpdateInterval);
}

void UIProgressRect::updateTimeText(int64_t remaining)
{
    if (!m_timeVisible)
        return;
    if (remaining <= 0) {
        setText("");
        return;
    }
    const float seconds = static_cast<float>(remaining) / 1000.0f;
    // The shorter the time, the more decimals: 12345 ms gives "12s", 9500 ms "9.5s" and 250 ms
    // "0.25s".
    if (seconds >= 10.0f)
        setText(fmt::format("{:.0f}s", seconds));
    else if (seconds >= 1.0f)
        setText(fmt::format("{:.1f}s", seconds));
    else
        setText(fmt::format("{:.2f}s", seconds));
}

// Fills out with one triangle for each edge piece the sector touches and returns their number, 0
// to 5. Normally the part still to come is covered, so 0 percent gives all five and 100 none;
// reverse covers the part already passed.
int UIProgressRect::sectorTriangles(const Rect& r, float percent, bool reverse, Triangle (&out)[5])
{
    const Point center = r.getCenter();
    const int hc = r.getHorizontalCenter();
    const Point top((r.x1 + r.x2) / 2, r.y1);
    const Point topRight(r.x2 + 1, r.y1);
    const Point bottomRight(r.x2 + 1, r.y2 + 1);
    const Point bottomLeft(r.x1, r.y2 + 1);
    const Point topLeft(r.x1, r.y1);

    struct Segment
    {
        float start, end;
        Point from, to;
        int extent;
        float span;
        Point direction;
    };
    // The pieces run clockwise from the middle of the top edge. The two top halves take 12.5
    // percent each and the other edges 25, so corners fall at 12.5, 37.5, 62.5 and 87.5.
    const Segment segments[5] = {
        {0.0f, 12.5f, top, topRight, r.x2 - hc, 12.5f, {1, 0}},
        {12.5f, 37.5f, topRight, bottomRight, r.y2 - r.y1, 25.0f, {0, 1}},
        {37.5f, 62.5f, bottomRight, bottomLeft, r.x2 - r.x1, 25.0f, {-1, 0}},
        {62.5f, 87.5f, bottomLeft, topLeft, r.y2 - r.y1, 25.0f, {0, -1}},
        {87.5f, 100.0f, topLeft, top, hc - r.x1, 12.5f, {1, 0}},
    };
    // Walks from the start of a piece in proportion to the percent, cut to whole pixels: 12 of 25
    // percent along an extent of 99 is 47 pixels.
    const auto moving = [](const Segment& s, float amount) {
        const int step = static_cast<int>(std::trunc(amount * static_cast<float>(s.extent) / s.span));
        return Point(s.from.x + s.direction.x * step, s.from.y + s.direction.y * step);
    };

    int count = 0;
    for (const Segment& s : segments) {
        if (reverse) {
            if (percent >= s.end)
                out[count++] = {center, s.to, s.from};
            else if (percent > s.start)
                out[count++] = {center, moving(s, percent - s.start), s.from};
        } else if (s.end > percent) {
            // The remaining share moves by whole percent points.
            const float amount = std::max(std::trunc(percent - s.start), 0.0f);
            // At 50 percent the first two pieces are skipped, the bottom one starts 12 points
            // along, and the last two are whole because their negative amount is raised to 0.
            out[count++] = {center, s.to, moving(s, amount)};
        }
    }
    return count;
}

void UIProgressRect::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::FOREGROUND_UI)
        return;
    // The background colour is painted only as the sector; the image, border, icon and text are
    // drawn after it.
    if (m_progressVisible) {
        Triangle triangles[5];
        const int count = sectorTriangles(getPaddingRect(), m_percent, m_percentReverse, triangles);
        for (int i = 0; i < count; ++i)
            g_drawPool.addFilledTriangle(triangles[i].a, triangles[i].b, triangles[i].c, m_backgroundColor);
    }
    drawImage(m_rect);
    drawBorder(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
}

void UIProgressRect::onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode)
{
    // The base style goes first, then the countdown's tags in written order. Setting a duration
    // here does not start anything.
    UIWidget::onStyleApply(styleName, styleNode);
    for (const ZRMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "percent")
            setPercent(node->value<float>());
        else if (tag == "duration")
            setDuration(static_cast<uint32_t>(node->valueAs<int>()));
        else if (tag == "show-time")
            showTime(node->valueAs<bool>());
        else if (tag == "show-progress")
            showProgress(node->valueAs<bool>());
        else if (tag == "percent-reverse")
            setPercentReverse(node->valueAs<bool>());
    }
}
