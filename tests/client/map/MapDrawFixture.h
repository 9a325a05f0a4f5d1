/*
 * Gives drawing tests a world whose draws can be read as text. The types and their sprite file are
 * made in describe(), SetUp loads the sprites and fills a default view in info, and a test then
 * puts things on the map and runs its drawing through drawIn(). The recorded draws go to
 * summary(), which finds each name by comparing texture pointers with those of the known types, so
 * expectations need no pixel data.
 */
#pragma once

#include "../world/CreatureFixture.h"
#include "client/assets/SpriteManager.h"
#include "client/map/MapDrawInfo.h"
#include "client/world/Effect.h"
#include "support/DrawRecorder.h"
#include "support/SpriteFileWriter.h"

#include <fmt/format.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The creature world with every sprite an opaque 32 x 32 square, more kinds
// of items, and a draw recorder. summary() names each recorded draw by the
// type it drew ("grass", "walker"...), or by its kind for plain rectangles.
class MapDrawFixture : public CreatureFixture
{
protected:
    static constexpr uint16_t Border = 104;
    static constexpr uint16_t Crate = 105;   // common
    static constexpr uint16_t Barrel = 106;  // common, raised by 8
    static constexpr uint16_t Lintel = 107;  // on top
    static constexpr uint16_t Corpse = 108;  // 2 x 2, lying
    static constexpr uint16_t Bench = 109;   // 2 x 1
    static constexpr uint16_t Tower = 110;   // 1 x 3
    static constexpr uint16_t Torch = 111;   // light
    static constexpr uint16_t Dressed = 4;   // colour masks, 4 directions, 3 addon rows
    static constexpr uint16_t Spark = 1;
    static constexpr uint16_t Glow = 2;      // light, 3 phases

    void describe(WorldTypes& world) override
    {
        using namespace dat_code;
        // The base adds the grass, walker and other types that name() looks up beside the ones
        // added here.
        CreatureFixture::describe(world);
        DatFrameGroup corpse = WorldTypes::patterns(1, 1);
        corpse.width = corpse.height = 2;
        // The exact size is the longer side in pixels: two squares of 32 give 64 here and for the
        // bench, three give 96 for the tower.
        corpse.exactSize = 64;
        corpse.numberSprites();
        DatFrameGroup bench = WorldTypes::patterns(1, 1);
        bench.width = 2;
        bench.exactSize = 64;
        bench.numberSprites();
        DatFrameGroup tower = WorldTypes::patterns(1, 1);
        tower.height = 3;
        tower.exactSize = 96;
        tower.numberSprites();
        // Four directions, three addon rows and two layers take 4 x 3 x 2 = 24 sprites. Numbered
        // from 49, they are the 24 quartered sprites written after the 48 plain ones; changing one
        // count means changing the others.
        DatFrameGroup dressed = WorldTypes::patterns(4, 3);
        dressed.layers = 2;
        dressed.numberSprites(49);
        world.item(Border, {{GroundBorder}})
            .item(Crate)
            .item(Barrel, {{Elevation, {8}}})
            .item(Lintel, {{OnTop}})
            .item(Corpse, {{LyingCorpse}}, corpse)
            .item(Bench, {}, bench)
            .item(Tower, {}, tower)
            .item(Torch, {{dat_code::Light, {4, 215}}})
            .creature(Dressed, dressed)
            .effect(Spark)
            .effect(Glow, WorldTypes::patterns(1, 1, 1, 3), {{dat_code::Light, {3, 180}}});
        // Sprite ids start at 1, so entry i becomes sprite i + 1, a plain grey of value 5 x i. The
        // last plain one is 5 x 47 = 235, which still fits a byte, so no two share a shade.
        std::vector<std::optional<std::string>> sprites;
        for (int i = 0; i < 48; ++i)
            sprites.emplace_back(sprite_file::run(0, 32 * 32, std::string(32 * 32 * 3, static_cast<char>(5 * i))));
        // The dressed look's sprites, masks too: quarters of red, green, blue
        // and yellow, the four parts a mask colours.
        const std::string quarterColours[] = {std::string("\xff\x00\x00", 3), std::string("\x00\xff\x00", 3),
                                              std::string("\x00\x00\xff", 3), std::string("\xff\xff\x00", 3)};
        std::string quarters;
        // The index runs from 0 to 3 over the quarters: pixel (20, 5) gives 0 x 2 + 1 = 1, green,
        // and pixel (3, 20) gives 1 x 2 + 0 = 2, blue.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                quarters += quarterColours[(y / 16) * 2 + x / 16];
        for (int i = 0; i < 24; ++i)
            sprites.emplace_back(sprite_file::run(0, 32 * 32, quarters));
        // SetUp loads this file as "/things" after the base SetUp, so it must be written by then.
        dir.write("things.spr", sprite_file::sprFile(1, sprites, false));
    }

    void SetUp() override
    {
        CreatureFixture::SetUp();
        g_sprites.init();
        ASSERT_TRUE(g_sprites.loadSpr("/things", g_game.getProfile()));
        // One square is 32 pixels, so this holds 18 x 14 squares: the aware area below has 8 + 1 +
        // 9 columns and 6 + 1 + 7 rows. With equal source and target rectangles nothing is
        // stretched.
        info.rect = Rect(0, 0, 576, 448);
        info.srcRect = info.rect;
        info.camera = center;
        info.awareArea = {8, 6, 9, 7};
    }
    void TearDown() override
    {
        g_sprites.terminate();
        CreatureFixture::TearDown();
    }

    // The draws one pool took from the callback, at the pool's scale.
    std::vector<RecordedDraw> drawIn(DrawPoolType pool, const std::function<void()>& draws, float scale = 1.0f)
    {
        return recorder.record(pool, draws, scale);
    }

    // "<name> <x>,<y> o<order>" per draw; a texture of no named type is "?".
    std::vector<std::string> summary(const std::vector<RecordedDraw>& draws) const
    {
        std::vector<std::string> lines;
        for (const RecordedDraw& draw : draws)
            lines.push_back(fmt::format("{} {},{} o{}", name(draw), draw.dest.getLeft(), draw.dest.getTop(),
                                        static_cast<int>(draw.order)));
        return lines;
    }

    // Tries each phase of each listed type and returns the first whose texture is the one drawn.
    // The bench, the tower and the torch are not in the list, so their draws come out as "?".
    std::string name(const RecordedDraw& draw) const
    {
        if (!draw.texture)
            return draw.kind == DrawMethodType::BOUNDING_RECT ? "frame" : "fill";
        // The table is built once and kept across tests, so it holds ids; the types are looked up
        // anew in each call, as each test loads its own.
        static const std::vector<std::tuple<const char*, uint16_t, ThingCategory>> named{
            {"grass", Grass, ThingCategoryItem},       {"stone", Stone, ThingCategoryItem},
            {"wall", Wall, ThingCategoryItem},         {"rug", Rug, ThingCategoryItem},
            {"border", Border, ThingCategoryItem},     {"crate", Crate, ThingCategoryItem},
            {"barrel", Barrel, ThingCategoryItem},     {"lintel", Lintel, ThingCategoryItem},
            {"corpse", Corpse, ThingCategoryItem},     {"walker", Walker, ThingCategoryCreature},
            {"horse", Horse, ThingCategoryCreature},   {"dressed", Dressed, ThingCategoryCreature},
            {"spark", Spark, ThingCategoryEffect},     {"glow", Glow, ThingCategoryEffect},
        };
        for (const auto& [label, id, category] : named) {
            ThingType* type = g_things.getThingType(id, category).get();
            for (int phase = 0; phase < type->getAnimationPhases(); ++phase)
                if (type->getTexture(phase).get() == draw.texture)
                    return label;
        }
        return "?";
    }

    static ItemPtr put(const Position& position, uint16_t id)
    {
        const ItemPtr item = Item::create(id);
        g_map.addThing(item, position, -1);
        return item;
    }
    static EffectPtr spark(const Position& position)
    {
        const auto effect = std::make_shared<Effect>();
        effect->setId(Spark);
        g_map.addThing(effect, position, -1);
        return effect;
    }

    MapDrawInfo info;
    DrawRecorder recorder;
};
