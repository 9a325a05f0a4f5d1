// The map widgets' work: the interface part of the map widget at a small and
// a large size (what it records, counted); 10,000 pointer conversions each
// way through the widget against the same arithmetic in a plain loop; and
// 500 marks kept on minimap squares placed again after a camera move,
// against a loop that computes each square and sets the rectangle itself.
#include "client/core/ClientLuaFunctions.h"
#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/ui/UIMap.h"
#include "client/ui/UIMinimap.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/lua/LuaBindings.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "support/AlternatingRounds.h"
#include "support/BenchLuaState.h"
#include "support/InterfacePool.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// Last: Xlib's macros would break the headers above.
#include "support/GraphicsSession.h"

namespace {

constexpr int Conversions = 10000;
constexpr int Marks = 500;

// A map widget sizes its frame buffers on the main thread, at once when an
// earlier benchmark left that dispatcher running inline: that takes the
// graphics.
void BM_MapWidgetInterfacePart(benchmark::State& state)
{
    if (!haveDisplay(state))
        return;
    GraphicsSession session;
    g_drawPool.init(0, -1, -1);
    UIPoolDrawTarget target;
    UIDrawTarget::install(&target);
    g_map.init();
    {
        const auto map = std::make_shared<UIMap>();
        // What the pool itself adds to a preparation is not the widget's.
        const auto count = [](int& draws, int& actions) {
            for (const DrawObject& object : g_drawPool.get(FOREGROUND_UI)->getObjectsToDraw())
                ++(object.action ? actions : draws);
        };
        int baseDraws = 0;
        int baseActions = 0;
        bench::prepareInterface([] {});
        count(baseDraws, baseActions);
        int draws = -1;
        int actions = -1;
        for (const Size& size : {Size(200, 150), Size(1920, 1080)}) {
            map->setRect(Rect(Point(), size));
            g_dispatcher.poll();
            bench::prepareInterface([&] { map->drawSelf(FOREGROUND_UI); });
            int sizeDraws = -baseDraws;
            int sizeActions = -baseActions;
            count(sizeDraws, sizeActions);
            // The same record whatever the size.
            if (draws >= 0 && (draws != sizeDraws || actions != sizeActions))
                std::abort();
            draws = sizeDraws;
            actions = sizeActions;
        }
        for (auto _ : state)
            bench::prepareInterface([&] { map->drawSelf(FOREGROUND_UI); });
        state.counters["draw_objects"] = draws;
        state.counters["actions"] = actions;
    }
    g_map.terminate();
    UIDrawTarget::install(nullptr);
    g_drawPool.terminate();
}
BENCHMARK(BM_MapWidgetInterfacePart)->Unit(benchmark::kMicrosecond);

void BM_MapWidgetPointerConversions(benchmark::State& state)
{
    if (!haveDisplay(state))
        return;
    GraphicsSession session;
    g_map.init();
    g_map.setCentralPosition({1000, 1000, 7});
    {
        const auto map = std::make_shared<UIMap>();
        map->setRect(Rect(0, 0, 482, 354));
        map->setCameraPosition({1000, 1000, 7});
        map->updateMapRect();
        const MapViewPtr& view = map->getMapView();
        const MapDrawInfo& info = view->getDrawInfo();
        std::vector<Point> points;
        std::vector<Position> positions;
        for (int i = 0; i < Conversions; ++i) {
            points.emplace_back(1 + (i * 37) % 480, 1 + (i * 53) % 352);
            positions.emplace_back(993 + i % 15, 995 + (i / 15) % 11, 7);
        }
        const auto widget = [&] {
            int64_t sum = 0;
            for (int i = 0; i < Conversions; ++i) {
                const Position p = map->getPosition(points[i]);
                const Point q = map->getTilePoint(positions[i]);
                sum += p.x + p.y + q.x + q.y;
            }
            return sum;
        };
        // The same steps and checks on values read once: the view's
        // rectangle, source, tile and camera, and the range it shows.
        const Rect rect = info.rect;
        const Rect source = view->calcFramebufferSource(rect.getSize());
        const float density = g_window.getDisplayDensity();
        const int tile = view->getTileSize();
        const Point centre = view->getVirtualCenterOffset();
        const Size draw = view->getDrawDimension();
        const Position camera = view->getCameraPosition();
        const Rect mapviewRect = map->getMapviewRect();
        const AwareArea area = info.awareArea;
        const uint8_t maxZ = g_gameConfig.getMapMaxZ();
        const auto plain = [&] {
            int64_t sum = 0;
            for (int i = 0; i < Conversions; ++i) {
                const Point point = points[i] * density;
                Position p;
                if (rect.containsPoint(point)) {
                    const float sx = static_cast<float>(source.getWidth()) / static_cast<float>(rect.getWidth());
                    const float sy = static_cast<float>(source.getHeight()) / static_cast<float>(rect.getHeight());
                    const Point local = point - rect.getTopLeft();
                    const Point fb = Point(static_cast<int>(static_cast<float>(local.x) * sx),
                                           static_cast<int>(static_cast<float>(local.y) * sy)) +
                        source.getTopLeft();
                    const Point cell =
                        centre - Point(draw.width(), draw.height()) + Point(fb.x / tile, fb.y / tile) + Point(2, 2);
                    p = Position(camera.x + cell.x, camera.y + cell.y, camera.z);
                }
                const Position& pos = positions[i];
                Point q;
                if (pos.x >= 0 && pos.x < 65535 && pos.y >= 0 && pos.y < 65535 && pos.z <= maxZ &&
                    pos.z == camera.z && camera.x - (area.left - 1) <= pos.x && pos.x <= camera.x + (area.right - 2) &&
                    camera.y - (area.top - 1) <= pos.y && pos.y <= camera.y + (area.bottom - 2)) {
                    q = Point((pos.x - camera.x + centre.x) * tile, (pos.y - camera.y + centre.y) * tile);
                    q -= info.drawOffset;
                    q = Point(static_cast<int>(static_cast<float>(q.x) * info.horizontalStretchFactor),
                              static_cast<int>(static_cast<float>(q.y) * info.verticalStretchFactor));
                    q = (q + mapviewRect.getTopLeft()) / density;
                }
                sum += p.x + p.y + q.x + q.y;
            }
            return sum;
        };
        // Both give the same answers.
        if (widget() != plain())
            std::abort();
        bench::compareInRounds(state, "10,000 pointer conversions each way through the map widget / the same arithmetic",
                               2.0, 2 * Conversions, widget, plain);
    }
    g_map.terminate();
    g_map.setCentralPosition({});
}
BENCHMARK(BM_MapWidgetPointerConversions)->Unit(benchmark::kMicrosecond);

void BM_MinimapMarksAfterCameraMove(benchmark::State& state)
{
    BenchState lua;
    g_lua.registerClass<UIWidget, LuaObject>();
    bindings::registerUIMinimap();
    g_minimap.init();
    {
        const UIMinimapPtr minimap = UIMinimap::create();
        minimap->setRect(Rect(0, 0, 640, 640));
        std::vector<UIWidgetPtr> marks;
        std::vector<Position> positions;
        for (int i = 0; i < Marks; ++i) {
            auto mark = std::make_shared<UIWidget>();
            mark->resize(8, 8);
            minimap->addChild(mark);
            positions.emplace_back(1000 + (i * 7) % 40 - 20, 1000 + (i * 11) % 40 - 20, 7);
            minimap->centerInPosition(mark, positions.back());
            marks.push_back(std::move(mark));
        }
        // The reference's loop for a camera; how many marks it moved.
        const auto placeFor = [&](const Position& camera) {
            int moved = 0;
            const Rect screen = minimap->getPaddingRect();
            for (int i = 0; i < Marks; ++i) {
                const Rect square = g_minimap.getTileRect(positions[i], screen, camera, minimap->getScale());
                Rect rect = marks[i]->getRect();
                rect.moveCenter(square.getCenter());
                moved += marks[i]->setRect(rect) ? 1 : 0;
            }
            return moved;
        };
        // The anchors put the marks where the loop puts them.
        minimap->setCameraPosition(Position(1001, 1000, 7));
        if (placeFor(Position(1001, 1000, 7)) != 0)
            std::abort();
        minimap->setCameraPosition(Position(1000, 1000, 7));
        // Every call of either side moves every mark, whichever side ran
        // before: the anchored side's camera goes one square east and back in
        // turn, the reference places the marks for cameras two and three
        // squares east in turn, where the anchored side never leaves them.
        int anchoredStep = 0;
        const auto anchored = [&] {
            minimap->setCameraPosition(Position(1000 + ++anchoredStep % 2, 1000, 7));
        };
        int plainStep = 0;
        const auto plain = [&] {
            if (placeFor(Position(1002 + ++plainStep % 2, 1000, 7)) != Marks)
                std::abort();
        };
        bench::compareInRounds(state, "500 minimap marks placed after a camera move / getTileRect and setRect for each",
                               1.5, Marks, anchored, plain);
        for (const UIWidgetPtr& mark : marks)
            mark->destroy();
        minimap->destroy();
    }
    g_dispatcher.poll();
    g_minimap.terminate();
}
BENCHMARK(BM_MinimapMarksAfterCameraMove)->Unit(benchmark::kMicrosecond);

}
