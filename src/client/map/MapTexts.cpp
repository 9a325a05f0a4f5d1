/*
 * Keeps the floating and spoken texts of the map. An add leaves a ticketed entry in the queue and
 * posts an event to the text dispatcher, and the event shows the text only if its entry is still
 * there. A clean can therefore cancel texts that are not shown yet by dropping their entries.
 * Shown texts leave again through a timed event or their expiry handler.
 */
#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/world/AnimatedText.h"
#include "client/world/StaticText.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"

#include <algorithm>

namespace {

// Compares pointers, not contents. False means the text was gone already, as when its timed event
// comes after a clean.
template<typename T>
bool eraseText(std::vector<std::shared_ptr<T>>& texts, const std::shared_ptr<T>& text)
{
    const auto it = std::find(texts.begin(), texts.end(), text);
    if (it == texts.end())
        return false;
    texts.erase(it);
    return true;
}

}

void Map::addAnimatedText(const AnimatedTextPtr& text, const Position& position)
{
    if (!text || !g_app.isDrawingTexts())
        return;
    // Queued without a static text, which keeps cleanMapTexts from cancelling it.
    const uint64_t ticket = queueText(nullptr, position);
    g_textDispatcher.addEvent([this, ticket, text, position] {
        if (!takeQueuedText(ticket))
            return;
        AnimatedTextPtr previous;
        bool merged = false;
        for (const AnimatedTextPtr& other : m_animatedTexts) {
            if (other->getPosition() != position)
                continue;
            // Without a merge this ends as the last text in the list on that square, the one to
            // stack on.
            previous = other;
            if (other->merge(text)) {
                merged = true;
                break;
            }
        }
        if (!merged) {
            if (previous) {
                // Stacked on a young text of the square: a little lower, so
                // that the two do not cover each other.
                Point offset = previous->getOffset();
                const auto elapsed = static_cast<float>(previous->getTimer().elapsedTicks());
                const float duration = g_gameConfig.getAnimatedTextDuration();
                if (elapsed < duration / 4)
                    offset.y += static_cast<int>(12 - 48 * elapsed / duration);
                offset.y = std::min(offset.y, 12);
                text->setOffset(offset);
            }
            m_animatedTexts.push_back(text);
        }
        text->setPosition(position);
        text->onAppear();
        // The event holds the text, so it lives until then. For a merged text, which is not in the
        // list, the erase finds nothing.
        g_textDispatcher.scheduleEvent([this, text] { eraseAnimatedText(text); }, text->getLifetime());
    });
}

void Map::addStaticText(const StaticTextPtr& text, const Position& position)
{
    if (!text || !g_app.isDrawingTexts())
        return;
    const uint64_t ticket = queueText(text, position);
    g_textDispatcher.addEvent([this, ticket, text, position] {
        if (!takeQueuedText(ticket))
            return;
        // A text on the same square that accepts the message takes it over, and the new object is
        // dropped.
        for (const StaticTextPtr& other : m_staticTexts)
            if (other->getPosition() == position &&
                other->addMessage(text->getName(), text->getMessageMode(), text->getFirstMessage()))
                return;
        text->setPosition(position);
        // The erase is posted as an event of its own, so the list does not change while the
        // expiring text is still calling its handler.
        text->setExpiryHandler([this](const StaticTextPtr& expired) {
            g_textDispatcher.addEvent([this, expired] { eraseStaticText(expired); });
        });
        m_staticTexts.push_back(text);
    });
}

bool Map::eraseStaticText(const StaticTextPtr& text)
{
    return eraseText(m_staticTexts, text);
}

bool Map::eraseAnimatedText(const AnimatedTextPtr& text)
{
    return eraseText(m_animatedTexts, text);
}

void Map::cleanTexts()
{
    m_animatedTexts.clear();
    m_staticTexts.clear();
    // Cancels the adds whose events have yet to run.
    m_queuedTexts.clear();
}

// Removes static texts of message mode 0 on the chosen squares, shown or waiting. Other modes and
// animated texts stay.
void Map::cleanMapTexts(absl::FunctionRef<bool(const Position&)> where)
{
    std::erase_if(m_staticTexts,
                  [&](const StaticTextPtr& text) { return text->getMessageMode() == 0 && where(text->getPosition()); });
    std::erase_if(m_queuedTexts, [&](const QueuedText& queued) {
        return queued.staticText && queued.staticText->getMessageMode() == 0 && where(queued.position);
    });
}

uint64_t Map::queueText(const StaticTextPtr& staticText, const Position& position)
{
    const uint64_t ticket = m_nextTextTicket++;
    m_queuedTexts.push_back({ticket, staticText, position});
    return ticket;
}

bool Map::takeQueuedText(uint64_t ticket)
{
    // The adds run in the order they were queued: the entry is at the front
    // unless a clean dropped it.
    const auto it = std::find_if(m_queuedTexts.begin(), m_queuedTexts.end(),
                                 [ticket](const QueuedText& queued) { return queued.ticket == ticket; });
    if (it == m_queuedTexts.end())
        return false;
    m_queuedTexts.erase(it);
    return true;
}
