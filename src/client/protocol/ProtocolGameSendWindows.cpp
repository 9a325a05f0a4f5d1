/*
 * Builds the requests behind the market, the store, prey, the task board, the forge, imbuements,
 * the stash and quick loot. Many of these messages have a shape that depends on a leading kind or
 * action byte: it is written first, and the same value then decides which fields follow. Other
 * differences come from the client version or a feature, read from g_game when the message is
 * built. Arguments that a chosen shape does not use are ignored, and some out-of-range requests
 * are dropped before a message exists.
 */
#include "client/assets/ThingType.h"
#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/map/Position.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/Logger.h"
#include "framework/net/OutputMessage.h"

#include <algorithm>
#include <limits>

namespace {

// The version names follow their comparisons: "Until" includes the version given, so 1250 still
// uses the short form; "After" starts with the next one, so 1097 is the first wide transaction;
// "Before" leaves it out, so 1509 is the last with the imbuement flag.
constexpr uint16_t BrowseItemOnlyUntilVersion = 1250;
constexpr uint16_t WideTransactionAfterVersion = 1096;
constexpr uint16_t ImbuementFlagBeforeVersion = 1510;
constexpr uint16_t QuickLootVariantAfterVersion = 1331;
constexpr uint8_t BrowseKindItem = 3;
constexpr uint8_t LastTaskBoardOption = 16;
constexpr uint8_t LastOfflineTrainingChoice = 6;
constexpr uint8_t StowKindWithCount = 0;
constexpr uint8_t StashWithdrawKind = 3;
constexpr uint8_t QuickLootVariantNoItem = 2;
constexpr uint8_t ImbuementKindItem = 1;

// The values are wire values: storeRequest writes them as the byte after the opcode, so reordering
// or renumbering them changes the request.
enum StoreRequest : uint8_t {
    StoreHome = 0,
    StorePremiumBoost = 1,
    StoreOffers = 2,
    StoreUsefulThings = 3,
    StoreOfferById = 4,
    StoreSearch = 5,
};

// An item type with a classification carries a tier in market messages; an
// id outside the types logs the lookup's line and counts as without one.
bool isTiered(uint16_t itemId)
{
    const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
    return type && type->getClassification() > 0;
}

// Limits instead of cutting off: 300 becomes 255, where a plain cast would give 44.
uint8_t clampToByte(uint16_t value)
{
    return static_cast<uint8_t>(std::min<uint16_t>(value, std::numeric_limits<uint8_t>::max()));
}

// The store requests share one opcode and differ in the kind byte, so the kind has to come before
// any other field.
OutputMessagePtr storeRequest(StoreRequest kind)
{
    OutputMessagePtr message = ProtocolGame::startMessage(0xFB);
    message->addU8(kind);
    return message;
}

OutputMessagePtr byteMessage(uint8_t opcode, uint8_t value)
{
    OutputMessagePtr message = ProtocolGame::startMessage(opcode);
    message->addU8(value);
    return message;
}

// The count and the loop stop at the same limit of 65535, so the count always matches the names
// that follow, even for a longer list.
void addNameList(OutputMessage& message, const std::vector<std::string>& names)
{
    message.addU16(static_cast<uint16_t>(std::min<size_t>(names.size(), std::numeric_limits<uint16_t>::max())));
    for (size_t i = 0; i < names.size() && i < std::numeric_limits<uint16_t>::max(); ++i)
        message.addString(names[i]);
}

}

void ProtocolGame::sendLeaveMarket()
{
    send(startMessage(0xF4));
}

void ProtocolGame::sendBrowseMarket(uint8_t browseKind, uint16_t itemId, uint8_t tier)
{
    const OutputMessagePtr message = startMessage(0xF5);
    // The old market names a request kind or an item in the same field.
    if (g_game.getClientVersion() <= BrowseItemOnlyUntilVersion) {
        // Neither the browse kind nor the tier is sent in this form.
        message->addU16(itemId);
        send(message);
        return;
    }
    message->addU8(browseKind);
    // Item id 0 stands for no item, and the message then ends after the kind.
    if (itemId != 0) {
        message->addU16(itemId);
        // The tier needs both conditions. Testing the kind first also avoids the item type lookup,
        // and the log line it can cause, for other kinds.
        if (browseKind == BrowseKindItem && isTiered(itemId))
            message->addU8(tier);
    }
    send(message);
}

// The tier byte is present only for items with a classification, so the amount starts one byte
// later for those than for others.
void ProtocolGame::sendCreateMarketOffer(uint8_t offerKind, uint16_t itemId, uint8_t tier, uint16_t amount,
                                         uint64_t price, uint8_t flag)
{
    const OutputMessagePtr message = startMessage(0xF6);
    message->addU8(offerKind);
    message->addU16(itemId);
    if (isTiered(itemId))
        message->addU8(tier);
    message->addU16(amount);
    message->addU64(price);
    message->addU8(flag);
    send(message);
}

void ProtocolGame::sendCancelMarketOffer(uint32_t timestamp, uint16_t counter)
{
    const OutputMessagePtr message = startMessage(0xF7);
    message->addU32(timestamp);
    message->addU16(counter);
    send(message);
}

void ProtocolGame::sendAcceptMarketOffer(uint32_t timestamp, uint16_t counter, uint16_t amount)
{
    const OutputMessagePtr message = startMessage(0xF8);
    message->addU32(timestamp);
    message->addU16(counter);
    message->addU16(amount);
    send(message);
}

void ProtocolGame::sendOpenStore(uint8_t value, const std::string& category)
{
    const OutputMessagePtr message = startMessage(0xFA);
    // Without the feature the message is the opcode alone and both arguments are ignored.
    if (g_game.getFeature(Zrc::GameFeatureStoreCategory)) {
        message->addU8(value);
        message->addString(category);
    }
    send(message);
}

void ProtocolGame::sendRequestStoreHome()
{
    send(storeRequest(StoreHome));
}

void ProtocolGame::sendRequestStorePremiumBoost()
{
    const OutputMessagePtr message = storeRequest(StorePremiumBoost);
    message->addU8(1);
    send(message);
}

void ProtocolGame::sendRequestStoreOffers(const std::string& category, const std::string& subcategory, uint8_t first,
                                          uint8_t second)
{
    const OutputMessagePtr message = storeRequest(StoreOffers);
    message->addString(category);
    message->addString(subcategory);
    message->addU8(first);
    message->addU8(second);
    send(message);
}

void ProtocolGame::sendRequestUsefulThings(uint8_t id)
{
    const OutputMessagePtr message = storeRequest(StoreUsefulThings);
    message->addU8(id);
    send(message);
}

void ProtocolGame::sendRequestStoreOfferById(uint32_t offerId, uint8_t first, uint8_t second)
{
    const OutputMessagePtr message = storeRequest(StoreOfferById);
    message->addU32(offerId);
    message->addU8(first);
    message->addU8(second);
    send(message);
}

void ProtocolGame::sendRequestStoreSearch(const std::string& text, uint8_t first, uint8_t second)
{
    const OutputMessagePtr message = storeRequest(StoreSearch);
    message->addString(text);
    message->addU8(first);
    message->addU8(second);
    send(message);
}

void ProtocolGame::sendBuyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& text, uint8_t value,
                                     const std::string& secondText)
{
    const OutputMessagePtr message = startMessage(0xFC);
    message->addU32(offerId);
    message->addU8(productType);
    // The ranges overlap on purpose of the format: types 1, 2 and 4 send the text, type 3 the text
    // and the value, type 5 the text, the value and the second text. Any other type ends after the
    // product type.
    if (productType >= 1 && productType <= 5)
        message->addString(text);
    if (productType == 3 || productType == 5)
        message->addU8(value);
    if (productType == 5)
        message->addString(secondText);
    send(message);
}

void ProtocolGame::sendOpenTransactionHistory(uint8_t value)
{
    send(byteMessage(0xFD, value));
}

void ProtocolGame::sendRequestTransactionHistory(uint32_t first, uint32_t second)
{
    const OutputMessagePtr message = startMessage(0xFE);
    // Both the widths and the total length differ: newer clients send four bytes and then one,
    // older ones two bytes and then four.
    if (g_game.getClientVersion() > WideTransactionAfterVersion) {
        message->addU32(first);
        message->addU8(static_cast<uint8_t>(second));
    } else {
        message->addU16(static_cast<uint16_t>(first));
        message->addU32(second);
    }
    send(message);
}

void ProtocolGame::sendTransferCoins(const std::string& recipient, uint16_t amount)
{
    const OutputMessagePtr message = startMessage(0xEF);
    message->addString(recipient);
    // The amount is sixteen bits in the parameter but takes four on the wire.
    message->addU32(amount);
    send(message);
}

void ProtocolGame::sendPreyAction(uint8_t slot, uint8_t action, uint16_t value)
{
    const OutputMessagePtr message = startMessage(0xEB);
    message->addU8(slot);
    message->addU8(action);
    // Actions 2 and 5 send the low byte of the value and action 4 sends both bytes; for other
    // actions the value is ignored.
    if (action == 2 || action == 5)
        message->addU8(static_cast<uint8_t>(value));
    else if (action == 4)
        message->addU16(value);
    send(message);
}

void ProtocolGame::sendPreyRequest()
{
    send(startMessage(0xED));
}

void ProtocolGame::sendOpenPortableForge()
{
    send(startMessage(0xED));
}

void ProtocolGame::sendTaskBoardAction(uint8_t option, uint16_t value, uint16_t secondValue)
{
    // Options above 16 are logged and dropped, so the switch below sees only 0 to 16.
    if (option > LastTaskBoardOption) {
        g_logger.error("Unknown task board action option {}", option);
        return;
    }
    const OutputMessagePtr message = startMessage(0x5F);
    message->addU8(option);
    // The option fixes the length of the rest. Option 5 with value 300 sends one byte, 255; option
    // 12 with 300 sends it whole in two bytes; option 15 sends two such values.
    switch (option) {
    case 2:
    case 5:
    case 7:
    case 8:
    case 9: message->addU8(clampToByte(value)); break;
    case 11:
        message->addU8(clampToByte(value));
        message->addU8(clampToByte(secondValue));
        break;
    case 12:
    case 13:
    case 14: message->addU16(value); break;
    case 15:
    case 16:
        message->addU16(value);
        message->addU16(secondValue);
        break;
    // Options 0, 1, 3, 4, 6 and 10 have no arguments, so the option byte ends the message.
    default: break;
    }
    send(message);
}

void ProtocolGame::sendSoulsealFightAction(uint16_t id)
{
    // Id 0 means nothing is chosen, and no message is sent.
    if (id == 0)
        return;
    const OutputMessagePtr message = startMessage(0xBA);
    message->addU16(id);
    send(message);
}

void ProtocolGame::sendForgeRequest(Zrc::ForgeAction_t action, bool first, uint16_t second, uint8_t third,
                                    uint16_t fourth, bool fifth, bool sixth)
{
    const OutputMessagePtr message = startMessage(0xBF);
    message->addU8(action);
    // Actions 0 and 1 add eight more bytes; for any other action the message ends here and the
    // remaining arguments are ignored.
    if (action == 0 || action == 1) {
        message->addU8(first ? 1 : 0);
        message->addU16(second);
        message->addU8(third);
        message->addU16(fourth);
        message->addU8(fifth ? 1 : 0);
        message->addU8(sixth ? 1 : 0);
    }
    send(message);
}

void ProtocolGame::sendForgeBrowseHistory(uint8_t page)
{
    send(byteMessage(0xC0, page));
}

void ProtocolGame::sendStartOfflineTraining(uint8_t choice)
{
    // Choices 0 to 6 are sent; a higher one is dropped without a log line.
    if (choice <= LastOfflineTrainingChoice)
        send(byteMessage(0x74, choice));
}

void ProtocolGame::sendTutorialChangeVocation(uint8_t vocation)
{
    send(byteMessage(0x6E, vocation));
}

void ProtocolGame::sendApplyImbuement(uint8_t slot, uint32_t imbuementId, bool flag)
{
    const OutputMessagePtr message = startMessage(0xD5);
    message->addU8(slot);
    message->addU32(imbuementId);
    if (g_game.getClientVersion() < ImbuementFlagBeforeVersion)
        message->addU8(flag ? 1 : 0);
    send(message);
}

void ProtocolGame::sendClearImbuement(uint8_t slot)
{
    send(byteMessage(0xD6, slot));
}

void ProtocolGame::sendCloseImbuingWindow()
{
    send(startMessage(0xD7));
}

void ProtocolGame::sendSelectImbuementItem(uint8_t kind, uint16_t itemId, const Position& position, uint8_t stackPos)
{
    const OutputMessagePtr message = startMessage(0xB2);
    message->addU8(kind);
    // Only kind 1 names an item; for other kinds the position, id and stack position are ignored.
    if (kind == ImbuementKindItem) {
        addPosition(*message, position);
        message->addU16(itemId);
        message->addU8(stackPos);
    }
    send(message);
}

void ProtocolGame::sendImbuementDurations(bool flag)
{
    send(byteMessage(0x60, flag ? 1 : 0));
}

// Shares its opcode with sendStashStowItem; the byte after it tells the two apart, and 3 marks a
// withdrawal.
void ProtocolGame::sendStashWithdraw(uint16_t itemId, uint32_t count, uint8_t value)
{
    const OutputMessagePtr message = startMessage(0x28);
    message->addU8(StashWithdrawKind);
    message->addU16(itemId);
    message->addU32(count);
    message->addU8(value);
    send(message);
}

void ProtocolGame::sendStashStowItem(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos,
                                     uint8_t stowKind)
{
    const OutputMessagePtr message = startMessage(0x28);
    message->addU8(stowKind);
    addPosition(*message, position);
    message->addU16(itemId);
    message->addU8(stackPos);
    // Only stow kind 0 ends with a count; for the others the count argument is ignored.
    if (stowKind == StowKindWithCount)
        message->addU32(count);
    send(message);
}

void ProtocolGame::sendQuickLoot(uint8_t variant, const Position& position, uint16_t itemId, uint8_t stackPos)
{
    const OutputMessagePtr message = startMessage(0x8F);
    if (g_game.getClientVersion() > QuickLootVariantAfterVersion)
        message->addU8(variant);
    addPosition(*message, position);
    // Variant 2 ends after the position, so the item id and stack position are ignored.
    if (variant != QuickLootVariantNoItem) {
        message->addU16(itemId);
        message->addU8(stackPos);
    }
    send(message);
}

void ProtocolGame::sendOpenContainerQuickLoot(uint8_t action, uint8_t value, const Position& position, uint16_t itemId,
                                              uint8_t stackPos, bool lastValue)
{
    const OutputMessagePtr message = startMessage(0x90);
    message->addU8(action);
    // Actions 0 and 4 name a container item after the value, action 3 sends only the flag, and
    // actions 1, 2, 5 and 6 send only the value. An unlisted action goes out with no arguments.
    switch (action) {
    case 0:
    case 4:
        message->addU8(value);
        addPosition(*message, position);
        message->addU16(itemId);
        message->addU8(stackPos);
        break;
    case 3: message->addU8(lastValue ? 1 : 0); break;
    case 1:
    case 2:
    case 5:
    case 6: message->addU8(value); break;
    default: break;
    }
    send(message);
}

void ProtocolGame::sendQuickLootBlackWhiteList(uint8_t filter, uint16_t /*count*/, const std::vector<uint16_t>& itemIds)
{
    // The server reads as many ids as the count says, so it is the list's
    // length whatever the caller counted.
    const size_t written = std::min<size_t>(itemIds.size(), std::numeric_limits<uint16_t>::max());
    const OutputMessagePtr message = startMessage(0x91);
    message->addU8(filter);
    // The cast loses nothing because the number was limited to 65535 above.
    message->addU16(static_cast<uint16_t>(written));
    for (size_t i = 0; i < written; ++i)
        message->addU16(itemIds[i]);
    send(message);
}

void ProtocolGame::sendRequestBless()
{
    send(startMessage(0xCF));
}

void ProtocolGame::sendExivaOptions(bool first, bool second, bool third, bool fourth, bool fifth, bool sixth,
                                    const std::vector<std::string>& firstList,
                                    const std::vector<std::string>& secondList,
                                    const std::vector<std::string>& thirdList,
                                    const std::vector<std::string>& fourthList)
{
    if (!g_game.canExivaOptions())
        return;
    const OutputMessagePtr message = startMessage(0xCA);
    // The order inside the braces is the wire order of the six flags, one byte each.
    for (const bool flag : {first, second, third, fourth, fifth, sixth})
        message->addU8(flag ? 1 : 0);
    // Pointers let the loop visit the lists without copying them; each is written with its own
    // count, so an empty list still sends a 0.
    for (const auto* list : {&firstList, &secondList, &thirdList, &fourthList})
        addNameList(*message, *list);
    send(message);
}
