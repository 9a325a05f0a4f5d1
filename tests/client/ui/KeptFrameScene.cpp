/*
 * Drives the real client through a small synthetic world in a real window and looks for frames
 * that differ from what the application's frame check expects. start() writes the assets, loads
 * them and builds widgets and map; checkEveryFrame() then hooks the check, run() makes random
 * changes and steps frames, and stop() takes everything down. Changes are drawn from one seeded
 * generator, and time is a clock that the scene advances itself. The check's callback only gathers
 * differences: run() reads them after each frame and ends the process at the first step that has
 * some.
 */
#include "KeptFrameScene.h"

#include "KeptFrameCover.h"

#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Client.h"
#include "client/game/Game.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/ui/UIGraph.h"
#include "client/ui/UIItem.h"
#include "client/ui/UIMap.h"
#include "client/ui/UIProgressRect.h"
#include "client/world/Creature.h"
#include "client/world/Effect.h"
#include "client/world/Item.h"
#include "client/world/LocalPlayer.h"
#include "framework/app/ApplicationContext.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Clock.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UITextEdit.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlManager.h"
#include "support/FrameClock.h"
#include "support/GlyphSheet.h"
#include "support/PngFixture.h"
#include "support/SpriteFileWriter.h"
#include "support/WorldTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace kept_frames {

namespace {

// Items, creatures and effects are numbered apart, which is why Walker and Spark can both be 1.
// The type file and the random changes share these ids.
constexpr uint16_t Grass = 100;
constexpr uint16_t Crate = 101;
constexpr uint16_t Barrel = 102; // raised by 8
constexpr uint16_t Torch = 103;  // a light
constexpr uint16_t Coin = 104;   // stackable
constexpr uint16_t Walker = 1;   // 4 directions
constexpr uint16_t Spark = 1;
constexpr uint16_t Glow = 2; // a light, 3 phases

// The player stands here and is never moved, so the followed view stays put and the random changes
// can measure their limits from this position.
const Position Centre(100, 100, 7);
// The starting rectangles in makeWidgets() and makeMap() are laid out to fit this size.
const Size WindowSize(288, 200);

// A glyph sheet of 16 x 14 cells of 8 x 10 whose glyphs differ: glyph c inks
// the rows its bits name, as wide as its place in the row.
std::string glyphPng()
{
    constexpr int Columns = 16, Rows = 14, CellWidth = 8, CellHeight = 10;
    const int width = Columns * CellWidth, height = Rows * CellHeight;
    // Zeroed pixels are fully transparent, so whatever the loops don't ink stays clear, cell 0
    // included.
    std::string pixels(static_cast<size_t>(width * height) * 4, '\0');
    for (int cell = 1; cell < Columns * Rows; ++cell) {
        const int left = (cell % Columns) * CellWidth;
        const int top = (cell / Columns) * CellHeight;
        for (int row = 0; row < CellHeight; ++row) {
            // Only the low six bits of cell + 1 count, repeated down the ten rows. Cell 1 has the
            // value 2, so it inks rows 1 and 7. Cell 65 has the same low bits but is 2 pixels wide
            // where cell 1 is 3.
            if (((cell + 1) >> (row % 6) & 1) == 0)
                continue;
            // The ink is 2 to 6 pixels wide, so it stays inside its 8 pixel cell and never touches
            // the next glyph.
            for (int x = left; x < left + 2 + cell % 5; ++x)
                pixels.replace(static_cast<size_t>((top + row) * width + x) * 4, 4, "\xFF\xFF\xFF\xFF");
        }
    }
    return png_fixture::rgbaFile(static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels);
}

// A square picture of the side in two colours: the top half one, the bottom
// half the other, so that a picture drawn from a wrong place shows.
std::string twoColourPng(int side, uint32_t top, uint32_t bottom)
{
    std::string pixels;
    for (int row = 0; row < side; ++row) {
        const uint32_t colour = row < side / 2 ? top : bottom;
        // The colour is 0xAARRGGBB and the file wants red, green, blue, alpha, hence the order of
        // the shifts: 0xff2080e0 becomes the bytes 20 80 e0 ff. A colour of 0 gives transparent
        // pixels.
        for (int x = 0; x < side; ++x)
            for (int shift : {16, 8, 0, 24})
                pixels += static_cast<char>(colour >> shift & 0xff);
    }
    return png_fixture::rgbaFile(static_cast<uint32_t>(side), static_cast<uint32_t>(side), pixels);
}

// The player and the walkers share this outfit, so only direction and place tell their pictures
// apart.
Outfit look()
{
    Outfit outfit;
    outfit.setCategory(ThingCategoryCreature);
    outfit.setType(Walker);
    return outfit;
}

}

// Never returns, so callers go on as if their condition held. _Exit runs no destructors or exit
// handlers, which spares a half-built client its teardown, and need not write out buffers, hence
// the flush.
void fail(const std::string& what)
{
    std::fprintf(stderr, "KEPT FRAMES SCENE FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

// The seed is kept beside the generator it starts so that a report can name it. The cover opens
// its own display connection here, before start().
Scene::Scene(uint32_t seed) : m_seed(seed), m_random(seed), m_cover(std::make_unique<Cover>()) {}

// Defined here, where Cover is a complete type, as deleting one through a unique_ptr requires.
Scene::~Scene() = default;

// The order matters: the files must exist before anything loads them, the fonts before the widgets
// that write with them, and the player from loadWorld() before makeMap() follows it.
void Scene::start()
{
    writeFiles();
    g_resources.init("kept-frames");
    if (!g_resources.addSearchPath(m_dir.slashed()))
        fail("no search path");
    g_app.init({"kept-frames"}, std::make_unique<GraphicalApplicationContext>(32, g_client.drawEvents()));
    g_client.registerLuaFunctions();
    // Asked afresh at each call, so the application sees the game go online in loadWorld() and
    // offline in stop().
    g_app.setOnlineTest([] { return g_game.isOnline(); });
    loadWorld();
    loadFonts();
    g_window.show();
    g_window.setMinimumSize(WindowSize);
    g_window.resize(WindowSize);
    if (!g_ui.importStyle("/styles"))
        fail("no styles");
    makeWidgets();
    makeMap();
    // Turns on the watch that reloadPicture() and moveInAtlas() depend on to have textures loaded
    // again.
    g_textures.liveReload();
    // Starts the scene's time on a whole second, 1001 to 2000 ms ahead of the clock, so that it
    // never steps back: 3456 becomes 5000.
    m_now = (g_clock.millis() / 1000 + 2) * 1000;
    // The window takes its size, the game map widget is found by the map's
    // pass and its lights and texts are drawn from the frame after.
    for (int frame = 0; frame < 4 || g_window.getSize() != WindowSize; ++frame) {
        // Resizing is up to the window system and may take several frames. A hundred frames
        // without the size end the run instead of looping for ever.
        if (frame == 100)
            fail("the window never took its size");
        step(100);
    }
}

void Scene::checkEveryFrame()
{
    // The callback holds this scene, so it has to be removed, as stop() does, before the scene is
    // destroyed.
    g_app.setFrameCheck([this](const std::string& difference) { m_differences.push_back(difference); });
}

void Scene::stop()
{
    // Goes first, so that no frame of the teardown can add a difference.
    g_app.setFrameCheck(nullptr);
    if (m_cover->isShown())
        m_cover->hide();
    // The scene's own shared pointers would otherwise keep widgets, textures and creatures alive
    // beyond the application's shutdown below.
    m_reloading.clear();
    m_moving.clear();
    m_movable.clear();
    m_resizable.clear();
    m_labels.clear();
    m_graph = nullptr;
    m_progress = nullptr;
    m_slot = nullptr;
    m_edit = nullptr;
    m_picture = nullptr;
    m_badge = nullptr;
    m_map = nullptr;
    g_client.setGameMapWidget(nullptr);
    m_walkers.clear();
    m_player = nullptr;
    // Has to come before the canDrawPool() call, which lets go of the map widget only once the
    // game is offline.
    g_game.processGameEnd();
    // Offline, the client lets go of the frame's copy of the map widget.
    g_client.canDrawPool(FOREGROUND_UI);
    g_game.setLocalPlayer(nullptr);
    g_app.setOnlineTest(nullptr);
    g_app.terminate();
    g_app.shutdown();
    // The map is emptied before the sprites and types that its things are drawn from.
    g_map.terminate();
    g_sprites.terminate();
    g_things.terminate();
    // Undoes the version that loadWorld() set.
    g_game.setClientVersion(0);
}

// Each step makes one to three changes, moves the clock, draws one frame and looks at what the
// check gathered. The texts in done become the report's account of the step.
void Scene::run(int steps)
{
    for (int s = 0; s < steps; ++s) {
        std::string done;
        const int changes = 1 + pick(3);
        for (int i = 0; i < changes; ++i)
            done += change() + "; ";
        // Every pool is due again: the interface's refresh delay is 100 ms.
        m_now += 100 + pick(300);
        // A step moves the clock 100 to 399 ms, and the clock is set from the running total
        // instead of from real time, so a slow machine sees the same times.
        advanceFrameClockTo(m_now);
        // While a changed picture waits for its reload, the main loop must poll first: a reload
        // between preparation and drawing would put new contents into a frame prepared with the
        // old ones. Textures that only move may do so in between.
        const Order order = !reloadWaits() && pick(2) == 0 ? Order::MainLoopBetween : Order::MainLoopFirst;
        if (order == Order::MainLoopBetween)
            done += "main loop's poll between preparation and drawing; ";
        stepFrame(order);
        // A time other than 0 means the poll has dealt with the texture. Those that left the list
        // in a frame with the poll in between are the moves counted: with 2 waiting before and 1
        // after, the count grows by 1.
        const size_t waiting = m_moving.size();
        std::erase_if(m_moving, [](const std::shared_ptr<Texture>& texture) { return texture->getTime() != 0; });
        if (order == Order::MainLoopBetween)
            m_movesBetween += static_cast<int>(waiting - m_moving.size());
        // The list is never emptied, so differences from frames stepped before this call are
        // reported at step 0.
        if (!m_differences.empty()) {
            std::string report = "seed " + std::to_string(m_seed) + " (ZRC_KEPT_FRAMES_SEED replays it), step " +
                std::to_string(s) + " (" + done + "):";
            for (const std::string& difference : m_differences)
                report += "\n  " + difference;
            std::fprintf(stderr, "KEPT FRAME DIFFERS: %s\n", report.c_str());
            std::fflush(stderr);
            std::_Exit(DifferenceExitCode);
        }
    }
}

// One frame with no random change. Differences it causes stay in m_differences until a caller or
// the next run() looks.
void Scene::step(int millis)
{
    m_now += millis;
    advanceFrameClockTo(m_now);
    stepFrame(Order::MainLoopFirst);
}

// The two loops' shares of a frame in an order they may take: the main loop
// polls (its dispatcher, where the watch reloads textures and textures leave
// the atlases) before the logic loop prepares, or between the preparation and
// its drawing.
void Scene::stepFrame(Order order)
{
    if (order == Order::MainLoopFirst)
        g_app.mainPoll();
    // Either order polls the main loop exactly once a frame. With the poll in between, drawFrame()
    // draws what was prepared before that poll.
    g_app.poll();
    g_app.prepareFrame();
    if (order == Order::MainLoopBetween)
        g_app.mainPoll();
    g_app.drawFrame();
}

// Unlike add(), leaves the widget out of m_movable and m_resizable, so the random changes never
// move or resize it.
UIWidgetPtr Scene::addImage(const Rect& rect, const std::string& source)
{
    auto widget = std::make_shared<UIWidget>();
    g_ui.getRootWidget()->addChild(widget);
    widget->setRect(rect);
    widget->setImageSource(source);
    return widget;
}

std::array<uint8_t, 3> Scene::shownPixel(const Point& point) const
{
    const std::optional<WindowImage> shown = g_window.readShownImage();
    if (!shown || !Rect(Point(), shown->size).containsPoint(point))
        fail("the display shows nothing of the window there");
    // Rows follow each other without padding: at 288 pixels a row and 4 bytes a pixel, point (10,
    // 2) is at (2 * 288 + 10) * 4 = 2344. The check above keeps the index inside the image.
    const uint8_t* pixel = shown->pixels.data() +
        (static_cast<size_t>(point.y) * static_cast<size_t>(shown->size.width()) + static_cast<size_t>(point.x)) *
            static_cast<size_t>(shown->bytesPerPixel);
    // The bytes come back in the order the image stores them.
    return {pixel[0], pixel[1], pixel[2]};
}

void Scene::writeFiles()
{
    // A sprite's number is its place in this list, counted from 1. The types below refer to these
    // numbers, so a sprite put in the middle would shift the pictures of all that follow.
    std::vector<std::optional<std::string>> sprites;
    const auto solid = [&](uint8_t r, uint8_t g, uint8_t b) {
        sprites.push_back(sprite_file::run(0, 1024, sprite_file::solid(r, g, b, 1024)));
    };
    solid(60, 150, 60);  // 1 grass
    solid(150, 90, 30);  // 2 crate
    solid(90, 60, 140);  // 3 barrel
    solid(230, 200, 60); // 4 torch
    solid(220, 40, 40);  // 5-8 walker, a colour a direction
    solid(220, 40, 220);
    solid(240, 140, 40);
    solid(240, 160, 200);
    solid(40, 200, 200);  // 9 spark
    solid(250, 250, 150); // 10-12 glow
    solid(200, 200, 100);
    solid(150, 150, 80);
    solid(230, 190, 30); // 13 coin
    m_dir.write("things.spr", sprite_file::sprFile(1, sprites, false));

    using namespace dat_code;
    WorldTypes types;
    DatFrameGroup walker = WorldTypes::patterns(4, 1);
    // Numbers the four directions 5 to 8, in the order of the walker's colours above.
    walker.numberSprites(5);
    DatFrameGroup glow = WorldTypes::patterns(1, 1, 1, 3);
    // The three phases take sprites 10 to 12, so each phase shows a different colour.
    glow.numberSprites(10);
    types.item(Grass, {{Ground, {150}}}, DatFrameGroup::single(1))
        .item(Crate, {}, DatFrameGroup::single(2))
        .item(Barrel, {{Elevation, {8}}}, DatFrameGroup::single(3))
        .item(Torch, {{dat_code::Light, {4, 215}}}, DatFrameGroup::single(4))
        .item(Coin, {{Stackable}}, DatFrameGroup::single(13))
        .creature(Walker, walker)
        .effect(Spark, DatFrameGroup::single(9))
        .effect(Glow, glow, {{dat_code::Light, {3, 180}}});
    m_dir.write("world.dat", types.datFile());

    // Every font that loadFonts() writes names this one sheet as its texture.
    m_dir.write("fonts/glyphs.png", glyphPng());
    // Too small for an atlas: drawn from its own texture, stretched.
    m_dir.write("images/picture.png", twoColourPng(4, 0xff909090u, 0u));
    // Drawn from the foreground atlas, one texel a pixel.
    m_dir.write("images/badge.png", twoColourPng(16, 0xff2080e0u, 0xffe0c040u));
    m_dir.write("styles.zrui", "UIHTML < UIWidget\n");
    // The id "note" is what changeWidget() looks up to change the text. The other paragraph keeps
    // its text, and the panel's size is that of the host in makeWidgets().
    m_dir.write("modules/scene/panel.html",
                "<html><div id=\"panel\" style=\"width: 120px; height: 50px; background-color: #304050\"><p "
                "id=\"note\" style=\"color: #ffd0a0\">hello</p>"
                "<p style=\"color: #a0ffd0\">world</p></div></html>");
}

void Scene::loadWorld()
{
    g_gameConfig.setLastSupportedVersion(1100);
    g_game.setClientVersion(WorldTypes::DatVersion);
    g_things.init();
    g_sprites.init();
    if (!g_things.loadDat("/world.dat", g_game.getProfile()) || !g_sprites.loadSpr("/things", g_game.getProfile()))
        fail("the world did not load");
    g_map.init();
    g_map.setCentralPosition(Centre);
    // Lays 21 by 17 tiles of grass. The random changes stay within 4 tiles across and 3 down of
    // the centre, so they always land on ground.
    for (int x = Centre.x - 10; x <= Centre.x + 10; ++x)
        for (int y = Centre.y - 8; y <= Centre.y + 8; ++y)
            g_map.addThing(Item::create(Grass), Position(x, y, Centre.z), -1);
    m_player = std::make_shared<LocalPlayer>();
    // Kept apart from the walkers' ids, which are 101 to 103.
    m_player->setId(7);
    m_player->setOutfit(look());
    m_player->setName("me");
    g_game.setLocalPlayer(m_player);
    g_game.processGameStart();
    g_map.addThing(m_player, Centre, -1);
    for (uint32_t id = 1; id <= 3; ++id) {
        auto walker = std::make_shared<Monster>();
        walker->setId(100 + id);
        walker->setOutfit(look());
        walker->setName("walker" + std::to_string(id));
        walker->setSpeed(220);
        // Puts the walkers one row below the player at x offsets -2, 0 and 2, each on a tile of
        // its own.
        g_map.addThing(walker, Centre.offsetBy(static_cast<int>(id) * 2 - 4, 1, 0), -1);
        m_walkers.push_back(walker);
    }
    g_map.setAmbientLight(Light(150, 215));
}

// One font for every text: the widgets', the creatures' names, the counts.
void Scene::loadFonts()
{
    // Several settings may name the same font. The set makes sure each is written and imported
    // once, and "scene" is added for the widgets' default.
    const std::set<std::string> names{
        g_gameConfig.getCreatureTextFontSetting(), g_gameConfig.getAnimatedTextFontSetting(),
        g_gameConfig.getStaticTextFontSetting(),   g_gameConfig.getItemCountFontSetting(),
        g_gameConfig.getWidgetFontSetting(),       "scene"};
    for (const std::string& name : names) {
        m_dir.write("fonts/" + name + ".zrfont", glyph_sheet::document({{"name", name},
                                                                         {"texture", "glyphs.png"},
                                                                         {"glyph-size", "8 10"},
                                                                         {"height", "10"},
                                                                         {"space-width", "4"}}));
        if (!g_fonts.importFont("/fonts/" + name))
            fail("font " + name + " did not load");
    }
    // Has to be set before makeWidgets() creates widgets that show text.
    g_fonts.setDefaultWidgetFont(g_fonts.getFont("scene"));
    // Comes after the imports, since the fonts the settings name exist only now.
    g_gameConfig.loadFonts();
}

// Puts a widget under the root and offers it to the random changes: each can be moved, and resized
// too unless resizable is false. The template is defined in this file, so only code here can
// instantiate it.
template<typename Widget>
std::shared_ptr<Widget> Scene::add(const Rect& rect, bool resizable)
{
    auto widget = std::make_shared<Widget>();
    g_ui.getRootWidget()->addChild(widget);
    widget->setRect(rect);
    m_movable.push_back(widget);
    if (resizable)
        m_resizable.push_back(widget);
    return widget;
}

void Scene::makeWidgets()
{
    g_ui.getRootWidget()->setBackgroundColor(Color(20, 24, 32, 255));
    for (int i = 0; i < 3; ++i) {
        // The labels start at x = 6, 54 and 102, 4 pixels apart, and their blue falls from 255 to
        // 195 to 135, so a label drawn in another's colour shows.
        auto label = add<UIWidget>(Rect(6 + 48 * i, 134, 44, 12));
        label->setText("label" + std::to_string(i));
        label->setColor(Color(255, 255, 255 - 60 * i, 255));
        m_labels.push_back(label);
    }
    m_picture = add<UIWidget>(Rect(162, 6, 20, 20));
    m_picture->setImageSource("/images/picture.png");
    // Stretched, its pixels would be sampled differently from the atlas than
    // from its own texture, which it is drawn from until placed again.
    m_badge = add<UIWidget>(Rect(164, 30, 16, 16), false);
    m_badge->setImageSource("/images/badge.png");
    m_graph = add<UIGraph>(Rect(188, 6, 94, 44));
    m_graph->setCapacity(10);
    // Creates the graph that the calls below and changeWidget() address as number 1.
    m_graph->createGraph();
    m_graph->setLineWidth(1, 3);
    m_graph->setLineColor(1, Color(250, 80, 80, 255));
    m_graph->setShowLabels(false);
    m_graph->setShowInfo(false);
    m_progress = add<UIProgressRect>(Rect(162, 56, 34, 34));
    m_progress->setBackgroundColor(Color(80, 160, 240, 200));
    m_progress->setPercent(30);
    m_slot = add<UIItem>(Rect(204, 56, 34, 34));
    m_slot->setItemId(Coin);
    m_slot->setItemCount(12);
    m_slot->setShowCount(true);
    // Two icons of one texture in a row, the second fainter: its draw joins
    // the first's run only while nothing drops the run at the change of opacity.
    for (int i = 0; i < 2; ++i) {
        // Not resizable, so the 16 pixel picture keeps its size. Each icon can still be moved by
        // itself, which breaks up the row.
        auto icon = add<UIWidget>(Rect(246 + 20 * i, 56, 16, 16), false);
        icon->setIcon("/images/badge.png");
        icon->setOpacity(i == 0 ? 1.0f : 0.5f);
    }
    m_edit = add<UITextEdit>(Rect(6, 152, 150, 14));
    // Each braced part carries its own colour. The shown text is "editable text", and the
    // selection from 2 to 7 crosses the change of colour at 4.
    m_edit->setColoredText("{edit, #ff9040}able {text, #60d0ff}");
    m_edit->setSelection(2, 7);
    m_edit->setSelectionColor(Color(20, 20, 20, 255));
    m_edit->setSelectionBackgroundColor(Color(240, 240, 120, 255));
    // The document fills its host.
    auto host = add<UIWidget>(Rect(162, 98, 120, 50));
    // The handle is kept because changeWidget() uses it to find the panel's root again.
    m_html = g_html.load("scene", "panel.html", host);
    if (m_html == 0)
        fail("the HTML panel did not load");
}

// The map is not made with add(), so only changeWorld() moves it, within limits that keep it in
// the window.
void Scene::makeMap()
{
    m_map = std::make_shared<UIMap>();
    g_ui.getRootWidget()->addChild(m_map);
    m_map->setId("gameMapPanel");
    m_map->setRect(Rect(6, 6, 150, 120));
    // Nine by seven tiles around the player is exactly the reach of changeWorld(), so things are
    // put and walkers walk where the view shows them.
    m_map->setVisibleDimension(Size(9, 7));
    m_map->followCreature(m_player);
    m_map->setDrawLights(true);
    m_map->setDrawNames(true);
}

// Makes one change and returns a few words on it for run()'s report.
std::string Scene::change()
{
    return pick(2) == 0 ? changeWidget() : changeWorld();
}

std::string Scene::changeWidget()
{
    const auto smallMove = [this] { return Point(pick(21) - 10, pick(21) - 10); };
    switch (pick(11)) {
        case 0: {
            // Swings between 70 to 99 and 0 to 29, so each new value bends the line steeply.
            const int value = (m_graphValues++ % 2 == 0 ? 70 : 0) + pick(30);
            m_graph->addValue(1, value, false);
            return "graph value " + std::to_string(value);
        }
        case 1: {
            const auto& label = m_labels[pick(static_cast<int>(m_labels.size()))];
            label->setText("t" + std::to_string(pick(100000)));
            return "label text";
        }
        case 2: {
            // Moves add up without a limit, so widgets may come to overlap or leave the window.
            const UIWidgetPtr& widget = m_movable[pick(static_cast<int>(m_movable.size()))];
            Rect rect = widget->getRect();
            rect.translate(smallMove());
            widget->setRect(rect);
            return "widget moved";
        }
        case 3: {
            const UIWidgetPtr& widget = m_resizable[pick(static_cast<int>(m_resizable.size()))];
            Rect rect = widget->getRect();
            // Each side changes by -5 to 5 but never falls below 8: a width of 10 with the
            // smallest pick would be 5 and becomes 8.
            rect.setSize(
                Size(std::max(8, rect.getWidth() + pick(11) - 5), std::max(8, rect.getHeight() + pick(11) - 5)));
            widget->setRect(rect);
            return "widget resized";
        }
        case 4: m_progress->setPercent(static_cast<float>(pick(101))); return "progress";
        case 5: m_slot->setItemCount(1 + pick(500)); return "item count";
        case 6: {
            const UIWidgetPtr root = g_html.getRootWidget(m_html);
            // Looked up anew each time, so no pointer into the document is kept. Without the
            // paragraph nothing changes, though the report still says "html text".
            const UIWidgetPtr note = root ? root->recursiveGetChildById("note") : nullptr;
            if (note)
                note->setText("n" + std::to_string(pick(1000)));
            return "html text";
        }
        case 7: {
            static constexpr const char* Colours[] = {"#ff9040", "#60d0ff", "#a0ff60", "#ff60c0"};
            // The numbers vary in digits, so the text's length changes as well as its colours.
            // Picks of 7 and 512 give "ab7cd512".
            m_edit->setColoredText(std::string("{ab") + std::to_string(pick(100)) + ", " + Colours[pick(4)] + "}cd{" +
                                   std::to_string(pick(1000)) + ", " + Colours[pick(4)] + "}");
            return "edit text";
        }
        case 8: {
            // Taken from the present text, as the change above may have altered its length. Both
            // ends run from 0 to the length and may be equal or in reverse order.
            const int length = static_cast<int>(m_edit->getText().size());
            m_edit->setSelection(pick(length + 1), pick(length + 1));
            return "edit selection";
        }
        case 9: return reloadPicture();
        default: return moveInAtlas();
    }
}

std::string Scene::changeWorld()
{
    // Reaches x from 96 to 104 and y from 97 to 103, the tiles in view.
    const auto nearCentre = [this] { return Centre.offsetBy(pick(9) - 4, pick(7) - 3, 0); };
    switch (pick(9)) {
        case 0: {
            Rect rect = m_map->getRect();
            const Point move(pick(21) - 10, pick(21) - 10);
            // Keeps the top left corner within 0 to 20 on both axes, so the 150 by 120 map stays
            // inside the window: from x = 6 a move of -10 ends at 0.
            rect.moveTo(Point(std::clamp(rect.x1 + move.x, 0, 20), std::clamp(rect.y1 + move.y, 0, 20)));
            m_map->setRect(rect);
            return "map moved";
        }
        case 1: {
            // Torch stands twice, so half of the items put are lights.
            static constexpr uint16_t Things[] = {Crate, Barrel, Torch, Torch};
            const uint16_t id = Things[pick(4)];
            g_map.addThing(Item::create(id), nearCentre(), -1);
            return "item " + std::to_string(id) + " put";
        }
        case 2: {
            const TilePtr tile = g_map.getTile(nearCentre());
            if (tile) {
                const ThingPtr top = tile->getTopThing();
                // Takes the top thing only if it is an item other than grass: creatures stay and
                // the ground never wears away. The text returned is the same when nothing was
                // taken.
                if (top && top->isItem() && top->getId() != Grass)
                    g_map.removeThing(top);
            }
            return "item taken";
        }
        case 3:
        case 4: {
            // m_walkers holds a reference of its own, so the walker outlives its removal from the
            // map below.
            const CreaturePtr& walker = m_walkers[pick(static_cast<int>(m_walkers.size()))];
            const Position from = walker->getPosition();
            const auto direction = static_cast<Zrc::Direction>(pick(4));
            const Position to = from.neighbourInDirection(direction);
            // Refuses a step out of view, so walkers can neither wander off the grass nor go where
            // no frame shows them.
            if (std::abs(to.x - Centre.x) > 4 || std::abs(to.y - Centre.y) > 3)
                return "no walk";
            // The old position was copied above, before this removal. allowAppearWalk() has to
            // come before the walker is added again one tile on, so that its appearance there can
            // count as a walk.
            g_map.removeThing(walker);
            walker->allowAppearWalk();
            g_map.addThing(walker, to, -1);
            return "walk";
        }
        case 5: {
            auto effect = std::make_shared<Effect>();
            effect->setId(pick(2) == 0 ? Spark : Glow);
            g_map.addThing(effect, nearCentre(), -1);
            return "effect";
        }
        case 6: g_map.setAmbientLight(Light(static_cast<uint8_t>(60 + pick(150)), 215)); return "ambient light";
        // Two of the nine picks land here and switch the cover on or off. Both calls wait until
        // the client's connection has events, so the next poll can read them.
        default:
            if (m_cover->isShown()) {
                m_cover->hide();
                return "uncovered";
            }
            m_cover->show(0x00ff00ffu);
            return "covered";
    }
}

std::string Scene::reloadPicture()
{
    // Sets the alpha byte to ff, so both halves are opaque whatever the random 24 bits are.
    const auto colour = [this] { return 0xff000000u | static_cast<uint32_t>(pick(1 << 24)); };
    const bool badge = pick(2) == 0;
    const UIWidgetPtr& widget = badge ? m_badge : m_picture;
    // The small picture may change its size; the badge stays one texel a pixel.
    const int side = badge ? 16 : 4 + 2 * pick(2);
    m_dir.write(badge ? "images/badge.png" : "images/picture.png", twoColourPng(side, colour(), colour()));
    const TexturePtr& texture = widget->getImageTexture();
    // Time 0 marks the texture as out of date, so that the watch loads the new file. reloadWaits()
    // takes any other time to mean that this has happened.
    texture->setTime(0);
    // The same texture may be listed twice. That does no harm, as reloadWaits() drops both entries
    // together.
    m_reloading.push_back(texture);
    return std::string(badge ? "badge" : "picture") + " file changed";
}

// Marks a texture as out of date without writing a file: what it shows need not change, only its
// place in the atlas. It isn't added to m_reloading, so run() may still poll between preparation
// and drawing.
std::string Scene::moveInAtlas()
{
    const TexturePtr texture =
        pick(2) == 0 ? m_badge->getImageTexture() : g_fonts.getFont("scene")->getTexture();
    texture->setTime(0);
    // Listed once only, because run() counts the entries that leave the list and a second one
    // would count a single move twice.
    if (std::find(m_moving.begin(), m_moving.end(), texture) == m_moving.end())
        m_moving.push_back(texture);
    return "a texture moved in its atlas";
}

// Drops the textures that have been loaded again before it answers, so the call also tidies the
// list.
bool Scene::reloadWaits()
{
    std::erase_if(m_reloading, [](const std::shared_ptr<Texture>& texture) { return texture->getTime() != 0; });
    return !m_reloading.empty();
}

}
