// The bestiary (its classes, a class's monsters, one monster's page and the
// charms) and the bosstiary (the list, its data, the slots and the boss
// cooldowns). Each message becomes one record or list handed on whole.
#include "client/protocol/ProtocolGame.h"

#include "client/game/BestiaryValueCasts.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/protocol/ProtocolReading.h"
#include "framework/lua/LuaContainerCasts.h"
#include "framework/net/InputMessage.h"

using protocolreading::readIgnored;

namespace {

// Client versions at which a message layout changes. isFrom compares with >=, so client 1340
// itself already reads the mastery fields, and client 1410 the new charm layout.
constexpr uint16_t AnimusMasteryVersion = 1340;
constexpr uint16_t NewCharmsVersion = 1410;
constexpr uint16_t BossTrackerVersion = 1320;

// Levels of a monster page at which further sections follow. The tests use >=, so they add up: a
// page at level 3 carries the combat values as well as the element list and location.
constexpr uint8_t CombatValuesLevel = 2;
constexpr uint8_t CombatMapLevel = 3;
constexpr uint8_t OldFlagsLevel = 4;
constexpr uint8_t UnlockedCharm = 1;
constexpr int BosstiaryDataFields = 18;

bool isFrom(uint16_t version)
{
    return g_game.getClientVersion() >= version;
}

// A slot's data follows only for an unlocked slot holding a boss.
BosstiarySlot readSlot(ProtocolGame& protocol, const InputMessagePtr& message)
{
    BosstiarySlot slot;
    slot.unlocked = message->getU8() != 0;
    slot.bossId = message->getU32();
    // Both fields above are read even for a locked slot. This test has to match what the message
    // holds: reading the data when it is absent would eat the bytes of the next slot.
    if (slot.unlocked && slot.bossId != 0)
        slot.data = protocol.getBossSlot(message);
    return slot;
}

}

void ProtocolGame::parseBestiaryRaces(const InputMessagePtr& message)
{
    const uint16_t count = message->getU16();
    std::vector<BestiaryRaceData> classes;
    classes.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        BestiaryRaceData& entry = classes.emplace_back();
        // The message sends no id for a class, so its position serves as one: the first class gets
        // 0, the second 1. Sorting or skipping entries here would change which class an id means.
        entry.race = static_cast<uint8_t>(i);
        entry.bestClass = message->getString();
        entry.count = message->getU16();
        entry.unlockedCount = message->getU16();
    }
    g_game.processParseBestiaryRaces(classes);
}

void ProtocolGame::parseBestiaryOverview(const InputMessagePtr& message)
{
    const bool mastery = isFrom(AnimusMasteryVersion);
    const std::string className = message->getString();
    const uint16_t count = message->getU16();
    std::vector<BestiaryOverviewMonster> monsters;
    monsters.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        BestiaryOverviewMonster& entry = monsters.emplace_back();
        entry.id = message->getU16();
        entry.currentLevel = message->getU8();
        // A monster at level 0 comes without an occurrence byte, and the entry keeps its default.
        // The mastery bonus below depends on the client version alone, so it is read for level 0
        // too.
        if (entry.currentLevel != 0)
            entry.occurrence = message->getU8();
        if (mastery)
            entry.creatureAnimusMasteryBonus = message->getU16();
    }
    // One more u16 follows the whole list, so it can only be read after the loop. Older clients
    // pass 0 and read nothing.
    const uint16_t value = mastery ? message->getU16() : 0;
    g_game.processParseBestiaryOverview(className, monsters, value);
}

// The page grows with currentLevel. The general fields and the loot come at any level, the combat
// values from level 2, the elements and location from level 3, and before client 1410 a few flags
// from level 4. The sections have no length of their own, so each must be read to its end, in this
// order, for the next one to start at the right byte.
void ProtocolGame::parseBestiaryMonsterData(const InputMessagePtr& message)
{
    // Without a handler the page is read and checked field by field all the
    // same, but its texts and lists are not built: nothing would see them.
    const bool kept = hasGameEventHandler("onUpdateBestiaryMonsterData");
    // Either branch moves past the string. Leaving it unread would shift every later field of the
    // page.
    const auto readText = [&](std::string& text) {
        if (kept)
            text = message->getString();
        else
            message->skipString();
    };

    BestiaryMonsterData page;
    page.id = message->getU16();
    readText(page.className);
    page.currentLevel = message->getU8();
    if (isFrom(AnimusMasteryVersion)) {
        page.animusMasteryBonus = message->getU16();
        page.animusMasteryPoints = message->getU16();
    }
    page.killCounter = message->getU32();
    page.thirdDifficulty = message->getU16();
    page.secondUnlock = message->getU16();
    page.lastProgressKillCount = message->getU16();
    page.difficulty = message->getU8();
    page.occurrence = message->getU8();

    const uint8_t lootCount = message->getU8();
    if (kept)
        page.loot.reserve(lootCount);
    // Stands in for the list entry when the page is not kept. The same object is overwritten for
    // each loot item, so the loop needs only one set of reads.
    BestiaryLootItem unkept;
    for (uint8_t i = 0; i < lootCount; ++i) {
        BestiaryLootItem& item = kept ? page.loot.emplace_back() : unkept;
        item.itemId = message->getU16();
        item.difficulty = message->getU8();
        item.specialEvent = message->getU8();
        // A hidden entry has no name and amount.
        if (item.itemId != 0) {
            readText(item.name);
            item.amount = message->getU8();
        }
    }

    if (page.currentLevel >= CombatValuesLevel) {
        page.charmValue = message->getU16();
        page.attackMode = message->getU8();
        // Read only to step over a byte that sits between the attack mode and the health.
        message->getU8();
        page.maxHealth = message->getU32();
        page.experience = message->getU32();
        page.speed = message->getU16();
        page.armor = message->getU16();
        page.mitigation = message->getDecimal();
    }
    if (page.currentLevel >= CombatMapLevel) {
        const uint8_t elements = message->getU8();
        for (uint8_t i = 0; i < elements; ++i) {
            const uint8_t element = message->getU8();
            const uint16_t value = message->getU16();
            if (kept)
                page.combat[element] = value;
        }
        // The u16 serves only as a test: if it is not 0 a text follows, otherwise the location
        // stays empty.
        if (message->getU16() != 0)
            readText(page.location);
    }
    // Nothing here is kept, but the bytes are consumed to keep the reading position right. A level
    // 4 page takes two bytes, plus a u32 when the first one is not 0. Client 1410 skips the block
    // even at level 4.
    if (!isFrom(NewCharmsVersion) && page.currentLevel >= OldFlagsLevel) {
        const uint8_t flag = message->getU8();
        message->getU8();
        if (flag != 0)
            message->getU32();
    }
    if (kept)
        g_game.processUpdateBestiaryMonsterData(page);
}

void ProtocolGame::parseBestiaryCharmsData(const InputMessagePtr& message)
{
    // Chooses between two layouts that differ from the first field on: a u64 cost in the new one,
    // a u32 of points in the old one. Each later branch on this flag must agree with that choice.
    const bool newCharms = isFrom(NewCharmsVersion);
    BestiaryCharmsData charms;
    if (newCharms)
        charms.resetAllCharmsCost = message->getU64();
    else
        charms.points = message->getU32();

    const uint8_t count = message->getU8();
    charms.charms.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        CharmData& charm = charms.charms.emplace_back();
        charm.id = message->getU8();
        if (newCharms) {
            charm.tier = message->getU8();
            // Only the value 1 counts as unlocked. A charm with any other value is handled as
            // locked below.
            charm.unlocked = message->getU8() == UnlockedCharm;
        } else {
            charm.name = message->getString();
            charm.description = message->getString();
            message->getU8();
            charm.unlockPrice = message->getU16();
            charm.unlocked = message->getU8() == UnlockedCharm;
            // The old layout sends no tier, so one is derived: 1 for an unlocked charm, 0 for a
            // locked one.
            charm.tier = charm.unlocked ? 1 : 0;
        }
        // In the old layout one byte follows in both states: for an unlocked charm it tells
        // whether a race is assigned, for a locked one it is dropped. In the new layout the ||
        // stops before reading that byte, and a locked charm has nothing more.
        if (charm.unlocked) {
            // From the new charms on, every unlocked charm names its race.
            if (newCharms || message->getU8() != 0) {
                charm.assignedStatus = true;
                charm.raceId = message->getU16();
                charm.removeRuneCost = message->getU32();
            }
        } else if (!newCharms) {
            message->getU8();
        }
    }

    if (newCharms)
        charms.availableCharmSlots = message->getU8();
    else
        message->getU8();

    const uint16_t finished = message->getU16();
    charms.finishedMonsters.reserve(finished);
    // The new layout sends these ids as u32 and the old one as u16. The cast keeps the low 16
    // bits, so the list has one element type for both.
    for (uint16_t i = 0; i < finished; ++i)
        charms.finishedMonsters.push_back(newCharms ? static_cast<uint16_t>(message->getU32()) : message->getU16());
    g_game.processUpdateBestiaryCharmsData(charms);
}

void ProtocolGame::parseSendBosstiary(const InputMessagePtr& message)
{
    const bool tracker = isFrom(BossTrackerVersion);
    const uint16_t count = message->getU16();
    std::vector<BosstiaryData> bosses;
    bosses.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        BosstiaryData& boss = bosses.emplace_back();
        boss.raceId = message->getU32();
        boss.category = message->getU8();
        boss.kills = message->getU32();
        // This byte is dropped, but it has to be read before the tracker byte, which follows only
        // from client 1320 on.
        message->getU8();
        if (tracker)
            boss.isTrackerActived = message->getU8();
    }
    g_game.processParseSendBosstiary(bosses);
}

void ProtocolGame::parseBossCooldown(const InputMessagePtr& message)
{
    const uint16_t count = message->getU16();
    std::vector<BossCooldownData> cooldowns;
    cooldowns.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        BossCooldownData& entry = cooldowns.emplace_back();
        entry.bossRaceId = message->getU32();
        entry.cooldownTime = message->getU64();
    }
    // Unlike the other lists here, this one goes straight to the event and not through g_game.
    raiseGameEvent("onBossCooldown", cooldowns);
}

void ProtocolGame::parseBosstiaryData(const InputMessagePtr& message)
{
    // Steps over 18 fields of two bytes, 36 in all, and passes nothing on.
    readIgnored(message, BosstiaryDataFields * 2);
}

// Reads the fixed part that readSlot asks for when a slot is unlocked and holds a boss: 1 + 4 + 2
// + 1 + 1 + 4 + 1 = 14 bytes.
BosstiarySlotData ProtocolGame::getBossSlot(const InputMessagePtr& message)
{
    BosstiarySlotData slot;
    slot.bossRace = message->getU8();
    slot.killCount = message->getU32();
    slot.lootBonus = message->getU16();
    slot.killBonus = message->getU8();
    slot.bossRaceRepeat = message->getU8();
    slot.removePrice = message->getU32();
    slot.inactive = message->getU8();
    return slot;
}

void ProtocolGame::parseBosstiarySlots(const InputMessagePtr& message)
{
    BosstiarySlotsData slots;
    slots.playerPoints = message->getU32();
    slots.totalPointsNextBonus = message->getU32();
    slots.currentBonus = message->getU16();
    slots.nextBonus = message->getU16();
    // The slots vary in length: 5 bytes when locked or without a boss, 19 with one. Each therefore
    // starts where the one before ended, and the three calls must stay in this order.
    slots.slotOne = readSlot(*this, message);
    slots.slotTwo = readSlot(*this, message);
    slots.todaySlot = readSlot(*this, message);
    slots.bossesUnlocked = message->getU8() != 0;
    // The count and the list are present only when the flag is set. Otherwise the message ends
    // here and the list stays empty.
    if (slots.bossesUnlocked) {
        const uint16_t count = message->getU16();
        slots.bossesUnlockedData.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            BosstiaryUnlockedBoss& boss = slots.bossesUnlockedData.emplace_back();
            boss.bossId = message->getU32();
            boss.bossRace = message->getU8();
        }
    }
    g_game.processParseBosstiarySlots(slots);
}
