#include "client/map/Tile.h"

#include "client/core/SessionProfile.h"
#include "client/map/Map.h"
#include "client/map/MapSession.h"
#include "client/map/MapView.h"
#include "client/world/StaticText.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"

#include <algorithm>
#include <cstdint>

// A square's text and countdown: map texts drawn in the foreground pass.

void Tile::setText(const std::string& text, const Color& color)
{
    if (!m_text) {
        m_text = std::make_shared<StaticText>();
        scheduleForeground(true);
    }
    m_text->setText(text);
    m_text->setColor(color);
}

// One server beat later, so that a text set and cleared within one message
// never reaches the view; the game map view of that moment is asked. A tile
// the map let go meanwhile (a clean) joins no view.
void Tile::scheduleForeground(bool add)
{
    const TilePtr self = static_self_cast<Tile>();
    g_dispatcher.scheduleEvent(
        [self, add] {
            const MapViewPtr view = getGameMapView();
            if (!view || (add && g_map.getTile(self->getPosition()) != self))
                return;
            if (add)
                view->addForegroundTile(self);
            else
                view->removeForegroundTile(self);
        },
        Zrc::sessionProfile().serverBeat);
}

std::string Tile::getText() const
{
    return m_text ? m_text->getText() : std::string();
}

const Color& Tile::getTextColor() const
{
    return m_text ? m_text->getColor() : Color::white;
}

void Tile::setTimer(int milliseconds, const Color& color)
{
    if (milliseconds > MaxTimer) {
        g_logger.warning("Max tile timer value is 300000 (300s)!");
        return;
    }
    m_timerEnd = g_clock.millis() + milliseconds;
    if (!m_timerText) {
        m_timerText = std::make_shared<StaticText>();
        scheduleForeground(true);
    }
    m_timerText->setColor(color);
}

const Color& Tile::getTimerColor() const
{
    return m_timerText ? m_timerText->getColor() : Color::white;
}

int Tile::getTimer() const
{
    if (!m_timerText)
        return 0;
    return static_cast<int>(std::clamp<int64_t>(m_timerEnd - g_clock.millis(), 0, INT32_MAX));
}
