#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "framework/core/stdext/Saturate.h"

// A colour: four float channels for drawing, nominally 0..1 but never clamped,
// and the packed word (a << 24 | b << 16 | g << 8 | r) kept beside them for
// cheap comparison and storage. Colours compare by the packed word only.
class Color
{
public:
    constexpr Color() = default;
    constexpr Color(int r, int g, int b, int a)
        : m_r(static_cast<float>(r) / 255.0f), m_g(static_cast<float>(g) / 255.0f),
          m_b(static_cast<float>(b) / 255.0f), m_a(static_cast<float>(a) / 255.0f), m_rgba(packChannels())
    {}
    constexpr Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
        : Color(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), static_cast<int>(a))
    {}
    constexpr Color(float r, float g, float b, float a) : m_r(r), m_g(g), m_b(b), m_a(a), m_rgba(packChannels()) {}
    constexpr explicit Color(uint32_t rgba) { setRGBA(rgba); }
    constexpr Color(const Color& color, float alpha)
        : m_r(color.m_r), m_g(color.m_g), m_b(color.m_b), m_a(alpha), m_rgba(packChannels())
    {}
    // Text that names no colour leaves white; anything after a colour is ignored.
    explicit Color(const std::string& text);

    constexpr void setRGBA(uint32_t rgba)
    {
        m_r = static_cast<float>(rgba & 0xFF) / 255.0f;
        m_g = static_cast<float>((rgba >> 8) & 0xFF) / 255.0f;
        m_b = static_cast<float>((rgba >> 16) & 0xFF) / 255.0f;
        m_a = static_cast<float>((rgba >> 24) & 0xFF) / 255.0f;
        updatePacked();
    }

    constexpr void setRed(uint8_t r) { setChannel(m_r, static_cast<float>(r) / 255.0f); }
    constexpr void setGreen(uint8_t g) { setChannel(m_g, static_cast<float>(g) / 255.0f); }
    constexpr void setBlue(uint8_t b) { setChannel(m_b, static_cast<float>(b) / 255.0f); }
    constexpr void setAlpha(uint8_t a) { setChannel(m_a, static_cast<float>(a) / 255.0f); }
    constexpr void setAlphaF(float a) { setChannel(m_a, a); }

    constexpr int getRed() const { return channelToInt(m_r); }
    constexpr int getGreen() const { return channelToInt(m_g); }
    constexpr int getBlue() const { return channelToInt(m_b); }
    constexpr int getAlpha() const { return channelToInt(m_a); }
    constexpr float getRedF() const { return m_r; }
    constexpr float getGreenF() const { return m_g; }
    constexpr float getBlueF() const { return m_b; }
    constexpr float getAlphaF() const { return m_a; }

    constexpr uint32_t getRgba() const { return packChannels(); }
    constexpr void updatePacked() { m_rgba = packChannels(); }

    constexpr Color operator*(float factor) const { return {m_r * factor, m_g * factor, m_b * factor, m_a * factor}; }
    constexpr Color operator+(const Color& other) const
    {
        return {m_r + other.m_r, m_g + other.m_g, m_b + other.m_b, m_a + other.m_a};
    }

    constexpr bool operator==(const Color& other) const { return m_rgba == other.m_rgba; }
    constexpr bool operator!=(const Color& other) const { return m_rgba != other.m_rgba; }

    // The 6 x 6 x 6 cube (steps of 51) of outfit, light and minimap colours.
    uint8_t toCubeIndex() const;
    // Index 0 and indexes past 215 are transparent, not black.
    static Color fromCubeIndex(int index, float brightness);

    // Reads a colour: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", rgb()/rgba()/
    // hsl()/hsla() forms, the named constants (exact case) and the CSS names
    // (any case). Text that is no colour is left unconsumed and the colour
    // unchanged. A bad hexadecimal digit throws stdext::string_error.
    static std::istream& readFrom(std::istream& in, Color& color);
    // Writes "#rrggbbaa" in lower case.
    static std::ostream& writeTo(std::ostream& out, const Color& color);

    static const Color alpha;
    static const Color white;
    static const Color black;
    static const Color red;
    static const Color darkRed;
    static const Color green;
    static const Color darkGreen;
    static const Color blue;
    static const Color darkBlue;
    static const Color pink;
    static const Color darkPink;
    static const Color yellow;
    static const Color darkYellow;
    static const Color teal;
    static const Color darkTeal;
    static const Color gray;
    static const Color darkGray;
    static const Color lightGray;
    static const Color orange;

private:
    // The low byte of the truncated channel x 255 (NaN gives 0).
    static constexpr uint32_t channelByte(float channel)
    {
        return static_cast<uint32_t>(channelToInt(channel)) & 0xFFu;
    }
    static constexpr int channelToInt(float channel) { return stdext::saturatingTruncate<int>(channel * 255.0f); }
    constexpr uint32_t packChannels() const
    {
        return channelByte(m_a) << 24 | channelByte(m_b) << 16 | channelByte(m_g) << 8 | channelByte(m_r);
    }
    constexpr void setChannel(float& channel, float value)
    {
        channel = value;
        updatePacked();
    }

    float m_r = 1.0f;
    float m_g = 1.0f;
    float m_b = 1.0f;
    float m_a = 1.0f;
    uint32_t m_rgba = 0xFFFFFFFFu;
};

inline constexpr Color Color::alpha{0, 0, 0, 0};
inline constexpr Color Color::white{255, 255, 255, 255};
inline constexpr Color Color::black{0, 0, 0, 255};
inline constexpr Color Color::red{255, 0, 0, 255};
inline constexpr Color Color::darkRed{128, 0, 0, 255};
inline constexpr Color Color::green{0, 255, 0, 255};
inline constexpr Color Color::darkGreen{0, 128, 0, 255};
inline constexpr Color Color::blue{0, 0, 255, 255};
inline constexpr Color Color::darkBlue{0, 0, 128, 255};
inline constexpr Color Color::pink{255, 0, 255, 255};
inline constexpr Color Color::darkPink{128, 0, 128, 255};
inline constexpr Color Color::yellow{255, 255, 0, 255};
inline constexpr Color Color::darkYellow{128, 128, 0, 255};
inline constexpr Color Color::teal{0, 255, 255, 255};
inline constexpr Color Color::darkTeal{0, 128, 128, 255};
inline constexpr Color Color::gray{160, 160, 160, 255};
inline constexpr Color Color::darkGray{128, 128, 128, 255};
inline constexpr Color Color::lightGray{192, 192, 192, 255};
inline constexpr Color Color::orange{255, 140, 0, 255};

inline std::istream& operator>>(std::istream& in, Color& color)
{
    return Color::readFrom(in, color);
}

inline std::ostream& operator<<(std::ostream& out, const Color& color)
{
    return Color::writeTo(out, color);
}

namespace stdext {

// Text to colour through the reader above; succeeds only when the whole text
// was read.
bool stringToColor(const std::string& in, Color& out);

}
