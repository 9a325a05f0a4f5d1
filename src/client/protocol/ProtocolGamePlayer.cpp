// The player's own numbers: basic data, stats, skills, state bits, the end of
// an attack, cooldowns, fight modes, inspections, unjustified points and open
// PvP situations. Values go to the local player the protocol holds, whose
// setters announce what changed; the rest goes to the game.
#include "client/protocol/ProtocolGame.h"

#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/game/GameValueCasts.h"
#include "client/protocol/ProtocolReading.h"
#include "client/world/Item.h"
#include "framework/net/InputMessage.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using protocolreading::hasFeature;

// Above 772 the free capacity arrives in hundredths and is divided; at 772 and below it is taken
// as whole units.
constexpr uint16_t FreeCapacityHundredthsAbove = 772;
// Up to this version the stats hold one decimal experience rate, and the unused byte list ends
// with one more byte.
constexpr uint16_t DecimalExperienceRateLast = 1096;
constexpr uint16_t StoreBoostVersion = 1097;
// From this version the magic level moves from the stats to the skills message, skill percents
// come as 16-bit hundredths, the stats lose total capacity and the voucher rate but gain the mana
// shield, and the state bits widen.
constexpr uint16_t NewStatusVersion = 1281;
constexpr uint16_t SixteenSkillsVersion = 1332;
constexpr uint16_t U64StatesVersion = 1405;

constexpr uint8_t InspectCharacter = 1;
// Stored in each character inspection in place of the type byte that the message carries.
constexpr uint8_t CharacterInspectionType = 3;

// Skills 0 to 6 come in every skills message; 7 to 12 are the special
// ones, of which 10 and 12 need their own feature; 13 and up the extended.
constexpr uint8_t FirstSpecialSkill = 7;
constexpr uint8_t LastSpecialSkill = 12;
constexpr uint8_t FirstExtendedSkill = 13;

// The rates of the experience-rate kinds the stats message carries.
enum ExperienceRate : uint8_t {
    RateBase = 0,
    RateVoucher = 1,
    RateLowLevel = 2,
    RateXpBoost = 3,
    RateStamina = 4
};

// Reads health, mana and mana shield values alike: one feature widens them all from 16 to 32 bits,
// so they cannot differ in width within a message.
uint32_t healthValue(InputMessage& message)
{
    return hasFeature(Zrc::GameFeatureU32Health) ? message.getU32() : message.getU16();
}

// A rate given as a decimal fraction, in hundredths, truncated toward zero.
// A value outside the rate's range keeps its low bits, as the integer
// reads of the scripts do.
uint16_t rateHundredths(double rate)
{
    // A rate of 1.5 gives 150, and 1.239 gives 123 because the fraction is cut, not rounded.
    const double hundredths = std::trunc(rate * 100.0);
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // ends up at 0, as infinities do. The bound lies just under the int64_t limit, which keeps the
    // cast below defined.
    if (!(std::fabs(hundredths) < 9.0e18))
        return 0;
    // Going through int64_t makes the wrap well defined, where a direct cast of an out-of-range
    // double to uint16_t is not. A rate of 656.0 becomes 65600 and wraps to 64; -1.0 becomes -100
    // and wraps to 65436.
    return static_cast<uint16_t>(static_cast<int64_t>(hundredths));
}

}

// The pointer may be null: the handlers that feed the player test it and still read their message
// to the end.
void ProtocolGame::setLocalPlayer(const LocalPlayerPtr& player)
{
    m_localPlayer = player;
}

void ProtocolGame::parseUnusedByteList(const InputMessagePtr& message)
{
    // Read, not skipped: a list cut short fails the message.
    const uint8_t count = message->getU8();
    for (uint8_t i = 0; i < count; ++i)
        message->getU8();
    if (g_game.getClientVersion() <= DecimalExperienceRateLast)
        message->getU8();
}

void ProtocolGame::parsePlayerDataBasic(const InputMessagePtr& message)
{
    // Values are gathered in locals and handed over after the last read, so a message that fails
    // midway leaves the player as it was.
    const bool premium = message->getU8() != 0;
    // The value is dropped, but it has to be read to bring the vocation byte next in line. The
    // other discarded reads here serve the same end.
    if (hasFeature(Zrc::GameFeaturePremiumExpiry))
        message->getU32();
    const uint8_t vocation = message->getU8();
    if (hasFeature(Zrc::GameFeatureVocationByte))
        message->getU8();
    const uint16_t count = message->getU16();
    const bool wideIds = hasFeature(Zrc::GameFeatureU16SpellIds);
    std::vector<uint16_t> spells;
    // Each id takes a byte at least: a count beyond the message is not reserved.
    spells.reserve(std::min<size_t>(count, static_cast<size_t>(std::max(message->getUnreadSize(), 0))));
    // The loop follows the announced count, not the reserved size: with a count of 500 and 10
    // bytes left, room is made for 10 and the reads then run into the end of the message.
    for (uint16_t i = 0; i < count; ++i)
        spells.push_back(wideIds ? message->getU16() : message->getU8());
    if (g_game.getClientVersion() >= NewStatusVersion)
        message->getU8();
    // The test comes after the reads because the message must be consumed even when nobody takes
    // its values.
    if (!m_localPlayer)
        return;
    m_localPlayer->setPremium(premium);
    m_localPlayer->setVocation(vocation);
    m_localPlayer->setSpells(spells);
}

// Reads the fields in message order, with version and features deciding which are present and how
// wide they are. Rates, magic level and store boost time go to the player during the reading; the
// remaining values wait in locals for the setters at the end.
void ProtocolGame::parsePlayerStats(const InputMessagePtr& message)
{
    InputMessage& in = *message;
    const uint16_t version = g_game.getClientVersion();
    const bool newStatus = version >= NewStatusVersion;

    const uint32_t health = healthValue(in);
    const uint32_t maxHealth = healthValue(in);
    uint32_t freeCapacity = hasFeature(Zrc::GameFeatureU32FreeCapacity) ? in.getU32() : in.getU16();
    // Integer division drops the fraction: 45678 becomes 456.
    if (version > FreeCapacityHundredthsAbove)
        freeCapacity /= 100;
    // Stays 0 when the message carries no total capacity, and that 0 is what the setter below
    // receives.
    uint32_t totalCapacity = 0;
    if (!newStatus && hasFeature(Zrc::GameFeatureTotalCapacity))
        totalCapacity = static_cast<uint32_t>(static_cast<float>(in.getU32()) / 100.0f);
    const uint64_t experience = hasFeature(Zrc::GameFeatureU64Experience) ? in.getU64() : in.getU32();
    const uint16_t level = hasFeature(Zrc::GameFeatureU16Level) ? in.getU16() : in.getU8();
    const uint16_t levelPercent = hasFeature(Zrc::GameFeatureHundredthLevelPercent) ? in.getU16() : in.getU8();

    if (hasFeature(Zrc::GameFeatureExperienceRates)) {
        // The player is tested inside the lambda, not around the reads: the argument is evaluated
        // before the call, so its bytes are consumed with or without a player.
        const auto rate = [this](uint8_t type, uint16_t value) {
            if (m_localPlayer)
                m_localPlayer->setExperienceRate(type, value);
        };
        // Up to 1096 there is a single decimal rate. From 1097 to 1280 five 16-bit rates follow,
        // and from 1281 four, without the voucher one. The order of the calls is the order in the
        // message.
        if (version <= DecimalExperienceRateLast) {
            rate(RateBase, rateHundredths(in.getDecimal()));
        } else {
            rate(RateBase, in.getU16());
            if (!newStatus)
                rate(RateVoucher, in.getU16());
            rate(RateLowLevel, in.getU16());
            rate(RateXpBoost, in.getU16());
            rate(RateStamina, in.getU16());
        }
    }

    const uint32_t mana = healthValue(in);
    const uint32_t maxMana = healthValue(in);
    if (!newStatus) {
        const uint8_t magicLevel = in.getU8();
        // Without a base value in the message the level stands in for it, so the two are equal.
        const uint8_t baseMagicLevel = hasFeature(Zrc::GameFeatureBaseLevels) ? in.getU8() : magicLevel;
        const uint8_t magicLevelPercent = in.getU8();
        if (m_localPlayer) {
            m_localPlayer->setMagicLevel(magicLevel, magicLevelPercent);
            m_localPlayer->setBaseMagicLevel(baseMagicLevel);
        }
    }
    // Each of these fields falls back to 0 when its feature is off, and the setters below still
    // pass that 0 to the player. The reads must keep this order.
    const uint8_t soul = hasFeature(Zrc::GameFeatureSoul) ? in.getU8() : 0;
    const uint16_t stamina = hasFeature(Zrc::GameFeatureStamina) ? in.getU16() : 0;
    const uint16_t baseSpeed = hasFeature(Zrc::GameFeatureBaseLevels) ? in.getU16() : 0;
    const uint16_t regeneration = hasFeature(Zrc::GameFeatureRegenerationTime) ? in.getU16() : 0;
    const uint16_t offlineTraining = hasFeature(Zrc::GameFeatureOfflineTraining) ? in.getU16() : 0;
    if (version >= StoreBoostVersion) {
        const uint16_t storeBoost = in.getU16();
        if (m_localPlayer)
            m_localPlayer->setStoreExpBoostTime(storeBoost);
        in.getU8();
    }
    uint32_t manaShield = 0;
    uint32_t maxManaShield = 0;
    // Mana shield values close the message on newer versions; on older ones both stay 0.
    if (newStatus) {
        manaShield = healthValue(in);
        maxManaShield = healthValue(in);
    }

    if (!m_localPlayer)
        return;
    // The setters run after every read: a short message sets none of them.
    const LocalPlayerPtr player = m_localPlayer;
    // The calls go through the local copy of the pointer, so a handler that replaces the held
    // player midway cannot pull it away from the setters that follow.
    player->setHealth(health, maxHealth);
    player->setFreeCapacity(freeCapacity);
    player->setTotalCapacity(totalCapacity);
    player->setExperience(experience);
    player->setLevel(level, levelPercent);
    player->setMana(mana, maxMana);
    player->setManaShield(manaShield, maxManaShield);
    player->setStamina(stamina);
    player->setSoul(soul);
    player->setBaseSpeed(baseSpeed);
    player->setRegenerationTime(regeneration);
    player->setOfflineTrainingTime(offlineTraining);
}

// Reads the blocks in message order: magic level, skills 0 to 6, special skills, trailer byte,
// extended skills, then combat details. Unlike most of the stats, values reach the player block by
// block, so those set before a failed read stay set.
void ProtocolGame::parsePlayerSkills(const InputMessagePtr& message)
{
    InputMessage& in = *message;
    const uint16_t version = g_game.getClientVersion();
    const bool newStatus = version >= NewStatusVersion;
    // A handler may end the session; the player stays for the message.
    const LocalPlayerPtr player = m_localPlayer;
    // Lets the loops below read without regard to whether a player exists. Level goes first and
    // base second, as two separate setter calls.
    const auto setSkill = [&player](uint8_t skill, uint16_t level, uint16_t percent, uint16_t base) {
        if (!player)
            return;
        player->setSkill(skill, level, percent);
        player->setBaseSkill(skill, base);
    };

    if (newStatus) {
        const uint16_t magicLevel = in.getU16();
        const uint16_t baseMagicLevel = in.getU16();
        in.getU16();
        // The percent comes in hundredths: 4250 becomes 42. The 16-bit value before it is read and
        // dropped to get here.
        const uint16_t percent = in.getU16() / 100;
        if (player) {
            player->setMagicLevel(magicLevel, percent);
            player->setBaseMagicLevel(baseMagicLevel);
        }
    }

    for (uint8_t skill = 0; skill < FirstSpecialSkill; ++skill) {
        const uint16_t level = hasFeature(Zrc::GameFeatureU16SkillLevels) ? in.getU16() : in.getU8();
        // Base equals level unless the message brings its own. The base value's width depends on a
        // different feature than the level's, so one may take 8 bits and the other 16.
        uint16_t base = level;
        if (hasFeature(Zrc::GameFeatureBaseLevels))
            base = hasFeature(Zrc::GameFeatureU16BaseSkills) ? in.getU16() : in.getU8();
        uint16_t percent = 0;
        // Newer versions put a 16-bit value, dropped here, before a percent in hundredths; older
        // ones send a whole percent in one byte.
        if (newStatus) {
            in.getU16();
            percent = in.getU16() / 100;
        } else {
            percent = in.getU8();
        }
        setSkill(skill, level, percent, base);
    }

    if (hasFeature(Zrc::GameFeatureSpecialSkills)) {
        const bool all = hasFeature(Zrc::GameFeatureAllSpecialSkills);
        for (uint8_t skill = FirstSpecialSkill; skill <= LastSpecialSkill; ++skill) {
            // Without the feature, skills 10 and 12 are absent from the message, leaving 7, 8, 9
            // and 11. Reading them anyway would take the bytes of the next skill.
            if (!all && (skill == 10 || skill == 12))
                continue;
            // Special and extended skills carry 16-bit level and base with no percent, so setSkill
            // gets 0 for it.
            const uint16_t level = in.getU16();
            const uint16_t base = in.getU16();
            setSkill(skill, level, 0, base);
        }
    }

    if (hasFeature(Zrc::GameFeatureSkillsTrailer))
        in.getU8();

    if (hasFeature(Zrc::GameFeatureExtendedSkills)) {
        // The last skill is included: 13 to 16 from version 1332 on, 13 to 15 before. One pair too
        // many would eat into the capacity that follows.
        const uint8_t last = version >= SixteenSkillsVersion ? 16 : 15;
        for (uint8_t skill = FirstExtendedSkill; skill <= last; ++skill) {
            const uint16_t level = in.getU16();
            const uint16_t base = in.getU16();
            setSkill(skill, level, 0, base);
        }
        // When the combat details are also on, their block sets the total capacity again, and the
        // later value stands.
        const uint32_t totalCapacity = in.getU32();
        in.getU32();
        if (player)
            player->setTotalCapacity(totalCapacity);
    }

    // The rest of the method belongs to this one feature. A block that depends on another feature
    // has to be placed before this return.
    if (!hasFeature(Zrc::GameFeatureCombatDetails))
        return;
    // Both capacities come in hundredths, total first and base second; the setters are called the
    // other way round.
    const uint32_t totalCapacity = in.getU32() / 100;
    const uint32_t baseCapacity = in.getU32() / 100;
    if (player) {
        player->setBaseCapacity(baseCapacity);
        player->setTotalCapacity(totalCapacity);
    }
    const uint16_t flat = in.getU16();
    if (player)
        player->setFlatDamageHealing(flat);
    const uint16_t attack = in.getU16();
    const uint8_t attackElement = in.getU8();
    if (player)
        player->setAttackInfo(attack, attackElement);
    const double converted = in.getDecimal();
    const uint8_t convertedElement = in.getU8();
    if (player)
        player->setConvertedDamage(converted, convertedElement);
    // Filling an array in a loop fixes the order of the five reads. Five getDecimal calls written
    // as arguments of the setter could run in any order.
    double imbuements[5];
    for (double& value : imbuements)
        value = in.getDecimal();
    if (player)
        player->setImbuements(imbuements[0], imbuements[1], imbuements[2], imbuements[3], imbuements[4]);
    const uint16_t defense = in.getU16();
    const uint16_t armor = in.getU16();
    // Sits between armor and mitigation only with this feature; otherwise 0 is passed and no bytes
    // are taken.
    const uint16_t third = hasFeature(Zrc::GameFeatureHarmony) ? in.getU16() : 0;
    const double mitigation = in.getDecimal();
    const double dodge = in.getDecimal();
    const uint16_t reflect = in.getU16();
    if (player)
        player->setDefenseInfo(defense, armor, third, mitigation, dodge, reflect);
    const uint8_t count = in.getU8();
    std::map<uint8_t, double> absorbs;
    for (uint8_t i = 0; i < count; ++i) {
        // The element needs its own statement: in an assignment C++17 evaluates the right side
        // first, so a read inside the brackets would come after the decimal. An element listed
        // twice keeps its last value.
        const uint8_t element = in.getU8();
        absorbs[element] = in.getDecimal();
    }
    if (player)
        player->setCombatAbsorbValues(absorbs);
    double forge[3];
    for (double& value : forge)
        value = in.getDecimal();
    if (player)
        player->setForgeBonuses(forge[0], forge[1], forge[2]);
}

void ProtocolGame::parsePlayerState(const InputMessagePtr& message)
{
    const uint16_t version = g_game.getClientVersion();
    uint64_t states = 0;
    // The width of the bits grows with the version: 8 or 16 bits by feature below 1281, 32 from
    // 1281, and 64 from 1405. The trailer byte exists only in the newer form.
    if (version < NewStatusVersion) {
        states = hasFeature(Zrc::GameFeatureU16States) ? message->getU16() : message->getU8();
    } else {
        states = version >= U64StatesVersion ? message->getU64() : message->getU32();
        if (hasFeature(Zrc::GameFeatureStatesTrailer))
            message->getU8();
    }
    if (m_localPlayer)
        m_localPlayer->setStates(states);
}

void ProtocolGame::parsePlayerCancelAttack(const InputMessagePtr& message)
{
    // Sequence 0 stands for a message that carries none.
    const uint32_t sequence = hasFeature(Zrc::GameFeatureAttackSequence) ? message->getU32() : 0;
    g_game.processCancelAttack(sequence);
}

void ProtocolGame::parseSpellCooldown(const InputMessagePtr& message)
{
    // The same feature sets the width of spell ids in the basic data, so an id has one width in
    // both messages.
    const uint16_t spellId = hasFeature(Zrc::GameFeatureU16SpellIds) ? message->getU16() : message->getU8();
    const uint32_t duration = message->getU32();
    raiseGameEvent("onSpellCooldown", spellId, duration);
}

void ProtocolGame::parseSpellGroupCooldown(const InputMessagePtr& message)
{
    // Group and duration are read in separate statements to fix their order.
    const uint8_t group = message->getU8();
    const uint32_t duration = message->getU32();
    raiseGameEvent("onSpellGroupCooldown", group, duration);
}

void ProtocolGame::parseMultiUseCooldown(const InputMessagePtr& message)
{
    raiseGameEvent("onMultiUseCooldown", message->getU32());
}

void ProtocolGame::parsePlayerModes(const InputMessagePtr& message)
{
    // Starts from the game's current mode, so a message without the fight mode byte hands back the
    // value already in force.
    uint8_t fightMode = g_game.getFightMode();
    if (!hasFeature(Zrc::GameFeatureNoFightMode))
        fightMode = message->getU8();
    const uint8_t chaseMode = message->getU8();
    const bool safeFight = message->getU8() != 0;
    uint8_t pvpMode = 0;
    // Either feature brings the PvP byte: a message that leaves out the fight mode still has this
    // one. With neither, the mode is 0.
    if (hasFeature(Zrc::GameFeatureNoFightMode) || hasFeature(Zrc::GameFeaturePvpMode))
        pvpMode = message->getU8();
    g_game.processPlayerModes(fightMode, chaseMode, safeFight, pvpMode);
}

std::vector<std::pair<std::string, std::string>> ProtocolGame::readDescriptionPairs(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        // The key precedes its value in the message and is read first for that reason. The count
        // is one byte, so the reserve above stays at 255 pairs or fewer.
        std::string key = message->getString();
        pairs.emplace_back(std::move(key), message->getString());
    }
    return pairs;
}

// Shared by single items and by the entries of a character. It fills name, item, imbuements and
// descriptions in message order, and leaves the inspection type and creature id to the caller.
void ProtocolGame::readInspectedItem(const InputMessagePtr& message, ItemInspection& entry)
{
    entry.name = message->getString();
    entry.item = getItem(message);
    const uint8_t imbuements = message->getU8();
    entry.imbuements.reserve(imbuements);
    for (uint8_t i = 0; i < imbuements; ++i)
        entry.imbuements.push_back(message->getU16());
    entry.descriptions = readDescriptionPairs(message);
}

// Kind, type and id are common to both forms, then the kind picks the reader. For a character the
// type byte is read but not passed on.
void ProtocolGame::parseInspection(const InputMessagePtr& message)
{
    const uint8_t kind = message->getU8();
    const uint8_t type = message->getU8();
    const uint32_t id = message->getU32();
    if (kind == InspectCharacter) {
        const uint8_t count = message->getU8();
        raiseGameEvent("onParseCharacterInspection", parseCharacterInspection(message, count, id));
        return;
    }
    ItemInspection inspection;
    inspection.inspectionType = type;
    inspection.creatureId = id;
    // In the character form the byte at this place is the item count; for a single item it is
    // dropped.
    message->getU8();
    readInspectedItem(message, inspection);
    g_game.processParseItemDetail(inspection);
}

CharacterInspection ProtocolGame::parseCharacterInspection(const InputMessagePtr& message, uint8_t itemCount,
                                                           uint32_t creatureId)
{
    // The caller has already read the item count and creature id, so reading starts at the first
    // item. The result is returned, not raised, which leaves the event to the caller.
    CharacterInspection inspection;
    inspection.inspectionType = CharacterInspectionType;
    inspection.creatureId = creatureId;
    inspection.inventoryItems.reserve(itemCount);
    for (uint8_t i = 0; i < itemCount; ++i) {
        // The reference is used only until the next emplace_back, and the reserve above keeps the
        // entries from moving in between.
        ItemInspection& entry = inspection.inventoryItems.emplace_back();
        // The entries carry no creature id: they stay at 0.
        entry.inspectionType = message->getU8();
        readInspectedItem(message, entry);
    }
    inspection.playerName = message->getString();
    inspection.outfit = getOutfit(message, false);
    // These values directly follow the outfit, three 16-bit ids and then a string, and must be
    // read before the descriptions.
    if (hasFeature(Zrc::GameFeatureOutfitExtras)) {
        inspection.outfit.setWings(message->getU16());
        inspection.outfit.setAuras(message->getU16());
        inspection.outfit.setEffects(message->getU16());
        inspection.outfit.setShaders(message->getString());
    }
    inspection.playerDescriptions = readDescriptionPairs(message);
    return inspection;
}

void ProtocolGame::parseInspectionState(const InputMessagePtr& message)
{
    const uint32_t playerId = message->getU32();
    const uint8_t state = message->getU8();
    g_game.processInspectionState(playerId, state);
}

void ProtocolGame::parseUnjustifiedPoints(const InputMessagePtr& message)
{
    UnjustifiedPoints points;
    // The list gives the order of the seven bytes in the message: remaining kills follow the kills
    // of each period and the skull time comes last. Reordering it would put values in the wrong
    // counters.
    for (uint8_t* counter : {&points.killsDay, &points.killsDayRemaining, &points.killsWeek,
                             &points.killsWeekRemaining, &points.killsMonth, &points.killsMonthRemaining,
                             &points.skullTime})
        *counter = message->getU8();
    g_game.processUnjustifiedPointsChange(points);
}

void ProtocolGame::parseOpenPvpSituations(const InputMessagePtr& message)
{
    g_game.processOpenPvpSituationsChange(message->getU8());
}
