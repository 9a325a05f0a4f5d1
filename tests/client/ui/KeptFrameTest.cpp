// Frames the pools keep against frames drawn from scratch. A scene on the
// real window (labels, an image, a graph, a progress rectangle, an HTML
// panel, an item slot with its count, and the game map with items, walking
// named creatures, effects and lights) is changed at random step by step:
// texts, values, widgets moved and resized, the map widget moved, things put
// and taken, creatures walking, the window covered by another X window and
// uncovered. Both loops' shares of each frame are stepped on the frame clock
// the test moves, with the application's frame check on: after every frame
// the screen is drawn again from scratch and compared with what each pool
// kept and what the X server shows of the window. The application starts
// once a process, so each case runs in a fresh copy of this program.
//
// ZRC_KEPT_FRAMES_SEED=<n> replays one seed in every case.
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
#include "framework/graphics/FontManager.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlManager.h"
#include "support/FrameClock.h"
#include "support/GlyphSheet.h"
#include "support/PngFixture.h"
#include "support/SpriteFileWriter.h"
#include "support/TemporaryDirectory.h"
#include "support/WorldTypes.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint16_t Grass = 100;
constexpr uint16_t Crate = 101;
constexpr uint16_t Barrel = 102; // raised by 8
constexpr uint16_t Torch = 103;  // a light
constexpr uint16_t Coin = 104;   // stackable
constexpr uint16_t Walker = 1;   // 4 directions
constexpr uint16_t Spark = 1;
constexpr uint16_t Glow = 2; // a light, 3 phases

const Position Centre(100, 100, 7);
// Four cases of this many steps: 1600 frames checked in all, each drawn
// twice, within the sanitizer build's time.
constexpr int StepsACase = 400;
const Size WindowSize(288, 200);

// A glyph sheet of 16 x 14 cells of 8 x 10 whose glyphs differ: glyph c inks
// the rows its bits name, as wide as its place in the row.
std::string glyphPng()
{
    constexpr int Columns = 16, Rows = 14, CellWidth = 8, CellHeight = 10;
    const int width = Columns * CellWidth, height = Rows * CellHeight;
    std::string pixels(static_cast<size_t>(width * height) * 4, '\0');
    for (int cell = 1; cell < Columns * Rows; ++cell) {
        const int left = (cell % Columns) * CellWidth;
        const int top = (cell / Columns) * CellHeight;
        for (int row = 0; row < CellHeight; ++row) {
            if (((cell + 1) >> (row % 6) & 1) == 0)
                continue;
            for (int x = left; x < left + 2 + cell % 5; ++x)
                pixels.replace(static_cast<size_t>((top + row) * width + x) * 4, 4, "\xFF\xFF\xFF\xFF");
        }
    }
    return png_fixture::rgbaFile(static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels);
}

// Ends the copy of the program at the first difference, with what it was doing.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "KEPT FRAME CHECK FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(3);
}

// Another program's window over the client, from a connection of its own.
class Cover
{
public:
    Cover() : m_display(XOpenDisplay(nullptr)) {}
    ~Cover()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

    bool isShown() const { return m_window != 0; }
    void show(unsigned long colour)
    {
        const int screen = DefaultScreen(m_display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = colour;
        m_window = XCreateWindow(m_display, RootWindow(m_display, screen), 0, 0,
                                 static_cast<unsigned>(DisplayWidth(m_display, screen)),
                                 static_cast<unsigned>(DisplayHeight(m_display, screen)), 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
        awaitClientEvents();
    }
    void hide()
    {
        XDestroyWindow(m_display, m_window);
        m_window = 0;
        XSync(m_display, False);
        awaitClientEvents();
    }

private:
    // What the server told the client's window (its visibility, an
    // exposure) is on the client's connection before the next poll reads it.
    static void awaitClientEvents()
    {
        pollfd descriptor{g_window.eventDescriptor(), POLLIN, 0};
        if (::poll(&descriptor, 1, 5000) != 1)
            fail("the client's window heard nothing of the other window");
    }

    Display* m_display;
    Window m_window = 0;
};

class Scene
{
public:
    explicit Scene(uint32_t seed) : m_seed(seed), m_random(seed) {}

    void start()
    {
        writeFiles();
        g_resources.init("kept-frames");
        if (!g_resources.addSearchPath(m_dir.slashed()))
            fail("no search path");
        g_app.init({"kept-frames"}, std::make_unique<GraphicalApplicationContext>(32, g_client.drawEvents()));
        g_client.registerLuaFunctions();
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
        m_now = (g_clock.millis() / 1000 + 2) * 1000;
        // The window takes its size, the game map widget is found by the map's
        // pass and its lights and texts are drawn from the frame after.
        for (int frame = 0; frame < 4 || g_window.getSize() != WindowSize; ++frame) {
            if (frame == 100)
                fail("the window never took its size");
            m_now += 100;
            advanceFrameClockTo(m_now);
            stepFrame();
        }
        g_app.setFrameCheck([this](const std::string& difference) { m_differences.push_back(difference); });
    }

    void stop()
    {
        g_app.setFrameCheck(nullptr);
        if (m_cover.isShown())
            m_cover.hide();
        m_movable.clear();
        m_labels.clear();
        m_graph = nullptr;
        m_progress = nullptr;
        m_slot = nullptr;
        m_map = nullptr;
        g_client.setGameMapWidget(nullptr);
        m_walkers.clear();
        m_player = nullptr;
        g_game.processGameEnd();
        // Offline, the client lets go of the frame's copy of the map widget.
        g_client.canDrawPool(FOREGROUND_UI);
        g_game.setLocalPlayer(nullptr);
        g_app.setOnlineTest(nullptr);
        g_app.terminate();
        g_app.shutdown();
        g_map.terminate();
        g_sprites.terminate();
        g_things.terminate();
        g_game.setClientVersion(0);
    }

    // The steps; the process ends at the first frame whose check found a difference.
    void run(int steps)
    {
        for (int step = 0; step < steps; ++step) {
            std::string done;
            const int changes = 1 + pick(3);
            for (int i = 0; i < changes; ++i)
                done += change() + "; ";
            // Every pool is due again: the interface's refresh delay is 100 ms.
            m_now += 100 + pick(300);
            advanceFrameClockTo(m_now);
            stepFrame();
            if (!m_differences.empty()) {
                std::string report = "seed " + std::to_string(m_seed) + " (ZRC_KEPT_FRAMES_SEED replays it), step " +
                    std::to_string(step) + " (" + done + "):";
                for (const std::string& difference : m_differences)
                    report += "\n  " + difference;
                fail(report);
            }
        }
    }

private:
    static void stepFrame()
    {
        g_app.mainPoll();
        g_app.poll();
        g_app.prepareFrame();
        g_app.drawFrame();
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    void writeFiles()
    {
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
        walker.numberSprites(5);
        DatFrameGroup glow = WorldTypes::patterns(1, 1, 1, 3);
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

        m_dir.write("fonts/glyphs.png", glyphPng());
        m_dir.write("images/picture.png",
                    png_fixture::rgbaFile(4, 4, std::string(16 * 4, '\0').replace(0, 32, std::string(32, '\x90'))));
        m_dir.write("styles.zrui", "UIHTML < UIWidget\n");
        m_dir.write("modules/scene/panel.html",
                    "<html><div id=\"panel\" style=\"width: 120px; height: 50px; background-color: #304050\"><p "
                    "id=\"note\" style=\"color: #ffd0a0\">hello</p>"
                    "<p style=\"color: #a0ffd0\">world</p></div></html>");
    }

    void loadWorld()
    {
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setClientVersion(WorldTypes::DatVersion);
        g_things.init();
        g_sprites.init();
        if (!g_things.loadDat("/world.dat", g_game.getProfile()) || !g_sprites.loadSpr("/things", g_game.getProfile()))
            fail("the world did not load");
        g_map.init();
        g_map.setCentralPosition(Centre);
        for (int x = Centre.x - 10; x <= Centre.x + 10; ++x)
            for (int y = Centre.y - 8; y <= Centre.y + 8; ++y)
                g_map.addThing(Item::create(Grass), Position(x, y, Centre.z), -1);
        m_player = std::make_shared<LocalPlayer>();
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
            g_map.addThing(walker, Centre.offsetBy(static_cast<int>(id) * 2 - 4, 1, 0), -1);
            m_walkers.push_back(walker);
        }
        g_map.setAmbientLight(Light(150, 215));
    }

    static Outfit look()
    {
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setType(Walker);
        return outfit;
    }

    // One font for every text: the widgets', the creatures' names, the counts.
    void loadFonts()
    {
        const std::set<std::string> names{
            g_gameConfig.getCreatureTextFontSetting(), g_gameConfig.getAnimatedTextFontSetting(),
            g_gameConfig.getStaticTextFontSetting(),   g_gameConfig.getItemCountFontSetting(),
            g_gameConfig.getWidgetFontSetting(),       "scene"};
        for (const std::string& name : names) {
            m_dir.write("fonts/" + name + ".zrfont",
                        glyph_sheet::document({{"name", name},
                                               {"texture", "glyphs.png"},
                                               {"glyph-size", "8 10"},
                                               {"height", "10"},
                                               {"space-width", "4"}}));
            if (!g_fonts.importFont("/fonts/" + name))
                fail("font " + name + " did not load");
        }
        g_fonts.setDefaultWidgetFont(g_fonts.getFont("scene"));
        g_gameConfig.loadFonts();
    }

    template<typename Widget>
    std::shared_ptr<Widget> add(const Rect& rect)
    {
        auto widget = std::make_shared<Widget>();
        g_ui.getRootWidget()->addChild(widget);
        widget->setRect(rect);
        m_movable.push_back(widget);
        return widget;
    }

    void makeWidgets()
    {
        g_ui.getRootWidget()->setBackgroundColor(Color(20, 24, 32, 255));
        for (int i = 0; i < 3; ++i) {
            auto label = add<UIWidget>(Rect(6 + 48 * i, 134, 44, 12));
            label->setText("label" + std::to_string(i));
            label->setColor(Color(255, 255, 255 - 60 * i, 255));
            m_labels.push_back(label);
        }
        auto image = add<UIWidget>(Rect(162, 6, 20, 20));
        image->setImageSource("/images/picture.png");
        m_graph = add<UIGraph>(Rect(188, 6, 94, 44));
        m_graph->setCapacity(10);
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
        // The document fills its host.
        auto host = add<UIWidget>(Rect(162, 98, 120, 50));
        m_html = g_html.load("scene", "panel.html", host);
        if (m_html == 0)
            fail("the HTML panel did not load");
    }

    void makeMap()
    {
        m_map = std::make_shared<UIMap>();
        g_ui.getRootWidget()->addChild(m_map);
        m_map->setId("gameMapPanel");
        m_map->setRect(Rect(6, 6, 150, 120));
        m_map->setVisibleDimension(Size(9, 7));
        m_map->followCreature(m_player);
        m_map->setDrawLights(true);
        m_map->setDrawNames(true);
    }

    Position nearCentre() { return Centre.offsetBy(pick(9) - 4, pick(7) - 3, 0); }
    Point smallMove() { return Point(pick(21) - 10, pick(21) - 10); }

    // One change at random, named for the report.
    std::string change()
    {
        switch (pick(16)) {
            case 0:
            case 1: {
                const int value = (m_graphValues++ % 2 == 0 ? 70 : 0) + pick(30);
                m_graph->addValue(1, value, false);
                return "graph value " + std::to_string(value);
            }
            case 2: {
                const auto& label = m_labels[pick(static_cast<int>(m_labels.size()))];
                label->setText("t" + std::to_string(pick(100000)));
                return "label text";
            }
            case 3: {
                const UIWidgetPtr& widget = m_movable[pick(static_cast<int>(m_movable.size()))];
                Rect rect = widget->getRect();
                rect.translate(smallMove());
                widget->setRect(rect);
                return "widget moved";
            }
            case 4: {
                const UIWidgetPtr& widget = m_movable[pick(static_cast<int>(m_movable.size()))];
                Rect rect = widget->getRect();
                rect.setSize(
                    Size(std::max(8, rect.getWidth() + pick(11) - 5), std::max(8, rect.getHeight() + pick(11) - 5)));
                widget->setRect(rect);
                return "widget resized";
            }
            case 5: {
                Rect rect = m_map->getRect();
                const Point move = smallMove();
                rect.moveTo(Point(std::clamp(rect.x1 + move.x, 0, 20), std::clamp(rect.y1 + move.y, 0, 20)));
                m_map->setRect(rect);
                return "map moved";
            }
            case 6: m_progress->setPercent(static_cast<float>(pick(101))); return "progress";
            case 7: {
                static constexpr uint16_t Things[] = {Crate, Barrel, Torch, Torch};
                const uint16_t id = Things[pick(4)];
                g_map.addThing(Item::create(id), nearCentre(), -1);
                return "item " + std::to_string(id) + " put";
            }
            case 8: {
                const TilePtr tile = g_map.getTile(nearCentre());
                if (tile) {
                    const ThingPtr top = tile->getTopThing();
                    if (top && top->isItem() && top->getId() != Grass)
                        g_map.removeThing(top);
                }
                return "item taken";
            }
            case 9:
            case 10: {
                const CreaturePtr& walker = m_walkers[pick(static_cast<int>(m_walkers.size()))];
                const Position from = walker->getPosition();
                const auto direction = static_cast<Zrc::Direction>(pick(4));
                const Position to = from.neighbourInDirection(direction);
                if (std::abs(to.x - Centre.x) > 4 || std::abs(to.y - Centre.y) > 3)
                    return "no walk";
                g_map.removeThing(walker);
                walker->allowAppearWalk();
                g_map.addThing(walker, to, -1);
                return "walk";
            }
            case 11: {
                auto effect = std::make_shared<Effect>();
                effect->setId(pick(2) == 0 ? Spark : Glow);
                g_map.addThing(effect, nearCentre(), -1);
                return "effect";
            }
            case 12: g_map.setAmbientLight(Light(static_cast<uint8_t>(60 + pick(150)), 215)); return "ambient light";
            case 13: m_slot->setItemCount(1 + pick(500)); return "item count";
            case 14: {
                const UIWidgetPtr root = g_html.getRootWidget(m_html);
                const UIWidgetPtr note = root ? root->recursiveGetChildById("note") : nullptr;
                if (note)
                    note->setText("n" + std::to_string(pick(1000)));
                return "html text";
            }
            default:
                if (m_cover.isShown()) {
                    m_cover.hide();
                    return "uncovered";
                }
                m_cover.show(0x00ff00ffu);
                return "covered";
        }
    }

    uint32_t m_seed;
    std::mt19937 m_random;
    TemporaryDirectory m_dir{"zrc-kept-frames"};
    int64_t m_now = 0;
    std::vector<std::string> m_differences;
    Cover m_cover;
    LocalPlayerPtr m_player;
    std::vector<CreaturePtr> m_walkers;
    std::vector<UIWidgetPtr> m_movable;
    std::vector<UIWidgetPtr> m_labels;
    std::shared_ptr<UIGraph> m_graph;
    std::shared_ptr<UIProgressRect> m_progress;
    std::shared_ptr<UIItem> m_slot;
    std::shared_ptr<UIMap> m_map;
    uint32_t m_html = 0;
    int m_graphValues = 0;
};

int runScene(uint32_t seed, int steps)
{
    // As the GL tests start the driver: its linear rasteriser mixes up a
    // shader's uniform colour.
    setenv("LP_PERF", "no_rast_linear", 0);
    Scene scene(seed);
    scene.start();
    scene.run(steps);
    scene.stop();
    std::fprintf(stderr, "scene passed\n");
    return 0;
}

uint32_t seedOf(uint32_t fallback)
{
    const char* given = std::getenv("ZRC_KEPT_FRAMES_SEED");
    return given && *given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : fallback;
}

class KeptFrames : public testing::TestWithParam<uint32_t>
{};

TEST_P(KeptFrames, EveryFrameEqualsTheFrameDrawnFromScratch)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "needs a display (Xvfb)";
    const uint32_t seed = seedOf(GetParam());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runScene(seed, StepsACase)), testing::ExitedWithCode(0), "scene passed") << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeptFrames, testing::Values(1u, 2u, 3u, 4u));

}
