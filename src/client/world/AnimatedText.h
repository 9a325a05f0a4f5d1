#pragma once

#include "client/map/Position.h"
#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Timer.h"
#include "framework/graphics/RenderedText.h"
#include "framework/lua/LuaObject.h"

#include <memory>
#include <optional>
#include <string>

class AnimatedText;
using AnimatedTextPtr = std::shared_ptr<AnimatedText>;

// A short text, usually a number, that rises from its square and fades out.
// Numbers of one colour arriving on one square soon after each other add up.
class AnimatedText : public LuaObject
{
public:
    AnimatedText();
    // The colour is an index of the 216-colour cube.
    AnimatedText(const std::string& text, int colorIndex);

    // Takes a newer text into this one when both are numbers of the same
    // colour and font and this one is young; true when it did.
    bool merge(const AnimatedTextPtr& other);
    // The map placed it: the clock starts, and the text leaves the map by
    // itself when its time is over.
    void onAppear();
    // How long the text stays on the map from its appearance, in milliseconds.
    int getLifetime() const { return m_lifetime; }

    const std::string& getText() const { return m_renderedText.getText(); }
    const Color& getColor() const { return m_color; }
    const Point& getOffset() const { return m_offset; }
    void setOffset(const Point& offset) { m_offset = offset; }
    Timer getTimer() const { return m_timer; }
    void setPosition(const Position& position) { m_position = position; }
    const Position& getPosition() const { return m_position; }

    struct Placement
    {
        Rect rect;
        Color color;
    };
    // Where and in what colour the text is drawn at this moment for a point
    // over its square; nothing when that lies outside the visible rectangle.
    std::optional<Placement> getPlacement(const Point& point, const Rect& visibleRect) const;
    // Drawn into the calling thread's pool, scaled by the animated-text scale.
    void drawText(const Point& point, const Rect& visibleRect);

private:
    Color m_color = Color::white;
    Timer m_timer;
    int m_lifetime = 0;
    RenderedText m_renderedText;
    Point m_offset;
    Position m_position;
};
