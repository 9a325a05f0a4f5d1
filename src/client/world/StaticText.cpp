/*
 * Collects the lines of one speaker, shows them as one wrapped text and removes them one at a
 * time. addMessage queues a line with its expiry, compose rebuilds the text from the whole queue,
 * and a dispatcher event waits for the oldest line. update drops that line and either schedules
 * the next wait or calls the expiry handler.
 */
#include "client/world/StaticText.h"

#include "client/core/GameConfig.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/FontManager.h"

#include <algorithm>

namespace {

constexpr int WrapWidth = 275;
const Color SpeechColor(239, 239, 0, 255);
const Color MonsterColor(254, 101, 0, 255);
const Color NpcColor(95, 247, 247, 255);

}

StaticText::StaticText()
{
    m_renderedText.setFont(g_gameConfig.getStaticTextFont());
    m_renderedText.setAlign(Fw::AlignCenter);
}

void StaticText::setFont(const std::string& fontName)
{
    m_renderedText.setFont(g_fonts.getFont(fontName));
}

bool StaticText::isYell() const
{
    return m_mode == 3 || m_mode == 43 || m_mode == 35;
}

bool StaticText::addMessage(const std::string& name, Zrc::MessageMode mode, const std::string& text)
{
    if (m_messages.empty()) {
        m_name = name;
        m_mode = mode;
    } else if (name != m_name || mode != m_mode) {
        return false;
    } else if (m_messages.size() >= MaxMessages) {
        m_messages.pop_front();
        // The pending event was timed for the line just dropped; left running, it would remove the
        // next one too early.
        if (m_updateEvent) {
            m_updateEvent->cancel();
            m_updateEvent = nullptr;
        }
    }

    // With 60 ms per character and a minimum of 3000, 40 characters come to 2400 and get 3000; a
    // yell gets 6000, halved to 3000 under optimization.
    int64_t duration = std::max<int64_t>(static_cast<int64_t>(text.size()) * g_gameConfig.getStaticDurationPerCharacter(),
                                         g_gameConfig.getMinStaticTextDuration());
    if (isYell())
        duration *= 2;
    if (g_app.needsOptimization())
        duration /= 2;
    m_messages.emplace_back(text, g_clock.millis() + duration);
    compose();
    if (!m_updateEvent)
        scheduleUpdate();
    return true;
}

void StaticText::compose()
{
    std::string text;
    switch (m_mode) {
    case 1:
        text = m_name + " says:\n";
        m_color = SpeechColor;
        break;
    case 2:
        text = m_name + " whispers:\n";
        m_color = SpeechColor;
        break;
    case 3:
        text = m_name + " yells:\n";
        m_color = SpeechColor;
        break;
    case 9:
    case 34:
    case 35:
    case 43:
    case 44:
        m_color = MonsterColor;
        break;
    case 10:
    case 51:
        text = m_name + " says:\n";
        m_color = NpcColor;
        break;
    default:
        g_logger.warning("Unknown speak type: {}", m_mode);
        break;
    }
    for (size_t i = 0; i < m_messages.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += m_messages[i].first;
    }
    m_renderedText.setText(text);
    m_renderedText.wrapText(WrapWidth);
}

void StaticText::scheduleUpdate()
{
    // A line behind a longer one can already be past its expiry here, so the delay is held at 0
    // and it goes next.
    const int64_t delay = std::max<int64_t>(m_messages.front().second - g_clock.millis(), 0);
    auto self = static_self_cast<StaticText>();
    m_updateEvent = g_dispatcher.scheduleEvent(
        [self] {
            // Cleared first, since a set handle means a pending event to addMessage, and update
            // may store a new one.
            self->m_updateEvent = nullptr;
            self->update();
        },
        static_cast<int>(std::min<int64_t>(delay, INT32_MAX)));
}

void StaticText::update()
{
    if (!m_messages.empty())
        m_messages.pop_front();
    if (m_messages.empty()) {
        if (m_expiryHandler)
            m_expiryHandler(static_self_cast<StaticText>());
        return;
    }
    compose();
    scheduleUpdate();
}

Rect StaticText::getDrawRect(const Point& point, const Rect& parentRect) const
{
    const Size& size = m_renderedText.getTextSize();
    const float scale = g_app.getStaticTextScale();
    // Centred on the point with its foot there, then shifted: point (200, 100), size 60 by 20 and
    // scale 1 give the corner (190, 85).
    const Point corner = point - Point(size.width() / 2, size.height()) +
        Point(static_cast<int>(20 / scale), static_cast<int>(5 / scale));
    Rect rect(corner, size);
    if (scale == 1.0f)
        rect.moveInside(parentRect);
    return rect;
}

void StaticText::drawAbove(const Point& point, const Rect& parentRect)
{
    m_renderedText.draw(getDrawRect(point, parentRect), m_color);
}
