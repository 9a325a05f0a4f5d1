#pragma once

#include "client/core/MessageMode.h"
#include "client/map/Position.h"
#include "framework/core/Color.h"
#include "framework/core/Rect.h"
#include "framework/graphics/RenderedText.h"
#include "framework/lua/LuaObject.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class ScheduledEvent;
class StaticText;
using ScheduledEventPtr = std::shared_ptr<ScheduledEvent>;
using StaticTextPtr = std::shared_ptr<StaticText>;

// A speech bubble: what one speaker said in one way at one position, each
// line shown for a time that grows with its length. The bubble leaves the map
// when its last line is gone. Creatures and tiles also use one as a plain
// caption (setText).
class StaticText : public LuaObject
{
public:
    // The most lines a bubble holds.
    static constexpr size_t MaxMessages = 11;

    StaticText();

    // False, and nothing changes, for a line of another speaker or mode.
    bool addMessage(const std::string& name, Zrc::MessageMode mode, const std::string& text);
    void setText(const std::string& text) { m_renderedText.setText(text); }
    void setFont(const std::string& fontName);
    void setColor(const Color& color) { m_color = color; }
    const Color& getColor() const { return m_color; }
    const std::string& getText() const { return m_renderedText.getText(); }
    const Size& getTextSize() const { return m_renderedText.getTextSize(); }

    const std::string& getName() const { return m_name; }
    Zrc::MessageMode getMessageMode() const { return m_mode; }
    std::string getFirstMessage() const { return m_messages.empty() ? std::string() : m_messages.front().first; }
    size_t getMessageCount() const { return m_messages.size(); }
    void setPosition(const Position& position) { m_position = position; }
    const Position& getPosition() const { return m_position; }
    bool isYell() const;
    // Called when the last line is gone: the holder of the bubble lets it go.
    void setExpiryHandler(std::function<void(const StaticTextPtr&)> handler) { m_expiryHandler = std::move(handler); }

    // Where drawAbove puts the text for a point over its owner, kept inside
    // the parent at the normal scale.
    Rect getDrawRect(const Point& point, const Rect& parentRect) const;
    void drawAbove(const Point& point, const Rect& parentRect);

private:
    void compose();
    void scheduleUpdate();
    void update();

    // The lines, oldest first, with their clock expiry.
    std::deque<std::pair<std::string, int64_t>> m_messages;
    std::string m_name;
    Zrc::MessageMode m_mode = 0;
    Color m_color = Color::white;
    RenderedText m_renderedText;
    ScheduledEventPtr m_updateEvent;
    Position m_position;
    std::function<void(const StaticTextPtr&)> m_expiryHandler;
};
