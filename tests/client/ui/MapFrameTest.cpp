// A small world drawn through the map widget on the real window: the map
// pool's frame buffer reaches the screen under the widget's rectangle, with
// the sea-floor background where no tile is.
#include "MapFramesFixture.h"

#include "client/map/TilePlainRecord.h"

#include <functional>
#include <vector>

namespace {

TEST_F(MapFrames, TheMapWidgetShowsTheMapPool)
{
    setViewport(Size(240, 176));
    g_drawPool.init(0, -1, -1);
    g_painter->setAlphaWriting(true);
    // Grass around the camera with a hole, a crate, and a stone square one
    // floor up far enough not to hide the camera.
    for (int x = 96; x <= 104; ++x)
        for (int y = 97; y <= 103; ++y)
            if (x != 98 || y != 99)
                put({x, y, 7}, Grass);
    put({101, 100, 7}, Crate);
    put({105, 96, 6}, Stone);

    const auto map = std::make_shared<UIMap>();
    map->setRect(Rect(-1, -1, 242, 178));
    g_dispatcher.poll();
    map->getMapView()->setCameraPosition({100, 100, 7});
    // The background colour reaches the frame buffer with the first frame's
    // replay, and fills it from the second on.
    for (int frame = 0; frame < 2; ++frame) {
        map->updateMapRect();
        map->draw(MAP);
        g_drawPool.draw();
    }

    // Half size: each square is 16 pixels; the camera's square at (112, 80).
    // The map's frame buffer keeps no alpha, and is copied without blending.
    EXPECT_TRUE(pixelsMatch({{{120, 88}, {60, 150, 60, 0}},
                             {{88, 72}, {39, 76, 165, 0}},
                             {{184, 8}, {130, 130, 140, 0}},
                             {{136, 92}, {150, 90, 30, 0}},
                             {{136, 84}, {60, 150, 60, 0}}},
                            2));
    EXPECT_TRUE(frameMatches("map-widget"));
    g_drawPool.terminate();
}

// A square whose stack is unchanged is drawn again from what it drew the
// frame before; whatever changes its stack, an item's look or a type shows in
// the next frame, and the square follows the camera.
TEST_F(MapFrames, ASquareDrawnAgainShowsEveryChangeOfItsStack)
{
    setViewport(Size(240, 176));
    // The map pool with its atlas, as the program has it.
    g_drawPool.init(0, 1024, -1);
    g_painter->setAlphaWriting(true);
    for (int x = 96; x <= 104; ++x)
        for (int y = 97; y <= 103; ++y)
            put({x, y, 7}, Grass);
    // Coins drawn earlier in the frame open the pool's run of common items
    // that the square's crate continues.
    put({99, 100, 7}, Coin);
    const Position square{101, 100, 7};
    const ItemPtr crate = Item::create(Crate);
    g_map.addThing(crate, square, -1);
    const TilePtr tile = g_map.getTile(square);
    ThingType& crateType = *g_things.getThingType(Crate, ThingCategoryItem);
    ThingType& grassType = *g_things.getThingType(Grass, ThingCategoryItem);

    const auto map = std::make_shared<UIMap>();
    map->setRect(Rect(-1, -1, 242, 178));
    g_dispatcher.poll();
    const MapViewPtr& view = map->getMapView();
    view->setCameraPosition({100, 100, 7});
    const auto frames = [&](int count) {
        for (int frame = 0; frame < count; ++frame) {
            map->updateMapRect();
            map->draw(MAP);
            g_drawPool.draw();
        }
    };
    // Half size: the square's upper and lower halves at x 136.
    const Rgba green{60, 150, 60, 0};
    const Rgba brown{150, 90, 30, 0};
    const Rgba grey{130, 130, 140, 0};
    const auto shows = [&](const Rgba& upper, const Rgba& lower, int x = 136) {
        frames(2);
        return pixelsMatch({{{x, 84}, upper}, {{x, 92}, lower}}, 2);
    };
    // Built, put in the atlas, then recorded; a square whose crate was drawn
    // otherwise tries again after a while.
    const auto recorded = [&] {
        for (int frame = 0; frame < 20 && !(tile->getPlainRecord() && tile->getPlainRecord()->valid); ++frame)
            frames(1);
        return tile->getPlainRecord() && tile->getPlainRecord()->valid;
    };
    ASSERT_TRUE(recorded());
    ASSERT_TRUE(shows(green, brown));

    ItemPtr grass;
    struct Case
    {
        const char* change;
        std::function<void()> apply;
        std::function<void()> undo;
        Rgba upper;
        Rgba lower;
    };
    const std::vector<Case> cases{
        {"the crate taken away", [&] { tile->removeThing(crate); }, [&] { g_map.addThing(crate, square, -1); },
         green, green},
        {"the grass under the crate turned to a stone floor",
         [&] {
             grass = tile->getGround();
             tile->removeThing(grass);
             g_map.addThing(Item::create(Stone), square, -1);
         },
         [&] {
             tile->removeThing(tile->getGround());
             g_map.addThing(grass, square, -1);
         },
         grey, brown},
        {"the crate turned to stone", [&] { crate->setId(Stone); }, [&] { crate->setId(Crate); }, grey, grey},
        {"the crate hidden", [&] { crate->setDrawEnabled(false); }, [&] { crate->setDrawEnabled(true); }, green,
         green},
        {"the crate tinted", [&] { crate->setColor(Color(255, 0, 255, 255)); }, [&] { crate->setColor(Color::white); },
         green, {150, 0, 30, 0}},
        {"the crate's type made translucent", [&] { crateType.setOpacity(0.5f); },
         [&] { crateType.setOpacity(1.0f); }, green, {105, 120, 45, 0}},
        {"the grass's textures dropped", [&] { grassType.unloadTextures(); }, [] {}, green, brown},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.change);
        ASSERT_TRUE(recorded());
        test.apply();
        EXPECT_TRUE(shows(test.upper, test.lower));
        test.undo();
        EXPECT_TRUE(shows(green, brown));
    }

    // One square to the east the camera sees the crate one square (16 pixels) further west.
    ASSERT_TRUE(recorded());
    view->setCameraPosition({101, 100, 7});
    EXPECT_TRUE(shows(green, brown, 120));
    EXPECT_TRUE(pixelsMatch({{{136, 92}, green}}, 2));
    g_drawPool.terminate();
}

// The crosshair on the pointer's square in the map pass; in the foreground
// pass a tile's text 5 pixels below its point, static texts with messages,
// and animated texts of the camera floor only. Glyphs are 6 x 10.
TEST_F(MapFrames, TheCrosshairAndTheTextsLandOnTheirSquares)
{
    setViewport(Size(480, 352));
    DrawRecorder recorder;
    // Texts hand their glyphs over in one buffer: listed a glyph each.
    recorder.listBufferQuads = true;
    for (const std::string& name :
         {g_gameConfig.getStaticTextFontSetting(), g_gameConfig.getAnimatedTextFontSetting()}) {
        for (const auto& [file, content] : glyph_sheet::fixedWidthFont(name))
            dir.write(name + "/" + file, content);
        ASSERT_TRUE(g_fonts.importFont("/" + name + "/text"));
    }
    g_gameConfig.loadFonts();
    dir.write("cross.png", png_fixture::rgbaFile(4, 4, std::string(64, '\xff')));
    for (int x = 98; x <= 102; ++x)
        for (int y = 98; y <= 102; ++y)
            put({x, y, 7}, Grass);
    const auto map = std::make_shared<UIMap>();
    g_client.setGameMapWidget(map);
    map->setRect(Rect(-1, -1, 482, 354));
    g_dispatcher.poll();
    const MapViewPtr& view = map->getMapView();
    view->setCameraPosition({100, 100, 7});
    view->setCrosshairTexture("/cross.png");

    const Color red(255, 0, 0, 255);
    const TilePtr tile = g_map.getTile({101, 101, 7});
    tile->setText("hi", red);
    const auto silent = std::make_shared<StaticText>();
    silent->setText("mute");
    silent->setColor(Color(0, 0, 255, 255));
    g_map.addStaticText(silent, {99, 100, 7});
    g_map.addAnimatedText(std::make_shared<AnimatedText>("7", 180), {100, 100, 6});
    g_textDispatcher.poll();
    // The text joins the foreground one server beat later.
    advanceFrameClockTo(g_clock.millis() + g_game.getServerBeat());
    g_dispatcher.poll();
    ASSERT_EQ(view->getForegroundTiles().size(), 1u);

    (g_window.*(&WindowAccess::m_inputEvent)).mousePos = Point(240 + 64, 176 + 32);
    map->updateMapRect();
    map->draw(MAP);
    const std::vector<RecordedDraw> mapDraws = recorder.draws(MAP);
    ASSERT_FALSE(mapDraws.empty());
    EXPECT_EQ(mapDraws.back().texture, view->getCrosshairTexture().get());
    EXPECT_EQ(mapDraws.back().dest, Rect(320, 224, 32, 32));
    EXPECT_EQ(mapDraws.back().color, Color::white);

    recorder.clear();
    map->draw(FOREGROUND_MAP);
    const std::vector<RecordedDraw> texts = recorder.draws(FOREGROUND_MAP);
    int textTop = -1;
    size_t glyphs = 0;
    for (const RecordedDraw& draw : texts) {
        EXPECT_NE(draw.color, Color(0, 0, 255, 255)) << "a static text without messages is not drawn";
        if (draw.color == red) {
            ++glyphs;
            textTop = textTop < 0 ? draw.dest.getTop() : std::min(textTop, draw.dest.getTop());
        }
    }
    EXPECT_EQ(glyphs, 2u);
    // The square's top edge in the window, 5 lower, less the box's own lift of 5.
    EXPECT_EQ(textTop, (101 - 100 + 6) * 32 - 32);
    EXPECT_EQ(texts.size(), glyphs) << "the animated text one floor up is not drawn";

    // On the camera's floor it is.
    g_map.addAnimatedText(std::make_shared<AnimatedText>("7", 180), {100, 100, 7});
    g_textDispatcher.poll();
    recorder.clear();
    map->draw(FOREGROUND_MAP);
    EXPECT_GT(recorder.draws(FOREGROUND_MAP).size(), glyphs);
}

}
