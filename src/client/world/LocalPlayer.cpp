/*
 * Keeps what the client knows about its own player: statistics, skills, balances and worn items. A
 * setter typically compares, stores and then raises a Lua callback, so a script that reads the
 * player back from its handler finds the new value. Some changes also act on the game: the states
 * and the health steer walking, and wearing an item can start its timer. The queries at the end
 * combine this state with the open containers, the session's features and the map's aware area.
 */
#include "client/world/LocalPlayer.h"

#include "client/core/SessionProfile.h"
#include "client/map/Map.h"
#include "client/world/Container.h"
#include "client/world/Item.h"
#include "framework/core/Logger.h"

#include <cstdlib>
#include "client/core/ThingValueCasts.h"
#include "client/map/PositionValueCasts.h"
#include "client/world/WorldSession.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaContainerCasts.h"

namespace {

// Tested as the mask 1 << 5, which is 32: states 33 contain it, states 16 do not.
constexpr uint8_t StepNowStateBit = 5;

}

// ---- Statistics ----
// Each setter stores and raises its event only when a value changed, unless
// its own line says otherwise.

template<typename T>
bool LocalPlayer::changeStatistic(T& field, T value, std::string_view event)
{
    // The comparison comes before the event, so a repeated value costs scripts nothing; the result
    // tells the caller whether anything changed.
    if (value == field)
        return false;
    // Copied before the store because field refers to the member itself. Handlers receive the new
    // value first, then the old one.
    const T old = field;
    field = value;
    callLuaField(event, value, old);
    return true;
}

template<typename T>
bool LocalPlayer::changeStatisticPair(T& field, T value, T& second, T secondValue, std::string_view event)
{
    // One changed half is enough. Health going from 100 of 150 to 90 of 150 raises the event with
    // 90, 150, 100, 150: both new values, then both old.
    if (value == field && secondValue == second)
        return false;
    const T old = field;
    const T oldSecond = second;
    field = value;
    second = secondValue;
    callLuaField(event, value, secondValue, old, oldSecond);
    return true;
}

void LocalPlayer::setStates(uint64_t states)
{
    if (states == m_states)
        return;
    const uint64_t oldStates = m_states;
    m_states = states;
    // Acts only on a change of the states, since an identical value has returned above. The walk
    // is advanced before scripts hear of the new states.
    if ((states & (1ull << StepNowStateBit)) && m_serverWalking && isWalking())
        advanceWalk();
    callLuaField("onStatesChange", states, oldStates);
}

void LocalPlayer::setSkill(uint8_t skill, uint16_t level, uint16_t levelPercent)
{
    // An index past the table is logged and dropped, before it can be used on m_skills.
    if (skill >= SkillCount) {
        g_logger.traceError("invalid skill");
        return;
    }
    Skill& entry = m_skills[skill];
    // The base level is left out of this comparison; it has its own setter and event.
    if (entry.level == level && entry.levelPercent == levelPercent)
        return;
    const uint16_t oldLevel = entry.level;
    const uint16_t oldPercent = entry.levelPercent;
    entry.level = level;
    entry.levelPercent = levelPercent;
    callLuaField("onSkillChange", skill, level, levelPercent, oldLevel, oldPercent);
}

void LocalPlayer::setBaseSkill(uint8_t skill, uint16_t baseLevel)
{
    if (skill >= SkillCount) {
        g_logger.traceError("invalid skill");
        return;
    }
    // Shares the entry with setSkill but touches only the base level, so the two may be called in
    // either order.
    Skill& entry = m_skills[skill];
    if (entry.baseLevel == baseLevel)
        return;
    const uint16_t oldBaseLevel = entry.baseLevel;
    entry.baseLevel = baseLevel;
    callLuaField("onBaseSkillChange", skill, baseLevel, oldBaseLevel);
}

void LocalPlayer::setHealth(uint32_t health, uint32_t maxHealth)
{
    // Without a change nothing below runs, so the walk is locked once and not with every repeated
    // report of a dead player.
    if (!changeStatisticPair(m_health, health, m_maxHealth, maxHealth, "onHealthChange"))
        return;
    // Asked after the new health is stored; onHealthChange handlers have already run by then.
    if (isDead()) {
        // A step begun ahead of the server is cut short before further walking is locked.
        if (isPreWalking())
            stopWalking();
        lockWalk();
    }
}

void LocalPlayer::setFreeCapacity(uint32_t capacity)
{
    changeStatistic(m_freeCapacity, capacity, "onFreeCapacityChange");
}

void LocalPlayer::setTotalCapacity(uint32_t capacity)
{
    changeStatistic(m_totalCapacity, capacity, "onTotalCapacityChange");
}

void LocalPlayer::setBaseCapacity(uint32_t capacity)
{
    // Written out instead of using changeStatistic because this event carries the new value alone.
    if (capacity == m_baseCapacity)
        return;
    m_baseCapacity = capacity;
    callLuaField("onBaseCapacityChange", capacity);
}

void LocalPlayer::setExperience(uint64_t experience)
{
    changeStatistic(m_experience, experience, "onExperienceChange");
}

void LocalPlayer::setLevel(uint16_t level, uint16_t levelPercent)
{
    // The percent is stored and passed on as given. In a session that counts hundredths, handlers
    // get 4250 where getLevelPercent returns 42.
    changeStatisticPair(m_level, level, m_levelPercent, levelPercent, "onLevelChange");
}

void LocalPlayer::setMana(uint32_t mana, uint32_t maxMana)
{
    changeStatisticPair(m_mana, mana, m_maxMana, maxMana, "onManaChange");
}

void LocalPlayer::setManaShield(uint32_t manaShield, uint32_t maxManaShield)
{
    changeStatisticPair(m_manaShield, manaShield, m_maxManaShield, maxManaShield, "onManaShieldChange");
}

void LocalPlayer::setMagicLevel(uint16_t magicLevel, uint16_t percent)
{
    changeStatisticPair(m_magicLevel, magicLevel, m_magicLevelPercent, percent, "onMagicLevelChange");
}

void LocalPlayer::setBaseMagicLevel(uint16_t level)
{
    changeStatistic(m_baseMagicLevel, level, "onBaseMagicLevelChange");
}

void LocalPlayer::setSoul(uint8_t soul)
{
    changeStatistic(m_soul, soul, "onSoulChange");
}

void LocalPlayer::setStamina(uint16_t stamina)
{
    changeStatistic(m_stamina, stamina, "onStaminaChange");
}

void LocalPlayer::setOfflineTrainingTime(uint16_t time)
{
    changeStatistic(m_offlineTrainingTime, time, "onOfflineTrainingChange");
}

void LocalPlayer::setRegenerationTime(uint16_t time)
{
    changeStatistic(m_regenerationTime, time, "onRegenerationChange");
}

void LocalPlayer::setStoreExpBoostTime(uint16_t time)
{
    // No event is raised, so a script has to ask for this value itself.
    m_storeExpBoostTime = time;
}

void LocalPlayer::setPremium(bool premium)
{
    // Handlers get only the new flag; as the event comes just on a change, the old one was its
    // opposite.
    if (premium == m_premium)
        return;
    m_premium = premium;
    callLuaField("onPremiumChange", premium);
}

void LocalPlayer::setSerene(bool serene)
{
    // Raised on every call.
    const bool oldSerene = m_serene;
    m_serene = serene;
    callLuaField("onSereneChange", serene, oldSerene);
}

void LocalPlayer::setHarmony(uint8_t harmony)
{
    // Raised on every call.
    const uint8_t oldHarmony = m_harmony;
    m_harmony = harmony;
    callLuaField("onHarmonyChange", harmony, oldHarmony);
}

void LocalPlayer::setVocation(uint8_t vocation)
{
    // The vocation checks at the end of the file read this field, so a handler already gets
    // answers for the new vocation.
    changeStatistic(m_playerVocation, vocation, "onVocationChange");
}

void LocalPlayer::setBlessings(uint16_t blessings, uint8_t status)
{
    // A change of the status alone also raises the event, with equal new and old blessings. The
    // old status is not passed.
    if (blessings == m_blessings && status == m_blessingsStatus)
        return;
    const uint16_t oldBlessings = m_blessings;
    m_blessings = blessings;
    m_blessingsStatus = status;
    callLuaField("onBlessingsChange", blessings, oldBlessings, status);
}

void LocalPlayer::setSpells(const std::vector<uint16_t>& spells)
{
    if (spells == m_spells)
        return;
    // Moving out is possible because the next line refills m_spells. A caller passing m_spells
    // itself has returned above, so the move cannot empty the argument.
    const std::vector<uint16_t> oldSpells = std::move(m_spells);
    m_spells = spells;
    callLuaField("onSpellsChange", spells, oldSpells);
}

void LocalPlayer::setResourceBalance(uint8_t type, uint64_t value)
{
    // A type without an entry counts as 0, so setting it to 0 neither adds an entry nor reports a
    // change.
    const uint64_t oldValue = getResourceBalance(type);
    if (value == oldValue)
        return;
    m_resourceBalances[type] = value;
    // Balances are reported to the world session and not through a Lua field of the player; the
    // type comes last, after the new and the old value.
    WorldSession::installed().onResourceBalanceChange(value, oldValue, type);
}

uint64_t LocalPlayer::getResourceBalance(uint8_t type) const
{
    // Looked up with find, as indexing would insert an entry and could not be used in a const
    // method.
    const auto it = m_resourceBalances.find(type);
    return it != m_resourceBalances.end() ? it->second : 0;
}

void LocalPlayer::setExperienceRate(uint8_t type, uint16_t value)
{
    // Held by reference, so that the comparison and the store use one lookup.
    uint16_t& rate = m_experienceRates[type];
    if (rate == value)
        return;
    rate = value;
    callLuaField("onExperienceRateChange", type, value);
}

void LocalPlayer::setForgeBonuses(double first, double second, double third)
{
    // The doubles are compared exactly, so the smallest difference raises the event, and a NaN
    // does so on every call because it equals nothing.
    const std::array<double, 3> bonuses{first, second, third};
    if (bonuses == m_forgeBonuses)
        return;
    m_forgeBonuses = bonuses;
    callLuaField("onForgeBonusesChange", first, second, third);
}

void LocalPlayer::setCombatAbsorbValues(const std::map<uint8_t, double>& values)
{
    // Whole maps are compared, so a key that disappears counts as a change; handlers get the
    // complete new map.
    if (values == m_combatAbsorbValues)
        return;
    m_combatAbsorbValues = values;
    callLuaField("onCombatAbsorbValuesChange", values);
}

void LocalPlayer::setDefenseInfo(uint16_t a, uint16_t b, uint16_t c, double d, double e, uint16_t f)
{
    // Packed into a tuple so that one comparison covers all six values; a change in one of them
    // sends all six.
    const auto info = std::make_tuple(a, b, c, d, e, f);
    if (info == m_defenseInfo)
        return;
    m_defenseInfo = info;
    callLuaField("onDefenseInfoChange", a, b, c, d, e, f);
}

void LocalPlayer::setImbuements(double a, double b, double c, double d, double e)
{
    const std::array<double, 5> imbuements{a, b, c, d, e};
    if (imbuements == m_imbuements)
        return;
    m_imbuements = imbuements;
    callLuaField("onImbuementsChange", a, b, c, d, e);
}

void LocalPlayer::setConvertedDamage(double value, uint8_t element)
{
    // The element counts as well: the same value with another element is a change.
    if (m_convertedDamage == std::make_pair(value, element))
        return;
    m_convertedDamage = {value, element};
    callLuaField("onConvertedDamageChange", value, element);
}

void LocalPlayer::setAttackInfo(uint16_t value, uint8_t element)
{
    if (m_attackInfo == std::make_pair(value, element))
        return;
    m_attackInfo = {value, element};
    callLuaField("onAttackInfoChange", value, element);
}

void LocalPlayer::setFlatDamageHealing(uint16_t value)
{
    if (value == m_flatDamageHealing)
        return;
    m_flatDamageHealing = value;
    callLuaField("onFlatDamageHealingChange", value);
}

void LocalPlayer::setInventoryItem(uint8_t slot, const ItemPtr& item)
{
    // Checked first, since the slot indexes m_inventoryItems directly below. A null item is
    // allowed and empties the slot.
    if (slot >= InventorySlotCount) {
        g_logger.traceError("invalid slot");
        return;
    }
    // Compares pointers, not contents: an item altered in place and set again raises nothing,
    // while an equal but separate item does.
    if (m_inventoryItems[slot] == item)
        return;
    // This copy keeps the replaced item alive until the handlers are done with it.
    const ItemPtr oldItem = m_inventoryItems[slot];
    m_inventoryItems[slot] = item;
    // The timer is touched only for an item with time left that sits in the slot it is made for;
    // carried elsewhere, it is left as it was. It must be settled before the event, so that
    // handlers see it running.
    if (item && Zrc::sessionProfile().has(Zrc::GameFeatureItemDurations) && item->getDurationTime() != 0 &&
        item->getClothSlot() == slot)
        item->setDurationRunning(item->hasExpire() || item->hasClockExpire());
    callLuaField("onInventoryChange", slot, item, oldItem);
}

void LocalPlayer::showMultiOfflineTrainingDialog()
{
    callLuaField("onMultiOfflineTrainingDialog");
}

void LocalPlayer::takeScreenshot(uint8_t type)
{
    callLuaField("onTakeScreenshot", type);
}

uint16_t LocalPlayer::getLevelPercent() const
{
    // The division drops the fraction: a stored 4299 gives 42.
    return Zrc::sessionProfile().has(Zrc::GameFeatureHundredthLevelPercent) ? m_levelPercent / 100 : m_levelPercent;
}

bool LocalPlayer::hasEquippedItemId(uint16_t itemId, uint8_t tier) const
{
    // An item with an unknown id has id 0, so without this check such items would be found as a
    // match.
    if (itemId == 0)
        return false;
    for (const ItemPtr& item : m_inventoryItems)
        if (item && item->getId() == itemId && item->getTier() == tier)
            return true;
    return false;
}

uint32_t LocalPlayer::getInventoryCount(uint16_t itemId, uint8_t tier) const
{
    if (itemId == 0)
        return 0;
    const auto it = m_inventoryItemCounts.find({itemId, tier});
    // A known count is final, even when it is 0; the items are added up only when there is no
    // entry for this id and tier.
    if (it != m_inventoryItemCounts.end())
        return it->second;

    uint32_t count = 0;
    auto add = [&](const ItemPtr& item) {
        // A stack adds its count and any other item adds 1, so stacks of 30 and 20 give 50.
        if (item && item->getId() == itemId && item->getTier() == tier)
            count += static_cast<uint32_t>(item->getCount());
    };
    for (const ItemPtr& item : m_inventoryItems)
        add(item);
    // Covers the containers the session holds. A bag lying in one of them is counted as an item,
    // but its contents only if it is itself among them.
    for (const auto& [id, container] : WorldSession::installed().getContainers())
        if (container)
            for (const ItemPtr& item : container->getItems())
                add(item);
    return count;
}

bool LocalPlayer::hasSight(const Position& position) const
{
    const AwareArea area = g_map.getAwareArea();
    const Position own = m_position;
    // One tile short of the aware area, and the same distance both ways: with area.left at 8, a
    // tile 7 columns away is in sight on either side and one 8 away is not. Other floors are out
    // of sight.
    return position.z == own.z && std::abs(position.x - own.x) <= area.left - 1 &&
        std::abs(position.y - own.y) <= area.top - 1;
}

bool LocalPlayer::isManaShieldVocation() const
{
    const uint8_t vocation = m_playerVocation;
    // Goes by the plain vocation number; none of these four is also accepted by isHarmonyVocation.
    return vocation == 3 || vocation == 4 || vocation == 13 || vocation == 14;
}

bool LocalPlayer::isHarmonyVocation() const
{
    return m_playerVocation == 5 || m_playerVocation == 15;
}
