/*
 * Turns text into colours and back, and maps colours to and from the 6 x 6 x 6 cube.
 * Color::readFrom drives the parsing: a leading '#' goes to the hexadecimal reader, and any other
 * word is tried as a constant name, then as a functional form, then as a CSS name. The order
 * matters because some names appear in both tables with different values. When nothing matches,
 * the stream is put back to where the read began, so callers detect failure by the text left over
 * as well as by the stream's state.
 */
#include "framework/core/Color.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "framework/core/stdext/Cast.h"
#include "framework/core/stdext/LeadingInt.h"
#include "framework/core/stdext/StringUtils.h"

namespace {

// One row of the CSS table. Red sits in the high byte here, the reverse of Color's packed word, so
// rgb must not be passed to Color(uint32_t).
struct NamedColor
{
    std::string_view name;
    uint32_t rgb; // 0xRRGGBB
};

// The constants' own names, matched first and case-sensitively, so that
// "gray", "green", "teal", "pink" and "orange" keep their own values.
constexpr std::array<std::pair<std::string_view, const Color*>, 19> kConstantNames{{
    {"alpha", &Color::alpha},
    {"white", &Color::white},
    {"black", &Color::black},
    {"red", &Color::red},
    {"darkRed", &Color::darkRed},
    {"green", &Color::green},
    {"darkGreen", &Color::darkGreen},
    {"blue", &Color::blue},
    {"darkBlue", &Color::darkBlue},
    {"pink", &Color::pink},
    {"darkPink", &Color::darkPink},
    {"yellow", &Color::yellow},
    {"darkYellow", &Color::darkYellow},
    {"teal", &Color::teal},
    {"darkTeal", &Color::darkTeal},
    {"gray", &Color::gray},
    {"darkGray", &Color::darkGray},
    {"lightGray", &Color::lightGray},
    {"orange", &Color::orange},
}};

// The CSS named colours, sorted by name for binary search.
constexpr std::array<NamedColor, 148> kCssColors{{
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
}};

static_assert(std::is_sorted(kCssColors.begin(), kCssColors.end(),
                             [](const NamedColor& a, const NamedColor& b) { return a.name < b.name; }),
              "the CSS colour table must stay sorted for binary search");

// The byte 0..255 nearest to value; NaN counts as 0.
int roundToByte(double value)
{
    // The negated test also catches NaN, which must not reach lround.
    if (!(value >= 0.0))
        return 0;
    // Infinity ends here too, so lround only sees values that fit a byte.
    if (value > 255.0)
        return 255;
    return static_cast<int>(std::lround(value));
}

// Limits a fraction to 0..1, with NaN becoming 0 as in roundToByte.
double clampUnit(double value)
{
    if (!(value >= 0.0))
        return 0.0;
    return std::min(value, 1.0);
}

bool endsWithPercent(const std::string& part)
{
    return !part.empty() && part.back() == '%';
}

// A component without a leading integer, or beyond the int range, is none:
// the caller treats the whole form as no colour.
std::optional<int> colorComponent(const std::string& part)
{
    // strtod stops at the '%', so "50%" gives 50 * 255 / 100 = 127.5, which rounds to 128.
    if (endsWithPercent(part))
        return roundToByte(std::strtod(part.c_str(), nullptr) * 255.0 / 100.0);
    const auto value = stdext::leadingInt(part);
    if (!value)
        return std::nullopt;
    // Numbers outside the byte range are pulled in rather than refused: 300 becomes 255.
    return std::clamp(*value, 0, 255);
}

// Reads alpha in one of three notations: a percentage, a fraction, or a byte. The spelling
// decides, not the size of the number: "1.0" is a fraction and gives 255, while "1" is a byte and
// gives 1.
std::optional<int> alphaComponent(const std::string& part)
{
    if (endsWithPercent(part))
        return roundToByte(std::strtod(part.c_str(), nullptr) * 255.0 / 100.0);
    // A point or an exponent marks a fraction of full opacity: "0.5" gives 127.5, rounded to 128.
    if (part.find_first_of(".eE") != std::string::npos)
        return roundToByte(clampUnit(std::strtod(part.c_str(), nullptr)) * 255.0);
    return colorComponent(part);
}

// Reads saturation or lightness, so "50%" and "0.5" both give 0.5, while "50" without the sign is
// limited to 1. Text without a number gives 0 instead of failing, unlike an rgb() component.
double fractionComponent(const std::string& part)
{
    double value = std::strtod(part.c_str(), nullptr);
    if (endsWithPercent(part))
        value /= 100.0;
    return clampUnit(value);
}

// Gives one channel at position t on the hue circle, where 1.0 is a full turn. The value climbs
// from p to q in the first sixth, stays at q until one half, falls back to p by two thirds and
// stays there.
double hueToChannel(double p, double q, double t)
{
    // One correction each way is enough, since the caller shifts a hue within one turn by at most
    // a third.
    if (t < 0.0)
        t += 1.0;
    if (t > 1.0)
        t -= 1.0;
    if (t < 1.0 / 6.0)
        return p + (q - p) * 6.0 * t;
    if (t < 1.0 / 2.0)
        return q;
    if (t < 2.0 / 3.0)
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

// Converts a hue in degrees and two fractions to bytes. For hue 120, saturation 1 and lightness
// 0.5, q is 1, p is 0 and k is 1/3; green is sampled at 1/3 and gets q, while red at 2/3 and blue
// at 0 get p, which makes 0, 255, 0.
std::array<int, 3> hslToRgb(double hue, double saturation, double lightness)
{
    // fmod of an infinite hue would be NaN, so hues that are not finite count as 0.
    double h = std::isfinite(hue) ? std::fmod(hue, 360.0) : 0.0;
    // fmod keeps the sign of the hue: -120 stays -120 and becomes 240 here.
    if (h < 0.0)
        h += 360.0;
    const double s = clampUnit(saturation);
    const double l = clampUnit(lightness);
    // Without saturation the hue has no effect, and all three channels take the lightness.
    if (s == 0.0)
        return {roundToByte(l * 255.0), roundToByte(l * 255.0), roundToByte(l * 255.0)};
    const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double p = 2.0 * l - q;
    const double k = h / 360.0;
    return {roundToByte(hueToChannel(p, q, k + 1.0 / 3.0) * 255.0), roundToByte(hueToChannel(p, q, k) * 255.0),
            roundToByte(hueToChannel(p, q, k - 1.0 / 3.0) * 255.0)};
}

// Splits at every separator and keeps empty pieces, so "1,,3" has three parts and a trailing comma
// adds an empty one. The component count checked by the caller depends on this. Empty text gives
// one empty part.
std::vector<std::string> splitKeepingEmpty(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t found = text.find(separator, start);
        parts.push_back(text.substr(start, found == std::string::npos ? std::string::npos : found - start));
        if (found == std::string::npos)
            return parts;
        start = found + 1;
    }
}

bool startsWith(const std::string& text, std::string_view prefix)
{
    return std::string_view(text).starts_with(prefix);
}

// Parses an rgb(), rgba(), hsl() or hsla() form with its white space already
// removed; nullopt when the text is not one of them.
std::optional<Color> parseFunctionalForm(const std::string& text)
{
    // The parenthesis belongs to each prefix, so "rgba(" does not also match "rgb(" and at most
    // one flag is set.
    const bool isRgba = startsWith(text, "rgba(");
    const bool isRgb = startsWith(text, "rgb(");
    const bool isHsla = startsWith(text, "hsla(");
    const bool isHsl = startsWith(text, "hsl(");
    if (!isRgba && !isRgb && !isHsla && !isHsl)
        return std::nullopt;

    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    // Refuses a form that is not closed or has nothing between its parentheses. Text after the
    // last ')' is ignored.
    if (close == std::string::npos || close <= open + 1)
        return std::nullopt;

    const auto parts = splitKeepingEmpty(text.substr(open + 1, close - open - 1), ',');
    const size_t expected = (isRgba || isHsla) ? 4 : 3;
    // The letter "a" in the form's name decides the count: rgb() with four parts is refused, as is
    // rgba() with three.
    if (parts.size() != expected)
        return std::nullopt;

    int alpha = 255;
    if (expected == 4) {
        const auto value = alphaComponent(parts[3]);
        if (!value)
            return std::nullopt;
        alpha = *value;
    }

    int red = 0;
    int green = 0;
    int blue = 0;
    if (isRgb || isRgba) {
        const auto r = colorComponent(parts[0]);
        const auto g = colorComponent(parts[1]);
        const auto b = colorComponent(parts[2]);
        if (!r || !g || !b)
            return std::nullopt;
        red = *r;
        green = *g;
        blue = *b;
    } else {
        // The hue is passed on as plain degrees, because hslToRgb wraps it into one turn itself.
        const auto rgb = hslToRgb(std::strtod(parts[0].c_str(), nullptr), fractionComponent(parts[1]),
                                  fractionComponent(parts[2]));
        red = rgb[0];
        green = rgb[1];
        blue = rgb[2];
    }

    // Every component is already within 0..255 here, so the narrowing casts lose nothing.
    Color color;
    color.setRed(static_cast<uint8_t>(red));
    color.setGreen(static_cast<uint8_t>(green));
    color.setBlue(static_cast<uint8_t>(blue));
    color.setAlpha(static_cast<uint8_t>(alpha));
    return color;
}

// Takes the name by value because it lowers its case before searching; the table holds lower-case
// names only.
std::optional<Color> findCssColor(std::string name)
{
    stdext::toLowerInPlace(name);
    // This name has no row in the table, whose entries carry no alpha.
    if (name == "transparent")
        return Color(0, 0, 0, 0);
    const auto it = std::lower_bound(kCssColors.begin(), kCssColors.end(), name,
                                     [](const NamedColor& entry, const std::string& key) { return entry.name < key; });
    // lower_bound finds the first name not less than the key, which may be another colour:
    // "greenish" lands on "greenyellow". Only an equal name counts.
    if (it == kCssColors.end() || it->name != name)
        return std::nullopt;
    return Color(static_cast<int>((it->rgb >> 16) & 0xFF), static_cast<int>((it->rgb >> 8) & 0xFF),
                 static_cast<int>(it->rgb & 0xFF), 255);
}

// Puts the stream back where a read began, so that it reads as unconsumed.
std::istream& rewind(std::istream& in, std::streampos start)
{
    // Seeking does nothing while failbit is set, so the state is cleared first.
    in.clear();
    if (start == std::streampos(-1) || !in.seekg(start))
        in.setstate(std::ios::failbit); // cannot go back: report the read as failed instead
    return in;
}

// Reads the digits after '#' up to the next blank. A wrong number of digits rewinds to start,
// while a bad digit throws from hexToInt.
std::istream& readHexForm(std::istream& in, Color& color, std::streampos start)
{
    in.get(); // the '#'
    std::string word;
    in >> word;
    // Short forms double each digit: "f80" becomes "ff8800".
    if (word.size() == 3 || word.size() == 4) {
        std::string expanded;
        for (char c : word)
            expanded.append(2, c);
        word = std::move(expanded);
    }
    if (word.size() != 6 && word.size() != 8)
        return rewind(in, start);

    // All pairs are read before any channel changes, so a bad digit leaves
    // the colour as it was.
    std::array<uint8_t, 4> bytes{0, 0, 0, 255};
    // Six digits fill only three bytes, which leaves alpha at its preset 255.
    for (size_t i = 0; i < word.size() / 2; ++i)
        bytes[i] = static_cast<uint8_t>(stdext::hexToInt(word.substr(i * 2, 2)) & 0xFF);
    color.setRed(bytes[0]);
    color.setGreen(bytes[1]);
    color.setBlue(bytes[2]);
    color.setAlpha(bytes[3]);
    return in;
}

}

// When the text names no colour, readFrom leaves the channels at their default of 1.0, and
// updatePacked() then replaces the initial 0 so that the packed word matches that white. A bad
// hexadecimal digit throws out of the constructor.
Color::Color(const std::string& text) : m_rgba(0)
{
    std::istringstream in(text);
    readFrom(in, *this);
    updatePacked();
}

uint8_t Color::toCubeIndex() const
{
    // Channels may lie outside 0..255, so they are clamped first, which keeps each step within
    // 0..5 and the index within 0..215.
    const auto step = [](int channel) { return std::clamp(channel, 0, 255) / 51; };
    // Orange (255, 140, 0) has steps 5, 2 and 0, giving 5 * 36 + 2 * 6 + 0 = 192.
    return static_cast<uint8_t>(step(getRed()) * 36 + step(getGreen()) * 6 + step(getBlue()));
}

// Undoes toCubeIndex down to the step: at brightness 1, index 192 gives levels 5, 2 and 0, so 255,
// 102, 0. Black does not survive the round trip, since it encodes to 0 and comes back transparent.
Color Color::fromCubeIndex(int index, float brightness)
{
    if (index < 1 || index > 215)
        return alpha;
    const auto channel = [brightness](int level) {
        return stdext::saturatingTruncate<int>(static_cast<float>(level * 51) * brightness);
    };
    return {channel(index / 36 % 6), channel(index / 6 % 6), channel(index % 6), 255};
}

std::istream& Color::readFrom(std::istream& in, Color& color)
{
    // Remembered before anything is read, as the failing paths need it to rewind.
    const std::streampos start = in.tellg();
    if (in.peek() == '#')
        return readHexForm(in, color, start);

    std::string word;
    // Empty or blank text leaves failbit set here, unlike an unknown word, which is rewound.
    if (!(in >> word))
        return in;

    // A call form may hold blanks: take the rest up to its closing parenthesis.
    if ((startsWith(word, "rgb(") || startsWith(word, "rgba(") || startsWith(word, "hsl(") ||
         startsWith(word, "hsla(")) &&
        word.find(')') == std::string::npos) {
        // For "rgb(1, 2, 3)" the word so far is "rgb(1," and getline fetches " 2, 3". It drops the
        // ')', which is therefore added back below; a form that ends without one is completed the
        // same way.
        std::string rest;
        // Reading at the end of the stream would set failbit and spoil an otherwise good colour.
        if (!in.eof())
            std::getline(in, rest, ')');
        word += rest;
        word += ')';
    }

    // Only the exact case matches: "green" gives 0, 255, 0 here, while "Green" falls through to
    // the CSS entry 0, 128, 0.
    for (const auto& [name, constant] : kConstantNames) {
        if (word == name) {
            color = *constant;
            return in;
        }
    }

    // Blanks between components are removed from a copy, leaving word as read for the name lookup.
    std::string compact = word;
    stdext::removeWhitespace(compact);
    if (const auto parsed = parseFunctionalForm(compact)) {
        color = *parsed;
        // Skipping blanks on a stream already at its end could set failbit, hence the test.
        if (in.good())
            in >> std::ws; // trailing blanks do not make a cast fail
        return in;
    }

    if (const auto named = findCssColor(word)) {
        color = *named;
        return in;
    }

    return rewind(in, start);
}

std::ostream& Color::writeTo(std::ostream& out, const Color& color)
{
    // Red is the low byte of the packed word, so taking the bytes from low to high prints them in
    // red, green, blue, alpha order.
    const uint32_t rgba = color.getRgba();
    // Holds '#', eight digits and the terminator.
    char text[10];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x%02x", rgba & 0xFF, (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF,
                  (rgba >> 24) & 0xFF);
    out << text;
    // The stream is left in decimal with blank fill, whatever the caller had set before.
    out << std::dec << std::setfill(' ');
    return out;
}

// Stricter than the Color constructor: "red blue" fails here because text is left over, whereas
// the constructor takes the red.
bool stdext::stringToColor(const std::string& in, Color& out)
{
    return tryCast(in, out);
}
