#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/BlockCache.h"
#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/DrawPoolType.h"
#include "framework/graphics/TextWrapOptions.h"
#include "framework/ui/UIConst.h"
#include "framework/ui/UIDrawTarget.h"

// One hit rectangle of a clickable span of the widget text.
struct TextEventArea
{
    Rect rect;
    std::string text;
};

// One clickable span of the widget text: its text and its place in the text.
struct TextEvent
{
    std::string text;
    uint64_t start = 0;
    uint64_t end = 0;
    // The span's text began with the byte 0x01: no dotted underline.
    bool noUnderline = false;
};

// A colour from a position of the text up to the next run or the end.
struct TextColorRun
{
    uint64_t position = 0;
    Color color;
};

// The text of a widget, its colour runs and spans, what it was laid out into
// and the outline of its font. A widget makes it the first time its text or
// a text setting changes; until then the widget reads the defaults below, so
// the many widgets that show no text carry none of it. A page of thousands
// of texts makes and drops one each: their blocks go round through the block
// cache.
struct UIWidgetText : BlockCached<UIWidgetText>
{
    // What an unchanged text's draw reads comes first, close together.
    std::string drawText;
    const AtlasRegion* atlasRegion = nullptr;
    Rect cachedScreenCoords;
    Color color = Color::white;
    float fontScale = 1.0f;
    DrawOrder drawOrder = 0;
    // Set while drawText lays the text out: geometry changes wait for the logic thread.
    bool drawing = false;
    Fw::AlignmentFlag align = Fw::AlignCenter;
    std::vector<TextColorRun> drawColoredRuns;
    // The glyph quads the font laid out for cachedScreenCoords, their sources
    // where the pool of the last draw takes the font texture from: in one
    // buffer, or with colour runs one buffer a colour.
    CoordsBuffer coords{0};
    ColorCoordsBuffers colorCoords;
    std::vector<Rect> underlineRects;
    std::vector<TextEventArea> eventAreas;
    std::string text;
    Point offset;
    int32_t wrapWidth = -1;
    std::string overflowCharacter = "...";
    std::vector<TextColorRun> coloredRuns;
    Color plainRunColor = Color::white;
    std::vector<TextEvent> events;
    uint16_t overflowLength = 0;
    Size size{-1, -1};
    Size htmlSize{-1, -1};
    TextWrapOptions style;
    std::vector<Point> glyphPositions;
    std::vector<Rect> glyphRects;
    int32_t strokeWidth = 0;
    Color strokeColor = Color(0, 0, 0, 255);
    std::string ttfFontFile;
    std::string ttfFontName;
    int32_t ttfFontSize = 0;

    // The state of a widget that has not made its own.
    static const UIWidgetText& defaults();
};
