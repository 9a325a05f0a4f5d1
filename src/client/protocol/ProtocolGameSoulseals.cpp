// The soulseal window, the supply stash, quick-loot containers and the
// player's harmony: the lists of the windows and two values of the player.
#include "client/protocol/ProtocolGame.h"

#include "client/assets/ThingTypeManager.h"
#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/game/TrackerValueCasts.h"
#include "framework/core/Logger.h"
#include "framework/lua/LuaContainerCasts.h"
#include "framework/net/InputMessage.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The two stash versions are compared with the protocol version, the quick-loot one with the
// client version.
constexpr uint16_t StashTrailerEndVersion = 1410;
constexpr uint16_t StashAvailableTrailerVersion = 1220;
constexpr uint16_t QuickLootSecondIdVersion = 1332;
constexpr uint8_t HarmonyValue = 0;
constexpr uint8_t HarmonySerene = 1;
constexpr uint8_t HarmonyVirtues = 2;

bool isSoulsealRace(const RaceType& race)
{
    // Ids travel as 16 bits and parseSoulsealsData drops 0, so only 1 to 65535 can match. The
    // check also makes the narrowing cast in buildSoulsealList lossless.
    return race.hasCategory && !race.boss && race.raceId >= 1 && race.raceId <= 0xFFFF;
}

uint8_t getSoulsealCategory(const RaceType& race)
{
    // Capped rather than cut to its low byte: category 300 gives 255, not 44.
    return race.hasCategory ? static_cast<uint8_t>(std::min<uint32_t>(race.category, 255)) : 0;
}

uint16_t getSoulsealPoints(const RaceType& race)
{
    if (!race.hasCategory)
        return 0;
    // Category 0 gives 10 points and category 4 gives 50. The 64-bit step keeps the + 1 from
    // wrapping for the largest category, and from category 6553 on the result stays at 65535.
    return static_cast<uint16_t>(std::min<uint64_t>((static_cast<uint64_t>(race.category) + 1) * 10, 0xFFFF));
}

// The id comes separately because the race found for an id may lack data of its own; a race
// without a name is then listed under its number.
SoulsealData makeSoulsealEntry(uint16_t raceId, const RaceType& race, bool done)
{
    SoulsealData entry;
    entry.raceId = raceId;
    entry.category = getSoulsealCategory(race);
    entry.soulsealPoints = getSoulsealPoints(race);
    entry.done = done;
    entry.outfit = race.outfit;
    entry.name = race.name.empty() ? std::to_string(raceId) : race.name;
    return entry;
}

// Every race of the static data in its order, done when the server named
// it; then the named ids the static data does not know, done.
std::vector<SoulsealData> buildSoulsealList(std::set<uint16_t> done)
{
    std::vector<SoulsealData> list;
    for (const RaceType& race : g_things.getRaces()) {
        if (!isSoulsealRace(race))
            continue;
        const auto id = static_cast<uint16_t>(race.raceId);
        // Erasing both answers whether the race is done and removes the id, so what remains in the
        // set has no row yet. With 5 and 900 named and races 5 and 7 known, the rows are 5 done, 7
        // not done, then 900 done.
        list.push_back(makeSoulsealEntry(id, race, done.erase(id) > 0));
    }
    // These come in ascending order. An id whose race isSoulsealRace refuses, such as a boss, also
    // ends up here.
    for (const uint16_t id : done)
        list.push_back(makeSoulsealEntry(id, g_things.getRaceData(id), true));
    return list;
}

}

void ProtocolGame::parseSoulsealsData(const InputMessagePtr& message)
{
    // Without the feature the message has another layout: a list of 3-byte entries, then one of
    // 10-byte entries. It is read to the end and no event is raised.
    if (!g_game.getFeature(Zrc::GameFeatureSoulseals)) {
        const uint16_t first = message->getU16();
        for (uint16_t i = 0; i < first; ++i) {
            message->getU16();
            message->getU8();
        }
        const uint8_t second = message->getU8();
        for (uint8_t i = 0; i < second; ++i) {
            message->getU8();
            message->getU8();
            for (int field = 0; field < 4; ++field)
                message->getU16();
        }
        return;
    }
    const uint16_t count = message->getU16();
    std::set<uint16_t> done;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t id = message->getU16();
        // Zero names no race, and the set merges repeated ids.
        if (id != 0)
            done.insert(id);
    }
    raiseGameEvent("onSoulsealsData", buildSoulsealList(std::move(done)));
}

void ProtocolGame::parseSupplyStash(const InputMessagePtr& message)
{
    const uint16_t count = message->getU16();
    const bool trailer = g_game.getProtocolVersion() < StashTrailerEndVersion;
    std::vector<std::vector<uint32_t>> entries;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = message->getU16();
        entries.push_back({itemId, message->getU32()});
    }
    // Read before the event is raised, so the message is finished when the scripts run.
    if (trailer)
        message->getU16();
    raiseGameEvent("onSupplyStashEnter", entries);
}

void ProtocolGame::parseSupplyStashAvailable(const InputMessagePtr& message)
{
    const bool available = message->getU8() != 0;
    if (const LocalPlayerPtr& player = g_game.getLocalPlayer())
        player->setSupplyStashAvailable(available);
    if (g_game.getProtocolVersion() >= StashAvailableTrailerVersion)
        message->getU8();
}

void ProtocolGame::parseHarmonyData(const InputMessagePtr& message)
{
    // The first byte picks the value that follows. It is read even without a local player, and an
    // unknown kind reads nothing more.
    switch (message->getU8()) {
        case HarmonyValue: {
            const uint8_t harmony = message->getU8();
            if (m_localPlayer)
                m_localPlayer->setHarmony(harmony);
            break;
        }
        case HarmonySerene: {
            const bool serene = message->getU8() != 0;
            if (m_localPlayer)
                m_localPlayer->setSerene(serene);
            break;
        }
        case HarmonyVirtues: {
            const uint8_t count = message->getU8();
            for (uint8_t i = 0; i < count; ++i) {
                const uint16_t virtue = message->getU16();
                g_logger.debug("[ProtocolGame::parseHarmonyData] virtue {}", virtue);
            }
            break;
        }
        default: break;
    }
}

void ProtocolGame::parseQuickLootContainers(const InputMessagePtr& message)
{
    const bool flag = message->getU8() != 0;
    const uint8_t count = message->getU8();
    const bool secondId = g_game.getClientVersion() >= QuickLootSecondIdVersion;
    std::vector<std::tuple<uint8_t, uint16_t, uint16_t>> entries;
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t category = message->getU8();
        const uint16_t itemId = message->getU16();
        // Category and item id are read into locals first because the order in which function
        // arguments are evaluated is not fixed; only one read may stay inside the call. Before
        // 1332 the second id is 0.
        entries.emplace_back(category, itemId, secondId ? message->getU16() : 0);
    }
    raiseGameEvent("onQuickLootContainers", flag, entries);
}
