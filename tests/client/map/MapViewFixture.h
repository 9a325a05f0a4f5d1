#pragma once

#include "MapWorldFixture.h"

#include "client/core/GameConfig.h"
#include "framework/core/EventDispatcher.h"

// A small world for map views: grounds, a wall, things to use and open, and
// one creature look that is displaced.
class MapViewTest : public MapWorldFixture
{
protected:
    static constexpr uint16_t Grass = 100;
    static constexpr uint16_t Wall = 102;
    static constexpr uint16_t Roof = 104;
    static constexpr uint16_t Chest = 105;
    static constexpr uint16_t Lever = 106;
    static constexpr uint16_t Corpse = 107;
    static constexpr uint16_t LargeCorpse = 108; // 2 x 2, lying

    static void SetUpTestSuite()
    {
        g_dispatcher.init();
        g_mainDispatcher.init();
    }
    void describe(WorldTypes& world) override
    {
        using namespace dat_code;
        DatFrameGroup large = WorldTypes::patterns(1, 1);
        large.width = large.height = 2;
        large.exactSize = 64;
        large.numberSprites();
        world.item(Grass, {{Ground, {150}}})
            .item(Wall, {{OnBottom}, {NotWalkable}, {BlockProjectile}})
            .item(Roof, {{Ground, {100}}, {FullGround}})
            .item(Chest, {{dat_code::Container}})
            .item(Lever, {{Usable}})
            .item(Corpse, {{dat_code::Container}, {LyingCorpse}})
            .item(LargeCorpse, {{LyingCorpse}}, large)
            .creature(1, DatFrameGroup::single(1), {{Displacement, {8, 8}}});
    }

    // The camera put there and the frame's update run, as the widget runs it.
    static void refresh(MapView& view, const Position& camera, const Rect& rect = Rect(0, 0, 480, 352))
    {
        view.setCameraPosition(camera);
        view.updateRect(rect);
        view.prepareFrame();
    }
};
