#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/world/AnimatedText.h"
#include "client/world/StaticText.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"

#include <algorithm>

namespace {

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
    g_textDispatcher.addEvent([this, text, position] {
        AnimatedTextPtr previous;
        bool merged = false;
        for (const AnimatedTextPtr& other : m_animatedTexts) {
            if (other->getPosition() != position)
                continue;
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
        g_textDispatcher.scheduleEvent([this, text] { eraseAnimatedText(text); }, text->getLifetime());
    });
}

void Map::addStaticText(const StaticTextPtr& text, const Position& position)
{
    if (!text || !g_app.isDrawingTexts())
        return;
    g_textDispatcher.addEvent([this, text, position] {
        for (const StaticTextPtr& other : m_staticTexts)
            if (other->getPosition() == position &&
                other->addMessage(text->getName(), text->getMessageMode(), text->getFirstMessage()))
                return;
        text->setPosition(position);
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
}
