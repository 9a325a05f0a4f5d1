// The widget tree drawing into the draw pools through the installed pool
// target: what a widget records into the interface's pool, the pool state the
// tree sets, the calls made while no pool is selected, prepared quads drawn
// from the atlas once their texture is there, a tree replayed on screen, and
// particle widgets showing their effects.
// Textures and shaders need the GL context, so this runs on a display and
// skips without one.
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureAtlas.h"
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/ui/UIParticles.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "framework/ui/UIWidget.h"
#include "support/DrawRecorder.h"
#include "support/FixedAdvanceFont.h"
#include "support/FrameClock.h"

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "support/GraphicsTest.h"

#include <functional>
#include <optional>
#include <sstream>

namespace {

// A widget given an image without a file.
class PictureWidget : public UIWidget
{
public:
    void giveImage(const TexturePtr& texture) { m_imageTexture = texture; }
};

class PoolDrawTargetTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        recorder.emplace();
        UIDrawTarget::install(&target);
        g_fonts.setDefaultWidgetFont(fixedAdvanceFont());
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            for (const UIWidgetPtr& widget : made)
                widget->destroy();
            made.clear();
            // Posted work holds widgets until it ran.
            g_dispatcher.poll();
            g_fonts.setDefaultWidgetFont(nullptr);
            g_shaders.clear();
            UIDrawTarget::install(nullptr);
            recorder.reset();
        }
        GraphicsTest::TearDown();
    }

    std::shared_ptr<PictureWidget> makeWidget(const Rect& rect)
    {
        auto widget = std::make_shared<PictureWidget>();
        widget->setRect(rect);
        made.push_back(widget);
        return widget;
    }
    void render(const UIWidgetPtr& widget)
    {
        g_drawPool.preDraw(FOREGROUND_UI, [&] { widget->draw(widget->getRect(), FOREGROUND_UI); });
    }
    // The pools (the interface's with an atlas when asked) on a viewport of
    // that size, as the application runs them.
    void startPools(const Size& viewport, bool atlas)
    {
        recorder.reset();
        recorder.emplace(-1, atlas ? 1024 : -1);
        setViewport(viewport);
        g_drawPool.get(FOREGROUND_UI)->resize(viewport);
    }
    // One frame: the interface pool prepared as the application prepares it,
    // then replayed over an opaque black screen.
    void showFrame(const std::function<void()>& draw)
    {
        recorder->clear();
        g_drawPool.repaint(FOREGROUND_UI);
        const Rect screen(Point(), g_graphics.getViewportSize());
        g_drawPool.preDraw(FOREGROUND_UI, draw, nullptr, screen);
        clear({0, 0, 0, 255});
        g_drawPool.draw();
    }

    UIPoolDrawTarget target;
    std::optional<DrawRecorder> recorder;
    std::vector<UIWidgetPtr> made;
};

TEST_F(PoolDrawTargetTest, AWidgetRecordsItsBackgroundImageTextAndBorderIntoTheInterfacePool)
{
    const auto widget = makeWidget(Rect(10, 20, 40, 30));
    widget->setBackgroundColor(Color(10, 20, 30, 255));
    const auto picture = std::make_shared<Texture>(std::make_shared<Image>(Size(8, 8)));
    widget->giveImage(picture);
    widget->setText("ab");
    widget->setBorderWidth(1);
    widget->setBorderColor(Color::red);
    render(widget);

    const std::vector<RecordedDraw> draws = recorder->draws();
    ASSERT_EQ(draws.size(), 1u + 1u + 1u + 4u);
    for (const RecordedDraw& draw : draws)
        EXPECT_EQ(draw.pool, FOREGROUND_UI);
    EXPECT_EQ(draws[0].kind, DrawMethodType::RECT);
    EXPECT_EQ(draws[0].dest, Rect(10, 20, 40, 30));
    EXPECT_EQ(draws[0].texture, nullptr);
    EXPECT_EQ(draws[0].color, Color(10, 20, 30, 255));
    EXPECT_EQ(draws[1].texture, picture.get());
    EXPECT_EQ(draws[2].texture, widget->getFontPtr()->getTexture().get());
    for (size_t i = 3; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].texture, nullptr) << i;
        EXPECT_EQ(draws[i].color, Color::red) << i;
    }
}

TEST_F(PoolDrawTargetTest, TheTreeStateReachesThePoolAndIsRestored)
{
    const auto shader = std::make_shared<PainterShaderProgram>();
    g_shaders.registerShader("glow", shader);
    EXPECT_EQ(target.getShader("glow"), shader);
    EXPECT_EQ(target.getShader("none"), nullptr);

    const auto parent = makeWidget(Rect(0, 0, 100, 100));
    const auto child = makeWidget(Rect(10, 10, 20, 20));
    parent->addChild(child);
    parent->setClipping(true);
    child->setOpacity(0.5f);
    child->setBackgroundColor(Color::blue);
    child->setBackgroundDrawOrder(2);
    g_drawPool.preDraw(FOREGROUND_UI, [&] {
        target.setShaderProgram(shader);
        parent->draw(Rect(0, 0, 50, 50), FOREGROUND_UI);
        target.resetShaderProgram();
        EXPECT_EQ(target.getClipRect(), Rect());
        EXPECT_FLOAT_EQ(target.getOpacity(), 1.0f);
    });

    const std::vector<RecordedDraw> draws = recorder->draws(FOREGROUND_UI);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].dest, Rect(10, 10, 20, 20));
    EXPECT_EQ(draws[0].order, 2);
    EXPECT_FLOAT_EQ(draws[0].opacity, 0.5f);
    EXPECT_EQ(draws[0].shader, shader.get());
}

TEST_F(PoolDrawTargetTest, PreparedQuadsRecordAsOneDrawAndNothingIsRecordedOutsideAPool)
{
    const auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(16, 16)));
    const std::vector<TexturedQuad> quads = {{Rect(0, 0, 4, 4), Rect(2, 2, 4, 4)}, {Rect(4, 0, 4, 4), Rect(6, 2, 4, 4)}};
    g_drawPool.preDraw(FOREGROUND_UI, [&] {
        EXPECT_EQ(target.getAtlasRegion(texture), nullptr);
        target.addTexturedQuads(texture, quads, Color::white);
        target.addTexturedQuads(texture, {}, Color::white);
        target.addTexturedRect(Rect(), texture, Rect(0, 0, 4, 4), Color::white);
    });
    ASSERT_EQ(recorder->draws().size(), 1u);
    EXPECT_EQ(recorder->draws()[0].texture, texture.get());

    // Off the preparing thread's selection every call is a no-op.
    recorder->clear();
    target.addFilledRect(Rect(0, 0, 4, 4), Color::white);
    target.setClipRect(Rect(0, 0, 4, 4));
    target.pushTransformMatrix();
    target.popTransformMatrix();
    EXPECT_EQ(target.getClipRect(), Rect());
    EXPECT_TRUE(recorder->draws().empty());
}

// Two textures offered to the atlas in the first frame: the second one's
// place is off the atlas's origin, so a source left where it is in the texture
// samples the wrong pixels.
TEST_F(PoolDrawTargetTest, PreparedQuadsAreDrawnFromTheAtlasOnlyWhileTheirPlaceIsReadyAndTheirOwn)
{
    startPools(Size(32, 32), true);
    const auto solid = [](const Size& size, const Color& colour) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < size.width() * size.height(); ++i)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(colour.getRed()), static_cast<uint8_t>(colour.getGreen()),
                                         static_cast<uint8_t>(colour.getBlue()), 255});
        return std::make_shared<Image>(size, 4, pixels.data());
    };
    const auto filler = std::make_shared<Texture>(solid(Size(16, 16), Color::blue));
    // Left half red, right half green.
    const ImagePtr halves = solid(Size(16, 16), Color::red);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            halves->setPixel(x, y, Color::green);
    const auto texture = std::make_shared<Texture>(halves);
    filler->allowAtlasCache();
    texture->allowAtlasCache();
    // Two quads of the green half side by side.
    const std::vector<TexturedQuad> quads = {{Rect(4, 4, 4, 8), Rect(8, 0, 4, 8)}, {Rect(8, 4, 4, 8), Rect(12, 8, 4, 8)}};
    const auto frame = [&](bool expectAtlas) {
        showFrame([&] {
            EXPECT_EQ(target.getAtlasRegion(texture) != nullptr, expectAtlas);
            target.addTexturedRect(Rect(20, 20, 4, 4), filler, Rect(0, 0, 16, 16), Color::white);
            target.addTexturedQuads(texture, quads, Color::white);
        });
        const Rgba green{0, 255, 0, 255};
        EXPECT_TRUE(pixelsMatch({{{5, 5}, green}, {{10, 10}, green}, {{14, 14}, {0, 0, 0, 255}}}));
        return recorder->draws(FOREGROUND_UI).at(1);
    };

    const RecordedDraw first = frame(false);
    EXPECT_EQ(first.texture, texture.get()) << "drawn from its own texture while not placed";
    const AtlasRegion* region = texture->getAtlasRegion(Texture::ForegroundAtlas);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(region->isReady());
    ASSERT_NE(Point(region->x, region->y), Point()) << "the test needs the place off the origin";

    const RecordedDraw second = frame(true);
    EXPECT_EQ(second.texture, nullptr);
    EXPECT_EQ(second.textureId, region->layerTexture->getId());

    // A place given up is not drawn from again, whatever it holds next.
    g_drawPool.removeTextureFromAtlas(texture->getId(), false);
    const RecordedDraw third = frame(false);
    EXPECT_EQ(third.texture, texture.get());
}

// A screen of small tiles is drawn tile by tile: 80 x 60 tiles of 4x4 pixels,
// past the few thousand an image once stretched beyond. Each tile has its
// top-left pixel red, the rest green.
TEST_F(PoolDrawTargetTest, AScreenOfSmallTilesShowsEveryTile)
{
    constexpr Size Viewport{320, 240};
    startPools(Viewport, true);
    const auto tile = std::make_shared<Image>(Size(4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tile->setPixel(x, y, x == 0 && y == 0 ? Color::red : Color::green);
    const auto widget = makeWidget(Rect(Point(), Viewport));
    widget->giveImage(std::make_shared<Texture>(tile));
    widget->setImageRepeated(true);

    const Rgba red{255, 0, 0, 255};
    const Rgba green{0, 255, 0, 255};
    std::vector<Probe> probes;
    for (const Point& corner : {Point(0, 0), Point(160, 120), Point(316, 0), Point(0, 236), Point(316, 236)}) {
        probes.push_back({corner, red});
        probes.push_back({corner + Point(1, 1), green});
        probes.push_back({corner + Point(3, 0), green});
    }
    showFrame([&] { widget->draw(widget->getRect(), FOREGROUND_UI); });
    EXPECT_TRUE(pixelsMatch(probes));
    EXPECT_EQ(widget->getImageQuads().size(), 80u * 60);
}

// A widget tree replayed by the real pools on screen: nested bordered panels,
// a child clipped by its parent, a panel turned 90 degrees, a half-opaque one
// and a line of text.
TEST_F(PoolDrawTargetTest, AWidgetTreeOnScreen)
{
    constexpr Size Viewport{160, 120};
    startPools(Viewport, true);
    // A font whose glyphs are solid white blocks, to show where the text is.
    std::vector<uint8_t> white(96 * 160 * 4, 255);
    const auto glyphs = std::make_shared<Texture>(std::make_shared<Image>(Size(96, 160), 4, white.data()));
    glyphs->allowAtlasCache();
    g_fonts.setDefaultWidgetFont(fixedAdvanceFont("blocks", glyphs));

    const auto root = makeWidget(Rect(Point(), Viewport));
    root->setBackgroundColor(Color(40, 40, 40, 255));
    const auto add = [&](const UIWidgetPtr& parent, const Rect& rect, const Color& colour) {
        const auto widget = makeWidget(rect);
        widget->setBackgroundColor(colour);
        parent->addChild(widget);
        return widget;
    };
    const auto outer = add(root, Rect(8, 8, 70, 70), Color(60, 60, 140, 255));
    outer->setBorderWidth(3);
    outer->setBorderColor(Color(230, 210, 30, 255));
    const auto inner = add(outer, Rect(20, 20, 40, 40), Color(140, 60, 60, 255));
    inner->setBorderWidth(1);
    inner->setBorderColor(Color::white);

    const auto clipper = add(root, Rect(90, 8, 60, 40), Color(60, 140, 60, 255));
    clipper->setClipping(true);
    add(clipper, Rect(130, 30, 40, 40), Color(220, 40, 40, 255));

    // 40 x 20 about its centre (114.5, 69.5): 20 wide and 40 high once turned.
    const auto turned = add(root, Rect(95, 60, 40, 20), Color(40, 80, 230, 255));
    turned->setRotation(90.0f);

    const auto half = add(root, Rect(10, 86, 60, 14), Color::white);
    half->setOpacity(0.5f);

    const auto label = add(root, Rect(10, 104, 60, 12), Color::alpha);
    label->setTextAlign(Fw::AlignTopLeft);
    label->setColor(Color(220, 40, 40, 255));
    label->setText("ab");

    const Rgba red{220, 40, 40, 255};
    const std::vector<Probe> probes = {
        {{9, 9}, {230, 210, 30, 255}},   // the outer border
        {{15, 15}, {60, 60, 140, 255}},  // the outer panel
        {{20, 20}, {255, 255, 255, 255}}, // the inner border
        {{40, 40}, {140, 60, 60, 255}},  // the inner panel
        {{140, 40}, red},                // the child inside its parent
        {{140, 52}, {40, 40, 40, 255}},  // and clipped below it
        {{114, 55}, {40, 80, 230, 255}}, // turned: it reaches up
        {{98, 70}, {40, 40, 40, 255}},   // and no longer to the left
        {{10, 104}, red},                // the text's first glyph
        {{21, 113}, red},                // its second
        {{22, 104}, {40, 40, 40, 255}},  // and nothing after them
    };
    // The second frame draws the glyphs from the atlas.
    for (int frame = 0; frame < 2; ++frame) {
        showFrame([&] { root->draw(root->getRect(), FOREGROUND_UI); });
        EXPECT_TRUE(pixelsMatch(probes, 2)) << "frame " << frame;
        EXPECT_TRUE(pixelsMatch({{{30, 92}, {148, 148, 148, 255}}}, 3)) << "the half-opaque panel, frame " << frame;
    }
    EXPECT_TRUE(pixelsMatch({{{0, 0}, {40, 40, 40, 255}}}));
    EXPECT_TRUE(frameMatches("widget-tree-through-pools"));
}

TEST_F(PoolDrawTargetTest, ParticleWidgetsShowTheirEffectsAtTheirReferencePointsInsideThemOnScreen)
{
    std::istringstream in("Particle\n  name: dot\n  colors: #dc1e14\n  size: 4 4\n  velocity: 0\n"
                          "  acceleration: 0\n  position-radius: 0\n  duration: 100\n"
                          "Effect\n  name: dot\n  System\n    Emitter\n      position: 0 0\n"
                          "      burst-count: 1\n      particle-type: dot\n");
    g_particles.loadDocument(ZRMLDocument::parse(in, "/fx.zrps", {}));
    // A 4 x 4 particle around the top-left corner, clipped to the widget, and
    // one around the centre of another.
    const auto corner = std::make_shared<UIParticles>();
    corner->setRect(Rect(4, 4, 12, 12));
    corner->setReferencePos(PointF(0.0f, 0.0f));
    const auto centred = std::make_shared<UIParticles>();
    centred->setRect(Rect(16, 16, 12, 12));
    for (const auto& widget : {corner, centred}) {
        made.push_back(widget);
        widget->addEffect("dot");
    }
    advanceFrameClockTo(g_clock.millis() + 20);
    g_particles.poll();

    g_painter->setResolution(DefaultViewport);
    g_drawPool.get(FOREGROUND_UI)->resize(DefaultViewport);
    advanceFrameClockTo(g_clock.millis() + 1000);
    g_drawPool.preDraw(
        FOREGROUND_UI,
        [&] {
            for (const auto& widget : {corner, centred})
                widget->draw(widget->getRect(), FOREGROUND_UI);
        },
        nullptr, Rect(0, 0, DefaultViewport), Rect(), Color::alpha);
    const Rgba black{0, 0, 0, 255};
    const Rgba particle{0xdc, 0x1e, 0x14, 255};
    clear(black);
    g_drawPool.draw();
    EXPECT_TRUE(pixelsMatch({{{4, 4}, particle},
                             {{5, 5}, particle},
                             {{3, 3}, black},
                             {{6, 6}, black},
                             {{20, 20}, particle},
                             {{23, 23}, black},
                             {{1, 1}, black}}));
    g_particles.terminate();
}

}
