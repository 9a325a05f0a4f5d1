// Glyph quads drawn from the foreground atlas: a font's buffers take the font
// texture's place in the atlas of the pool being prepared once its pixels are
// there, while its pool draws leave that to the pool; a rendered text builds
// its quads again once when the texture lands there and once when it leaves,
// and draws them from the place they were built for while the main thread's
// atlas takes the font in and gives it up meanwhile.
// Atlases need GL: this runs on a display and skips without one.
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/RenderedText.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureAtlas.h"
#include "support/CoordsQuads.h"
#include "support/DrawRecorder.h"
#include "support/FixedAdvanceFont.h"

// Last: it brings in Xlib, whose macros would break the headers above.
#include "support/GraphicsTest.h"

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace {

// The source rectangles of a buffer.
std::vector<Rect> sourcesOf(const CoordsBuffer& coords)
{
    std::vector<Rect> sources;
    for (const auto& [dest, src] : quadsOf(coords))
        sources.push_back(src);
    return sources;
}

std::vector<Rect> moved(std::vector<Rect> rects, const Point& by)
{
    for (Rect& rect : rects)
        rect.translate(by);
    return rects;
}

class TextAtlasTest : public GraphicsTest
{
protected:
    static constexpr Size Viewport{64, 32};

    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        recorder.emplace(-1, 1024);
        setViewport(Viewport);
        g_drawPool.get(FOREGROUND_UI)->resize(Viewport);
        // Placed first, at the atlas's origin: the glyphs land off it, where a
        // source left as it is in the font texture samples the wrong pixels.
        filler = std::make_shared<Texture>(std::make_shared<Image>(Size(16, 16)));
        filler->allowAtlasCache();
        glyphs = std::make_shared<Texture>(std::make_shared<Image>(Size(96, 160)));
        glyphs->allowAtlasCache();
        font = fixedAdvanceFont("mono", glyphs);
    }
    void TearDown() override
    {
        recorder.reset();
        GraphicsTest::TearDown();
    }

    // One frame of the interface's pool, prepared and replayed as the
    // application does: the atlas takes the textures drawn from their own.
    void frame(const std::function<void()>& draw)
    {
        recorder->clear();
        g_drawPool.repaint(FOREGROUND_UI);
        g_drawPool.preDraw(
            FOREGROUND_UI,
            [&] {
                g_drawPool.addTexturedRect(Rect(40, 0, 16, 16), filler, Rect(0, 0, 16, 16));
                draw();
            },
            nullptr, Rect(Point(), Viewport));
        g_drawPool.draw();
    }

    // The font texture's place, once the atlas has it.
    const AtlasRegion* placed() const
    {
        const AtlasRegion* region = glyphs->getAtlasRegion(Texture::ForegroundAtlas);
        return region && region->isReady() ? region : nullptr;
    }

    std::optional<DrawRecorder> recorder;
    TexturePtr filler;
    TexturePtr glyphs;
    BitmapFontPtr font;
};

TEST_F(TextAtlasTest, FontBuffersTakeTheAtlasPlaceOnlyWhileTheTextureIsThere)
{
    const std::string text = "ab\nc";
    const Rect box(2, 2, 30, 24);
    std::vector<Point> positions;
    Size textBox;
    font->placeGlyphs(text, Fw::AlignCenter, positions, &textBox);
    std::vector<Rect> ownSources;
    for (const auto& [dest, src] : font->getDrawTextCoords(text, textBox, Fw::AlignCenter, box, positions))
        ownSources.push_back(src);
    ASSERT_EQ(ownSources.size(), 3u);

    CoordsBuffer coords;
    ColorCoordsBuffers colored;
    const TextColors colours{{0, Color::red}, {3, Color::green}};
    const auto fill = [&] {
        font->fillTextCoords(coords, text, textBox, Fw::AlignCenter, box, positions, font->getAtlasRegion());
        font->fillTextColorCoords(colored, text, colours, textBox, Fw::AlignCenter, box, positions,
                                  font->getAtlasRegion());
        font->drawText(text, box, Color::white, Fw::AlignCenter);
    };
    const auto colourSources = [&] {
        std::vector<Rect> sources;
        for (const auto& [color, buffer] : colored)
            for (const Rect& source : sourcesOf(*buffer))
                sources.push_back(source);
        return sources;
    };
    // What drawText gave the pool: the rectangles after the filler's.
    const auto drawnSources = [&] {
        std::vector<Rect> sources;
        for (const RecordedDraw& draw : recorder->draws(FOREGROUND_UI))
            if (draw.dest.getWidth() == 6)
                sources.push_back(draw.src);
        return sources;
    };

    frame([&] {
        EXPECT_EQ(font->getAtlasRegion(), nullptr) << "not placed yet";
        fill();
    });
    EXPECT_EQ(sourcesOf(coords), ownSources);
    EXPECT_EQ(colourSources(), ownSources);
    EXPECT_EQ(drawnSources(), ownSources);
    const AtlasRegion* region = placed();
    ASSERT_NE(region, nullptr);
    const Point place(region->x, region->y);
    ASSERT_NE(place, Point()) << "the test needs the place off the atlas's origin";

    frame([&] {
        EXPECT_EQ(font->getAtlasRegion(), region);
        fill();
    });
    EXPECT_EQ(sourcesOf(coords), moved(ownSources, place));
    EXPECT_EQ(colourSources(), moved(ownSources, place));
    EXPECT_EQ(drawnSources(), moved(ownSources, place)) << "the pool moves drawText's sources, once";
    EXPECT_EQ(font->getAtlasRegion(), nullptr) << "outside a pool";

    // A place given up is not drawn from again.
    g_drawPool.removeTextureFromAtlas(glyphs->getId(), false);
    frame([&] {
        EXPECT_EQ(font->getAtlasRegion(), nullptr);
        fill();
    });
    EXPECT_EQ(sourcesOf(coords), ownSources);
}

TEST_F(TextAtlasTest, ARenderedTextIsBuiltAgainOnceWhenItsFontLandsInTheAtlasAndWhenItLeaves)
{
    RenderedText text;
    text.setFont(font);
    text.setText("ab");
    const Rect box(0, 0, 30, 20);
    std::vector<Rect> ownSources;
    for (const auto& [dest, src] :
         font->getDrawTextCoords("ab", text.getTextSize(), text.getAlign(), box, text.getGlyphsPositions()))
        ownSources.push_back(src);

    struct Step
    {
        std::string name;
        uint32_t builds;
        bool fromAtlas;
    };
    const std::vector<Step> steps{
        {"drawn from the font texture", 1, false},
        {"the texture landed in the atlas", 2, true},
        {"unchanged", 2, true},
        {"unchanged again", 2, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        frame([&] { text.draw(box, Color::white); });
        EXPECT_EQ(text.getQuadBuilds(), step.builds);
        const std::vector<RecordedDraw> drawn = recorder->draws(FOREGROUND_UI);
        ASSERT_EQ(drawn.size(), 2u);
        if (step.fromAtlas) {
            ASSERT_NE(placed(), nullptr);
            EXPECT_EQ(sourcesOf(text.getCoords()), moved(ownSources, Point(placed()->x, placed()->y)));
            EXPECT_EQ(drawn[1].texture, nullptr);
            EXPECT_EQ(drawn[1].textureId, placed()->layerTexture->getId());
        } else {
            EXPECT_EQ(sourcesOf(text.getCoords()), ownSources);
            EXPECT_EQ(drawn[1].texture, glyphs.get());
        }
    }

    g_drawPool.removeTextureFromAtlas(glyphs->getId(), false);
    recorder->clear();
    g_drawPool.repaint(FOREGROUND_UI);
    g_drawPool.preDraw(
        FOREGROUND_UI, [&] { text.draw(box, Color::white); }, nullptr, Rect(Point(), Viewport));
    EXPECT_EQ(text.getQuadBuilds(), 3u) << "back to the font texture";
    EXPECT_EQ(sourcesOf(text.getCoords()), ownSources);
}

TEST_F(TextAtlasTest, ATextPreparedWhileTheAtlasMovesItsFontDrawsItsQuadsFromWhereTheyWereBuilt)
{
    RenderedText text;
    text.setFont(font);
    text.setText("abc");
    const Rect box(0, 0, 30, 20);
    const Rect ownFirst =
        font->getDrawTextCoords("abc", text.getTextSize(), text.getAlign(), box, text.getGlyphsPositions())
            .front()
            .second;
    // The font placed once, off the atlas's origin; a place given up is taken
    // again by the same texture.
    frame([&] { text.draw(box, Color::white); });
    ASSERT_NE(placed(), nullptr);
    const Rect layerFirst = moved({ownFirst}, Point(placed()->x, placed()->y)).front();
    const uint32_t layerId = placed()->layerTexture->getId();
    DrawPool& pool = *g_drawPool.get(FOREGROUND_UI);
    pool.setDrawObserver(nullptr);
    const std::shared_ptr<TextureAtlas> atlas = pool.getAtlas();

    // The preparing thread draws the text over and over, as the interface's
    // pool does, while this thread, the main one, puts the font into the
    // atlas and takes it out again. Each change waits for two preparations
    // to end after it, so that one of them runs whole in each state, while
    // the first may meet the change halfway.
    constexpr int Changes = 1000;
    std::atomic<bool> done{false};
    std::atomic<int> prepared{0};
    int fromLayer = 0, fromOwn = 0;
    std::vector<std::string> mismatches;
    std::thread preparing([&] {
        while (!done.load()) {
            g_drawPool.select(FOREGROUND_UI);
            pool.resetState();
            text.draw(box, Color::white);
            const DrawObject& drawn = pool.getObjects(0).back();
            const bool layer = drawn.state.textureId == layerId && !drawn.state.texture;
            const Rect first = quadsOf(*drawn.coords).front().second;
            (layer ? fromLayer : fromOwn)++;
            if (first != (layer ? layerFirst : ownFirst) && mismatches.size() < 5)
                mismatches.push_back(std::string(layer ? "from the atlas layer" : "from the font texture") +
                                     ", quads built for the " + (layer ? "texture" : "layer"));
            pool.release();
            g_drawPool.resetSelection();
            prepared.fetch_add(1);
        }
    });
    const auto twoMorePreparations = [&] {
        const int from = prepared.load();
        while (prepared.load() < from + 2)
            std::this_thread::yield();
    };
    for (int i = 0; i < Changes; ++i) {
        atlas->addTexture(glyphs);
        atlas->flush();
        twoMorePreparations();
        g_drawPool.removeTextureFromAtlas(glyphs->getId(), false);
        twoMorePreparations();
    }
    done.store(true);
    preparing.join();
    EXPECT_TRUE(mismatches.empty()) << testing::PrintToString(mismatches);
    EXPECT_GT(fromLayer, 0);
    EXPECT_GT(fromOwn, 0);
}

}
