#pragma once

#include "client/world/Creature.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string_view>
#include <memory>
#include <utility>
#include <vector>

class Item;
class LocalPlayer;
using ItemPtr = std::shared_ptr<Item>;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;

// The creature the user controls: the character's statistics, each change
// raised as a script event; steps walked ahead of the server (pre-walks),
// confirmed or undone by it, under a walk lock and a timeout; and walking to
// a destination along a path searched on the map.
class LocalPlayer : public Player
{
public:
    static constexpr uint8_t SkillCount = 17;
    static constexpr uint8_t InventorySlotCount = 16;

    bool isLocalPlayer() const override { return true; }
    Position getPosition() const override;
    void onPositionChange(const Position& newPosition, const Position& oldPosition) override;
    void walk(const Position& oldPosition, const Position& newPosition) override;
    void terminateWalk() override;
    void onWalkUpdate() override;

    // ---- Walking ahead of the server ----
    void preWalk(Zrc::Direction direction);
    bool canWalk(bool ignoreLock = false);
    // A lock never shortens one already running.
    void lockWalk(uint16_t millis = 250);
    void unlockWalk() { m_walkLockExpiration = 0; }
    bool isWalkLocked() const;
    // The server refused the step: the queue is dropped and the player turned
    // (unless an auto-walk is retried).
    void abortWalk(Zrc::Direction direction);
    bool isPreWalking() const { return !m_preWalks.empty(); }
    // The server placed the player: no queued step still stands.
    void resetPreWalk() { m_preWalks.clear(); }
    bool isServerWalking() const { return m_serverWalking; }
    size_t getPreWalkCount() const { return m_preWalks.size(); }
    // The walk timeout of the newest pre-walk.
    void registerAdjustInvalidPosEvent();
    void cancelAdjustInvalidPosEvent();

    // ---- Auto-walk ----
    // What a path search answers: a status (0 found), the steps and the two ends.
    struct PathAnswer
    {
        uint8_t status = 0;
        std::vector<Zrc::Direction> directions;
        Position start;
        Position destination;
    };
    // A path search in place of the map's asynchronous one (tests install
    // one); it answers once, on the logic thread. Empty: the map's.
    using PathSearch =
        std::function<void(const Position& start, const Position& destination, std::function<void(PathAnswer)> answer)>;
    static void setPathSearch(PathSearch search);
    // The destination is a copy: callers pass the one stored here.
    bool autoWalk(Position destination, bool retry = false);
    void stopAutoWalk();
    bool isAutoWalking() const { return m_autoWalkDestination.isDefined(); }
    bool retryAutoWalk();

    // ---- Statistics ----
    void setStates(uint64_t states);
    void setSkill(uint8_t skill, uint16_t level, uint16_t levelPercent);
    void setBaseSkill(uint8_t skill, uint16_t baseLevel);
    void setHealth(uint32_t health, uint32_t maxHealth);
    void setFreeCapacity(uint32_t capacity);
    void setTotalCapacity(uint32_t capacity);
    void setBaseCapacity(uint32_t capacity);
    void setExperience(uint64_t experience);
    void setLevel(uint16_t level, uint16_t levelPercent);
    void setMana(uint32_t mana, uint32_t maxMana);
    void setManaShield(uint32_t manaShield, uint32_t maxManaShield);
    void setMagicLevel(uint16_t magicLevel, uint16_t percent);
    void setBaseMagicLevel(uint16_t level);
    void setSoul(uint8_t soul);
    void setStamina(uint16_t stamina);
    void setOfflineTrainingTime(uint16_t time);
    void setRegenerationTime(uint16_t time);
    void setStoreExpBoostTime(uint16_t time);
    void setPremium(bool premium);
    void setKnown(bool known) { m_known = known; }
    void setPending(bool pending) { m_pending = pending; }
    void setSerene(bool serene);
    void setHarmony(uint8_t harmony);
    void setVocation(uint8_t vocation);
    void setBlessings(uint16_t blessings, uint8_t status);
    void setSpells(const std::vector<uint16_t>& spells);
    void setResourceBalance(uint8_t type, uint64_t value);
    void setExperienceRate(uint8_t type, uint16_t value);
    void setForgeBonuses(double first, double second, double third);
    void setCombatAbsorbValues(const std::map<uint8_t, double>& values);
    void setDefenseInfo(uint16_t a, uint16_t b, uint16_t c, double d, double e, uint16_t f);
    void setImbuements(double a, double b, double c, double d, double e);
    void setConvertedDamage(double value, uint8_t element);
    void setAttackInfo(uint16_t value, uint8_t element);
    void setFlatDamageHealing(uint16_t value);
    void setInventoryItem(uint8_t slot, const ItemPtr& item);
    void setInventoryItemCounts(const std::map<std::pair<uint16_t, uint8_t>, uint32_t>& counts)
    {
        m_inventoryItemCounts = counts;
    }
    void setSupplyStashAvailable(bool available) { m_supplyStashAvailable = available; }
    void showMultiOfflineTrainingDialog();
    void takeScreenshot(uint8_t type);

    uint64_t getStates() const { return m_states; }
    // Skills above 16 answer 0.
    uint16_t getSkillLevel(uint8_t skill) const { return skill < SkillCount ? m_skills[skill].level : 0; }
    uint16_t getSkillBaseLevel(uint8_t skill) const { return skill < SkillCount ? m_skills[skill].baseLevel : 0; }
    uint16_t getSkillLevelPercent(uint8_t skill) const { return skill < SkillCount ? m_skills[skill].levelPercent : 0; }
    uint32_t getHealth() const { return m_health; }
    uint32_t getMaxHealth() const { return m_maxHealth; }
    uint32_t getFreeCapacity() const { return m_freeCapacity; }
    uint32_t getTotalCapacity() const { return m_totalCapacity; }
    uint32_t getBaseCapacity() const { return m_baseCapacity; }
    uint64_t getExperience() const { return m_experience; }
    uint16_t getLevel() const { return m_level; }
    uint16_t getLevelPercent() const;
    uint32_t getMana() const { return m_mana; }
    uint32_t getMaxMana() const { return m_maxMana; }
    uint32_t getManaShield() const { return m_manaShield; }
    uint32_t getMaxManaShield() const { return m_maxManaShield; }
    uint16_t getMagicLevel() const { return m_magicLevel; }
    uint16_t getMagicLevelPercent() const { return m_magicLevelPercent; }
    uint16_t getBaseMagicLevel() const { return m_baseMagicLevel; }
    uint8_t getSoul() const { return m_soul; }
    uint16_t getStamina() const { return m_stamina; }
    uint16_t getOfflineTrainingTime() const { return m_offlineTrainingTime; }
    uint16_t getRegenerationTime() const { return m_regenerationTime; }
    uint16_t getStoreExpBoostTime() const { return m_storeExpBoostTime; }
    uint16_t getBlessings() const { return m_blessings; }
    uint8_t getHarmony() const { return m_harmony; }
    // Slots above 15 answer null.
    ItemPtr getInventoryItem(uint8_t slot) const
    {
        return slot < InventorySlotCount ? m_inventoryItems[slot] : nullptr;
    }
    uint64_t getResourceBalance(uint8_t type) const;
    uint64_t getTotalMoney() const { return getResourceBalance(0) + getResourceBalance(1); }
    bool hasEquippedItemId(uint16_t itemId, uint8_t tier) const;
    uint32_t getInventoryCount(uint16_t itemId, uint8_t tier) const;
    bool hasSight(const Position& position) const;
    bool isPremium() const { return m_premium; }
    bool isKnown() const { return m_known; }
    bool isPending() const { return m_pending; }
    bool isSerene() const { return m_serene; }
    bool isSupplyStashAvailable() const { return m_supplyStashAvailable; }
    bool isManaShieldVocation() const;
    bool isHarmonyVocation() const;

private:
    // Stores a statistic and raises its event with the new value, then the old
    // one; false, and nothing raised, when the value did not change.
    template<typename T>
    bool changeStatistic(T& field, T value, std::string_view event);
    // The same for two values set together (a value and its maximum, a level
    // and its percent): the event gets both new values, then both old ones.
    template<typename T>
    bool changeStatisticPair(T& field, T value, T& second, T secondValue, std::string_view event);

    struct Skill
    {
        uint16_t level = 0;
        uint16_t baseLevel = 0;
        uint16_t levelPercent = 0;
    };

    LocalPlayerPtr self() { return std::static_pointer_cast<LocalPlayer>(asLuaObject()); }
    void requestPath(const Position& start, const Position& destination);
    void onPathFound(uint8_t status, std::vector<Zrc::Direction> directions, const Position& start,
                     const Position& destination);

    Position m_lastAutoWalkPosition;
    Position m_autoWalkDestination;
    std::deque<Position> m_preWalks;
    ScheduledEventPtr m_adjustInvalidPosEvent;
    ScheduledEventPtr m_autoWalkEvent;
    int64_t m_walkLockExpiration = 0;
    bool m_premium = false;
    bool m_known = false;
    bool m_pending = false;
    bool m_serverWalking = false;
    bool m_serene = false;
    bool m_supplyStashAvailable = false;
    std::array<ItemPtr, InventorySlotCount> m_inventoryItems;
    std::array<Skill, SkillCount> m_skills;
    std::vector<uint16_t> m_spells;
    std::map<uint8_t, uint64_t> m_resourceBalances;
    std::map<uint8_t, double> m_combatAbsorbValues;
    std::map<uint8_t, uint16_t> m_experienceRates;
    std::map<std::pair<uint16_t, uint8_t>, uint32_t> m_inventoryItemCounts;
    uint8_t m_autoWalkRetries = 0;
    uint64_t m_states = 0;
    uint16_t m_blessings = 0;
    uint8_t m_blessingsStatus = 0;
    uint32_t m_freeCapacity = 0;
    uint32_t m_totalCapacity = 0;
    uint32_t m_baseCapacity = 0;
    uint32_t m_health = 0;
    uint32_t m_maxHealth = 0;
    uint64_t m_experience = 0;
    uint16_t m_level = 0;
    uint16_t m_levelPercent = 0;
    uint32_t m_mana = 0;
    uint32_t m_maxMana = 0;
    uint32_t m_manaShield = 0;
    uint32_t m_maxManaShield = 0;
    uint16_t m_magicLevel = 0;
    uint16_t m_magicLevelPercent = 0;
    uint16_t m_baseMagicLevel = 0;
    uint8_t m_soul = 0;
    uint16_t m_stamina = 0;
    uint16_t m_regenerationTime = 0;
    uint16_t m_offlineTrainingTime = 0;
    uint16_t m_storeExpBoostTime = 0;
    uint8_t m_harmony = 0;
    uint16_t m_flatDamageHealing = 0;
    std::pair<uint16_t, uint8_t> m_attackInfo{0, 0};
    std::pair<double, uint8_t> m_convertedDamage{0.0, 0};
    std::array<double, 5> m_imbuements{};
    std::tuple<uint16_t, uint16_t, uint16_t, double, double, uint16_t> m_defenseInfo{0, 0, 0, 0.0, 0.0, 0};
    std::array<double, 3> m_forgeBonuses{};
};
