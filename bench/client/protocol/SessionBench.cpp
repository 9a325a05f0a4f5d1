// A session's server messages repeated to 100,000 per family and read into
// the real world and player against a byte cursor making the same setter
// calls (SessionFamily.h). Families here: the world (a creature
// walking east and back, each step with the map strip it uncovers) and the
// player's numbers (stats, skills, state bits and fight modes, two sets of
// values in turn).
#include "SessionFamily.h"

#include "client/map/Map.h"
#include "client/world/Creature.h"
#include "client/world/Item.h"
#include "support/PlayerStatusWire.h"
#include "support/WorldWire.h"

#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace session_bench;

constexpr uint32_t WalkerId = 0x40000001;

// ---- The world: a creature walks east and back, each step with its strip ----

// The squares a strip of one column covers, in the order the reader walks
// them: floors 7 down to 0, each shifted by its distance from floor 7.
std::vector<Position> stripSquares(int x, int top, int height)
{
    std::vector<Position> squares;
    for (int z = 7; z >= 0; --z) {
        const int offset = 7 - z;
        for (int ny = 0; ny < height; ++ny)
            squares.emplace_back(x + offset, top + ny + offset, static_cast<uint8_t>(z));
    }
    return squares;
}

// A column of grounds on floor 7 and nothing above: each ground ends with a
// marker, the last one covering the empty floors above.
Fields stripFields(uint8_t opcode, size_t squares, int height)
{
    Fields fields{sessionwire::u8(opcode)};
    for (int ny = 0; ny < height; ++ny) {
        fields.push_back(sessionwire::u16(worldwire::ItemTable::Ground));
        const size_t emptyAfter = ny + 1 < height ? 0 : squares - static_cast<size_t>(height);
        fields.push_back(sessionwire::u16(0xFF00 + emptyAfter));
    }
    return fields;
}

// What the reader does with a strip: every square cleaned, the grounds
// placed, the markers skipping the empty squares; then the new centre.
void applyStrip(const Fields& fields, const std::vector<Position>& squares, const Position& centre)
{
    size_t field = 1;
    uint64_t skip = 0;
    for (const Position& square : squares) {
        g_map.cleanTile(square);
        if (skip > 0) {
            --skip;
            continue;
        }
        int16_t stackPos = 0;
        for (uint64_t value = number(fields, field++); value < 0xFF00; value = number(fields, field++))
            g_map.addThing(Item::create(static_cast<uint16_t>(value)), square, stackPos++);
        skip = number(fields, field - 1) - 0xFF00;
    }
    g_map.setCentralPosition(centre);
}

Fields moveFields(const Position& to)
{
    return {sessionwire::u8(0x6D), sessionwire::u16(0xFFFF), sessionwire::u32(WalkerId), sessionwire::u16(to.x),
            sessionwire::u16(to.y), sessionwire::u8(to.z)};
}

void applyMove(const Fields& fields)
{
    const CreaturePtr creature = g_map.getCreatureById(static_cast<uint32_t>(number(fields, 2)));
    if (!creature || !g_map.removeThing(creature))
        return;
    creature->allowAppearWalk();
    g_map.addThing(creature,
                   Position(static_cast<int>(number(fields, 3)), static_cast<int>(number(fields, 4)),
                            static_cast<uint8_t>(number(fields, 5))),
                   -1);
}

void BM_SessionWorldFamily_AgainstByteCursor(benchmark::State& state)
{
    SessionSetup setup;
    const worldwire::Profile profile = SessionSetup::profile();
    const worldwire::ThingWriter things(profile);
    worldwire::ServerWorld server;
    const worldwire::Aware aware;
    const Position& centre = setup.centre;
    // Grounds on floor 7 wide enough for both strips.
    for (int x = centre.x - 10; x <= centre.x + 12; ++x)
        for (int y = centre.y - aware.top; y <= centre.y + aware.bottom; ++y)
            server.put(x, y, 7, {worldwire::ServerItem{.id = worldwire::ItemTable::Ground}});
    const worldwire::AreaWriter writer(things, server);

    const Position east = centre.offsetBy(1, 0, 0);
    const CreaturePtr walker = WorldSetup::placeWalker(WalkerId, centre);

    const int height = aware.height();
    const std::vector<Position> eastSquares = stripSquares(centre.x + 1 + aware.right, centre.y - aware.top, height);
    const std::vector<Position> westSquares = stripSquares(centre.x - aware.left, centre.y - aware.top, height);
    std::vector<CycleMessage> cycle;
    cycle.push_back({worldwire::creatureMove(worldwire::mappedCreature(WalkerId), east.x, east.y, east.z),
                     moveFields(east), applyMove, nullptr});
    cycle.push_back({writer.mapSlice(0x66, centre.x, centre.y, centre.z), stripFields(0x66, eastSquares.size(), height),
                     [&](const Fields& fields) { applyStrip(fields, eastSquares, east); }, nullptr});
    cycle.push_back({worldwire::creatureMove(worldwire::mappedCreature(WalkerId), centre.x, centre.y, centre.z),
                     moveFields(centre), applyMove, nullptr});
    cycle.push_back({writer.mapSlice(0x68, east.x, east.y, east.z), stripFields(0x68, westSquares.size(), height),
                     [&](const Fields& fields) { applyStrip(fields, westSquares, centre); }, nullptr});
    compareFamily(state, "world (moves and strips)", cycle, setup);
    walker->stopWalking();
}
BENCHMARK(BM_SessionWorldFamily_AgainstByteCursor)->Unit(benchmark::kMillisecond);

// ---- The player's numbers ----

// Stats at the session's version: u16 health and mana, u16 capacity in
// hundredths, u32 experience, u8 level and percent, the magic levels, soul,
// stamina and base speed.
Fields statsFields(uint16_t base)
{
    using namespace sessionwire;
    return {u8(0xA0),        u16(base),      u16(base + 50), u16(base * 100), u32(base * 1000), u8(base % 200),
            u8(base % 100),  u16(base + 10), u16(base + 60), u8(base % 50),   u8(base % 40),    u8(base % 100),
            u8(base % 200),  u16(base * 10), u16(220 + base % 20)};
}

void applyStats(LocalPlayer& player, const Fields& f)
{
    player.setHealth(static_cast<uint32_t>(number(f, 1)), static_cast<uint32_t>(number(f, 2)));
    player.setFreeCapacity(static_cast<uint32_t>(number(f, 3) / 100));
    player.setTotalCapacity(0);
    player.setExperience(number(f, 4));
    player.setLevel(static_cast<uint16_t>(number(f, 5)), static_cast<uint16_t>(number(f, 6)));
    player.setMana(static_cast<uint32_t>(number(f, 7)), static_cast<uint32_t>(number(f, 8)));
    player.setMagicLevel(static_cast<uint16_t>(number(f, 9)), static_cast<uint16_t>(number(f, 11)));
    player.setBaseMagicLevel(static_cast<uint16_t>(number(f, 10)));
    player.setManaShield(0, 0);
    player.setStamina(static_cast<uint16_t>(number(f, 13)));
    player.setSoul(static_cast<uint8_t>(number(f, 12)));
    player.setBaseSpeed(static_cast<uint16_t>(number(f, 14)));
    player.setRegenerationTime(0);
    player.setOfflineTrainingTime(0);
}

// Seven skills: level, base level, percent, one byte each.
Fields skillsFields(uint16_t base)
{
    Fields fields{sessionwire::u8(0xA1)};
    for (uint16_t skill = 0; skill < 7; ++skill) {
        fields.push_back(sessionwire::u8((base + skill) % 200));
        fields.push_back(sessionwire::u8((base + skill) % 150));
        fields.push_back(sessionwire::u8((base + skill) % 100));
    }
    return fields;
}

void applySkills(LocalPlayer& player, const Fields& f)
{
    for (uint8_t skill = 0; skill < 7; ++skill) {
        const size_t at = 1 + skill * 3u;
        player.setSkill(skill, static_cast<uint16_t>(number(f, at)), static_cast<uint16_t>(number(f, at + 2)));
        player.setBaseSkill(skill, static_cast<uint16_t>(number(f, at + 1)));
    }
}

void BM_SessionPlayerFamily_AgainstByteCursor(benchmark::State& state)
{
    SessionSetup setup;
    const worldwire::Profile profile = SessionSetup::profile();
    LocalPlayer& player = *setup.player;
    std::vector<CycleMessage> cycle;
    for (const uint16_t base : {100, 117}) {
        cycle.push_back({sessionwire::encode(statsFields(base)), statsFields(base),
                         [&player](const Fields& f) { applyStats(player, f); }, nullptr});
        cycle.push_back({sessionwire::encode(skillsFields(base)), skillsFields(base),
                         [&player](const Fields& f) { applySkills(player, f); }, nullptr});
        const Fields state{sessionwire::u8(0xA2), sessionwire::u8(base % 7)};
        cycle.push_back({sessionwire::encode(state), state,
                         [&player](const Fields& f) { player.setStates(number(f, 1)); }, nullptr});
        const Fields modes{sessionwire::u8(0xA7), sessionwire::u8(1 + base % 3), sessionwire::u8(base % 2),
                           sessionwire::u8(base % 2)};
        cycle.push_back({sessionwire::encode(modes), modes,
                         [](const Fields& f) {
                             g_game.processPlayerModes(static_cast<uint8_t>(number(f, 1)),
                                                       static_cast<uint8_t>(number(f, 2)), number(f, 3) != 0, 0);
                         },
                         nullptr});
    }
    // The writers of the tests write the same bytes.
    playerwire::Stats stats;
    stats.health = 100;
    stats.maxHealth = 150;
    stats.freeCapacity = 10000;
    stats.experience = 100000;
    stats.level = 100;
    stats.levelPercent = 0;
    stats.mana = 110;
    stats.maxMana = 160;
    stats.magicLevel = 0;
    stats.baseMagicLevel = 20;
    stats.magicLevelPercent = 0;
    stats.soul = 100;
    stats.stamina = 1000;
    stats.baseSpeed = 220;
    if (playerwire::stats(profile, stats) != cycle[0].body)
        std::abort();

    compareFamily(state, "player (stats, skills, state, modes)", cycle, setup);
}
BENCHMARK(BM_SessionPlayerFamily_AgainstByteCursor)->Unit(benchmark::kMillisecond);

}
