// The character sheet's offence page pushed as its 60-key table against the
// same table built with the Lua API directly; a bestiary monster page read
// through the dispatch loop with no script handler set (nothing converted)
// against a plain reader of the same fields.
#include "client/core/GameConfig.h"
#include "client/game/CyclopediaValueCasts.h"
#include "client/game/Game.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/net/InputMessage.h"
#include "support/AlternatingRounds.h"
#include "support/BenchLuaState.h"
#include "support/BestiaryWire.h"

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace {

// Times two client paths against hand-written equivalents fed the same data. For the push,
// offence() fills one stats value, and each side turns it into a Lua table on the same stack and
// pops it again. For the page, one encoded buffer is loaded into two InputMessages, one parsed by
// ProtocolGame and the other by readPlain(), each rewound before it is read again. The page case
// also sets versions and a feature in the global g_game and g_gameConfig before the first parse.
constexpr int Pushes = 1'000;
// A message holds at most 64 KiB: the 1,000 pages come in 20 messages.
constexpr int PagesPerMessage = 50;
constexpr int Messages = 20;
// 50 × 20 = 1,000, handed to compareInRounds as the work in one round, so it has to match what the
// two timed loops read.
constexpr int Pages = PagesPerMessage * Messages;
constexpr int LootEntries = 30;

// These 27 keys, the 10 of OffenceIntegers and the 23 that buildOffence() names itself make up the
// 60 keys of the page.
const char* const OffenceNumbers[] = {
    "critChanceTotal", "critChanceEquipament", "critChanceFlat", "critChanceImbuement", "critChanceWheel",
    "critChanceConcoction", "critDamageTotal", "critDamageEquipament", "critDamageFlat", "critDamageImbuement",
    "critDamageWheel", "critDamageConcoction", "lifeLeechTotal", "lifeLeechEquipament", "lifeLeechImbuement",
    "lifeLeechWheel", "lifeLeechEventBonus", "manaLeechTotal", "manaLeechEquipament", "manaLeechImbuement",
    "manaLeechWheel", "manaLeechEventBonus", "onslaught", "onslaughtBase", "onslaughtBonus", "onslaughtEventBonus",
    "cleavePercent"};
const char* const OffenceIntegers[] = {"flatDamage", "flatDamageBase", "flatDamageWheel", "weaponAttack",
                                       "weaponFlatModifier", "weaponDamage", "weaponSkillType", "weaponSkillLevel",
                                       "weaponSkillModifier", "weaponElement"};

// Each list gets at least one entry, so the nested tables are really built: 9 lists, the 14 rows
// inside them and the page itself make 24 tables a page in the reference. Fields not set here keep
// the struct's defaults.
CyclopediaCharacterOffenceStats offence()
{
    CyclopediaCharacterOffenceStats stats;
    stats.critChanceTotal = 12.5;
    stats.perfectShotDamage = {1, 2, 3, 4, 5, 6, 7};
    stats.weaponAccuracy = {{1, 90}, {2, 80}, {3, 70}};
    stats.damageSpecificTargets = {{"Dragon", 5}, {"Demon", 3}};
    stats.damageElements = {{1, 2}, {2, 3}};
    stats.critDamageElements = {{1, 2}, {2, 3}};
    stats.extraDamageSkills = {{1, 2, 3}};
    stats.extraDamageSpells = {{1, 2, 3}};
    stats.extraHealingSpells = {{1, 2, 3}};
    stats.elementalPierce = {{1, 2}, {2, 3}};
    return stats;
}

// The reference: the same table with the Lua API, keys and nesting alike.
void buildOffence(lua_State* L, const CyclopediaCharacterOffenceStats& s)
{
    // Both helpers expect the page table on top of the stack and leave it there. The list is
    // pushed above it and each row above the list; lua_rawseti pops the row into the next slot,
    // counted from 1, and the last lua_setfield pops the list into the page.
    const auto elementValues = [L](const char* name, const std::vector<ElementValue>& values) {
        lua_createtable(L, static_cast<int>(values.size()), 0);
        int i = 0;
        for (const ElementValue& v : values) {
            lua_createtable(L, 0, 2);
            lua_pushinteger(L, v.element);
            lua_setfield(L, -2, "element");
            lua_pushnumber(L, v.value);
            lua_setfield(L, -2, "value");
            lua_rawseti(L, -2, ++i);
        }
        lua_setfield(L, -2, name);
    };
    const auto skillBonuses = [L](const char* name, const std::vector<SkillBonus>& values) {
        lua_createtable(L, static_cast<int>(values.size()), 0);
        int i = 0;
        for (const SkillBonus& v : values) {
            lua_createtable(L, 0, 3);
            lua_pushinteger(L, v.skillId);
            lua_setfield(L, -2, "skillId");
            lua_pushnumber(L, v.valueA);
            lua_setfield(L, -2, "valueA");
            lua_pushnumber(L, v.valueB);
            lua_setfield(L, -2, "valueB");
            lua_rawseti(L, -2, ++i);
        }
        lua_setfield(L, -2, name);
    };
    // Stays on the stack as the result, for the caller to pop. The hint of 40 is below the 60 keys
    // written, but standard Lua and LuaJIT round the hash part up to a power of two, 64 here, so
    // the keys fit without a rehash.
    lua_createtable(L, 0, 40);
    for (const char* name : OffenceNumbers) {
        // One field's value, 12.5 from offence(), serves all 27 keys: the comparison needs the
        // same keys and kinds of value, not the same numbers. The groups of names looped over
        // below share one field each in the same way.
        lua_pushnumber(L, s.critChanceTotal);
        lua_setfield(L, -2, name);
    }
    lua_createtable(L, static_cast<int>(s.perfectShotDamage.size()), 0);
    int i = 0;
    for (const uint16_t v : s.perfectShotDamage) {
        lua_pushinteger(L, v);
        lua_rawseti(L, -2, ++i);
    }
    lua_setfield(L, -2, "perfectShotDamage");
    for (const char* name : OffenceIntegers) {
        lua_pushinteger(L, s.flatDamage);
        lua_setfield(L, -2, name);
    }
    lua_pushnumber(L, s.weaponElementDamage);
    lua_setfield(L, -2, "weaponElementDamage");
    lua_pushinteger(L, s.weaponElementType);
    lua_setfield(L, -2, "weaponElementType");
    lua_createtable(L, static_cast<int>(s.weaponAccuracy.size()), 0);
    // The counter is shared by the lists written directly in this function, so it starts again for
    // each. Left at 7 by the list before, it would put the first row at index 8, outside the three
    // slots reserved.
    i = 0;
    for (const AccuracyStep& v : s.weaponAccuracy) {
        lua_createtable(L, 0, 2);
        lua_pushinteger(L, v.range);
        lua_setfield(L, -2, "range");
        lua_pushnumber(L, v.chance);
        lua_setfield(L, -2, "chance");
        lua_rawseti(L, -2, ++i);
    }
    lua_setfield(L, -2, "weaponAccuracy");
    lua_pushnumber(L, s.damagePowerfulFoes);
    lua_setfield(L, -2, "damagePowerfulFoes");
    lua_createtable(L, static_cast<int>(s.damageSpecificTargets.size()), 0);
    i = 0;
    for (const TargetDamage& v : s.damageSpecificTargets) {
        lua_createtable(L, 0, 2);
        lua_pushlstring(L, v.name.data(), v.name.size());
        lua_setfield(L, -2, "name");
        lua_pushnumber(L, v.value);
        lua_setfield(L, -2, "value");
        lua_rawseti(L, -2, ++i);
    }
    lua_setfield(L, -2, "damageSpecificTargets");
    elementValues("damageElements", s.damageElements);
    lua_pushnumber(L, s.offensiveRuneDamage);
    lua_setfield(L, -2, "offensiveRuneDamage");
    lua_pushnumber(L, s.autoAttackDamage);
    lua_setfield(L, -2, "autoAttackDamage");
    elementValues("critDamageElements", s.critDamageElements);
    lua_pushnumber(L, s.critDamageOffensiveRunes);
    lua_setfield(L, -2, "critDamageOffensiveRunes");
    lua_pushnumber(L, s.critDamageAutoAttack);
    lua_setfield(L, -2, "critDamageAutoAttack");
    for (const char* name : {"lifeGainHit", "manaGainHit", "lifeGainKill", "manaGainKill"}) {
        lua_pushinteger(L, s.lifeGainHit);
        lua_setfield(L, -2, name);
    }
    skillBonuses("extraDamageSkills", s.extraDamageSkills);
    skillBonuses("extraDamageSpells", s.extraDamageSpells);
    skillBonuses("extraHealingSpells", s.extraHealingSpells);
    for (const char* name : {"damageHighHp", "damageLowHp", "armorPenetration"}) {
        lua_pushnumber(L, s.damageHighHp);
        lua_setfield(L, -2, name);
    }
    elementValues("elementalPierce", s.elementalPierce);
}

void BM_OffenceStatsPush_AgainstLuaApi(benchmark::State& state)
{
    const BenchState lua;
    lua_State* L = g_lua.getCurrentState();
    const CyclopediaCharacterOffenceStats stats = offence();
    bench::compareInRounds(
        state, "offence page pushed as its 60-key table / the same table built with lua_createtable and lua_setfield",
        1.5, Pushes,
        [&] {
            for (int i = 0; i < Pushes; ++i) {
                // Leaves one table on the stack, as buildOffence() does; without the pop, 1,000
                // tables a round would pile up there and stay reachable.
                luavalue_push(stats);
                lua_pop(L, 1);
            }
        },
        [&] {
            for (int i = 0; i < Pushes; ++i) {
                buildOffence(L, stats);
                lua_pop(L, 1);
            }
        });
    lua_gc(L, LUA_GCCOLLECT, 0);
}
BENCHMARK(BM_OffenceStatsPush_AgainstLuaApi)->Unit(benchmark::kMillisecond);

// What a plain reader keeps of a monster page.
struct PlainLoot
{
    // When this is 0, readPlain() leaves the name empty and the amount 0, since emplace_back()
    // value-initializes the record.
    uint16_t id;
    uint8_t difficulty, special;
    std::string name;
    uint8_t amount;
};
struct PlainPage
{
    uint16_t id;
    std::string className;
    uint8_t level;
    uint32_t kills;
    std::vector<PlainLoot> loot;
    uint32_t maxHealth, experience;
    double mitigation;
    std::vector<std::pair<uint8_t, uint16_t>> combat;
    std::string location;
};

// The same fields of the same message (client 1410), read in order.
PlainPage readPlain(InputMessage& m)
{
    PlainPage page;
    // The opcode byte, which the dispatch loop takes for itself on the other side. The other reads
    // whose result is dropped are needed just as much, since each moves the position on to the
    // next field.
    m.getU8();
    page.id = m.getU16();
    page.className = m.getString();
    page.level = m.getU8();
    // The mastery bonus and points (from client 1340).
    m.getU16();
    m.getU16();
    page.kills = m.getU32();
    m.getU16();
    m.getU16();
    m.getU16();
    m.getU8();
    m.getU8();
    const uint8_t loot = m.getU8();
    page.loot.reserve(loot);
    for (uint8_t i = 0; i < loot; ++i) {
        PlainLoot& entry = page.loot.emplace_back();
        entry.id = m.getU16();
        entry.difficulty = m.getU8();
        entry.special = m.getU8();
        // An id of 0 has no name or amount on the wire; reading them anyway would eat into the
        // next entry and shift what follows.
        if (entry.id != 0) {
            entry.name = m.getString();
            entry.amount = m.getU8();
        }
    }
    m.getU16();
    m.getU8();
    m.getU8();
    page.maxHealth = m.getU32();
    page.experience = m.getU32();
    m.getU16();
    m.getU16();
    page.mitigation = m.getDecimal();
    const uint8_t elements = m.getU8();
    for (uint8_t i = 0; i < elements; ++i) {
        // Read into a local first: the evaluation order of function arguments is unspecified, so
        // two reads inside the emplace_back call could swap element and value.
        const uint8_t element = m.getU8();
        page.combat.emplace_back(element, m.getU16());
    }
    // Zero means that no location string follows, and the next byte already belongs to the next
    // page in the buffer.
    if (m.getU16() != 0)
        page.location = m.getString();
    return page;
}

void BM_BestiaryPageWithoutHandler_AgainstPlainReader(benchmark::State& state)
{
    const BenchState lua;
    g_gameConfig.setLastSupportedVersion(1600);
    g_game.setClientVersion(1410);
    // The pages are read while the game is pending: the first of them does not
    // start the game, whose client version is set back at the end.
    g_game.enableFeature(Zrc::GameFeaturePendingGame);
    // The game's script table, without a handler for the page.
    g_lua.loadBuffer("g_game = {}", "=bench");
    g_lua.pcall(0, 0);

    bestiarywire::MonsterPage page;
    page.id = 258;
    page.className = "Reptiles";
    page.level = 4;
    // Entries 0, 5 and so on up to 25 have id 0, which makes 6 of the 30; the others run from 101
    // to 129. Both paths of the loot loop are taken this way.
    for (int i = 0; i < LootEntries; ++i)
        page.loot.push_back({static_cast<uint16_t>(i % 5 == 0 ? 0 : 100 + i), 1, 0, "loot item name", 1});
    page.mitigation = {2, 125};
    page.combat = {{0, 100}, {1, 90}, {2, 110}, {3, 100}, {4, 80}, {5, 100}, {6, 120}, {7, 100}};
    page.location = "In the deep swamps south of the river.";
    const std::string bytes = bestiarywire::monsterPage({"bench", 1410, 1410, {}}, page);
    std::string many;
    for (int i = 0; i < PagesPerMessage; ++i)
        many += bytes;

    const auto protocol = std::make_shared<ProtocolGame>();
    const auto message = std::make_shared<InputMessage>();
    const auto plain = std::make_shared<InputMessage>();
    message->setBuffer(many);
    plain->setBuffer(many);
    // Before timing: both sides read every page of a message to its end.
    message->setReadPos(message->getHeaderPos());
    plain->setReadPos(plain->getHeaderPos());
    protocol->parseMessage(message);
    for (int i = 0; i < PagesPerMessage; ++i)
        readPlain(*plain);
    // Anything left over would mean that the sides do different amounts of work. The failure takes
    // a branch and not an early return, so the resets at the end still run.
    if (message->getUnreadSize() != 0 || plain->getUnreadSize() != 0)
        state.SkipWithError("a side did not read its pages to the message's end");
    else
        bench::compareInRounds(
            state, "1,000 0xD7 monster pages, no handler set / a plain reader of the same fields", 1.2, Pages,
            [&] {
                // Rewinding and reading the same buffer 20 times gives 20 × 50 = 1,000 pages with
                // no encoding in the timed part.
                for (int m = 0; m < Messages; ++m) {
                    message->setReadPos(message->getHeaderPos());
                    protocol->parseMessage(message);
                }
            },
            [&] {
                for (int m = 0; m < Messages; ++m) {
                    plain->setReadPos(plain->getHeaderPos());
                    for (int i = 0; i < PagesPerMessage; ++i)
                        benchmark::DoNotOptimize(readPlain(*plain));
                }
            });
    g_game.disableFeature(Zrc::GameFeaturePendingGame);
    g_game.setClientVersion(0);
    g_gameConfig.setLastSupportedVersion(740);
}
BENCHMARK(BM_BestiaryPageWithoutHandler_AgainstPlainReader)->Unit(benchmark::kMillisecond);

}
