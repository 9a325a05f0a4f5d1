#pragma once

#include "../world/WorldFixture.h"

#include "client/map/Map.h"
#include "client/map/MapView.h"
#include "client/map/Minimap.h"
#include "client/map/Tile.h"
#include "client/world/Item.h"
#include "framework/core/EventDispatcher.h"

#include <initializer_list>

// A test world's types with the map and the minimap started, the map centred
// on (100, 100, 7); views a test registers are unregistered afterwards.
class MapWorldFixture : public WorldFixture
{
protected:
    static void SetUpTestSuite() { g_dispatcher.init(); }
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
        // The removals and checks the map posted run before the types go.
        advanceFrameClockTo(g_clock.millis() + 70000);
        g_dispatcher.poll();
        WorldFixture::TearDown();
    }

    static ItemPtr item(uint16_t id) { return Item::create(id); }
    static TilePtr put(const Position& position, std::initializer_list<uint16_t> items)
    {
        for (const uint16_t id : items)
            g_map.addThing(item(id), position, -1);
        return g_map.getTile(position);
    }
};
