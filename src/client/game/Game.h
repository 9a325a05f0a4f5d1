#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/GameProfile.h"
#include "client/game/BestiaryRecords.h"
#include "client/game/CyclopediaRecords.h"
#include "client/game/GameRecords.h"
#include "client/game/MessageModes.h"
#include "client/game/TrackerRecords.h"
#include "client/game/WindowRequestKinds.h"

#include <functional>
#include <memory>
#include <system_error>
#include <tuple>
#include <vector>

class Position;
class ProtocolGame;
class ScheduledEvent;

#include <map>
#include <memory>

#include "client/map/Direction.h"

class Container;
class Creature;
class Item;
class LocalPlayer;
class Outfit;
class Thing;
using ThingPtr = std::shared_ptr<Thing>;
using ContainerPtr = std::shared_ptr<Container>;
using CreaturePtr = std::shared_ptr<Creature>;
using ItemPtr = std::shared_ptr<Item>;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;

// The client's model of one game session.
class Game
{
public:
    // The feature set: numbers 0 to 137. A larger number is no feature and
    // throws std::out_of_range, which a script sees as an error of its call.
    bool getFeature(uint8_t feature) const;
    void enableFeature(uint8_t feature) { setFeature(feature, true); }
    void disableFeature(uint8_t feature) { setFeature(feature, false); }
    void setFeature(uint8_t feature, bool enabled);

    // The client version chooses the layout of every message and data file;
    // the protocol version the message modes. Each is 0 or from 740 up to the
    // game configuration's last supported version; anything else, or a change
    // while online, throws stdext::exception and changes nothing. A new client
    // version clears every feature, so scripts enable features after it.
    uint16_t getClientVersion() const { return m_profile.clientVersion; }
    void setClientVersion(uint16_t version);
    uint16_t getProtocolVersion() const { return m_profile.protocolVersion; }
    void setProtocolVersion(uint16_t version);
    // Sprite sheets in place of sprite files: a protocol above 1280 without
    // the hybrid asset mode (feature 100).
    bool isUsingProtobuf() const { return m_profile.isUsingProtobuf(); }
    // The versions, features and server beat as one value, for the readers
    // of data files; it follows every change made here.
    const Zrc::GameProfile& getProfile() const { return m_profile; }

    bool isOnline() const { return m_online; }

    // The world name is announced first on a connection from version 1200.
    const std::string& getWorldName() const { return m_worldName; }
    void setWorldName(std::string_view name) { m_worldName = name; }

    // Lets the network layer, which sits below the client, read both.
    void installSessionInfo();

    // ---- The session: login or replay, game start and end, keep-alive ----
    // Every stage is announced as an event of the script table "g_game".

    void init();
    void terminate();

    // Throws stdext::exception when a session exists already, the protocol
    // version is 0, or the record file cannot be made or read.
    void loginWorld(const std::string& account, const std::string& password, const std::string& worldName,
                    const std::string& worldHost, uint16_t worldPort, const std::string& characterName,
                    const std::string& authenticatorToken, const std::string& sessionKey,
                    const std::string& recordFile);
    void playRecord(const std::string& file);
    void safeLogout();
    void forceLogout();
    void cancelLogin();
    void ping();

    bool isLogging() const { return !m_online && m_protocolGame; }
    bool isDead() const { return m_dead; }
    // Data came within the last five seconds.
    bool isConnectionOk() const;
    uint16_t getOs() const;
    void setCustomOs(uint16_t os) { m_customOs = os; }

    const std::shared_ptr<ProtocolGame>& getProtocolGame() const { return m_protocolGame; }
    const std::string& getCharacterName() const { return m_characterName; }
    uint8_t getFightMode() const { return m_fightMode; }
    uint8_t getChaseMode() const { return m_chaseMode; }
    uint8_t getPVPMode() const { return m_pvpMode; }
    bool isSafeFight() const { return m_safeFight; }
    uint16_t getServerBeat() const { return m_profile.serverBeat; }
    int64_t getPing() const { return m_ping; }
    bool canReportBugs() const { return m_canReportBugs; }
    bool canExivaOptions() const { return m_canUseExivaOptions; }
    const UnjustifiedPoints& getUnjustifiedPoints() const { return m_unjustifiedPoints; }
    uint8_t getOpenPvpSituations() const { return m_openPvpSituations; }
    uint8_t getWalkMaxSteps() const { return m_walkMaxSteps; }
    void setWalkMaxSteps(uint8_t steps) { m_walkMaxSteps = steps; }
    void setPingDelay(uint16_t delay) { m_pingDelay = delay; }
    const std::vector<uint8_t>& getGMActions() const { return m_gmActions; }
    bool isGM() const { return !m_gmActions.empty(); }
    int32_t getRecivedPacketsCount() const;
    int32_t getRecivedPacketsSize() const;
    int32_t getPingsSent() const { return m_pingsSent; }
    int32_t getPingsReceived() const { return m_pingsReceived; }

    // The microsecond clock of the ping timer; tests set their own.
    void setPingClock(std::function<int64_t()> clock) { m_pingClock = std::move(clock); }

    // Called by the protocol.
    void processLogin();
    void processPendingGame();
    void processEnterGame();
    void processGameStart();
    void processGameEnd();
    void processDeath(uint8_t deathType, uint8_t penalty);
    void processSessionEnd(uint8_t reason);
    void processLoginError(const std::string& message);
    void processLoginAdvice(const std::string& message);
    void processLoginWait(const std::string& message, uint8_t seconds);
    void processUpdateNeeded(const std::string& signature);
    void processPing();
    void processPingBack();
    void processConnectionError(const std::error_code& error);
    void processDisconnect();
    void processGMActions(const std::vector<uint8_t>& actions);
    // Texts are views: the parsers hand over the message's own bytes, and the
    // scripts get copies.
    void processTalk(std::string_view name, uint16_t level, uint8_t mode, std::string_view text, uint16_t channelId,
                     const Position& position);
    void processTextMessage(uint8_t mode, std::string_view text);
    void processPlayerModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode);
    void processPlayerHelpersUpdate(uint16_t helpers);
    // The server refused the local player's step.
    void processWalkCancel(Zrc::Direction direction);
    // With feature 22: the first letter and each one after a blank in upper case.
    std::string capitalizeCreatureName(std::string_view name) const;
    void setServerBeat(uint16_t beat) { m_profile.serverBeat = beat; }
    void setCanReportBugs(bool can) { m_canReportBugs = can; }
    void setCanUseExivaOptions(bool can) { m_canUseExivaOptions = can; }

    // ---- The world as the server shows it ----
    // The player's own creature (made by each login or replay, dropped by
    // the reset), the open containers and whether tiles raise their thing
    // events. The plain setters serve tests.
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }
    void setLocalPlayer(const LocalPlayerPtr& player) { m_localPlayer = player; }
    ContainerPtr getContainer(int id) const;
    // A closed container leaves its id with a null entry.
    const std::map<int, ContainerPtr>& getContainers() const { return m_containers; }
    // A null container closes the id.
    void setContainer(int id, const ContainerPtr& container);
    // The lowest id with no open container; at most 255, the last id the
    // wire can name.
    int getNextFreeContainerId() const;
    static constexpr int MaxContainerId = 255;

    // Inventory and container messages (Game.cpp). Messages for an id with
    // no open container change nothing.
    void processInventoryChange(uint8_t slot, const ItemPtr& item);
    void processOpenContainer(uint8_t containerId, const ItemPtr& containerItem, const std::string& name,
                              uint8_t capacity, bool hasParent, const std::vector<ItemPtr>& items, bool isUnlocked,
                              bool hasPages, uint16_t containerSize, uint16_t firstIndex);
    void processCloseContainer(uint8_t containerId);
    void processContainerAddItem(uint8_t containerId, const ItemPtr& item, uint16_t slot);
    void processContainerUpdateItem(uint8_t containerId, uint16_t slot, const ItemPtr& item);
    void processContainerRemoveItem(uint8_t containerId, uint16_t slot, const ItemPtr& lastItem);
    bool isTileThingLuaCallbackEnabled() const { return m_tileThingLuaCallback; }
    void enableTileThingLuaCallback(bool enabled) { m_tileThingLuaCallback = enabled; }

    // ---- Trades, channels, texts and dialogs the server opens ----
    // Each raises the g_game event of its stem with its arguments and keeps
    // nothing (GameTradeEvents.cpp, GameTalkEvents.cpp). Entries are tuples:
    // scripts see each as a list in this order.
    // (item, name, weight, buy price, sell price)
    using NpcOffer = std::tuple<ItemPtr, std::string, uint32_t, uint32_t, uint32_t>;
    // (item, amount)
    using PlayerGood = std::tuple<ItemPtr, uint16_t>;
    // (channel id, name)
    using ChannelEntry = std::tuple<uint16_t, std::string>;
    // (id, text): a modal dialog's buttons and choices.
    using DialogEntry = std::tuple<uint8_t, std::string>;
    void processOpenNpcTrade(const std::vector<NpcOffer>& offers);
    void processPlayerGoods(uint64_t money, const std::vector<PlayerGood>& goods);
    void processCloseNpcTrade();
    void processOwnTrade(const std::string& name, const std::vector<ItemPtr>& items);
    void processCounterTrade(const std::string& name, const std::vector<ItemPtr>& items);
    void processCloseTrade();
    void processChannelList(const std::vector<ChannelEntry>& channels);
    void processOpenChannel(uint16_t channelId, const std::string& name);
    void processOpenPrivateChannel(const std::string& name);
    void processOpenOwnPrivateChannel(uint16_t channelId, const std::string& name);
    void processCloseChannel(uint16_t channelId);
    void processRuleViolationChannel(uint16_t channelId);
    void processRuleViolationRemove(const std::string& name);
    void processRuleViolationCancel(const std::string& name);
    void processRuleViolationLock();
    void processEditText(uint32_t id, uint32_t itemId, uint16_t value, const std::string& text,
                         const std::string& secondText, const std::string& thirdText);
    void processEditList(uint32_t id, uint8_t kind, const std::string& text);
    void processModalDialog(uint32_t id, const std::string& title, const std::string& message,
                            const std::vector<DialogEntry>& buttons, uint8_t buttonA, uint8_t buttonB,
                            const std::vector<DialogEntry>& choices, bool priority);

    // ---- Actions: walking, attacking and following (GameActions.cpp) ----
    // Every action needs a game online with a living local player and a
    // connected sender; otherwise it does nothing.
    bool isActionAllowed() const;
    // Sends a path of at most 127 steps, pre-walking its first one.
    void autoWalk(const std::vector<Zrc::Direction>& directions, const Position& start);
    void stop();
    // A null creature, or the one attacked already, stops the attack.
    void attack(CreaturePtr creature);
    void follow(CreaturePtr creature);
    void cancelAttack() { attack(nullptr); }
    void cancelFollow() { follow(nullptr); }
    bool isAttacking() const;
    bool isFollowing() const;
    const CreaturePtr& getAttackingCreature() const { return m_attackingCreature; }
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    void processAttackingCreatureChange(const CreaturePtr& creature);
    void processFollowingCreatureChange(const CreaturePtr& creature);
    void sendTyping(bool typing);
    // Tests install a protocol replaying to their own packet player.
    void setProtocolGame(std::shared_ptr<ProtocolGame> protocol) { m_protocolGame = std::move(protocol); }

    // Walking, turning, things and containers (GameObjectActions.cpp).
    // False for direction 8, which is no step.
    bool walk(Zrc::Direction direction);
    void forceWalk(Zrc::Direction direction);
    void turn(Zrc::Direction direction);
    void sendGmTeleport(const Position& position);
    void changeMapAwareRange(uint8_t xRange, uint8_t yRange);
    void look(const ThingPtr& thing, bool isBattleList);
    void move(const ThingPtr& thing, const Position& toPosition, int count);
    void moveToParentContainer(const ThingPtr& thing, int count);
    void rotate(const ThingPtr& thing);
    void wrap(const ThingPtr& thing);
    void use(const ThingPtr& thing);
    void useInventoryItem(uint16_t itemId);
    void useWith(const ItemPtr& item, const ThingPtr& target);
    void useInventoryItemWith(uint16_t itemId, const ThingPtr& target);
    void equipItem(const ItemPtr& item);
    void equipItemId(uint16_t itemId, uint8_t value);
    void mount(bool mount);
    // The container id the server opens the item under, or -1 when refused.
    int open(const ItemPtr& item, const ContainerPtr& previousContainer);
    void openParent(const ContainerPtr& container);
    void close(const ContainerPtr& container);
    void refreshContainer(const ContainerPtr& container);
    void browseField(const Position& position);
    void seekInContainer(uint8_t containerId, uint16_t index);
    // By ascending container id; subtype -1 matches any.
    ItemPtr findItemInContainers(uint16_t itemId, int subType, uint8_t tier) const;
    // Inventory slots 1 to 15 first, then the open containers.
    ItemPtr findCarriedItem(uint16_t itemId, int subType) const;
    void cancelAttackAndFollow();
    void setFightMode(uint8_t mode);
    void setChaseMode(uint8_t mode);
    void setSafeFight(bool on);
    void setPVPMode(uint8_t mode);

    // Talking, the party, the outfit, VIPs, trades and reports (GameSocialActions.cpp).
    struct Vip
    {
        std::string name;
        int status = 0;
        std::string description;
        uint32_t iconId = 0;
        bool notifyLogin = false;
        std::vector<uint8_t> groups;
    };
    const std::map<uint32_t, Vip>& getVips() const { return m_vips; }
    void talk(const std::string& message);
    void talkChannel(Zrc::MessageMode mode, uint16_t channelId, const std::string& message);
    void talkPrivate(Zrc::MessageMode mode, const std::string& receiver, const std::string& message);
    void requestChannels();
    void joinChannel(uint16_t channelId);
    void leaveChannel(uint16_t channelId);
    void openPrivateChannel(const std::string& receiver);
    void closeNpcChannel();
    void openOwnChannel();
    void inviteToOwnChannel(const std::string& name);
    void excludeFromOwnChannel(const std::string& name);
    void partyInvite(uint32_t creatureId);
    void partyJoin(uint32_t creatureId);
    void partyRevokeInvitation(uint32_t creatureId);
    void partyPassLeadership(uint32_t creatureId);
    void partyLeave();
    void partyShareExperience(bool active);
    void sendPartyAnalyzerReset();
    void sendPartyAnalyzerPriceType();
    void sendPartyAnalyzerPriceValue();
    void requestOutfit();
    void changeOutfit(const Outfit& outfit);
    void addVip(const std::string& name);
    void removeVip(uint32_t playerId);
    void editVip(uint32_t playerId, const std::string& description, uint32_t iconId, bool notifyLogin,
                 const std::vector<uint8_t>& groupIds);
    void editVipGroups(uint8_t action, uint8_t groupId, const std::string& name);
    void requestTrade(const ItemPtr& item, const CreaturePtr& creature);
    void inspectTrade(bool counterOffer, uint8_t index);
    void acceptTrade();
    void rejectTrade();
    void inspectNpcTrade(const ItemPtr& item);
    void buyItem(const ItemPtr& item, uint16_t amount, bool ignoreCapacity, bool buyWithBackpack);
    void sellItem(const ItemPtr& item, uint16_t amount, bool ignoreEquipped);
    void closeNpcTrade();
    void editText(uint32_t id, const std::string& text);
    void editList(uint32_t id, uint8_t listType, const std::string& text);
    void openRuleViolation(const std::string& reporter);
    void closeRuleViolation(const std::string& reporter);
    void cancelRuleViolation();
    void reportBug(const std::string& comment);
    void reportRuleViolation(const std::string& target, uint8_t reason, uint8_t action, const std::string& comment,
                             const std::string& statement, uint16_t statementId, bool ipBanishment);
    // Needs only a protocol, online or not.
    void debugReport(const std::string& a, const std::string& b, const std::string& c, const std::string& d);
    void requestQuestLog();
    void requestQuestLine(uint16_t questId);
    void answerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice);
    void requestItemInfo(const ItemPtr& item, uint8_t index);

    // ---- The player's standing and character windows as the server tells
    // them (GamePlayerEvents.cpp). Each raises the event of its name on
    // "g_game"; the first few keep a value and raise only on a change. ----
    // While an action is allowed: a new count is kept and announced.
    void processOpenPvpSituationsChange(uint8_t count);
    // The same, with feature 68 on.
    void processUnjustifiedPointsChange(const UnjustifiedPoints& points);
    // An unknown id gets an entry of its own.
    void processVipStateChange(uint32_t id, uint32_t status);
    void processAddVip(uint32_t id, const std::string& name, uint32_t status, const std::string& description,
                       uint32_t icon, bool notify, const std::vector<uint8_t>& groups);
    // Hands the scripts a creature wearing the outfit, with the player's
    // effects, and with feature 12 one for the mount.
    void processOpenOutfitWindow(const Outfit& outfit, const std::vector<OutfitEntry>& outfits,
                                 const std::vector<MountEntry>& mounts, const std::vector<AppearanceEntry>& familiars,
                                 const std::vector<AppearanceEntry>& wings, const std::vector<AppearanceEntry>& auras,
                                 const std::vector<AppearanceEntry>& effects,
                                 const std::vector<AppearanceEntry>& shaders);
    // The server ended the attack: sequence 0 ends any, another only the
    // request it answers.
    void processCancelAttack(uint32_t sequence);
    void processInspectionState(uint32_t playerId, uint8_t state);
    void processParseItemDetail(const ItemInspection& inspection);
    void processQuestLog(const std::vector<QuestEntry>& quests);
    void processQuestLine(uint16_t questId, const std::vector<QuestMission>& missions);
    void processAddAutomapFlag(const Position& position, uint8_t type, const std::string& description);
    void processRemoveAutomapFlag(const Position& position, uint8_t type, const std::string& description);
    void processTutorialHint(uint8_t hintId);
    void processVipGroupChange(const std::vector<VipGroup>& groups, uint8_t value);
    // One page of the highscore list (GameProgressEvents.cpp): vocations
    // and categories as {id, name}, entries as {rank, name, title, vocation,
    // world, level, flag, points}.
    void processProcessHighscores(const std::string& world, const std::string& secondWorld, uint8_t worldByte,
                                  uint8_t secondWorldByte,
                                  const std::vector<std::tuple<uint32_t, std::string>>& vocations,
                                  const std::vector<std::tuple<uint8_t, std::string>>& categories, uint16_t page,
                                  uint16_t pageCount, const std::vector<HighscoreEntry>& entries,
                                  uint32_t updateTime);

    // ---- The bestiary, bosstiary and the character's sheet as the server
    // tells them (GameCharacterEvents.cpp): each raises the event of its
    // stem on "g_game" with the records as tables. ----
    void processParseBestiaryRaces(const std::vector<BestiaryRaceData>& classes);
    void processParseBestiaryOverview(const std::string& className,
                                      const std::vector<BestiaryOverviewMonster>& monsters, uint16_t value);
    void processUpdateBestiaryMonsterData(const BestiaryMonsterData& page);
    void processUpdateBestiaryCharmsData(const BestiaryCharmsData& charms);
    void processParseSendBosstiary(const std::vector<BosstiaryData>& bosses);
    void processParseBosstiarySlots(const BosstiarySlotsData& slots);
    // (level, base level, percent) for each of the seven skills.
    using SheetSkill = std::tuple<uint16_t, uint16_t, uint16_t>;
    // (skill number, value)
    using NumberedSkill = std::tuple<uint8_t, uint16_t>;
    void processParseCyclopediaCharacterGeneralStats(const CyclopediaCharacterGeneralStats& stats,
                                                     const std::vector<SheetSkill>& skills,
                                                     const std::vector<std::tuple<uint8_t, uint16_t>>& pairs);
    void processParseCyclopediaCharacterCombatStats(const CyclopediaCharacterCombatStats& stats, double value,
                                                    const std::vector<NumberedSkill>& specialSkills,
                                                    const std::vector<NumberedSkill>& extendedSkills,
                                                    const std::vector<uint16_t>& values,
                                                    const std::vector<std::tuple<uint8_t, uint16_t>>& pairs,
                                                    const std::vector<std::tuple<uint16_t, uint16_t>>& widePairs);
    void processCyclopediaCharacterRecentDeaths(const std::vector<RecentDeathEntry>& deaths);
    void processCyclopediaCharacterRecentKills(const std::vector<RecentPvpKillEntry>& kills);
    void processUpdateCyclopediaCharacterItemSummary(const CyclopediaCharacterItemSummary& summary);
    void processParseCyclopediaCharacterAppearances(const CyclopediaCharacterColors& colors,
                                                    const std::vector<CharacterOutfitEntry>& outfits,
                                                    const std::vector<CharacterMountEntry>& mounts,
                                                    const std::vector<CharacterFamiliarEntry>& familiars);
    void processParseCyclopediaCharacterInspection(const CharacterInspection& inspection);
    void processParseCyclopediaCharacterBadges(uint8_t first, uint8_t second, uint8_t third, const std::string& text,
                                               const std::vector<std::tuple<uint32_t, std::string>>& badges);
    void processCyclopediaCharacterOffenceStats(const CyclopediaCharacterOffenceStats& stats);
    void processCyclopediaCharacterDefenceStats(const CyclopediaCharacterDefenceStats& stats);
    void processCyclopediaCharacterMiscStats(const CyclopediaCharacterMiscStats& stats);

    // The feature windows' requests (GameWindowActions.cpp): each passes its
    // arguments to one message; the task board picks its option here.
    void leaveMarket();
    void browseMarket(uint8_t browseKind, uint16_t itemId, uint8_t tier);
    void createMarketOffer(uint8_t offerKind, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                           uint8_t flag);
    void cancelMarketOffer(uint32_t timestamp, uint16_t counter);
    void acceptMarketOffer(uint32_t timestamp, uint16_t counter, uint16_t amount);
    void openStore(uint8_t value, const std::string& category);
    void sendRequestStoreHome();
    void sendRequestStorePremiumBoost();
    void requestStoreOffers(const std::string& category, const std::string& subcategory, uint8_t first,
                            uint8_t second);
    void sendRequestUsefulThings(uint8_t id);
    void sendRequestStoreOfferById(uint32_t offerId, uint8_t first, uint8_t second);
    void sendRequestStoreSearch(const std::string& text, uint8_t first, uint8_t second);
    void buyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& text, uint8_t value,
                       const std::string& secondText);
    void openTransactionHistory(uint8_t value);
    void requestTransactionHistory(uint32_t first, uint32_t second);
    void transferCoins(const std::string& recipient, uint16_t amount);
    void preyRequest();
    void preyAction(uint8_t slot, uint8_t action, uint16_t value);
    void bountyPreferredAction(uint8_t type, uint16_t first, uint16_t second);
    void bountyTalismanUpgrade(uint8_t pathIndex);
    void taskHuntingShopPurchase(uint8_t value);
    void taskHuntingShopRequest();
    void weeklyTaskAction(uint8_t type, uint16_t value);
    void bountyTaskAction(uint8_t type, uint16_t value);
    void soulsealFightAction(uint16_t monsterId);
    void forgeRequest(Zrc::ForgeAction_t action, bool first, uint16_t second, uint8_t third, uint16_t fourth,
                      bool fifth, bool sixth);
    void sendForgeBrowseHistoryRequest(uint16_t page);
    void openPortableForgeRequest();
    void imbuementDurations(bool flag);
    void selectImbuementItem(uint16_t itemId, const Position& position, uint8_t stackPos);
    void selectImbuementScroll();
    void applyImbuement(uint8_t slot, uint32_t imbuementId, bool flag);
    void clearImbuement(uint8_t slot);
    void closeImbuingWindow();
    void sendTutorialChangeVocation(uint8_t vocation);
    void sendStartOfflineTraining(uint8_t choice);
    void sendExivaOptions(bool first, bool second, bool third, bool fourth, bool fifth, bool sixth,
                          const std::vector<std::string>& firstList, const std::vector<std::string>& secondList,
                          const std::vector<std::string>& thirdList, const std::vector<std::string>& fourthList);
    void stashStowItem(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos,
                       uint8_t stowKind);
    void stashWithdraw(uint16_t itemId, uint32_t count, uint8_t value);
    void sendQuickLoot(uint8_t variant, const ItemPtr& item);
    void openContainerQuickLoot(uint8_t action, uint8_t value, const Position& position, uint16_t itemId,
                                uint8_t stackPos, bool lastValue);
    void requestQuickLootBlackWhiteList(uint8_t filter, uint16_t count, const std::vector<uint16_t>& itemIds);
    void requestBless();
    void sendOpenRewardWall();
    void requestOpenRewardHistory();
    void requestGetRewardDaily(uint8_t flag, const std::map<uint16_t, uint8_t>& items);
    void requestBestiary();
    void requestBestiaryOverview(const std::string& className, bool byList, const std::vector<uint16_t>& raceIds);
    void requestBestiarySearch(uint16_t raceId);
    void BuyCharmRune(uint8_t charmId, uint8_t value, uint16_t raceId);
    void sendStatusTrackerBestiary(uint16_t raceId, bool flag);
    void requestBosstiaryInfo();
    void requestBossSlootInfo();
    void requestBossSlotAction(uint8_t value, uint32_t bossId);
    void sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, bool first, bool second, uint8_t value);
    void requestCharacterInfo(uint32_t playerId, Zrc::CyclopediaCharacterInfoType_t infoType, uint16_t first,
                              uint16_t second);
    void sendCyclopediaHouseAuction(Zrc::CyclopediaHouseAuctionType_t action, uint32_t first, uint32_t second,
                                    uint64_t value, const std::string& text);
    void inspectCharacter(uint32_t playerId, uint8_t value);
    void inspectionObject(Zrc::InspectObjectTypes type, uint16_t id, uint8_t value);
    void inspectionNormalObject(const Position& position);
    void requestHighscore(uint8_t first, uint8_t second, uint32_t vocationId, const std::string& worldName,
                          uint8_t third, uint8_t fourth, uint16_t page, uint8_t fifth);
    void openWheel(uint32_t playerId);
    void sendApplyWheelPoints(const std::vector<uint16_t>& points, uint16_t greenGem, uint16_t redGem,
                              uint16_t aquaGem, uint16_t purpleGem);
    void gemAction(uint8_t actionType, uint16_t param, uint8_t pos);
    void sendWeaponProficiencyAction(uint8_t action, uint16_t itemId);
    void sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& first,
                                    const std::vector<uint8_t>& second);

private:
    // The fight modes changed by one action: sent together, then announced.
    template <typename T>
    void changeMode(T& member, T value, const char* event);
    // What an attack or follow request carries, after the auto-walk it ends:
    // a running count, or from 963 on the target's id (kept for nobody).
    uint32_t nextTargetSequence(const CreaturePtr& creature);

    // False for the current version; throws when the change is refused.
    bool isVersionChange(uint16_t current, uint16_t version, std::string_view what) const;

    void resetGameStates();
    void checkConnection();
    void schedulePing();
    void checkCanLogin() const;

    // ---- Session state ----
    std::shared_ptr<ProtocolGame> m_protocolGame;
    uint8_t m_fightMode = 2;
    uint8_t m_chaseMode = 0;
    uint8_t m_pvpMode = 0;
    uint16_t m_customOs = 0;
    UnjustifiedPoints m_unjustifiedPoints;
    std::shared_ptr<ScheduledEvent> m_pingEvent;
    std::shared_ptr<ScheduledEvent> m_connectionCheckEvent;
    bool m_dead = false;
    bool m_connectionFailing = false;
    bool m_safeFight = true;
    bool m_canReportBugs = false;
    bool m_canUseExivaOptions = false;
    uint8_t m_walkMaxSteps = 1;
    uint8_t m_openPvpSituations = 0;
    uint16_t m_pingDelay = 1000;
    int32_t m_pingsSent = 0;
    int32_t m_pingsReceived = 0;
    std::string m_characterName;
    std::vector<uint8_t> m_gmActions;
    std::function<int64_t()> m_pingClock;
    int64_t m_pingStart = 0;
    int64_t m_ping = -1;
    CreaturePtr m_attackingCreature;
    CreaturePtr m_followingCreature;
    uint32_t m_seq = 0;
    // ---- End of session state ----

    bool m_online = false;
    Zrc::GameProfile m_profile;
    std::string m_worldName;

    // ---- The world as the server shows it ----
    LocalPlayerPtr m_localPlayer;
    std::map<int, ContainerPtr> m_containers;
    bool m_tileThingLuaCallback = false;
    std::map<uint32_t, Vip> m_vips;
};

extern Game g_game;
