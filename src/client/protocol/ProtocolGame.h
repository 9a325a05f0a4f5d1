#pragma once

#include "client/game/DailyRewardRecords.h"
#include "client/game/BestiaryRecords.h"
#include "client/game/GameRecords.h"
#include "client/game/ImbuementRecords.h"
#include "client/game/MarketRecords.h"
#include "client/game/WindowRequestKinds.h"
#include "client/game/MessageModes.h"
#include "client/map/Direction.h"
#include "client/map/Position.h"
#include "client/core/Outfit.h"
#include "framework/net/Protocol.h"

#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Creature;
class Item;
class LocalPlayer;
class Paperdoll;
class ProtocolGame;
class Thing;
using CreaturePtr = std::shared_ptr<Creature>;
using ItemPtr = std::shared_ptr<Item>;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
using PaperdollPtr = std::shared_ptr<Paperdoll>;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;
using ThingPtr = std::shared_ptr<Thing>;

// Where the sounds that magic-effect messages name are played: g_sounds,
// unless another sink is installed.
class ProtocolSoundSink
{
public:
    virtual ~ProtocolSoundSink() = default;
    virtual void playSound(uint8_t source, uint16_t soundEffectId, const Position& position);
    virtual void playSecondarySound(uint8_t first, uint8_t source, uint16_t soundEffectId, const Position& position);
};

// The client's side of one game session: sends the login packet once the
// connection is up, reads every server message opcode by opcode and hands
// each opcode to its parser, and writes the client's messages.
//
// The credentials live only until the login packet is written: they are wiped
// then, and never logged or recorded.
class ProtocolGame : public Protocol
{
public:
    using Parser = void (ProtocolGame::*)(const InputMessagePtr&);

    ProtocolGame() = default;
    ~ProtocolGame() override;

    // Stores the credentials and connects; the login packet leaves from onConnect.
    void login(const std::string& accountName, const std::string& password, const std::string& host, uint16_t port,
               const std::string& characterName, const std::string& authenticatorToken, const std::string& sessionKey);
    // Records the session; the login packet reaches the record as its opcode only.
    void recordTo(std::shared_ptr<PacketRecording> recorder);

    void sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom);
    void sendEnterGame();
    void sendLogout();
    void sendPing();
    void sendPingBack();
    void sendFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode);
        // Movement and combat (ProtocolGameSendMovement.cpp).
    void sendAutoWalk(const std::vector<Zrc::Direction>& path);
    void sendStop();
    void sendAttack(uint32_t creatureId, uint32_t sequence);
    void sendFollow(uint32_t creatureId, uint32_t sequence);
    void sendTyping(bool typing);
    void sendWalkNorth();
    void sendWalkEast();
    void sendWalkSouth();
    void sendWalkWest();
    void sendWalkNorthEast();
    void sendWalkSouthEast();
    void sendWalkSouthWest();
    void sendWalkNorthWest();
    void sendTurnNorth();
    void sendTurnEast();
    void sendTurnSouth();
    void sendTurnWest();
    void sendGmTeleport(const Position& position);
    void sendMove(const Position& from, uint16_t thingId, uint8_t stackPos, const Position& to, uint16_t count);
    void sendUseItem(const Position& position, uint16_t itemId, uint8_t stackPos, uint8_t containerId);
    void sendUseItemWith(const Position& position, uint16_t itemId, uint8_t stackPos, const Position& toPosition,
                         uint16_t toThingId, uint8_t toStackPos);
    void sendUseOnCreature(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId);
    void sendRotateItem(const Position& position, uint16_t itemId, uint8_t stackPos);
    void sendWrapItem(const Position& position, uint16_t itemId, uint8_t stackPos);
    void sendLook(const Position& position, uint16_t thingId, uint8_t stackPos);
    void sendLookCreature(uint32_t creatureId);
    void sendCloseContainer(uint8_t containerId);
    void sendOpenParentContainer(uint8_t containerId);
    void sendRefreshContainer(uint8_t containerId);
    void sendBrowseField(const Position& position);
    void sendSeekInContainer(uint8_t containerId, uint16_t index);
    void sendCancelAttackAndFollow();
    void sendEquipItem(uint16_t itemId, uint16_t countOrSubType);
    void sendEquipItemWithTier(uint16_t itemId, uint8_t tier);
    void sendMountStatus(bool mount);
    void sendChangeMapAwareRange(uint8_t xRange, uint8_t yRange);

    // Talking, the party, the outfit, VIPs, trades, texts and reports
    // (ProtocolGameSendSocial.cpp).
    void sendTalk(Zrc::MessageMode mode, uint16_t channelId, const std::string& receiver, const std::string& text);
    void sendRequestChannels();
    void sendJoinChannel(uint16_t channelId);
    void sendLeaveChannel(uint16_t channelId);
    void sendOpenPrivateChannel(const std::string& receiver);
    void sendCloseNpcChannel();
    void sendOpenOwnChannel();
    void sendInviteToOwnChannel(const std::string& name);
    void sendExcludeFromOwnChannel(const std::string& name);
    void sendPartyInvite(uint32_t creatureId);
    void sendPartyJoin(uint32_t creatureId);
    void sendPartyRevokeInvitation(uint32_t creatureId);
    void sendPartyPassLeadership(uint32_t creatureId);
    void sendPartyLeave();
    void sendPartyShareExperience(bool active);
    void sendPartyAnalyzerAction(uint8_t action, const std::vector<std::pair<uint16_t, uint64_t>>& prices);
    void sendRequestOutfit();
    void sendChangeOutfit(const Outfit& outfit);
    void sendAddVip(const std::string& name);
    void sendRemoveVip(uint32_t playerId);
    void sendEditVip(uint32_t playerId, const std::string& description, uint32_t iconId, bool notifyLogin,
                     const std::vector<uint8_t>& groupIds);
    void sendEditVipGroups(uint8_t action, uint8_t groupId, const std::string& name);
    void sendInspectNpcTrade(uint16_t itemId, uint16_t count);
    void sendBuyItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreCapacity, bool buyWithBackpack);
    void sendSellItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreEquipped);
    void sendCloseNpcTrade();
    void sendRequestTrade(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId);
    void sendInspectTrade(bool counterOffer, uint8_t index);
    void sendAcceptTrade();
    void sendRejectTrade();
    void sendEditText(uint32_t id, const std::string& text);
    void sendEditList(uint32_t id, uint8_t listType, const std::string& text);
    void sendOpenRuleViolation(const std::string& reporter);
    void sendCloseRuleViolation(const std::string& reporter);
    void sendCancelRuleViolation();
    void sendReportBug(const std::string& comment);
    void sendReportRuleViolation(const std::string& target, uint8_t reason, uint8_t action, const std::string& comment,
                                 const std::string& statement, uint16_t statementId, bool ipBanishment);
    void sendDebugReport(const std::string& a, const std::string& b, const std::string& c, const std::string& d);
    void sendRequestQuestLog();
    void sendRequestQuestLine(uint16_t questId);
    void sendAnswerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice);
    // The subtype goes first on the wire.
    void sendRequestItemInfo(uint16_t itemId, uint8_t subType, uint8_t index);
    // The market, the store, prey, the task board, forge, imbuing, the stash,
    // quick loot and small requests (ProtocolGameSendWindows.cpp).
    void sendLeaveMarket();
    void sendBrowseMarket(uint8_t browseKind, uint16_t itemId, uint8_t tier);
    void sendCreateMarketOffer(uint8_t offerKind, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                               uint8_t flag);
    void sendCancelMarketOffer(uint32_t timestamp, uint16_t counter);
    void sendAcceptMarketOffer(uint32_t timestamp, uint16_t counter, uint16_t amount);
    void sendOpenStore(uint8_t value, const std::string& category);
    void sendRequestStoreHome();
    void sendRequestStorePremiumBoost();
    void sendRequestStoreOffers(const std::string& category, const std::string& subcategory, uint8_t first,
                                uint8_t second);
    void sendRequestUsefulThings(uint8_t id);
    void sendRequestStoreOfferById(uint32_t offerId, uint8_t first, uint8_t second);
    void sendRequestStoreSearch(const std::string& text, uint8_t first, uint8_t second);
    void sendBuyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& text, uint8_t value,
                           const std::string& secondText);
    void sendOpenTransactionHistory(uint8_t value);
    void sendRequestTransactionHistory(uint32_t first, uint32_t second);
    void sendTransferCoins(const std::string& recipient, uint16_t amount);
    void sendPreyAction(uint8_t slot, uint8_t action, uint16_t value);
    void sendPreyRequest();
    void sendOpenPortableForge();
    // Options above 16 are refused with an error line.
    void sendTaskBoardAction(uint8_t option, uint16_t value, uint16_t secondValue);
    void sendSoulsealFightAction(uint16_t id);
    void sendForgeRequest(Zrc::ForgeAction_t action, bool first, uint16_t second, uint8_t third, uint16_t fourth,
                          bool fifth, bool sixth);
    void sendForgeBrowseHistory(uint8_t page);
    void sendStartOfflineTraining(uint8_t choice);
    void sendTutorialChangeVocation(uint8_t vocation);
    void sendApplyImbuement(uint8_t slot, uint32_t imbuementId, bool flag);
    void sendClearImbuement(uint8_t slot);
    void sendCloseImbuingWindow();
    void sendSelectImbuementItem(uint8_t kind, uint16_t itemId, const Position& position, uint8_t stackPos);
    void sendImbuementDurations(bool flag);
    void sendStashWithdraw(uint16_t itemId, uint32_t count, uint8_t value);
    void sendStashStowItem(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos,
                           uint8_t stowKind);
    void sendQuickLoot(uint8_t variant, const Position& position, uint16_t itemId, uint8_t stackPos);
    void sendOpenContainerQuickLoot(uint8_t action, uint8_t value, const Position& position, uint16_t itemId,
                                    uint8_t stackPos, bool lastValue);
    // The count written is the list's own length.
    void sendQuickLootBlackWhiteList(uint8_t filter, uint16_t count, const std::vector<uint16_t>& itemIds);
    void sendRequestBless();
    // Sent only while the server allows exiva options.
    void sendExivaOptions(bool first, bool second, bool third, bool fourth, bool fifth, bool sixth,
                          const std::vector<std::string>& firstList, const std::vector<std::string>& secondList,
                          const std::vector<std::string>& thirdList, const std::vector<std::string>& fourthList);

    // Highscores, inspection, the bestiary and bosstiary, rewards, the quest
    // tracker, the wheel and weapon proficiency (ProtocolGameSendCyclopedia.cpp).
    void sendRequestHighscore(uint8_t first, uint8_t second, uint32_t vocationId, const std::string& worldName,
                              uint8_t third, uint8_t fourth, uint16_t page, uint8_t fifth);
    void sendInspectionNormalObject(const Position& position);
    void sendInspectionObject(Zrc::InspectObjectTypes type, uint16_t id, uint8_t value);
    void sendInspectCharacter(uint32_t playerId, uint8_t value);
    void sendRequestCharacterInfo(uint32_t playerId, Zrc::CyclopediaCharacterInfoType_t infoType, uint16_t first,
                                  uint16_t second);
    void sendCyclopediaHouseAuction(Zrc::CyclopediaHouseAuctionType_t action, uint32_t first, uint32_t second,
                                    uint64_t value, const std::string& text);
    void sendRequestBestiary();
    void sendRequestBestiaryOverview(const std::string& className, bool byList, const std::vector<uint16_t>& raceIds);
    void sendRequestBestiarySearch(uint16_t raceId);
    void sendStatusTrackerBestiary(uint16_t raceId, bool flag);
    void sendBuyCharmRune(uint8_t charmId, uint8_t value, uint16_t raceId);
    void sendRequestBosstiaryInfo();
    void sendRequestBossSlotInfo();
    void sendRequestBossSlotAction(uint8_t value, uint32_t bossId);
    void sendOpenRewardWall();
    void sendOpenRewardHistory();
    // At most 255 entries, the lowest keys.
    void sendGetRewardDaily(uint8_t flag, const std::map<uint16_t, uint8_t>& items);
    void sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, bool first, bool second, uint8_t value);
    void sendOpenWheel(uint32_t playerId);
    void sendApplyWheelPoints(const std::vector<uint16_t>& points, uint16_t greenGem, uint16_t redGem,
                              uint16_t aquaGem, uint16_t purpleGem);
    void sendWheelGemAction(uint8_t actionType, uint16_t param, uint8_t pos);
    void sendWeaponProficiencyAction(uint8_t action, uint16_t itemId);
    // At most 255 pairs.
    void sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& first,
                                    const std::vector<uint8_t>& second);

    // Refused, with an error line, until the server enabled extended opcodes.
    void sendExtendedOpcode(uint8_t opcode, const std::string& buffer);
    static void addPosition(OutputMessage& message, uint16_t x, uint16_t y, uint8_t z);
    static void addPosition(OutputMessage& message, const Position& position);
    // A new client message holding its opcode.
    static OutputMessagePtr startMessage(uint8_t opcode);

    int32_t getReceivedMessageCount() const { return m_receivedMessageCount; }
    int32_t getReceivedByteCount() const { return m_receivedByteCount; }
    bool isGameInitialized() const { return m_gameInitialized; }
    bool isExtendedOpcodesEnabled() const { return m_extendedOpcodesEnabled; }

    // The statistics of one message's opcodes, gathered before they are
    // counted; time in ticks of the dispatcher's cycle counter, the part
    // below a microsecond kept for the next message.
    struct OpcodeTime
    {
        uint32_t calls = 0;
        uint64_t ticks = 0;
        // Its last timing was long: it is timed every time.
        bool costly = false;
    };

    // The parser of each opcode under the current gates; null for an opcode
    // that has none.
    static Parser parserFor(uint8_t opcode);
    // "100 (0x64)": the statistics name of an opcode, made once per opcode.
    static const std::string& opcodeName(uint8_t opcode);

    // The diagnostics file of messages that failed to parse: "packet.log" in
    // this directory, by default the write directory; none without either.
    static void setPacketLogDirectory(std::string directory);
    static constexpr size_t PacketLogLimit = 1 << 20;

    // The dispatch loop; run by onRecv for each message.
    void parseMessage(const InputMessagePtr& message);

    // Records shared by many server messages (ProtocolGameRecords.cpp). A
    // record that cannot be made throws and so ends its message.
    Position getPosition(const InputMessagePtr& message);
    ThingPtr getThing(const InputMessagePtr& message);
    // A thing already on the map, by creature id or by square and stack place.
    ThingPtr getMappedThing(const InputMessagePtr& message);
    // An id of 0 is read from the message.
    ItemPtr getItem(const InputMessagePtr& message, uint16_t id = 0);
    // A marker of 0 is read from the message; null for a creature that did
    // not resolve, whose record is still read to its end.
    CreaturePtr getCreature(const InputMessagePtr& message, uint16_t marker = 0);
    Outfit getOutfit(const InputMessagePtr& message, bool extended);
    PaperdollPtr getPaperdoll(const InputMessagePtr& message);
    void addCreatureIcon(const InputMessagePtr& message, uint32_t creatureId);

    // The calendar time in seconds the market's statistics and the task
    // board's remaining days are dated by; null restores the system clock.
    static void setCalendarClock(std::function<int64_t()> seconds);
    // The number of description slots of a market item detail.
    static int getMarketDescriptionCount(uint16_t clientVersion);

    // Null restores g_sounds.
    static void setSoundSink(std::shared_ptr<ProtocolSoundSink> sink);

    // The clock of the party analyser's rate (steady milliseconds); empty
    // restores the system's.
    void setSteadyClock(std::function<int64_t()> clock);

    // The player the player messages go to: the game's at connect; tests set their own.
    void setLocalPlayer(const LocalPlayerPtr& player);
    // A character's inspection after its kind, type, id and item count;
    // the character sheet's inspection page reads the same.
    CharacterInspection parseCharacterInspection(const InputMessagePtr& message, uint8_t itemCount,
                                                 uint32_t creatureId);
    // One boss slot of the bosstiary's slots message.
    BosstiarySlotData getBossSlot(const InputMessagePtr& message);

protected:
    void onConnect() override;
    void onRecv(const InputMessagePtr& message) override;
    void onError(const std::error_code& error) override;
    void beforeWrite() override {}

private:
    friend struct ProtocolGameParsers;
    // The dispatch loop with or without the statistics' timer.
    template <class Timer>
    void parseOpcodes(const InputMessagePtr& message, Timer& timer);

    void wipeCredentials();
    // The script field "onOpcode": true when the script handled the opcode.
    // Looked up for every opcode with an answer, it keeps the missing-handler
    // record of events: skipped while this object remembers it missing at the
    // current generation (LuaObject::isHandlerMissing).
    bool hasOpcodeHook() const { return !isHandlerMissing("onOpcode"); }
    bool callOpcodeHook(int opcode, const InputMessagePtr& message);
    void logUnhandledOpcode(const InputMessagePtr& message, int opcode, int previousOpcode);
    void logParseFailure(const InputMessagePtr& message, int opcode, int previousOpcode, const std::string& what);
    // True once a script or a parser gave up this connection.
    bool isGivenUp() const { return isDisconnected(); }

    // Session parsers.
    void parseLogin(const InputMessagePtr& message);
    void parsePendingGame(const InputMessagePtr& message);
    void parseLoginOrPendingGame(const InputMessagePtr& message);
    void parseEnterGame(const InputMessagePtr& message);
    void parseGMActions(const InputMessagePtr& message);
    void parseUpdateNeeded(const InputMessagePtr& message);
    void parseLoginError(const InputMessagePtr& message);
    void parseLoginAdvice(const InputMessagePtr& message);
    void parseLoginWait(const InputMessagePtr& message);
    void parseSessionEnd(const InputMessagePtr& message);
    void parseBugReport(const InputMessagePtr& message);
    void parseOfflineTrainingDialog(const InputMessagePtr& message);
    void parseNpcChatWindow(const InputMessagePtr& message);
    void parsePing(const InputMessagePtr& message);
    void parsePingBack(const InputMessagePtr& message);
    void parseServerPingOpcode(const InputMessagePtr& message);
    void parsePingAnswerOpcode(const InputMessagePtr& message);
    void parseChallenge(const InputMessagePtr& message);
    void parseExtendedOpcode(const InputMessagePtr& message);
    void parseFeatureList(const InputMessagePtr& message);
    void parseBlessings(const InputMessagePtr& message);
    void parseResourceBalance(const InputMessagePtr& message);
    void parseForgeResultGate(const InputMessagePtr& message);
    // The map and its tiles (ProtocolGameMap.cpp).
    uint8_t setTileDescription(const InputMessagePtr& message, const Position& position);
    int setFloorDescription(const InputMessagePtr& message, int x, int y, int z, int width, int height, int offset,
                            int skip);
    void setMapDescription(const InputMessagePtr& message, int x, int y, int z, int width, int height);
    // A description of the player's floor centres the map there; the first
    // one also moves the player. Gives the player's position before.
    Position centreOnOwnFloor(const Position& position);
    void announceOwnFloor(const Position& position, const Position& oldPosition);
    Position getSliceStart(const InputMessagePtr& message);
    void parseDeath(const InputMessagePtr& message);
    void parseMapChangeAwareRange(const InputMessagePtr& message);
    void parseFloorDescription(const InputMessagePtr& message);
    void parseMapDescription(const InputMessagePtr& message);
    void parseMapMoveNorth(const InputMessagePtr& message);
    void parseMapMoveEast(const InputMessagePtr& message);
    void parseMapMoveSouth(const InputMessagePtr& message);
    void parseMapMoveWest(const InputMessagePtr& message);
    void parseUpdateTile(const InputMessagePtr& message);
    void parseTileAddThing(const InputMessagePtr& message);
    void parseTileTransformThing(const InputMessagePtr& message);
    void parseTileRemoveThing(const InputMessagePtr& message);
    void parseCreatureMove(const InputMessagePtr& message);
    void parseCancelWalk(const InputMessagePtr& message);
    void parseWalkWait(const InputMessagePtr& message);
    void parseFloorChangeUp(const InputMessagePtr& message);
    void parseFloorChangeDown(const InputMessagePtr& message);

    // Creature property messages (ProtocolGameCreatures.cpp).
    void parseAttachedEffect(const InputMessagePtr& message);
    void parseDetachEffect(const InputMessagePtr& message);
    void parseCreatureShader(const InputMessagePtr& message);
    void parseMapShader(const InputMessagePtr& message);
    void parseCreatureTyping(const InputMessagePtr& message);
    void parseAttachPaperdoll(const InputMessagePtr& message);
    void parseDetachPaperdoll(const InputMessagePtr& message);
    void parseCreatureMark(const InputMessagePtr& message);
    void parseTrappers(const InputMessagePtr& message);
    void parseCreatureData(const InputMessagePtr& message);
    void parseCreatureHealth(const InputMessagePtr& message);
    void parseCreatureLight(const InputMessagePtr& message);
    void parseCreatureOutfit(const InputMessagePtr& message);
    void parseCreatureSpeed(const InputMessagePtr& message);
    void parseCreatureSkulls(const InputMessagePtr& message);
    void parseCreatureShields(const InputMessagePtr& message);
    void parseCreatureUnpass(const InputMessagePtr& message);
    void parseCreaturesMark(const InputMessagePtr& message);
    void parsePlayerHelpers(const InputMessagePtr& message);
    void parseCreatureType(const InputMessagePtr& message);

    // Effects, missiles and the world's light (ProtocolGameEffects.cpp).
    void parseWorldLight(const InputMessagePtr& message);
    void parseMagicEffect(const InputMessagePtr& message);
    void parseMagicEffectList(const InputMessagePtr& message, const Position& position);
    void parseRemoveMagicEffect(const InputMessagePtr& message);
    void parseAnimatedText(const InputMessagePtr& message);
    void parseRemoveEffectOrText(const InputMessagePtr& message);
    void parseDistanceMissile(const InputMessagePtr& message);
    void parseMissileNotice(const InputMessagePtr& message);
    void parseMissileGate(const InputMessagePtr& message);

    // The player's own numbers, cooldowns, modes and inspections
    // (ProtocolGamePlayer.cpp).
    void parseUnusedByteList(const InputMessagePtr& message);
    void parsePlayerDataBasic(const InputMessagePtr& message);
    void parsePlayerStats(const InputMessagePtr& message);
    void parsePlayerSkills(const InputMessagePtr& message);
    void parsePlayerState(const InputMessagePtr& message);
    void parsePlayerCancelAttack(const InputMessagePtr& message);
    void parseSpellCooldown(const InputMessagePtr& message);
    void parseSpellGroupCooldown(const InputMessagePtr& message);
    void parseMultiUseCooldown(const InputMessagePtr& message);
    void parsePlayerModes(const InputMessagePtr& message);
    void parseInspection(const InputMessagePtr& message);
    void parseInspectionState(const InputMessagePtr& message);
    void parseUnjustifiedPoints(const InputMessagePtr& message);
    void parseOpenPvpSituations(const InputMessagePtr& message);
    // A u8 count of (key, value) string pairs.
    static std::vector<std::pair<std::string, std::string>> readDescriptionPairs(const InputMessagePtr& message);
    // An inspected item's name, item record, imbuement slots and lines.
    void readInspectedItem(const InputMessagePtr& message, ItemInspection& entry);

    // Containers, equipment, the inventory's totals and the two trades
    // (ProtocolGameContainers.cpp).
    void parseOpenContainer(const InputMessagePtr& message);
    void parseCloseContainer(const InputMessagePtr& message);
    void parseContainerAddItem(const InputMessagePtr& message);
    void parseContainerUpdateItem(const InputMessagePtr& message);
    void parseContainerRemoveItem(const InputMessagePtr& message);
    void parseAddInventoryItem(const InputMessagePtr& message);
    void parseRemoveInventoryItem(const InputMessagePtr& message);
    void parsePlayerInventory(const InputMessagePtr& message);
    // One to four bytes; the first one's top bits tell how many.
    uint32_t getVariableAmount(const InputMessagePtr& message);
    void parseOpenNpcTrade(const InputMessagePtr& message);
    void parsePlayerGoods(const InputMessagePtr& message);
    void parseCloseNpcTrade(const InputMessagePtr& message);
    void parseOwnTrade(const InputMessagePtr& message);
    void parseCounterTrade(const InputMessagePtr& message);
    void parseCloseTrade(const InputMessagePtr& message);
    std::vector<ItemPtr> getTradeItems(const InputMessagePtr& message);

    // Talk, channels, text messages, text windows and modal dialogs
    // (ProtocolGameTalk.cpp).
    void parseTalk(const InputMessagePtr& message);
    void parseChannelList(const InputMessagePtr& message);
    void parseOpenChannel(const InputMessagePtr& message);
    void parseOpenOwnPrivateChannel(const InputMessagePtr& message);
    // The id and name of a channel to open, its member lists read past.
    std::pair<uint16_t, std::string> getOpenedChannel(const InputMessagePtr& message);
    void parseOpenPrivateChannel(const InputMessagePtr& message);
    void parseCloseChannel(const InputMessagePtr& message);
    void parseRuleViolationChannel(const InputMessagePtr& message);
    void parseRuleViolationRemove(const InputMessagePtr& message);
    void parseRuleViolationCancel(const InputMessagePtr& message);
    void parseRuleViolationLock(const InputMessagePtr& message);
    void parseTextMessage(const InputMessagePtr& message);
    void parseChannelEvent(const InputMessagePtr& message);
    void parseEditText(const InputMessagePtr& message);
    void parseEditList(const InputMessagePtr& message);
    void parseModalDialog(const InputMessagePtr& message);

    // The wheel, weapon proficiency and highscores (ProtocolGameProgress.cpp).
    void parseOpenWheelWindow(const InputMessagePtr& message);
    void parseWeaponProficiency(const InputMessagePtr& message);
    void parseWeaponProficiencyExperience(const InputMessagePtr& message);
    void parseHighscores(const InputMessagePtr& message);

    // The task board (ProtocolGameTaskBoard.cpp); an unknown subtype fails
    // the message.
    void parseTaskBoardData(const InputMessagePtr& message);
    void parseBountyTaskData(const InputMessagePtr& message);
    void parseWeeklyTaskData(const InputMessagePtr& message);
    void parseTaskHuntingShopData(const InputMessagePtr& message);
    static int64_t calendarSeconds();

    // Trackers and analysers (ProtocolGameTrackers.cpp).
    void parseLootStats(const InputMessagePtr& message);
    void parseSupplyTracker(const InputMessagePtr& message);
    void parseImpactTracker(const InputMessagePtr& message);
    void parseRestingAreaState(const InputMessagePtr& message);
    void parseBlessDialog(const InputMessagePtr& message);
    void parsePassiveData(const InputMessagePtr& message);
    void parseImbuementTracker(const InputMessagePtr& message);
    void parsePartyAnalyzer(const InputMessagePtr& message);
    void parseCyclopediaTracker(const InputMessagePtr& message);
    void parseStoreOfferDescriptions(const InputMessagePtr& message);

    // Soulseals, the supply stash, quick loot and harmony
    // (ProtocolGameSoulseals.cpp).
    void parseSoulsealsData(const InputMessagePtr& message);
    void parseSupplyStash(const InputMessagePtr& message);
    void parseSupplyStashAvailable(const InputMessagePtr& message);
    void parseHarmonyData(const InputMessagePtr& message);
    void parseQuickLootContainers(const InputMessagePtr& message);

    // Read to their end and dropped (ProtocolGameSkipped.cpp).
    void parseNothing(const InputMessagePtr& message);
    void parseTwoSignedLongs(const InputMessagePtr& message);
    void parseItemPrices(const InputMessagePtr& message);
    void parseByteList(const InputMessagePtr& message);
    void parseSkippedC6(const InputMessagePtr& message);
    void parseSkippedC3(const InputMessagePtr& message);
    void parseSkippedBB(const InputMessagePtr& message);
    void parseSkippedC7(const InputMessagePtr& message);
    // The market (ProtocolGameMarket.cpp).
    void parseMarketEnterGate(const InputMessagePtr& message);
    void parseMarketEnter(const InputMessagePtr& message);
    void parseMarketEnterOld(const InputMessagePtr& message);
    void parseMarketDetail(const InputMessagePtr& message);
    void parseMarketBrowse(const InputMessagePtr& message);
    // Who sees a browse's offers: no one (the holder's name is stepped over),
    // only the browse event, or also an event per offer.
    enum class MarketOfferReach : uint8_t { Nobody, Browse, EachOffer };
    MarketOffer parseMarketReadOffer(const InputMessagePtr& message, uint16_t kind, uint8_t action,
                                     MarketOfferReach reach);
    std::map<int, std::string> parseMarketDescriptions(const InputMessagePtr& message);
    // One list of an item's statistics, each entry {time, action, count,
    // price 1, price 2, price 3}.
    std::vector<std::vector<uint64_t>> parseMarketStatistics(const InputMessagePtr& message, uint32_t time,
                                                             uint8_t action);
    // From the tiered market, the tier byte that follows a classified item's id.
    uint8_t readTierIfClassified(const InputMessagePtr& message, uint16_t itemId);

    // The store (ProtocolGameStore.cpp).
    void parseStoreError(const InputMessagePtr& message);
    void parseCoinBalance(const InputMessagePtr& message);
    void parseWorldTime(const InputMessagePtr& message);
    void parseStoreCoins(const InputMessagePtr& message);
    void parseStoreCategories(const InputMessagePtr& message);
    void parseStoreOffers(const InputMessagePtr& message);
    void parseStoreHistory(const InputMessagePtr& message);
    void parseStorePurchaseStatus(const InputMessagePtr& message);

    // The imbuing window (ProtocolGameImbuement.cpp).
    void parseImbuementWindow(const InputMessagePtr& message);
    void parseCloseImbuementWindow(const InputMessagePtr& message);
    Imbuement getImbuementInfo(const InputMessagePtr& message);
    // A u16 count and that many imbuements.
    std::vector<Imbuement> getImbuementList(const InputMessagePtr& message);

    // The forge (ProtocolGameForge.cpp); 0x86, 0x87 and 0x8A from client 1281.
    void parseForgeData(const InputMessagePtr& message);
    void parseOpenForge(const InputMessagePtr& message);
    void parseForgeHistory(const InputMessagePtr& message);
    void parseCloseForgeWindows(const InputMessagePtr& message);
    void parseForgeResult(const InputMessagePtr& message);

    // Prey slots (ProtocolGamePrey.cpp).
    struct PreyMonster
    {
        std::string name;
        Outfit outfit;
    };
    // A list of monsters as the scripts get it: names and outfits apart.
    struct PreyMonsters
    {
        std::vector<std::string> names;
        std::vector<Outfit> outfits;
    };
    PreyMonster getPreyMonster(const InputMessagePtr& message);
    PreyMonsters getPreyMonsters(const InputMessagePtr& message);
    void parsePreyFreeRerollsGate(const InputMessagePtr& message);
    void parsePreyFreeRerolls(const InputMessagePtr& message);
    void parsePreyFreeRerollsIgnored(const InputMessagePtr& message);
    void parsePreyTimeLeft(const InputMessagePtr& message);
    void parsePreyData(const InputMessagePtr& message);
    void parsePreyRerollPrice(const InputMessagePtr& message);

    // The daily reward wall (ProtocolGameRewards.cpp).
    void parseOpenRewardWall(const InputMessagePtr& message);
    void parseDailyReward(const InputMessagePtr& message);
    void parseRewardHistory(const InputMessagePtr& message);
    void parseDailyRewardCollectionState(const InputMessagePtr& message);
    DailyRewardDay getDailyRewardDay(const InputMessagePtr& message);
    // The character windows (ProtocolGameCharacter.cpp).
    void parseQuestLog(const InputMessagePtr& message);
    void parseQuestLine(const InputMessagePtr& message);
    void parseQuestTracker(const InputMessagePtr& message);
    void parseKillTracker(const InputMessagePtr& message);
    void parseAddVip(const InputMessagePtr& message);
    void parseVipState(const InputMessagePtr& message);
    void parseVipGroupData(const InputMessagePtr& message);
    void parseTutorialHint(const InputMessagePtr& message);
    void parseAutomapFlag(const InputMessagePtr& message);
    void parseOpenOutfitWindow(const InputMessagePtr& message);
    void parseExivaOptions(const InputMessagePtr& message);
    void parseItemInfo(const InputMessagePtr& message);

    // The bestiary and the bosstiary (ProtocolGameBestiary.cpp).
    void parseBestiaryRaces(const InputMessagePtr& message);
    void parseBestiaryOverview(const InputMessagePtr& message);
    void parseBestiaryMonsterData(const InputMessagePtr& message);
    void parseBestiaryCharmsData(const InputMessagePtr& message);
    void parseSendBosstiary(const InputMessagePtr& message);
    void parseBossCooldown(const InputMessagePtr& message);
    void parseBosstiaryData(const InputMessagePtr& message);
    void parseBosstiarySlots(const InputMessagePtr& message);

    // Client events and server errors (ProtocolGameNotices.cpp).
    void parseClientEvent(const InputMessagePtr& message);
    void parseServerError(const InputMessagePtr& message);
    // On the protocol's local player, when there is one.
    void takeScreenshot(uint8_t type);

    // The character sheet, page by page (ProtocolGameCyclopedia.cpp).
    void parseCyclopediaCharacterInfo(const InputMessagePtr& message);
    void readSheetGeneralStats(const InputMessagePtr& message);
    void readSheetCombatStats(const InputMessagePtr& message);
    void readSheetAppearances(const InputMessagePtr& message);
    void readSheetStoreSummary(const InputMessagePtr& message);
    void readSheetOffenceStats(const InputMessagePtr& message);
    void readSheetDefenceStats(const InputMessagePtr& message);
    void readSheetMiscStats(const InputMessagePtr& message);

    // Read and dropped.
    void parseTwoBytes(const InputMessagePtr& message);
    void parseU32(const InputMessagePtr& message);
    void parseU8(const InputMessagePtr& message);
    void parseU32U8(const InputMessagePtr& message);

    bool m_extendedOpcodesEnabled = false;
    bool m_gameInitialized = false;
    bool m_mapKnown = false;
    bool m_firstMessagePending = true;
    bool m_challengeSeen = false;
    // Steady milliseconds of the last party analyser event raised.
    int64_t m_lastPartyAnalyzerTime = 0;
    std::function<int64_t()> m_steadyClock;
    int32_t m_receivedMessageCount = 0;
    int32_t m_receivedByteCount = 0;
    std::string m_accountName;
    std::string m_password;
    std::string m_authenticatorToken;
    std::string m_sessionKey;
    std::string m_characterName;
    // The game's local player as it was at connect; player messages go to it.
    LocalPlayerPtr m_localPlayer;
    std::shared_ptr<PacketRecording> m_recorder;
    std::array<OpcodeTime, 256> m_opcodeTimes{};
    // Picks the opcodes the statistics time.
    uint32_t m_sampleRandom = 0x9E3779B9;
    // The class tables' version at which "onOpcode" was last found nowhere.
};
