/*
 * Builds small RGBA images from named colours and asks GL directly what became of them, so that
 * tests need not rely on what a Texture says about itself. Colours become bytes, bytes become an
 * Image, and after an upload the texture's id leads back to pixels, level sizes and parameters.
 * The GL helpers need a current context and leave the texture they read bound to GL_TEXTURE_2D. A
 * separate helper counts event runs from the text of the statistics.
 */
#pragma once

#include "framework/graphics/Image.h"
#include "support/GraphicsTest.h"

// GLEW must come before any other OpenGL header.
#include <GL/glew.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace texture_test {

// In these three colours no two channels are equal, so swapped channels change the result.
inline constexpr Rgba Red{220, 30, 20, 255};
inline constexpr Rgba Green{20, 200, 60, 255};
inline constexpr Rgba Blue{30, 40, 230, 255};
inline constexpr Rgba Clear{0, 0, 0, 0};

// RGBA bytes of the colours, in order.
inline std::string rgbaBytes(std::initializer_list<Rgba> colours)
{
    std::string bytes;
    for (const Rgba& c : colours)
        bytes += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)};
    return bytes;
}

inline std::string solidBytes(const Rgba& colour, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += rgbaBytes({colour});
    return bytes;
}

inline ImagePtr solidImage(const Size& size, const Rgba& colour)
{
    const std::string bytes = solidBytes(colour, size.width() * size.height());
    return std::make_shared<Image>(size, 4, reinterpret_cast<const uint8_t*>(bytes.data()));
}

// The pixels of level 0 (or another level) of a GL texture, read as RGBA.
inline std::vector<Rgba> readTexture(uint32_t id, int level = 0)
{
    glBindTexture(GL_TEXTURE_2D, id);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    // A level that does not exist has size 0 by 0 and gives an empty vector.
    std::vector<Rgba> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// GL answers 0 by 0 for a level without an image, which lets tests tell an id from a filled
// texture.
inline Size levelSize(uint32_t id, int level)
{
    glBindTexture(GL_TEXTURE_2D, id);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    return {width, height};
}

inline GLint textureParameter(uint32_t id, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, id);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

}

#include "framework/core/Stats.h"

#include <sstream>
#include <string_view>

namespace texture_test {

// How often the dispatchers ran an event of this name while statistics were
// on (g_stats.resume()).
inline int eventRuns(std::string_view name)
{
    std::istringstream rows(g_stats.get(STATS_EVENT, 100000, false));
    std::string row;
    while (std::getline(rows, row)) {
        // The name ends at the first bar and the count follows: "poll|12" gives 12. Lines without
        // a bar are passed over, and a name that is not found counts as 0 runs.
        const size_t bar = row.find('|');
        if (bar != std::string::npos && std::string_view(row).substr(0, bar) == name)
            return std::stoi(row.substr(bar + 1));
    }
    return 0;
}

}
