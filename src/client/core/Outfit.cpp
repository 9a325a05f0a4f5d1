/*
 * Turns outfit colour indexes into RGB and keeps the four colours cached in an outfit in step with
 * its indexes. getOutfitColor splits an index into a palette row and column, then works out a grey
 * or a hue shaded by its row. The head, body, legs and feet setters go through setColorIndex, so
 * index and colour change together. Equality can therefore compare the indexes alone.
 */
#include "client/core/Outfit.h"

namespace {

constexpr int PaletteColumns = 19;
constexpr int PaletteRows = 7;
constexpr int PaletteSize = PaletteColumns * PaletteRows;

struct RowShade
{
    float value;
    float saturation;
};

// Indexed by palette row. Row 0 has value 1 and saturation 0.25, so its channels run from 191 to
// 255; row 6 runs from 0 to 127.
constexpr RowShade RowShades[PaletteRows] = {
    {1.0f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.5f}, {0.75f, 0.667f}, {1.0f, 1.0f}, {0.75f, 1.0f}, {0.5f, 1.0f},
};

// Channels are truncated toward zero, never rounded: index 80 is (169, 255, 0).
int toByte(float channel)
{
    return static_cast<int>(channel * 255.0f);
}

// Stores the index and its palette colour when the index changes.
void setColorIndex(uint8_t& stored, Color& color, uint8_t index)
{
    if (stored == index)
        return;
    // The index is kept as given even outside the palette: 200 is stored as 200 with the colour of
    // index 0, and the outfit still compares unequal to one holding 0.
    stored = index;
    color = getOutfitColor(index);
}

}

Color getOutfitColor(int index)
{
    if (index < 0 || index >= PaletteSize)
        index = 0;

    const int row = index / PaletteColumns;
    const int column = index % PaletteColumns;
    if (column == 0) {
        // The greys darken by a seventh per row, from 255 in row 0 to 36 in row 6, and never reach
        // black.
        const float value = 1.0f - static_cast<float>(row) / static_cast<float>(PaletteRows);
        return {toByte(value), toByte(value), toByte(value), 255};
    }

    // Columns 1 to 18 give hues from 1/18 to 1. The last one closes the circle at red: index 94 is
    // row 4, column 18, and gives (255, 0, 0).
    const auto hue = static_cast<float>(column * 1.0 / 18);
    const float value = RowShades[row].value;
    const float saturation = RowShades[row].saturation;
    const float low = value * (1.0f - saturation);
    const float span = value - low;
    const float sextant = 6.0f * hue;
    const double wideHue = hue;

    float red;
    float green;
    float blue;
    // In each sixth of the circle one channel stays at value, one at low, and the third moves
    // between them.
    if (wideHue < 1.0 / 6.0) {
        red = value;
        green = low + (span * 6.0f) * hue;
        blue = low;
    } else if (wideHue < 1.0 / 3.0) {
        red = value - span * (sextant - 1.0f);
        green = value;
        blue = low;
    } else if (wideHue < 1.0 / 2.0) {
        red = low;
        green = value;
        blue = low + span * (sextant - 2.0f);
    } else if (wideHue < 2.0 / 3.0) {
        red = low;
        green = value - span * (sextant - 3.0f);
        blue = value;
    } else if (wideHue < 5.0 / 6.0) {
        red = low + span * (sextant - 4.0f);
        green = low;
        blue = value;
    } else {
        red = value;
        green = low;
        blue = value - span * (sextant - 5.0f);
    }
    return {toByte(red), toByte(green), toByte(blue), 255};
}

void Outfit::setHead(uint8_t head)
{
    setColorIndex(m_head, m_headColor, head);
}

void Outfit::setBody(uint8_t body)
{
    setColorIndex(m_body, m_bodyColor, body);
}

void Outfit::setLegs(uint8_t legs)
{
    setColorIndex(m_legs, m_legsColor, legs);
}

void Outfit::setFeet(uint8_t feet)
{
    setColorIndex(m_feet, m_feetColor, feet);
}

bool Outfit::operator==(const Outfit& other) const
{
    // A new look field has to be added here too, or outfits that differ only in it compare equal.
    return m_category == other.m_category && m_type == other.m_type && m_auxType == other.m_auxType &&
           m_head == other.m_head && m_body == other.m_body && m_legs == other.m_legs && m_feet == other.m_feet &&
           m_addons == other.m_addons && m_mount == other.m_mount && m_familiar == other.m_familiar &&
           m_wings == other.m_wings && m_auras == other.m_auras && m_effects == other.m_effects &&
           m_shaders == other.m_shaders;
}
