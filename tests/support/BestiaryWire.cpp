/*
 * Builds server messages byte by byte for tests, each function returning one complete message as a
 * string. Optional parts depend on the client version or on a value written earlier in the same
 * message, so the order of the writes is the format itself. Constants in the bodies, such as 0x5A
 * or 0x66, fill fields that the input structs do not offer.
 */
#include "support/BestiaryWire.h"

namespace bestiarywire {

namespace {

bool from(const Profile& profile, uint16_t version)
{
    return profile.client >= version;
}

// Takes 5 bytes when locked or without a boss, 19 with the slot. The boss id goes out even for a
// locked slot, and the heads follow each other without a length, so a reader finds the next one
// only by applying this same condition.
void slotHead(Bytes& out, const SlotHead& head)
{
    out.u8(head.unlocked).u32(head.bossId);
    if (head.unlocked != 0 && head.bossId != 0) {
        const BossSlot& slot = head.slot;
        out.u8(slot.race).u32(slot.kills).u16(slot.lootBonus).u8(slot.killBonus).u8(slot.repeat);
        out.u32(slot.removePrice).u8(slot.inactive);
    }
}

}

std::string bestiaryRaces(const std::vector<ClassEntry>& classes)
{
    Bytes out;
    out.u8(0xD5).u16(classes.size());
    for (const ClassEntry& entry : classes)
        out.str(entry.name).u16(entry.count).u16(entry.unlocked);
    return out.str();
}

std::string bestiaryOverview(const Profile& profile, const std::string& className,
                             const std::vector<OverviewEntry>& entries, uint16_t trailing)
{
    const bool mastery = from(profile, 1340);
    Bytes out;
    out.u8(0xD6).str(className).u16(entries.size());
    // An entry has no fixed size: at client 1340 it takes 5 bytes at level 0 and 6 otherwise,
    // below that 3 or 4.
    for (const OverviewEntry& entry : entries) {
        out.u16(entry.id).u8(entry.level);
        if (entry.level != 0)
            out.u8(entry.occurrence);
        if (mastery)
            out.u16(entry.masteryBonus);
    }
    if (mastery)
        out.u16(trailing);
    return out.str();
}

std::string monsterPage(const Profile& profile, const MonsterPage& page)
{
    Bytes out;
    out.u8(0xD7).u16(page.id).str(page.className).u8(page.level);
    if (from(profile, 1340))
        out.u16(page.masteryBonus).u16(page.masteryPoints);
    out.u32(page.kills).u16(page.thirdDifficulty).u16(page.secondUnlock).u16(page.lastProgress);
    out.u8(page.difficulty).u8(page.occurrence);
    out.u8(page.loot.size());
    for (const LootEntry& loot : page.loot) {
        // An entry with item id 0 still counts in the loot size, but ends after these four bytes.
        out.u16(loot.itemId).u8(loot.difficulty).u8(loot.specialEvent);
        if (loot.itemId != 0)
            out.str(loot.name).u8(loot.amount);
    }
    // The level blocks add up: a page of level 3 carries this block and the next one, a page of
    // level 1 neither.
    if (page.level > 1) {
        out.u16(page.charmValue).u8(page.attackMode).u8(0x5A).u32(page.maxHealth).u32(page.experience);
        out.u16(page.speed).u16(page.armor);
        playerwire::decimal(out, page.mitigation);
    }
    if (page.level > 2) {
        out.u8(page.combat.size());
        for (const auto& [element, value] : page.combat)
            out.u8(element).u16(value);
        // The location is a counted list of at most one string, so an empty one is a bare zero
        // count and not an empty string.
        if (page.location.empty())
            out.u16(0);
        else
            out.u16(1).str(page.location);
    }
    // A level 4 page for client 1410 therefore ends after the location, just like one of level 3.
    if (!from(profile, 1410) && page.level > 3) {
        out.u8(page.flag).u8(0x11);
        if (page.flag != 0)
            out.u32(0x22222222);
    }
    return out.str();
}

std::string charms(const Profile& profile, const Charms& charms)
{
    const bool fresh = from(profile, 1410);
    Bytes out;
    out.u8(0xD8);
    if (fresh)
        characterwire::u64(out, charms.resetCost);
    else
        out.u32(charms.points);
    out.u8(charms.charms.size());
    for (const Charm& charm : charms.charms) {
        out.u8(charm.id);
        if (fresh)
            out.u8(charm.tier).u8(charm.unlocked);
        else
            out.str(charm.name).str(charm.description).u8(0x33).u16(charm.unlockPrice).u8(charm.unlocked);
        // Below 1410 at least one byte follows the unlocked value: the assigned flag, or a filler
        // for a locked charm. From 1410 a locked charm has nothing more, and an unlocked one has
        // the race and cost whatever `assigned` says.
        if (charm.unlocked == 1) {
            if (!fresh)
                out.u8(charm.assigned ? 1 : 0);
            if (fresh || charm.assigned)
                out.u16(charm.raceId).u32(charm.removeCost);
        } else if (!fresh) {
            out.u8(0x44);
        }
    }
    out.u8(fresh ? charms.slots : 0x55);
    out.u16(charms.finished.size());
    for (const uint32_t raceId : charms.finished) {
        // The older form has 16 bits per id, so a test for it needs race ids up to 65535.
        if (fresh)
            out.u32(raceId);
        else
            out.u16(raceId);
    }
    return out.str();
}

std::string bosstiary(const Profile& profile, const std::vector<BosstiaryEntry>& entries)
{
    Bytes out;
    out.u8(0x73).u16(entries.size());
    for (const BosstiaryEntry& entry : entries) {
        out.u32(entry.raceId).u8(entry.category).u32(entry.kills).u8(0x66);
        if (from(profile, 1320))
            out.u8(entry.tracker);
    }
    return out.str();
}

std::string bossCooldowns(const std::vector<std::pair<uint32_t, uint64_t>>& entries)
{
    Bytes out;
    out.u8(0xBD).u16(entries.size());
    for (const auto& [race, time] : entries) {
        out.u32(race);
        characterwire::u64(out, time);
    }
    return out.str();
}

std::string bosstiaryData()
{
    Bytes out;
    out.u8(0x61);
    // Runs from 0x0101 to 0x1212, each value different, so a skipped or swapped field can be
    // recognised by its number.
    for (int i = 0; i < 18; ++i)
        out.u16(0x0101 * (i + 1));
    return out.str();
}

std::string bosstiarySlots(const BosstiarySlots& slots)
{
    Bytes out;
    out.u8(0x62).u32(slots.points).u32(slots.nextBonusPoints).u16(slots.currentBonus).u16(slots.nextBonus);
    slotHead(out, slots.one);
    slotHead(out, slots.two);
    slotHead(out, slots.today);
    out.u8(slots.unlocked);
    // This flag belongs to the boss list, not to the three heads above. When it is 0 even the
    // list's count is left out.
    if (slots.unlocked != 0) {
        out.u16(slots.bosses.size());
        for (const auto& [id, race] : slots.bosses)
            out.u32(id).u8(race);
    }
    return out.str();
}

std::string clientEvent(const std::string& body)
{
    Bytes out;
    out.u8(0x75).raw(body);
    return out.str();
}

std::string serverError(uint8_t code, const std::string& text)
{
    Bytes out;
    out.u8(0xED).u8(code).str(text);
    return out.str();
}

}
