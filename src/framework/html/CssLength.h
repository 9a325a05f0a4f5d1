#pragma once

#include <cstdint>
#include <string_view>

enum class CssUnit : uint8_t { Auto = 0, FitContent = 1, Px = 2, Em = 3, Percent = 4 };

// One CSS length of a widget (width, height, line height, an offset): what was
// written, and the size a layout pass last resolved it to.
struct CssLength
{
    CssUnit unit = CssUnit::Px;
    int32_t value = 0;
    // -1 for none; the number itself for pixel and em lengths.
    int32_t pixels = -1;
    // The layout generation that resolved pixels; 0 after a set.
    int32_t epoch = 0;
    // A layout pass still has to resolve the length.
    bool pending = false;

    void set(CssUnit newUnit, int32_t newValue, int32_t newPixels, bool newPending)
    {
        unit = newUnit;
        value = newValue;
        pixels = newPixels;
        pending = newPending;
        epoch = 0;
    }
    void setResolved(int32_t newPixels, int32_t newEpoch)
    {
        pixels = newPixels;
        epoch = newEpoch;
        pending = false;
    }
    bool isStale(CssUnit ofUnit, int32_t currentEpoch) const
    {
        return pending && unit == ofUnit && epoch != currentEpoch;
    }
};

// The unit of a trimmed, lower-cased length text: "auto", "fit-content", a
// "px", "em" or "%" suffix; anything else is pixels.
CssUnit parseCssUnit(std::string_view text);
// Its number: the text without its unit, read leniently and held in 32 bits;
// "auto", "fit-content" and text without digits give 0.
int32_t parseCssNumber(std::string_view text);
// An offset in pixels against a base size: pixels as written, a percentage of
// the base rounded half away from zero (held in 32 bits), any other unit 0.
int32_t resolveCssOffset(const CssLength& offset, int32_t base);
