/*
 * Floats a short text upwards from a map point and fades it out near the end. onAppear() starts
 * the timer from which merge() and getPlacement() take the text's age, and drawText() draws only
 * when a placement comes back. Numbers of the same colour and font can be added into a text that
 * is still young.
 */
#include "client/world/AnimatedText.h"

#include "client/core/GameConfig.h"
#include "client/core/SessionProfile.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/stdext/Cast.h"

AnimatedText::AnimatedText()
{
    m_renderedText.setFont(g_gameConfig.getAnimatedTextFont());
    m_renderedText.setAlign(Fw::AlignLeft);
}

AnimatedText::AnimatedText(const std::string& text, int colorIndex) : AnimatedText()
{
    m_renderedText.setText(text);
    m_color = Color::fromCubeIndex(colorIndex, 1.0f);
}

bool AnimatedText::merge(const AnimatedTextPtr& other)
{
    if (other->m_color != m_color || other->m_renderedText.getFont() != m_renderedText.getFont())
        return false;
    // Only a young text takes in another: with a duration of 1000 ms, up to an age of 400 ms.
    if (static_cast<float>(m_timer.elapsedTicks()) > g_gameConfig.getAnimatedTextDuration() / 2.5f)
        return false;
    int own = 0;
    int added = 0;
    // Only numbers add up; the sum of two ints is taken in 64 bits.
    if (!stdext::stringToInt(getText(), own) || !stdext::stringToInt(other->getText(), added))
        return false;
    // "25" and "17" become "42". The timer runs on, so the sum keeps the age of this text, and the
    // other text is left unchanged.
    m_renderedText.setText(std::to_string(int64_t{own} + added));
    return true;
}

void AnimatedText::onAppear()
{
    m_timer.restart();
    m_lifetime = g_gameConfig.getAnimatedTextDuration();
    // Halves the lifetime, 1000 to 500 for example. Movement and fading still follow the
    // configured duration, so their pace does not change.
    if (g_app.needsOptimization())
        m_lifetime >>= 1;
}

std::optional<AnimatedText::Placement> AnimatedText::getPlacement(const Point& point, const Rect& visibleRect) const
{
    const float scale = g_app.getAnimatedTextScale();
    const float duration = g_gameConfig.getAnimatedTextDuration();
    const auto elapsed = static_cast<float>(m_timer.elapsedTicks());
    const Size& size = m_renderedText.getTextSize();

    Point corner = point;
    // Centres the text on its own width. At scale 1, duration 1000, age 500 and width 20, x moves
    // 24 - 10 = 14 right, less 2 + 2 = 4 with the parabola feature, and y moves 8 - 24 = -16.
    corner.x += static_cast<int>(24 / scale - static_cast<float>(size.width()) / 2);
    if (Zrc::sessionProfile().has(Zrc::GameFeatureAnimatedTextParabola))
        corner.x -= static_cast<int>(4 * scale * elapsed / duration +
                                     8 * scale * elapsed * elapsed / (duration * duration));
    corner.y += static_cast<int>(8 / scale - 48 * scale * elapsed / duration);
    corner += m_offset;

    Rect rect(corner, size);
    // The test uses the corner before scaling, so visibleRect must be in those same coordinates;
    // only the corner is scaled afterwards, not the text size.
    if (!visibleRect.intersects(rect))
        return std::nullopt;
    corner.scale(scale);
    rect = Rect(corner, size);

    Color color = m_color;
    // The last sixth of the duration fades in a straight line: of 1000 ms it starts at about 833,
    // and at 900 the alpha is 0.6.
    const float fadeStart = duration / 1.2f;
    if (elapsed > fadeStart)
        color.setAlphaF(1.0f - (elapsed - fadeStart) / (duration - fadeStart));
    return Placement{rect, color};
}

void AnimatedText::drawText(const Point& point, const Rect& visibleRect)
{
    if (const auto placement = getPlacement(point, visibleRect))
        m_renderedText.draw(placement->rect, placement->color);
}
