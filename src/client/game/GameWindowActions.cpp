/*
 * Forwards requests from the game's windows, among them market, store, prey, task board, forge,
 * imbuing, stash, loot and cyclopedia, to m_protocolGame. Each method acts only while
 * isActionAllowed() is true and returns nothing, so a refused call goes unnoticed by the caller.
 * The task board methods all end in sendTaskBoardAction: they translate a window's small type
 * number into a TaskBoardOption and drop or log what they cannot translate. Many of the others
 * pass their arguments on unchanged, so the order of arguments is what has to be kept.
 */
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/map/Position.h"
#include "client/protocol/ProtocolGame.h"
#include "client/world/Item.h"
#include "framework/core/Logger.h"

namespace {

// Highest index bountyTalismanUpgrade accepts; counting from 0, that makes four paths.
constexpr uint8_t LastTalismanPath = 3;
// The two kinds share sendSelectImbuementItem, and this number tells them apart.
constexpr uint8_t ImbuementKindItem = 1;
constexpr uint8_t ImbuementKindScroll = 2;

// The task board's options, by what they ask for.
enum TaskBoardOption : uint8_t {
    BountyReroll = 0,
    WeeklyReroll = 1,
    BountyDifficulty = 2,
    BountyClaim = 3,
    BountyCancel = 4,
    BountySelect = 5,
    BountyReward = 6,
    TalismanUpgrade = 7,
    WeeklyDeliver = 8,
    WeeklyDifficulty = 9,
    HuntingShopRequest = 10,
    HuntingShopPurchase = 11,
    // The numbers do not follow the order in the names: first is 12, second 15, third 16, fourth
    // 13 and fifth 14. An option therefore cannot be computed from a position, and
    // bountyPreferredAction maps each one by hand.
    PreferredFirst = 12,
    PreferredFourth = 13,
    PreferredFifth = 14,
    PreferredSecond = 15,
    PreferredThird = 16,
};

// The windows count difficulties from 1, the server from 0 up to 3.
uint8_t toServerDifficulty(uint16_t difficulty)
{
    // Caught before the subtraction below, which would turn 0 into -1 and then 255 as a uint8_t.
    // The fallback 1 is the same server value that window difficulty 2 gives.
    if (difficulty == 0) {
        g_logger.warning("ToServerDifficulty received invalid UI difficulty 0");
        return 1;
    }
    // Window values 1, 2, 3 and 4 become 0, 1, 2 and 3; anything above 4 is also held at 3. The
    // clamp comes before the cast, so a large value such as 300 cannot wrap round to a small one.
    return difficulty >= 4 ? 3 : static_cast<uint8_t>(difficulty - 1);
}

}

// Sends the request and at once raises onMarketLeave locally, without waiting for a reply. When
// the action is refused neither happens, so scripts cannot count on the event after every call.
void Game::leaveMarket()
{
    if (!isActionAllowed())
        return;
    m_protocolGame->sendLeaveMarket();
    raiseGameEvent("onMarketLeave");
}

void Game::browseMarket(uint8_t browseKind, uint16_t itemId, uint8_t tier)
{
    if (isActionAllowed())
        m_protocolGame->sendBrowseMarket(browseKind, itemId, tier);
}

void Game::createMarketOffer(uint8_t offerKind, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                             uint8_t flag)
{
    if (isActionAllowed())
        m_protocolGame->sendCreateMarketOffer(offerKind, itemId, tier, amount, price, flag);
}

// An offer is named by timestamp and counter together; acceptMarketOffer uses the same pair and
// adds an amount.
void Game::cancelMarketOffer(uint32_t timestamp, uint16_t counter)
{
    if (isActionAllowed())
        m_protocolGame->sendCancelMarketOffer(timestamp, counter);
}

void Game::acceptMarketOffer(uint32_t timestamp, uint16_t counter, uint16_t amount)
{
    if (isActionAllowed())
        m_protocolGame->sendAcceptMarketOffer(timestamp, counter, amount);
}

void Game::openStore(uint8_t value, const std::string& category)
{
    if (isActionAllowed())
        m_protocolGame->sendOpenStore(value, category);
}

void Game::sendRequestStoreHome()
{
    if (isActionAllowed())
        m_protocolGame->sendRequestStoreHome();
}

void Game::sendRequestStorePremiumBoost()
{
    if (isActionAllowed())
        m_protocolGame->sendRequestStorePremiumBoost();
}

// The strings and the two trailing bytes have matching types, so swapped arguments would still
// compile.
void Game::requestStoreOffers(const std::string& category, const std::string& subcategory, uint8_t first,
                              uint8_t second)
{
    if (isActionAllowed())
        m_protocolGame->sendRequestStoreOffers(category, subcategory, first, second);
}

void Game::sendRequestUsefulThings(uint8_t id)
{
    if (isActionAllowed())
        m_protocolGame->sendRequestUsefulThings(id);
}

void Game::sendRequestStoreOfferById(uint32_t offerId, uint8_t first, uint8_t second)
{
    if (isActionAllowed())
        m_protocolGame->sendRequestStoreOfferById(offerId, first, second);
}

void Game::sendRequestStoreSearch(const std::string& text, uint8_t first, uint8_t second)
{
    if (isActionAllowed())
        m_protocolGame->sendRequestStoreSearch(text, first, second);
}

void Game::buyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& text, uint8_t value,
                         const std::string& secondText)
{
    if (isActionAllowed())
        m_protocolGame->sendBuyStoreOffer(offerId, productType, text, value, secondText);
}

void Game::openTransactionHistory(uint8_t value)
{
    if (isActionAllowed())
        m_protocolGame->sendOpenTransactionHistory(value);
}

void Game::requestTransactionHistory(uint32_t first, uint32_t second)
{
    if (isActionAllowed())
        m_protocolGame->sendRequestTransactionHistory(first, second);
}

void Game::transferCoins(const std::string& recipient, uint16_t amount)
{
    if (isActionAllowed())
        m_protocolGame->sendTransferCoins(recipient, amount);
}

void Game::preyRequest()
{
    if (isActionAllowed())
        m_protocolGame->sendPreyRequest();
}

void Game::preyAction(uint8_t slot, uint8_t action, uint16_t value)
{
    if (isActionAllowed())
        m_protocolGame->sendPreyAction(slot, action, value);
}

// Type 0 rerolls, and types 1 to 5 address the preferred entries first to fifth. Second and third
// need both values, the others only the first. A required value of 0 drops the request without a
// log line, while an unknown type is logged.
void Game::bountyPreferredAction(uint8_t type, uint16_t first, uint16_t second)
{
    if (!isActionAllowed())
        return;
    switch (type) {
    // Sends the same request as type 4 of bountyTaskAction.
    case 0: m_protocolGame->sendTaskBoardAction(BountyReroll, 0, 0); break;
    case 1:
        if (first != 0)
            m_protocolGame->sendTaskBoardAction(PreferredFirst, first, 0);
        break;
    case 2:
        // For example, type 2 with 35 and 40 sends option 15 with both numbers, while type 2 with
        // 35 and 0 sends nothing.
        if (first != 0 && second != 0)
            m_protocolGame->sendTaskBoardAction(PreferredSecond, first, second);
        break;
    case 3:
        if (first != 0 && second != 0)
            m_protocolGame->sendTaskBoardAction(PreferredThird, first, second);
        break;
    case 4:
        // Only the first value is tested and sent; whatever second holds is ignored, and 0 goes
        // out in its place.
        if (first != 0)
            m_protocolGame->sendTaskBoardAction(PreferredFourth, first, 0);
        break;
    case 5:
        if (first != 0)
            m_protocolGame->sendTaskBoardAction(PreferredFifth, first, 0);
        break;
    default: g_logger.warning("Unknown bounty preferred action type {}", type); break;
    }
}

void Game::bountyTalismanUpgrade(uint8_t pathIndex)
{
    // Tested before the index, so a refused call leaves no warning in the log even when the index
    // is out of range.
    if (!isActionAllowed())
        return;
    // The index is unsigned, so only the upper end needs a test: 0 to 3 pass, and 4 is logged and
    // dropped.
    if (pathIndex > LastTalismanPath) {
        g_logger.warning("BountyTalismanUpgrade: invalid pathIndex {}", pathIndex);
        return;
    }
    m_protocolGame->sendTaskBoardAction(TalismanUpgrade, pathIndex, 0);
}

void Game::taskHuntingShopPurchase(uint8_t value)
{
    if (isActionAllowed())
        m_protocolGame->sendTaskBoardAction(HuntingShopPurchase, value, 0);
}

void Game::taskHuntingShopRequest()
{
    if (isActionAllowed())
        m_protocolGame->sendTaskBoardAction(HuntingShopRequest, 0, 0);
}

// The type is the window's own numbering and not a TaskBoardOption: 0, 1 and 2 become options 9, 8
// and 1.
void Game::weeklyTaskAction(uint8_t type, uint16_t value)
{
    if (!isActionAllowed())
        return;
    switch (type) {
    // Only this case converts the value; a window difficulty of 3 is sent as 2. Delivery sends the
    // value unchanged, and the reroll ignores it.
    case 0: m_protocolGame->sendTaskBoardAction(WeeklyDifficulty, toServerDifficulty(value), 0); break;
    case 1: m_protocolGame->sendTaskBoardAction(WeeklyDeliver, value, 0); break;
    case 2: m_protocolGame->sendTaskBoardAction(WeeklyReroll, 0, 0); break;
    default: g_logger.warning("Unknown weekly task action type {}", type); break;
    }
}

// Works like weeklyTaskAction but with a numbering of its own, so the same type number means
// different things in the two methods. Here difficulty is type 3, there it is type 0.
void Game::bountyTaskAction(uint8_t type, uint16_t value)
{
    if (!isActionAllowed())
        return;
    switch (type) {
    case 0: m_protocolGame->sendTaskBoardAction(BountyClaim, 0, 0); break;
    // Selecting and setting the difficulty are the only cases that use value; the others send 0
    // whatever the caller passed.
    case 1: m_protocolGame->sendTaskBoardAction(BountySelect, value, 0); break;
    case 2: m_protocolGame->sendTaskBoardAction(BountyReward, 0, 0); break;
    // With value 4 this sends option 2 with difficulty 3.
    case 3: m_protocolGame->sendTaskBoardAction(BountyDifficulty, toServerDifficulty(value), 0); break;
    case 4: m_protocolGame->sendTaskBoardAction(BountyReroll, 0, 0); break;
    case 5: m_protocolGame->sendTaskBoardAction(BountyCancel, 0, 0); break;
    default: g_logger.warning("Unknown bounty task action type {}", type); break;
    }
}

void Game::soulsealFightAction(uint16_t monsterId)
{
    // An id of 0 counts as no monster, and the request is dropped silently.
    if (isActionAllowed() && monsterId != 0)
        m_protocolGame->sendSoulsealFightAction(monsterId);
}

// Booleans and integers convert to each other implicitly in C++, so arguments put in the wrong
// order here may compile without complaint.
void Game::forgeRequest(Zrc::ForgeAction_t action, bool first, uint16_t second, uint8_t third, uint16_t fourth,
                        bool fifth, bool sixth)
{
    if (isActionAllowed())
        m_protocolGame->sendForgeRequest(action, first, second, third, fourth, fifth, sixth);
}

void Game::sendForgeBrowseHistoryRequest(uint16_t page)
{
    // The page is narrowed to 8 bits, so 255 is the highest page number that arrives unchanged.
    if (isActionAllowed())
        m_protocolGame->sendForgeBrowseHistory(static_cast<uint8_t>(page));
}

void Game::openPortableForgeRequest()
{
    if (isActionAllowed())
        m_protocolGame->sendOpenPortableForge();
}

void Game::imbuementDurations(bool flag)
{
    if (isActionAllowed())
        m_protocolGame->sendImbuementDurations(flag);
}

// The item is given by id, position and stack position together, with the kind set to item.
void Game::selectImbuementItem(uint16_t itemId, const Position& position, uint8_t stackPos)
{
    if (isActionAllowed())
        m_protocolGame->sendSelectImbuementItem(ImbuementKindItem, itemId, position, stackPos);
}

void Game::selectImbuementScroll()
{
    // A scroll request names no particular item, so id 0, a default Position and stack position 0
    // fill the remaining arguments.
    if (isActionAllowed())
        m_protocolGame->sendSelectImbuementItem(ImbuementKindScroll, 0, Position(), 0);
}

void Game::applyImbuement(uint8_t slot, uint32_t imbuementId, bool flag)
{
    if (isActionAllowed())
        m_protocolGame->sendApplyImbuement(slot, imbuementId, flag);
}

void Game::clearImbuement(uint8_t slot)
{
    if (isActionAllowed())
        m_protocolGame->sendClearImbuement(slot);
}

void Game::closeImbuingWindow()
{
    if (isActionAllowed())
        m_protocolGame->sendCloseImbuingWindow();
}

void Game::sendTutorialChangeVocation(uint8_t vocation)
{
    if (isActionAllowed())
        m_protocolGame->sendTutorialChangeVocation(vocation);
}

void Game::sendStartOfflineTraining(uint8_t choice)
{
    if (isActionAllowed())
        m_protocolGame->sendStartOfflineTraining(choice);
}

void Game::sendExivaOptions(bool first, bool second, bool third, bool fourth, bool fifth, bool sixth,
                            const std::vector<std::string>& firstList, const std::vector<std::string>& secondList,
                            const std::vector<std::string>& thirdList, const std::vector<std::string>& fourthList)
{
    // Needs a second permission besides the usual gate. Six flags and then four lists of one type
    // follow each other, so a swapped pair would compile; keep the order the same in the signature
    // and the call.
    if (isActionAllowed() && canExivaOptions())
        m_protocolGame->sendExivaOptions(first, second, third, fourth, fifth, sixth, firstList, secondList,
                                         thirdList, fourthList);
}

void Game::stashStowItem(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos,
                         uint8_t stowKind)
{
    if (isActionAllowed())
        m_protocolGame->sendStashStowItem(position, itemId, count, stackPos, stowKind);
}

void Game::stashWithdraw(uint16_t itemId, uint32_t count, uint8_t value)
{
    if (isActionAllowed())
        m_protocolGame->sendStashWithdraw(itemId, count, value);
}

// The item is optional. With a null item the request still goes out, carrying the variant and
// zeros for position, id and stack position.
void Game::sendQuickLoot(uint8_t variant, const ItemPtr& item)
{
    if (!isActionAllowed())
        return;
    Position position(0, 0, 0);
    uint16_t itemId = 0;
    uint8_t stackPos = 0;
    if (item) {
        // An item without a defined position keeps the 0, 0, 0 from above, but its id and stack
        // position are still sent.
        if (item->getPosition().isDefined())
            position = item->getPosition();
        itemId = static_cast<uint16_t>(item->getId());
        // Cut to 8 bits, so a stack position of -1 would become 255.
        stackPos = static_cast<uint8_t>(item->getStackPos());
    }
    m_protocolGame->sendQuickLoot(variant, position, itemId, stackPos);
}

void Game::openContainerQuickLoot(uint8_t action, uint8_t value, const Position& position, uint16_t itemId,
                                  uint8_t stackPos, bool lastValue)
{
    if (isActionAllowed())
        m_protocolGame->sendOpenContainerQuickLoot(action, value, position, itemId, stackPos, lastValue);
}

void Game::requestQuickLootBlackWhiteList(uint8_t filter, uint16_t count, const std::vector<uint16_t>& itemIds)
{
    // The count comes from the caller and is not compared with itemIds.size() here.
    if (isActionAllowed())
        m_protocolGame->sendQuickLootBlackWhiteList(filter, count, itemIds);
}

void Game::requestBless()
{
    if (isActionAllowed())
        m_protocolGame->sendRequestBless();
}

void Game::sendOpenRewardWall()
{
    if (isActionAllowed())
        m_protocolGame->sendOpenRewardWall();
}

void Game::requestOpenRewardHistory()
{
    if (isActionAllowed())
        m_protocolGame->sendOpenRewardHistory();
}

void Game::requestGetRewardDaily(uint8_t flag, const std::map<uint16_t, uint8_t>& items)
{
    // Being a std::map, items holds each id once with one count, ordered by id.
    if (isActionAllowed())
        m_protocolGame->sendGetRewardDaily(flag, items);
}

void Game::requestBestiary()
{
    if (isActionAllowed())
        m_protocolGame->sendRequestBestiary();
}

void Game::requestBestiaryOverview(const std::string& className, bool byList, const std::vector<uint16_t>& raceIds)
{
    // The class name and the race ids are both passed on whichever way byList is set; choosing
    // between them is left to the protocol call.
    if (isActionAllowed())
        m_protocolGame->sendRequestBestiaryOverview(className, byList, raceIds);
}

void Game::requestBestiarySearch(uint16_t raceId)
{
    if (isActionAllowed())
        m_protocolGame->sendRequestBestiarySearch(raceId);
}

void Game::BuyCharmRune(uint8_t charmId, uint8_t value, uint16_t raceId)
{
    if (isActionAllowed())
        m_protocolGame->sendBuyCharmRune(charmId, value, raceId);
}

void Game::sendStatusTrackerBestiary(uint16_t raceId, bool flag)
{
    if (isActionAllowed())
        m_protocolGame->sendStatusTrackerBestiary(raceId, flag);
}

void Game::requestBosstiaryInfo()
{
    if (isActionAllowed())
        m_protocolGame->sendRequestBosstiaryInfo();
}

void Game::requestBossSlootInfo()
{
    if (isActionAllowed())
        m_protocolGame->sendRequestBossSlotInfo();
}

void Game::requestBossSlotAction(uint8_t value, uint32_t bossId)
{
    if (isActionAllowed())
        m_protocolGame->sendRequestBossSlotAction(value, bossId);
}

void Game::sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, bool first, bool second, uint8_t value)
{
    if (isActionAllowed())
        m_protocolGame->sendRequestTrackerQuestLog(questIds, first, second, value);
}

void Game::requestCharacterInfo(uint32_t playerId, Zrc::CyclopediaCharacterInfoType_t infoType, uint16_t first,
                                uint16_t second)
{
    // The two trailing numbers are passed on for every infoType, whether or not that type needs
    // them.
    if (isActionAllowed())
        m_protocolGame->sendRequestCharacterInfo(playerId, infoType, first, second);
}

void Game::sendCyclopediaHouseAuction(Zrc::CyclopediaHouseAuctionType_t action, uint32_t first, uint32_t second,
                                      uint64_t value, const std::string& text)
{
    if (isActionAllowed())
        m_protocolGame->sendCyclopediaHouseAuction(action, first, second, value, text);
}

void Game::inspectCharacter(uint32_t playerId, uint8_t value)
{
    // Player id 0 sends nothing here, whereas openWheel forwards any id, 0 included.
    if (isActionAllowed() && playerId != 0)
        m_protocolGame->sendInspectCharacter(playerId, value);
}

// Names the object by type and id; inspectionNormalObject below names it by its position alone.
void Game::inspectionObject(Zrc::InspectObjectTypes type, uint16_t id, uint8_t value)
{
    if (isActionAllowed())
        m_protocolGame->sendInspectionObject(type, id, value);
}

void Game::inspectionNormalObject(const Position& position)
{
    if (isActionAllowed())
        m_protocolGame->sendInspectionNormalObject(position);
}

void Game::requestHighscore(uint8_t first, uint8_t second, uint32_t vocationId, const std::string& worldName,
                            uint8_t third, uint8_t fourth, uint16_t page, uint8_t fifth)
{
    // The page sits between the byte arguments fourth and fifth, so the numbered names do not give
    // the call order by themselves.
    if (isActionAllowed())
        m_protocolGame->sendRequestHighscore(first, second, vocationId, worldName, third, fourth, page, fifth);
}

void Game::openWheel(uint32_t playerId)
{
    if (isActionAllowed())
        m_protocolGame->sendOpenWheel(playerId);
}

void Game::sendApplyWheelPoints(const std::vector<uint16_t>& points, uint16_t greenGem, uint16_t redGem,
                                uint16_t aquaGem, uint16_t purpleGem)
{
    // The four gem values share one type and are told apart only by position: green, red, aqua,
    // purple.
    if (isActionAllowed())
        m_protocolGame->sendApplyWheelPoints(points, greenGem, redGem, aquaGem, purpleGem);
}

void Game::gemAction(uint8_t actionType, uint16_t param, uint8_t pos)
{
    if (isActionAllowed())
        m_protocolGame->sendWheelGemAction(actionType, param, pos);
}

void Game::sendWeaponProficiencyAction(uint8_t action, uint16_t itemId)
{
    if (isActionAllowed())
        m_protocolGame->sendWeaponProficiencyAction(action, itemId);
}

void Game::sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& first,
                                      const std::vector<uint8_t>& second)
{
    // Both lists have the same type and may differ in length as far as this method is concerned;
    // their order is the only thing that separates them.
    if (isActionAllowed())
        m_protocolGame->sendWeaponProficiencyApply(itemId, first, second);
}
