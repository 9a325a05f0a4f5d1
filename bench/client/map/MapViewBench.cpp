// The map view's work per frame: the visible-tile refresh of the default view
// against the same tile lookups in a plain loop, its map pass against plain
// vertex writes of one textured rectangle per thing of the same tiles (the
// warm frames of an unchanged map, whose squares draw again what they drew
// before, and the frames after a type changed, when every square draws its
// stack anew), and the visible-tile collection of a large view on all workers
// against the serial collection of a view of nearly the same size.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/map/Map.h"
#include "client/map/MapView.h"
#include "client/map/Tile.h"
#include "client/world/Item.h"
#include "framework/core/Logger.h"
#include "framework/core/WorkerPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Texture.h"
#include "framework/resources/ResourceManager.h"
#include "support/AlternatingRounds.h"
#include "support/PlainVertices.h"
#include "support/SpriteFileWriter.h"
#include "support/WorldTypes.h"

// Last: Xlib's macros would break the headers above.
#include "support/GraphicsSession.h"

namespace {

constexpr uint16_t Grass = 100;
constexpr uint16_t FirstItem = 101;
constexpr int ItemKinds = 9;

// Grass and nine kinds of item, each one opaque 32 x 32 sprite of its own,
// loaded while it lives; the map is cleaned after.
struct ViewWorld
{
    ViewWorld()
    {
        g_logger.setLevel(Fw::LogFatal);
        std::string pattern = (std::filesystem::temp_directory_path() / "zrc-bench-view-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        WorldTypes types;
        types.item(Grass, {{dat_code::Ground, {150}}});
        std::vector<std::optional<std::string>> sprites{
            sprite_file::run(0, 32 * 32, std::string(32 * 32 * 3, '\x40'))};
        for (int i = 0; i < ItemKinds; ++i) {
            types.item(static_cast<uint16_t>(FirstItem + i), {}, DatFrameGroup::single(static_cast<uint32_t>(i + 2)));
            sprites.emplace_back(sprite_file::run(0, 32 * 32, std::string(32 * 32 * 3, static_cast<char>(20 * i))));
        }
        std::ofstream(dir / "world.dat", std::ios::binary) << types.datFile();
        std::ofstream(dir / "world.spr", std::ios::binary) << sprite_file::sprFile(1, sprites, false);

        g_resources.init("bench_view");
        g_resources.addSearchPath(dir.string());
        g_gameConfig.setLastSupportedVersion(1500);
        g_things.init();
        g_game.setClientVersion(WorldTypes::DatVersion);
        g_sprites.init();
        if (!g_things.loadDat("/world.dat", g_game.getProfile()) || !g_sprites.loadSpr("/world", g_game.getProfile()))
            std::abort();
        g_map.init();
    }
    ~ViewWorld()
    {
        g_map.clean();
        g_sprites.terminate();
        g_things.terminate();
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        g_resources.terminate();
        std::filesystem::remove_all(dir);
    }

    // Squares of grass around the centre, each holding that many things in all.
    static void fill(const Position& centre, int radius, uint8_t firstFloor, uint8_t lastFloor, int things)
    {
        g_map.setCentralPosition(centre);
        for (uint8_t z = firstFloor; z <= lastFloor; ++z)
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const Position square(centre.x + dx, centre.y + dy, z);
                    g_map.addThing(Item::create(Grass), square, -1);
                    for (int i = 1; i < things; ++i)
                        g_map.addThing(Item::create(static_cast<uint16_t>(FirstItem + i % ItemKinds)), square, -1);
                }
    }

    std::filesystem::path dir;
};

std::shared_ptr<MapView> viewOf(const Size& dimension, const Position& camera)
{
    auto view = std::make_shared<MapView>();
    view->setLimitVisibleDimension(false);
    view->setVisibleDimension(dimension);
    view->setCameraPosition(camera);
    view->updateRect(Rect(0, 0, 960, 960));
    view->prepareFrame();
    return view;
}

enum class Measured { Refresh, MapPass, MapPassAnew };

// The default view's frame: the visible-tile refresh, the map pass, or the map
// pass after a type changed. One benchmark runs one comparison.
void defaultViewFrame(benchmark::State& state, Measured measured)
{
    // The view resizes the map pool's frame buffer on the main thread, as
    // in the program: that needs the graphics.
    if (!haveDisplay(state))
        return;
    GraphicsSession session;
    ViewWorld world;
    // The pools and atlases as the program sets them up: its sprite size and
    // the configured atlas sizes.
    g_drawPool.init(32);
    // Underground the default view draws three floors: the camera's and two below.
    const Position camera(1000, 1000, 8);
    ViewWorld::fill(camera, 12, 8, 10, 10);
    const auto view = viewOf({15, 11}, camera);
    const auto refresh = [&] {
        view->requestVisibleTilesCacheUpdate();
        view->prepareFrame();
    };
    const auto mapPass = [&] { g_drawPool.preDraw(MAP, [&] { view->drawFloors(false); }); };
    // The first pass builds the textures both sides draw; the main thread's
    // draw of that frame uploads them and puts them in the map atlas, so the
    // passes measured after are the program's warm frames, whose things
    // share the atlas texture.
    refresh();
    mapPass();
    g_drawPool.draw();
    mapPass();
    g_drawPool.draw();
    size_t drawObjects = 0;
    for (const DrawObject& object : g_drawPool.get(MAP)->getObjectsToDraw())
        drawObjects += object.action ? 0 : 1;

    std::vector<std::pair<Point, Tile*>> tiles;
    size_t things = 0;
    for (int z = view->getFloorMax(); z >= view->getFloorMin(); --z)
        for (const TilePtr& tile : view->getVisibleFloor(static_cast<uint8_t>(z)).tiles) {
            tiles.emplace_back(view->transformPositionTo2D(tile->getPosition()), tile.get());
            things += tile->getThings().size();
        }
    if (tiles.empty())
        std::abort();
    // Warm, consecutive things drawn from the atlas merge into one object.
    if (drawObjects == 0 || drawObjects * 4 > things)
        std::abort();
    state.counters["draw_objects"] = static_cast<double>(drawObjects);

    // The refresh's lookups: every square of the view's drawn area on each
    // floor it shows, seen from the camera's floor, kept when it has
    // something to draw; and the row below the area but its last square,
    // which the collection's last diagonals reach.
    const Size area = view->getDrawDimension();
    const Point centre = view->getVirtualCenterOffset();
    const int firstFloor = view->getFloorMin();
    const int lastFloor = view->getFloorMax();
    std::vector<TilePtr> lookedUp;
    lookedUp.reserve(tiles.size());
    const auto lookUp = [&] {
        lookedUp.clear();
        for (int z = lastFloor; z >= firstFloor; --z)
            for (int y = 0; y <= area.height(); ++y)
                for (int x = 0, end = y < area.height() ? area.width() : area.width() - 1; x < end; ++x) {
                    Position position = camera.offsetBy(x - centre.x, y - centre.y, 0);
                    if (!position.shiftFloor(static_cast<int8_t>(camera.z - z)))
                        continue;
                    if (const TilePtr& tile = g_map.getTile(position); tile && tile->hasDrawables())
                        lookedUp.push_back(tile);
                }
        return lookedUp.size();
    };
    // Both find the same tiles.
    if (lookUp() != tiles.size())
        std::abort();
    if (measured == Measured::Refresh) {
        bench::compareInRounds(state,
                               "visible-tile refresh of the default view (" + std::to_string(tiles.size()) +
                                   " tiles) / the same tile lookups in a plain loop",
                               bench::NoLimit, 1, refresh, [&] { benchmark::DoNotOptimize(lookUp()); });
        g_drawPool.terminate();
        return;
    }

    std::vector<float> positions;
    std::vector<float> texels;
    positions.reserve(things * 12);
    texels.reserve(things * 12);
    const std::string squares = fmt::format("({} tiles, {} things)", tiles.size(), things);
    // A type's opacity set again changes nothing drawn, but every square's
    // stack counts as changed: each pass draws it anew.
    ThingType& grass = *g_things.getThingType(Grass, ThingCategoryItem);
    const bool anew = measured == Measured::MapPassAnew;
    const std::string title =
        fmt::format("map pass of the default view {}{} / plain vertex writes of a rectangle per thing",
                    anew ? "after a type changed " : "", squares);
    const auto measuredPass = [&] {
        if (anew)
            grass.setOpacity(1.0f);
        mapPass();
    };
    bench::compareInRounds(state, title, anew ? bench::NoLimit : 3.0, 1, measuredPass, [&] {
        positions.clear();
        texels.clear();
        for (const auto& [point, tile] : tiles) {
            const auto left = static_cast<float>(point.x);
            const auto top = static_cast<float>(point.y);
            for (size_t i = 0, count = tile->getThings().size(); i < count; ++i) {
                bench::appendRectVertices(positions, left, top, left + 32, top + 32);
                bench::appendRectVertices(texels, 0, 0, 32, 32);
            }
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(texels.data());
        benchmark::ClobberMemory();
    });
    g_drawPool.terminate();
}

void BM_MapViewRefresh(benchmark::State& state)
{
    defaultViewFrame(state, Measured::Refresh);
}
BENCHMARK(BM_MapViewRefresh)->Unit(benchmark::kMicrosecond);

void BM_MapViewMapPass(benchmark::State& state)
{
    defaultViewFrame(state, Measured::MapPass);
}
BENCHMARK(BM_MapViewMapPass)->Unit(benchmark::kMicrosecond);

void BM_MapViewMapPassAnew(benchmark::State& state)
{
    defaultViewFrame(state, Measured::MapPassAnew);
}
BENCHMARK(BM_MapViewMapPassAnew)->Unit(benchmark::kMicrosecond);

void BM_MapViewParallelCollection(benchmark::State& state)
{
    // The view resizes the map pool's frame buffer on the main thread, as
    // in the program: that needs the graphics.
    if (!haveDisplay(state))
        return;
    GraphicsSession session;
    ViewWorld world;
    const Position camera(1000, 1000, 7);
    ViewWorld::fill(camera, 62, 7, 7, 3);
    const auto parallel = viewOf({117, 117}, camera);
    const auto serial = viewOf({115, 115}, camera);
    if (!parallel->isCollectingInParallel() || serial->isCollectingInParallel())
        std::abort();

    const std::string title = "117 x 117 view collected on " + std::to_string(g_threadPool->threadCount()) +
        " workers / a 115 x 115 view collected serially (3% fewer squares)";
    bench::compareInRounds(
        state, title, g_threadPool->threadCount() >= 4 ? 0.6 : bench::NoLimit, 1,
        [&] { parallel->updateVisibleTiles(); }, [&] { serial->updateVisibleTiles(); });
}
BENCHMARK(BM_MapViewParallelCollection)->Unit(benchmark::kMillisecond);

}
