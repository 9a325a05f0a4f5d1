// The map view's passes as the draw recorder lists them: floors deepest
// first, tiles in diagonal order waiting for north-east walkers, linked
// corpses, culling at the edge, fading, translucent and shadowed floors, the
// pointer's selection, and the light pass's shades.
#include "MapDrawFixture.h"

#include "client/map/LightView.h"
#include "client/map/MapView.h"
#include "client/world/AttachedEffect.h"
#include "framework/platform/PlatformWindow.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <thread>

namespace {

using testing::ElementsAre;

// The window's pointer, as the platform layer fills it.
struct WindowAccess : PlatformWindow
{
    using PlatformWindow::m_inputEvent;
};

class MapViewDrawTest : public MapDrawFixture
{
protected:
    static constexpr uint16_t Roof = Stone;

    void TearDown() override
    {
        pointAt(Point(-1, -1));
        g_game.setFeature(81, false);
        MapDrawFixture::TearDown();
    }

    // A view over the camera, refreshed as the widget does each frame.
    std::shared_ptr<MapView> viewAt(const Position& camera, Zrc::FloorViewMode mode = Zrc::FloorViewNormal)
    {
        auto view = std::make_shared<MapView>();
        g_map.registerView(view);
        view->setFloorViewMode(mode);
        frame(*view, camera);
        return view;
    }
    static void frame(MapView& view, const Position& camera)
    {
        view.setCameraPosition(camera);
        view.updateRect(Rect(0, 0, 480, 352));
        view.prepareFrame();
    }
    std::vector<RecordedDraw> mapPass(MapView& view)
    {
        return drawIn(MAP, [&] { view.drawFloors(false); });
    }
    // The LIGHT pool's preparation as the map widget runs it; the lights it
    // took stay readable in the light view.
    static void lightPass(MapView& view)
    {
        const LightViewPtr& light = view.getLightView();
        g_drawPool.preDraw(LIGHT, [&] {
            light->resetFrame();
            view.drawLights();
            light->draw(view.getDrawInfo().rect, view.getDrawInfo().srcRect);
        });
    }
    // "<intensity> <x>,<y>" per light of the last light pass.
    static std::vector<std::string> lights(MapView& view)
    {
        std::vector<std::string> lines;
        for (const LightView::LightSource& light : view.getLightView()->getLights())
            lines.push_back(fmt::format("{} {},{}", light.intensity, light.pos.x, light.pos.y));
        return lines;
    }
    static void pointAt(const Point& point) { (g_window.*(&WindowAccess::m_inputEvent)).mousePos = point; }

    // "<name> <x>,<y>" of the draws of one kind of thing.
    std::vector<std::string> named(const std::vector<RecordedDraw>& draws, const std::string& kind) const
    {
        std::vector<std::string> lines;
        for (const RecordedDraw& draw : draws)
            if (name(draw) == kind)
                lines.push_back(fmt::format("{},{}", draw.dest.getLeft(), draw.dest.getTop()));
        return lines;
    }
};

TEST_F(MapViewDrawTest, ATileWaitsForItsNorthEastNeighbourWhileSomeoneWalksThere)
{
    // South-west and north-east on one diagonal: drawn south-west first.
    ground({99, 101, 7});
    const TilePtr northEast = ground({100, 100, 7});
    const auto view = viewAt(center);
    EXPECT_THAT(named(mapPass(*view), "grass"), ElementsAre("224,224", "256,192"));

    const auto walker = being(5);
    walker->setPosition({100, 100, 7});
    northEast->rememberWalkingCreature(walker);
    EXPECT_THAT(named(mapPass(*view), "grass"), ElementsAre("256,192", "224,224"));
    northEast->forgetWalkingCreature(walker);
    EXPECT_THAT(named(mapPass(*view), "grass"), ElementsAre("224,224", "256,192"));

    // A walker leaving a square elsewhere, or a tile let go with its walker,
    // does not end the wait.
    const auto passer = being(6);
    const TilePtr away = g_map.createTile({90, 90, 7});
    away->rememberWalkingCreature(passer);
    northEast->rememberWalkingCreature(walker);
    away->forgetWalkingCreature(passer);
    away->rememberWalkingCreature(passer);
    away->releaseContents();
    EXPECT_THAT(named(mapPass(*view), "grass"), ElementsAre("256,192", "224,224"));
    northEast->forgetWalkingCreature(walker);
    EXPECT_THAT(named(mapPass(*view), "grass"), ElementsAre("224,224", "256,192"));
}

TEST_F(MapViewDrawTest, ALyingCorpseDrawsItsNeighboursCreaturesOverItself)
{
    field();
    const auto resting = being(5);
    g_map.addThing(resting, {99, 100, 7});
    for (const bool feature81 : {false, true}) {
        SCOPED_TRACE(feature81);
        // The tile reads the feature when the corpse arrives.
        g_game.setFeature(81, feature81);
        const ItemPtr corpse = put({100, 100, 7}, Corpse);
        const auto view = viewAt(center);
        std::vector<std::string> order;
        for (const RecordedDraw& draw : mapPass(*view))
            if (const std::string kind = name(draw); kind == "corpse" || kind == "walker")
                order.push_back(kind);
        if (feature81)
            EXPECT_THAT(order, ElementsAre("walker", "corpse"));
        else
            EXPECT_THAT(order, ElementsAre("corpse", "walker"));
        g_map.removeThing(corpse);
    }
}

TEST_F(MapViewDrawTest, TheRowBeyondTheViewIsDrawnOnlyWithTheViewportEdge)
{
    // The collection's last diagonals reach one row below the draw area.
    ground({100, 108, 7});
    ground({100, 100, 7});
    const auto view = viewAt(center);
    EXPECT_THAT(named(mapPass(*view), "grass"), ElementsAre("256,192"));

    view->setDrawViewportEdge(true);
    view->setVisibleDimension({13, 9});
    view->setVisibleDimension({15, 11});
    ASSERT_TRUE(view->isDrawingViewportEdge());
    frame(*view, center);
    EXPECT_THAT(named(mapPass(*view), "grass"), ElementsAre("256,192", "256,448"));
}

TEST_F(MapViewDrawTest, FloorsAreDrawnDeepestFirstWithTheShadowBelowTheCamera)
{
    const Position camera(100, 100, 8);
    ground({100, 100, 8});
    ground({100, 100, 9}, Stone);
    const auto view = viewAt(camera);
    view->setShadowFloorIntensity(0.5f);
    const std::vector<RecordedDraw> draws = mapPass(*view);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(name(draws[0]), "stone");
    EXPECT_EQ(draws[0].dest.getTopLeft(), Point(288, 224)) << "a floor down is seen a square down and right";
    EXPECT_EQ(name(draws[1]), "fill");
    EXPECT_EQ(draws[1].dest, view->getFrameRect());
    EXPECT_EQ(draws[1].color, Color::black);
    EXPECT_FLOAT_EQ(draws[1].opacity, 0.5f);
    EXPECT_EQ(draws[1].order, MaxDrawOrder);
    EXPECT_EQ(name(draws[2]), "grass");
    EXPECT_FLOAT_EQ(draws[2].opacity, 1.0f);
}

TEST_F(MapViewDrawTest, TranslucentUpperFloorsAreFaintestNearTheCamera)
{
    field();
    ground({101, 101, 6}, Roof);
    ground({106, 101, 6}, Roof);
    const auto view = viewAt(center, Zrc::FloorViewAlwaysTransparent);
    ASSERT_EQ(view->getCachedFirstVisibleFloor(), 7);
    std::vector<std::pair<std::string, float>> drawn;
    for (const RecordedDraw& draw : mapPass(*view))
        drawn.emplace_back(name(draw) + " " + std::to_string(draw.dest.getLeft()), draw.opacity);
    // Upper floor first over the camera's: near 0.16, far 0.7, the camera floor opaque.
    const auto opacityOf = [&](const std::string& what) {
        const auto it = std::find_if(drawn.begin(), drawn.end(), [&](const auto& d) { return d.first == what; });
        return it == drawn.end() ? -1.0f : it->second;
    };
    EXPECT_FLOAT_EQ(opacityOf("stone 256"), 0.16f);
    EXPECT_FLOAT_EQ(opacityOf("stone 416"), 0.7f);
    EXPECT_FLOAT_EQ(opacityOf("grass 256"), 1.0f);
}

TEST_F(MapViewDrawTest, AFullyFadedFloorEndsBothPasses)
{
    field();
    ground({100, 100, 6}, Roof);
    put({100, 100, 6}, Torch);
    g_map.setAmbientLight({40, 215});
    const auto view = viewAt(center, Zrc::FloorViewFade);
    view->setDrawLights(true);
    ASSERT_FLOAT_EQ(view->getFadeLevel(6), 0.0f);
    EXPECT_TRUE(named(mapPass(*view), "stone").empty());
    EXPECT_EQ(named(mapPass(*view), "grass").size(), 25u);

    const LightViewPtr& light = view->getLightView();
    drawIn(LIGHT, [&] {
        light->resetFrame();
        view->drawLights();
    });
    EXPECT_TRUE(light->getLights().empty()) << "the torch's floor is faded out";
}

TEST_F(MapViewDrawTest, AFadingFloorIsDrawnAtItsLevel)
{
    field();
    ground({100, 100, 6}, Roof);
    ground({104, 100, 6}, Stone);
    const auto view = viewAt(center, Zrc::FloorViewFade);
    now += 1000;
    advanceFrameClockTo(now);
    frame(*view, {102, 100, 7});
    ASSERT_EQ(view->getFadeType(), MapView::FadeIn);
    advanceFrameClockTo(now + 250);
    for (const RecordedDraw& draw : mapPass(*view)) {
        const bool upper = name(draw) == "stone";
        EXPECT_FLOAT_EQ(draw.opacity, upper ? 0.5f : 1.0f) << summary({draw})[0];
    }
}

TEST_F(MapViewDrawTest, DisappearingFloorsShadeNoLight)
{
    field();
    ground({100, 100, 6}, Roof);
    put({99, 99, 7}, Torch);
    g_map.setAmbientLight({40, 215});
    const auto view = viewAt(center, Zrc::FloorViewFade);
    view->setDrawLights(true);
    // The roof's square, on which the torch below it stands as seen: lit only
    // while the roof sets no shade over it.
    const auto roofTexelLit = [&] {
        const LightViewPtr& light = view->getLightView();
        drawIn(LIGHT, [&] {
            light->resetFrame();
            view->drawLights();
            light->draw(view->getDrawInfo().rect, view->getDrawInfo().srcRect);
        });
        const Point roof = view->transformPositionTo2D({100, 100, 6});
        const std::vector<uint8_t> pixels = light->getComputedPixels();
        const size_t texel = (static_cast<size_t>(roof.y / 32) * light->getMapSize().width() + roof.x / 32) * 4;
        return pixels.at(texel) > light->getGlobalColor().getRed();
    };
    // Drawn once, the types know they are opaque and their tiles shade.
    const auto collectShades = [&] {
        mapPass(*view);
        view->requestVisibleTilesCacheUpdate();
        view->prepareFrame();
    };
    collectShades();

    // Two squares east the floors above appear: a floor fading in shades.
    frame(*view, {102, 100, 7});
    ASSERT_EQ(view->getFadeType(), MapView::FadeIn);
    advanceFrameClockTo(now + 250);
    collectShades();
    ASSERT_FLOAT_EQ(view->getFadeLevel(6), 0.5f);
    EXPECT_FALSE(roofTexelLit());

    // Back under the roof they disappear: half faded, the roof shades nothing.
    advanceFrameClockTo(now + 1000);
    frame(*view, center);
    ASSERT_EQ(view->getFadeType(), MapView::FadeOut);
    advanceFrameClockTo(now + 1250);
    ASSERT_FLOAT_EQ(view->getFadeLevel(6), 0.5f);
    EXPECT_TRUE(roofTexelLit());
}

TEST_F(MapViewDrawTest, ThePointerOverAnActiveMapSelectsItsSquare)
{
    field();
    const auto view = viewAt(center);
    view->setDrawHighlightTarget(true);
    pointAt(Point(240, 176));
    drawIn(MAP, [&] { view->drawFloors(true); });
    EXPECT_EQ(view->getSelectedTile(), g_map.getTile(center));
    EXPECT_TRUE(view->isPointerOverMap());
    pointAt(Point(272, 176));
    drawIn(MAP, [&] { view->drawFloors(true); });
    EXPECT_EQ(view->getSelectedTile(), g_map.getTile({101, 100, 7})) << "the selection follows the pointer";
    drawIn(MAP, [&] { view->drawFloors(false); });
    EXPECT_EQ(view->getSelectedTile(), nullptr);
    pointAt(Point(700, 10));
    drawIn(MAP, [&] { view->drawFloors(true); });
    EXPECT_FALSE(view->isPointerOverMap());
    EXPECT_FALSE(view->getMousePosition().isDefined());
}

// An attached effect animates in the map pass alone: a light pass drawn just
// before it, at the effect's last phase, leaves the animation as it is.
TEST_F(MapViewDrawTest, TheLightPassLeavesAnAttachedEffectsAnimationToTheMapPass)
{
    field();
    g_map.setAmbientLight({0, 215});
    const AttachedEffectPtr glow = AttachedEffect::create(Glow, ThingCategoryEffect);
    g_map.getTile(center)->attachEffect(glow);
    const auto view = viewAt(center);
    view->setDrawLights(true);
    const Point square = view->transformPositionTo2D(center);

    // The last of three 75 ms phases.
    advanceFrameClockTo(now + 150);
    lightPass(*view);
    EXPECT_THAT(lights(*view), testing::Contains(fmt::format("3 {},{}", square.x + 15, square.y + 15)));

    const Texture* lastPhase = g_things.getThingType(Glow, ThingCategoryEffect)->getTexture(2).get();
    const std::vector<RecordedDraw> drawn = mapPass(*view);
    const auto glowDraw = std::find_if(drawn.begin(), drawn.end(), [&](const RecordedDraw& d) { return name(d) == "glow"; });
    ASSERT_NE(glowDraw, drawn.end());
    EXPECT_EQ(glowDraw->texture, lastPhase);
}

// The frames as the application prepares them: the light pass on a worker
// while the map pass draws the same effects on this thread. Run under the
// thread sanitizer, the light pass must only read them.
TEST_F(MapViewDrawTest, TheLightPassReadsTheEffectsTheMapPassAnimates)
{
    field();
    g_map.setAmbientLight({0, 215});
    const auto effect = std::make_shared<Effect>();
    effect->setId(Glow);
    g_map.addThing(effect, center, -1);
    // Gliding and bouncing, over a square of its own.
    const AttachedEffectPtr attached = AttachedEffect::create(Glow, ThingCategoryEffect);
    attached->setDuration(10000);
    attached->move(center, center.offsetBy(1, 0, 0));
    attached->setBounce(0, 4, 100);
    g_map.getTile(center.offsetBy(-1, 1, 0))->attachEffect(attached);
    const auto view = viewAt(center);
    view->setDrawLights(true);
    // The recorder lists the draws of one pool at a time.
    for (uint8_t type = 0; type < LAST; ++type)
        g_drawPool.get(static_cast<DrawPoolType>(type))->setDrawObserver(nullptr);

    for (int i = 0; i < 24; ++i) {
        advanceFrameClockTo(now + 40 * i);
        std::thread light([&] { lightPass(*view); });
        g_drawPool.preDraw(MAP, [&] { view->drawFloors(false); });
        light.join();
    }

    const Point square = view->transformPositionTo2D(center);
    const std::vector<std::string> lit = lights(*view);
    EXPECT_THAT(lit, testing::Contains(fmt::format("3 {},{}", square.x + 15, square.y + 15)));
    EXPECT_EQ(std::count_if(lit.begin(), lit.end(), [](const std::string& light) { return light.starts_with("3 "); }), 2)
        << "the effect's and the attached effect's";
}

}
