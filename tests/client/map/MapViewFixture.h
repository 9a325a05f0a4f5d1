#pragma once

#include "../things/WorldFixture.h"

#include "client/game/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/MapView.h"
#include "client/map/Minimap.h"
#include "client/things/Item.h"
#include "framework/core/EventDispatcher.h"

#include <initializer_list>

// A small world for map views: the map centred on (100, 100, 7), items and
// one creature look; views a test registers are unregistered afterwards.
class MapViewTest : public WorldFixture
{
protected:
    static constexpr uint16_t Grass = 100;
    static constexpr uint16_t Wall = 102;
    static constexpr uint16_t Roof = 104;
    static constexpr uint16_t Chest = 105;
    static constexpr uint16_t Lever = 106;
    static constexpr uint16_t Corpse = 107;

    static void SetUpTestSuite()
    {
        g_dispatcher.init();
        g_mainDispatcher.init();
    }
    void describe(WorldTypes& world) override
    {
        using namespace dat_code;
        world.item(Grass, {{Ground, {150}}})
            .item(Wall, {{OnBottom}, {NotWalkable}, {BlockProjectile}})
            .item(Roof, {{Ground, {100}}, {FullGround}})
            .item(Chest, {{dat_code::Container}})
            .item(Lever, {{Usable}})
            .item(Corpse, {{dat_code::Container}, {LyingCorpse}})
            .creature(1, DatFrameGroup::single(1), {{Displacement, {8, 8}}});
    }
    void SetUp() override
    {
        WorldFixture::SetUp();
        g_minimap.init();
        g_map.init();
        g_map.setCentralPosition({100, 100, 7});
    }
    void TearDown() override
    {
        const auto views = g_map.getViews();
        for (const MapViewPtr& view : views)
            g_map.unregisterView(view);
        g_map.terminate();
        g_map.setCentralPosition({});
        g_map.setAmbientLight({});
        g_minimap.terminate();
        advanceFrameClockTo(g_clock.millis() + 70000);
        g_dispatcher.poll();
        WorldFixture::TearDown();
    }

    static TilePtr put(const Position& position, std::initializer_list<uint16_t> items)
    {
        for (const uint16_t id : items)
            g_map.addThing(Item::create(id), position, -1);
        return g_map.getTile(position);
    }

    // The camera put there and the frame's update run, as the widget runs it.
    static void refresh(MapView& view, const Position& camera, const Rect& rect = Rect(0, 0, 480, 352))
    {
        view.setCameraPosition(camera);
        view.updateRect(rect);
        view.prepareFrame();
    }
};
