/*
 * Builds the messages for chat, parties, outfits, the VIP list, trading, text editing, reports,
 * quests and dialogs. Three small helpers start a message with an opcode and a first field of a
 * string, four bytes or two bytes; a method then appends the rest in wire order and calls send.
 * Optional fields are chosen by feature, by client or protocol version, or by the value of an
 * action or mode argument. A field has no tag of its own, so changing the order or a condition
 * shifts whatever comes after it.
 */
#include "client/core/Outfit.h"
#include "client/game/Game.h"
#include "client/map/Position.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/core/Logger.h"
#include "framework/net/OutputMessage.h"

namespace {

constexpr size_t MaxTalkLength = 255;
// The bound is exclusive: 909 still gets the extra byte in sendPartyShareExperience, 910 does not.
constexpr uint16_t ExperienceFlagUntilVersion = 910;
// Compared with the protocol version, not the client version, and exclusive: 1001 is the first
// that sends the category.
constexpr uint16_t BugCategoryAfterVersion = 1000;
constexpr uint8_t BugCategoryComment = 3;
constexpr uint8_t PartyAnalyzerPriceList = 3;

OutputMessagePtr stringMessage(uint8_t opcode, const std::string& text)
{
    OutputMessagePtr message = ProtocolGame::startMessage(opcode);
    message->addString(text);
    return message;
}

// Serves any message that opens with a four-byte id, so creatures, players, edited texts and
// dialogs share it.
OutputMessagePtr idMessage(uint8_t opcode, uint32_t id)
{
    OutputMessagePtr message = ProtocolGame::startMessage(opcode);
    message->addU32(id);
    return message;
}

OutputMessagePtr channelMessage(uint8_t opcode, uint16_t channelId)
{
    OutputMessagePtr message = ProtocolGame::startMessage(opcode);
    message->addU16(channelId);
    return message;
}

// The caller names the feature that widens its field, because item counts and trade amounts switch
// to two bytes independently. Without the feature only the low byte is kept, so 100 goes out as
// 100 and 300 as 44.
void addAmount(OutputMessage& message, uint16_t amount, uint8_t wideFeature)
{
    if (g_game.getFeature(wideFeature))
        message.addU16(amount);
    else
        message.addU8(static_cast<uint8_t>(amount));
}

// Modes whose message names a receiver before the text. The comparison uses the client's own mode
// value, not the one translateMessageModeToServer returns. The set must stay apart from
// isChannelMode, since sendTalk writes at most one of the two fields.
bool isReceiverMode(Zrc::MessageMode mode)
{
    return mode == 5 || mode == 15 || mode == 48;
}

bool isChannelMode(Zrc::MessageMode mode)
{
    return mode == 6 || mode == 7 || mode == 8 || mode == 13;
}

}

// Empty text is dropped silently, and text of more than 255 bytes is dropped with a log line;
// exactly 255 bytes still goes out. Both checks come before the message is created, so nothing is
// sent in part.
void ProtocolGame::sendTalk(Zrc::MessageMode mode, uint16_t channelId, const std::string& receiver,
                            const std::string& text)
{
    if (text.empty())
        return;
    if (text.size() > MaxTalkLength) {
        g_logger.traceError("message too large");
        return;
    }
    const OutputMessagePtr message = startMessage(0x96);
    message->addU8(translateMessageModeToServer(mode));
    // A receiver mode such as 5 gives mode, receiver, text; a channel mode such as 7 gives mode,
    // channel id, text. In other modes both arguments are ignored and the text follows the mode
    // directly.
    if (isReceiverMode(mode))
        message->addString(receiver);
    else if (isChannelMode(mode))
        message->addU16(channelId);
    message->addString(text);
    send(message);
}

void ProtocolGame::sendRequestChannels() { send(startMessage(0x97)); }
void ProtocolGame::sendJoinChannel(uint16_t channelId) { send(channelMessage(0x98, channelId)); }
void ProtocolGame::sendLeaveChannel(uint16_t channelId) { send(channelMessage(0x99, channelId)); }
void ProtocolGame::sendOpenPrivateChannel(const std::string& receiver) { send(stringMessage(0x9A, receiver)); }
void ProtocolGame::sendCloseNpcChannel() { send(startMessage(0x9E)); }
void ProtocolGame::sendOpenOwnChannel() { send(startMessage(0xAA)); }
void ProtocolGame::sendInviteToOwnChannel(const std::string& name) { send(stringMessage(0xAB, name)); }
void ProtocolGame::sendExcludeFromOwnChannel(const std::string& name) { send(stringMessage(0xAC, name)); }

void ProtocolGame::sendPartyInvite(uint32_t creatureId) { send(idMessage(0xA3, creatureId)); }
void ProtocolGame::sendPartyJoin(uint32_t creatureId) { send(idMessage(0xA4, creatureId)); }
void ProtocolGame::sendPartyRevokeInvitation(uint32_t creatureId) { send(idMessage(0xA5, creatureId)); }
void ProtocolGame::sendPartyPassLeadership(uint32_t creatureId) { send(idMessage(0xA6, creatureId)); }
void ProtocolGame::sendPartyLeave() { send(startMessage(0xA7)); }

void ProtocolGame::sendPartyShareExperience(bool active)
{
    const OutputMessagePtr message = startMessage(0xA8);
    message->addU8(active ? 1 : 0);
    // Versions below 910 get a second byte that is a constant 0, so 909 sends two bytes after the
    // opcode and 910 sends one.
    if (g_game.getClientVersion() < ExperienceFlagUntilVersion)
        message->addU8(0);
    send(message);
}

void ProtocolGame::sendPartyAnalyzerAction(uint8_t action, const std::vector<std::pair<uint16_t, uint64_t>>& prices)
{
    const OutputMessagePtr message = startMessage(0x2B);
    message->addU8(action);
    // Only action 3 carries the list: a two-byte count, then two bytes of item id and eight of
    // price for each entry. Two entries therefore take 22 bytes after the action. With other
    // actions the prices are ignored.
    if (action == PartyAnalyzerPriceList) {
        message->addU16(static_cast<uint16_t>(prices.size()));
        for (const auto& [itemId, price] : prices) {
            message->addU16(itemId);
            message->addU64(price);
        }
    }
    send(message);
}

void ProtocolGame::sendRequestOutfit() { send(startMessage(0xD2)); }

// The fields stand in one fixed order, and each version or feature check inserts its part at its
// own place. With client 1300, wide look types, addons and mounts but no familiars or extras, the
// message is the opcode, 0, a two-byte type, four bytes for head to feet, addons, a two-byte
// mount, four zero bytes and a closing 0.
void ProtocolGame::sendChangeOutfit(const Outfit& outfit)
{
    const uint16_t client = g_game.getClientVersion();
    const OutputMessagePtr message = startMessage(0xD3);
    if (client > 1280)
        message->addU8(0);
    // Without wide look types only the low byte of the type is sent, so types above 255 need the
    // feature.
    if (g_game.getFeature(Zrc::GameFeatureWideLookType))
        message->addU16(outfit.getType());
    else
        message->addU8(static_cast<uint8_t>(outfit.getType()));
    message->addU8(outfit.getHead());
    message->addU8(outfit.getBody());
    message->addU8(outfit.getLegs());
    message->addU8(outfit.getFeet());
    if (g_game.getFeature(Zrc::GameFeatureAddons))
        message->addU8(outfit.getAddons());
    // The padding depends on both conditions: a client above 1280 without the mount feature writes
    // neither the mount nor the four bytes.
    if (g_game.getFeature(Zrc::GameFeatureMounts)) {
        message->addU16(outfit.getMount());
        if (client > 1280)
            message->addPaddingBytes(4, 0);
    }
    // This flag does not depend on the mount feature: a client above 1333 writes it even when no
    // mount id was sent.
    if (client > 1333)
        message->addU8(outfit.hasMount() ? 1 : 0);
    if (g_game.getFeature(Zrc::GameFeatureFamiliars))
        message->addU16(outfit.getFamiliar());
    if (client > 1280)
        message->addU8(0);
    if (g_game.getFeature(Zrc::GameFeatureOutfitExtras)) {
        message->addU16(outfit.getWings());
        message->addU16(outfit.getAuras());
        message->addU16(outfit.getEffects());
        message->addString(outfit.getShaders());
    }
    send(message);
}

void ProtocolGame::sendAddVip(const std::string& name) { send(stringMessage(0xDC, name)); }
void ProtocolGame::sendRemoveVip(uint32_t playerId) { send(idMessage(0xDD, playerId)); }

// The groups come last and only with their feature; without it groupIds is ignored and the message
// ends at the login flag.
void ProtocolGame::sendEditVip(uint32_t playerId, const std::string& description, uint32_t iconId, bool notifyLogin,
                               const std::vector<uint8_t>& groupIds)
{
    const OutputMessagePtr message = idMessage(0xDE, playerId);
    message->addString(description);
    message->addU32(iconId);
    message->addU8(notifyLogin ? 1 : 0);
    if (g_game.getFeature(Zrc::GameFeatureVipGroups)) {
        // The count is one byte: a longer list is cut so that exactly the
        // counted ids follow.
        const size_t count = std::min<size_t>(groupIds.size(), 255);
        message->addU8(static_cast<uint8_t>(count));
        for (size_t i = 0; i < count; ++i)
            message->addU8(groupIds[i]);
    }
    send(message);
}

void ProtocolGame::sendEditVipGroups(uint8_t action, uint8_t groupId, const std::string& name)
{
    enum : uint8_t { Add = 1, Edit = 2, Remove = 3 };
    // An unknown action is dropped here, since the conditions below would otherwise give it both
    // an id and a name.
    if (action != Add && action != Edit && action != Remove)
        return;
    const OutputMessagePtr message = startMessage(0xDF);
    message->addU8(action);
    // A group being added has no id yet, and one being removed needs no name. Add sends action and
    // name, Edit sends action, id and name, Remove sends action and id.
    if (action != Add)
        message->addU8(groupId);
    if (action != Remove)
        message->addString(name);
    send(message);
}

void ProtocolGame::sendInspectNpcTrade(uint16_t itemId, uint16_t count)
{
    const OutputMessagePtr message = startMessage(0x79);
    message->addU16(itemId);
    // The width follows the item count feature here, while buying and selling follow the amount
    // feature.
    addAmount(*message, count, Zrc::GameFeatureWideCounts);
    send(message);
}

void ProtocolGame::sendBuyItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreCapacity,
                               bool buyWithBackpack)
{
    const OutputMessagePtr message = startMessage(0x7A);
    message->addU16(itemId);
    message->addU8(subType);
    addAmount(*message, amount, Zrc::GameFeatureWideAmounts);
    message->addU8(ignoreCapacity ? 1 : 0);
    message->addU8(buyWithBackpack ? 1 : 0);
    send(message);
}

void ProtocolGame::sendSellItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreEquipped)
{
    const OutputMessagePtr message = startMessage(0x7B);
    message->addU16(itemId);
    message->addU8(subType);
    addAmount(*message, amount, Zrc::GameFeatureWideAmounts);
    message->addU8(ignoreEquipped ? 1 : 0);
    send(message);
}

void ProtocolGame::sendCloseNpcTrade() { send(startMessage(0x7C)); }

// Names the item by position, id and stack position, in that order, then adds the creature.
void ProtocolGame::sendRequestTrade(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId)
{
    const OutputMessagePtr message = startMessage(0x7D);
    addPosition(*message, position);
    message->addU16(itemId);
    message->addU8(stackPos);
    message->addU32(creatureId);
    send(message);
}

void ProtocolGame::sendInspectTrade(bool counterOffer, uint8_t index)
{
    const OutputMessagePtr message = startMessage(0x7E);
    message->addU8(counterOffer ? 1 : 0);
    message->addU8(index);
    send(message);
}

void ProtocolGame::sendAcceptTrade() { send(startMessage(0x7F)); }
void ProtocolGame::sendRejectTrade() { send(startMessage(0x80)); }

void ProtocolGame::sendEditText(uint32_t id, const std::string& text)
{
    const OutputMessagePtr message = idMessage(0x89, id);
    message->addString(text);
    send(message);
}

// The list type stands before the id, so idMessage, which writes the id straight after the opcode,
// does not fit here.
void ProtocolGame::sendEditList(uint32_t id, uint8_t listType, const std::string& text)
{
    const OutputMessagePtr message = startMessage(0x8A);
    message->addU8(listType);
    message->addU32(id);
    message->addString(text);
    send(message);
}

void ProtocolGame::sendOpenRuleViolation(const std::string& reporter) { send(stringMessage(0x9B, reporter)); }
void ProtocolGame::sendCloseRuleViolation(const std::string& reporter) { send(stringMessage(0x9C, reporter)); }
void ProtocolGame::sendCancelRuleViolation() { send(startMessage(0x9D)); }

void ProtocolGame::sendReportBug(const std::string& comment)
{
    const OutputMessagePtr message = startMessage(0xE6);
    if (g_game.getProtocolVersion() > BugCategoryAfterVersion)
        message->addU8(BugCategoryComment);
    message->addString(comment);
    send(message);
}

// All seven fields are written whatever their values, so an empty comment or statement still takes
// its place and the fields after it keep theirs.
void ProtocolGame::sendReportRuleViolation(const std::string& target, uint8_t reason, uint8_t action,
                                           const std::string& comment, const std::string& statement,
                                           uint16_t statementId, bool ipBanishment)
{
    const OutputMessagePtr message = stringMessage(0xE7, target);
    message->addU8(reason);
    message->addU8(action);
    message->addString(comment);
    message->addString(statement);
    message->addU16(statementId);
    message->addU8(ipBanishment ? 1 : 0);
    send(message);
}

void ProtocolGame::sendDebugReport(const std::string& a, const std::string& b, const std::string& c,
                                   const std::string& d)
{
    const OutputMessagePtr message = stringMessage(0xE8, a);
    message->addString(b);
    message->addString(c);
    message->addString(d);
    send(message);
}

void ProtocolGame::sendRequestQuestLog() { send(startMessage(0xF0)); }
// A quest id is two bytes like a channel id, so the same helper fits.
void ProtocolGame::sendRequestQuestLine(uint16_t questId) { send(channelMessage(0xF1, questId)); }

void ProtocolGame::sendAnswerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice)
{
    const OutputMessagePtr message = idMessage(0xF9, dialogId);
    message->addU8(button);
    message->addU8(choice);
    send(message);
}

// The subtype is written before the item id, the reverse of the parameter order and of the buy and
// sell messages.
void ProtocolGame::sendRequestItemInfo(uint16_t itemId, uint8_t subType, uint8_t index)
{
    const OutputMessagePtr message = startMessage(0xF3);
    message->addU8(subType);
    message->addU16(itemId);
    message->addU8(index);
    send(message);
}
