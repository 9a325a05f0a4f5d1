/*
 * Writes the server messages about the player's own state, from basic data and stats to cooldowns
 * and inspections, as byte strings. The caller fills a plain struct or passes values, and the
 * function writes the fields that the profile's client version and features call for, leaving out
 * the rest without an error. Small helpers hold the encodings that several messages share, such as
 * vitals, decimals and description lists. Since the fields carry no tags, a reader with the same
 * profile depends on the exact order and widths here.
 */
#include "support/PlayerStatusWire.h"

namespace playerwire {

namespace {

// Writes two u32 values, the low half first.
void u64(Bytes& out, uint64_t value)
{
    out.u32(value & 0xFFFFFFFFu).u32(value >> 32);
}

// Health, mana and mana shield: u32 with feature 28, else u16.
void vital(Bytes& out, const Profile& profile, uint32_t value)
{
    if (profile.has(28))
        out.u32(value);
    else
        out.u16(value);
}

void descriptions(Bytes& out, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    out.u8(pairs.size());
    for (const auto& [key, value] : pairs)
        out.str(key).str(value);
}

// The part that item and character inspections share. The leading byte is left to the callers,
// because one puts it before the id and the other before each item.
void inspected(Bytes& out, const worldwire::ThingWriter& writer, const InspectedItem& item)
{
    out.str(item.name);
    writer.item(out, item.item);
    out.u8(item.imbuements.size());
    for (const uint16_t imbuement : item.imbuements)
        out.u16(imbuement);
    descriptions(out, item.descriptions);
}

}

// The sum is made in unsigned arithmetic, where wrapping is defined, so negative values work too:
// -1 is sent as 0x7FFFFFFE. Precision 2 with value 150 sends 2147483797 and reads as 1.50.
void decimal(Bytes& out, Decimal value)
{
    out.u8(value.precision).u32(static_cast<uint32_t>(value.value) + 0x7FFFFFFFu);
}

std::string basicData(const Profile& profile, const Basic& basic)
{
    Bytes out;
    out.u8(0x9F).u8(basic.premium ? 1 : 0);
    if (profile.has(57))
        out.u32(basic.premiumUntil);
    out.u8(basic.vocation);
    if (profile.has(82))
        out.u8(0);
    out.u16(basic.spells.size());
    for (const uint16_t spell : basic.spells) {
        // The same feature sets the width of a spell id here and in the spell cooldown message.
        if (profile.has(91))
            out.u16(spell);
        else
            out.u8(spell);
    }
    if (profile.client >= 1281)
        out.u8(0);
    return out.str();
}

// Width and presence are separate questions here: some features choose between two sizes of a
// field, others decide whether it is there at all. Values that the profile does not call for are
// skipped, so a test may fill the whole struct for any client.
std::string stats(const Profile& profile, const Stats& stats)
{
    const uint16_t client = profile.client;
    Bytes out;
    out.u8(0xA0);
    vital(out, profile, stats.health);
    vital(out, profile, stats.maxHealth);
    if (profile.has(6))
        out.u32(stats.freeCapacity);
    else
        out.u16(stats.freeCapacity);
    // Needs both the feature and a client below 1281.
    if (client < 1281 && profile.has(8))
        out.u32(stats.totalCapacity);
    if (profile.has(7))
        u64(out, stats.experience);
    else
        out.u32(stats.experience);
    if (profile.has(78))
        out.u16(stats.level);
    else
        out.u8(stats.level);
    if (profile.has(131))
        out.u16(stats.levelPercent);
    else
        out.u8(stats.levelPercent);
    // There are three layouts under this feature: one decimal up to client 1096, five rates from
    // 1097 to 1280, and four from 1281, where the second is left out.
    if (profile.has(66)) {
        if (client <= 1096) {
            decimal(out, stats.baseRate);
        } else {
            out.u16(stats.rates[0]);
            if (client < 1281)
                out.u16(stats.rates[1]);
            out.u16(stats.rates[2]).u16(stats.rates[3]).u16(stats.rates[4]);
        }
    }
    vital(out, profile, stats.mana);
    vital(out, profile, stats.maxMana);
    // From client 1281 the magic level is no longer part of this message; the skills message opens
    // with it instead.
    if (client < 1281) {
        out.u8(stats.magicLevel);
        if (profile.has(9))
            out.u8(stats.baseMagicLevel);
        out.u8(stats.magicLevelPercent);
    }
    if (profile.has(79))
        out.u8(stats.soul);
    if (profile.has(43))
        out.u16(stats.stamina);
    if (profile.has(9))
        out.u16(stats.baseSpeed);
    if (profile.has(10))
        out.u16(stats.regeneration);
    if (profile.has(20))
        out.u16(stats.offlineTraining);
    if (client >= 1097)
        out.u16(stats.storeBoost).u8(0);
    if (client >= 1281) {
        vital(out, profile, stats.manaShield);
        vital(out, profile, stats.maxManaShield);
    }
    return out.str();
}

// Writes the skills by index range: 0 to 6 are the basic ones with a percent, 7 to 12 and 13
// upwards are pairs of level and base without one. The later ranges and the combat details each
// hang on a feature of their own.
std::string skills(const Profile& profile, const Skills& skills)
{
    const uint16_t client = profile.client;
    Bytes out;
    out.u8(0xA1);
    if (client >= 1281)
        out.u16(skills.magicLevel).u16(skills.baseMagicLevel).u16(0).u16(skills.magicLevelHundredths);
    for (size_t i = 0; i < 7; ++i) {
        const Skill& skill = skills.skills[i];
        // The level and the base have separate width features, so one may take two bytes while the
        // other takes one.
        if (profile.has(29))
            out.u16(skill.level);
        else
            out.u8(skill.level);
        if (profile.has(9)) {
            if (profile.has(53))
                out.u16(skill.base);
            else
                out.u8(skill.base);
        }
        // From client 1281 a zero u16 stands between the base and the percent, and the percent
        // itself grows to two bytes.
        if (client >= 1281)
            out.u16(0).u16(skill.percent);
        else
            out.u8(skill.percent);
    }
    if (profile.has(76)) {
        // Without feature 109 the indexes 10 and 12 are passed over, which leaves 7, 8, 9 and 11.
        for (size_t i = 7; i <= 12; ++i)
            if (profile.has(109) || (i != 10 && i != 12))
                out.u16(skills.skills[i].level).u16(skills.skills[i].base);
    }
    if (profile.has(94))
        out.u8(0);
    if (profile.has(126)) {
        // Index 16 is the last element of the skills array, so this bound cannot grow unless the
        // array does.
        const size_t last = client >= 1332 ? 16 : 15;
        for (size_t i = 13; i <= last; ++i)
            out.u16(skills.skills[i].level).u16(skills.skills[i].base);
        out.u32(skills.capacity).u32(0);
    }
    if (profile.has(127)) {
        const CombatDetails& combat = skills.combat;
        out.u32(combat.totalCapacity).u32(combat.baseCapacity).u16(combat.flatDamageHealing);
        out.u16(combat.attack).u8(combat.attackElement);
        decimal(out, combat.convertedDamage);
        out.u8(combat.convertedElement);
        // The imbuement and forge values go out without a count, so their array sizes are part of
        // the format. The absorbs vary in number and therefore have a count byte in front.
        for (const Decimal& value : combat.imbuements)
            decimal(out, value);
        out.u16(combat.defense).u16(combat.armor);
        if (profile.has(130))
            out.u16(combat.thirdDefense);
        decimal(out, combat.mitigation);
        decimal(out, combat.dodge);
        out.u16(combat.reflect);
        out.u8(combat.absorbs.size());
        for (const auto& [element, value] : combat.absorbs) {
            out.u8(element);
            decimal(out, value);
        }
        for (const Decimal& value : combat.forge)
            decimal(out, value);
    }
    return out.str();
}

// The field grows with the client: one byte, or two with feature 48, below 1281, then four bytes,
// and eight from 1405. The trailing zero byte belongs only to the newer layouts, which is why the
// older ones return early.
std::string playerState(const Profile& profile, uint64_t bits)
{
    Bytes out;
    out.u8(0xA2);
    if (profile.client < 1281) {
        if (profile.has(48))
            out.u16(bits);
        else
            out.u8(bits);
        return out.str();
    }
    if (profile.client >= 1405)
        u64(out, bits);
    else
        out.u32(bits);
    if (profile.has(108))
        out.u8(0);
    return out.str();
}

// Without feature 32 the message is the opcode alone and the sequence is dropped.
std::string cancelAttack(const Profile& profile, uint32_t sequence)
{
    Bytes out;
    out.u8(0xA3);
    if (profile.has(32))
        out.u32(sequence);
    return out.str();
}

std::string spellCooldown(const Profile& profile, uint16_t spellId, uint32_t duration)
{
    Bytes out;
    out.u8(0xA4);
    if (profile.has(91))
        out.u16(spellId);
    else
        out.u8(spellId);
    return out.u32(duration).str();
}

std::string spellGroupCooldown(uint8_t group, uint32_t duration)
{
    return Bytes().u8(0xA5).u8(group).u32(duration).str();
}

std::string multiUseCooldown(uint32_t duration)
{
    return Bytes().u8(0xA6).u32(duration).str();
}

std::string playerModes(const Profile& profile, uint8_t fight, uint8_t chase, bool safeFight, uint8_t pvp)
{
    Bytes out;
    out.u8(0xA7);
    // This layout has no fight mode, so that argument is ignored, while the PvP mode is written
    // without asking for feature 50.
    if (profile.has(136))
        return out.u8(chase).u8(safeFight ? 1 : 0).u8(pvp).str();
    out.u8(fight).u8(chase).u8(safeFight ? 1 : 0);
    if (profile.has(50))
        out.u8(pvp);
    return out.str();
}

std::string unusedByteList(const Profile& profile, const std::vector<uint8_t>& values)
{
    Bytes out;
    out.u8(0x9E).u8(values.size());
    for (const uint8_t value : values)
        out.u8(value);
    // Up to client 1096 one more zero byte closes the message, even after an empty list.
    if (profile.client <= 1096)
        out.u8(0);
    return out.str();
}

std::string itemInspection(const worldwire::ThingWriter& writer, uint32_t id, const InspectedItem& item)
{
    Bytes out;
    // Any kind but 1 is an item; the byte after the id is not used.
    out.u8(0x76).u8(0).u8(item.leading).u32(id).u8(0);
    inspected(out, writer, item);
    return out.str();
}

// The kind byte 1 marks a character. The item count comes after the id, and each item is its
// leading byte followed by the shared part.
std::string characterInspection(const worldwire::ThingWriter& writer, const InspectedCharacter& character)
{
    Bytes out;
    out.u8(0x76).u8(1).u8(character.type).u32(character.id).u8(character.items.size());
    for (const InspectedItem& item : character.items) {
        out.u8(item.leading);
        inspected(out, writer, item);
    }
    out.str(character.name);
    // The look without mount and extras, which follow on their own.
    Profile plain = writer.profile();
    // Only the copy loses the two features, so the outfit writer made from it leaves those fields
    // out. The check below must ask the original profile, since the copy would always say no and
    // the wings, aura, effect and shader would never be written.
    std::erase_if(plain.features, [](uint8_t feature) { return feature == 12 || feature == 118; });
    worldwire::ThingWriter(plain).outfit(out, character.outfit);
    if (writer.profile().has(118))
        out.u16(character.outfit.wings).u16(character.outfit.auras).u16(character.outfit.effects)
            .str(character.outfit.shader);
    descriptions(out, character.descriptions);
    return out.str();
}

std::string inspectionState(uint32_t playerId, uint8_t state)
{
    return Bytes().u8(0x77).u32(playerId).u8(state).str();
}

// The seven counters go out in array order with no count before them, so the array size is part of
// the format.
std::string unjustifiedPoints(const std::array<uint8_t, 7>& counters)
{
    Bytes out;
    out.u8(0xB7);
    for (const uint8_t counter : counters)
        out.u8(counter);
    return out.str();
}

std::string openPvpSituations(uint8_t count)
{
    return Bytes().u8(0xB8).u8(count).str();
}

}
