/*
 * Forwards the player's social requests (chat, party, outfit, VIP list, trades, text windows,
 * reports and quests) to m_protocolGame. Every method except debugReport sends only while
 * isActionAllowed() is true, and a refused call returns silently, so callers never learn whether
 * anything went out. Where an empty name or a null item would make the request meaningless, many
 * methods test for it after that gate. The VIP methods removeVip and editVip also change m_vips,
 * and they do so before sending.
 */
#include "client/core/Outfit.h"
#include "client/game/Game.h"
#include "client/protocol/ProtocolGame.h"
#include "client/world/Creature.h"
#include "client/world/Item.h"

namespace {

constexpr Zrc::MessageMode SayMode = 1;

// The numbers are handed to sendPartyAnalyzerAction as they are, so renumbering an entry changes
// which action is requested.
enum PartyAnalyzerAction : uint8_t { AnalyzerReset = 0, AnalyzerPriceType = 1, AnalyzerPriceValue = 2 };

}

void Game::talk(const std::string& message)
{
    // Going through talkChannel gives plain speech the same gate and the same empty-text check;
    // channel id 0 goes with this mode.
    talkChannel(SayMode, 0, message);
}

void Game::talkChannel(Zrc::MessageMode mode, uint16_t channelId, const std::string& message)
{
    // sendTalk takes both a channel id and a receiver. A channel message leaves the receiver
    // empty, while talkPrivate passes channel 0 and fills in the receiver.
    if (isActionAllowed() && !message.empty())
        m_protocolGame->sendTalk(mode, channelId, "", message);
}

void Game::talkPrivate(Zrc::MessageMode mode, const std::string& receiver, const std::string& message)
{
    // Both strings must be non-empty; if either is missing, nothing is sent and nothing is
    // reported.
    if (isActionAllowed() && !receiver.empty() && !message.empty())
        m_protocolGame->sendTalk(mode, 0, receiver, message);
}

void Game::requestChannels()
{
    if (isActionAllowed())
        m_protocolGame->sendRequestChannels();
}

void Game::joinChannel(uint16_t channelId)
{
    if (isActionAllowed())
        m_protocolGame->sendJoinChannel(channelId);
}

void Game::leaveChannel(uint16_t channelId)
{
    if (isActionAllowed())
        m_protocolGame->sendLeaveChannel(channelId);
}

void Game::openPrivateChannel(const std::string& receiver)
{
    if (isActionAllowed() && !receiver.empty())
        m_protocolGame->sendOpenPrivateChannel(receiver);
}

void Game::closeNpcChannel()
{
    if (isActionAllowed())
        m_protocolGame->sendCloseNpcChannel();
}

void Game::openOwnChannel()
{
    if (isActionAllowed())
        m_protocolGame->sendOpenOwnChannel();
}

void Game::inviteToOwnChannel(const std::string& name)
{
    // Only an empty name is stopped here; a name made of spaces still goes out.
    if (isActionAllowed() && !name.empty())
        m_protocolGame->sendInviteToOwnChannel(name);
}

void Game::excludeFromOwnChannel(const std::string& name)
{
    if (isActionAllowed() && !name.empty())
        m_protocolGame->sendExcludeFromOwnChannel(name);
}

void Game::partyInvite(uint32_t creatureId)
{
    if (isActionAllowed())
        m_protocolGame->sendPartyInvite(creatureId);
}

void Game::partyJoin(uint32_t creatureId)
{
    if (isActionAllowed())
        m_protocolGame->sendPartyJoin(creatureId);
}

void Game::partyRevokeInvitation(uint32_t creatureId)
{
    if (isActionAllowed())
        m_protocolGame->sendPartyRevokeInvitation(creatureId);
}

void Game::partyPassLeadership(uint32_t creatureId)
{
    if (isActionAllowed())
        m_protocolGame->sendPartyPassLeadership(creatureId);
}

void Game::partyLeave()
{
    if (isActionAllowed())
        m_protocolGame->sendPartyLeave();
}

void Game::partyShareExperience(bool active)
{
    if (isActionAllowed())
        m_protocolGame->sendPartyShareExperience(active);
}

void Game::sendPartyAnalyzerReset()
{
    // The three analyzer requests differ only in the action number; the second argument is an
    // empty value in each.
    if (isActionAllowed())
        m_protocolGame->sendPartyAnalyzerAction(AnalyzerReset, {});
}

void Game::sendPartyAnalyzerPriceType()
{
    if (isActionAllowed())
        m_protocolGame->sendPartyAnalyzerAction(AnalyzerPriceType, {});
}

void Game::sendPartyAnalyzerPriceValue()
{
    if (isActionAllowed())
        m_protocolGame->sendPartyAnalyzerAction(AnalyzerPriceValue, {});
}

void Game::requestOutfit()
{
    if (isActionAllowed())
        m_protocolGame->sendRequestOutfit();
}

void Game::changeOutfit(const Outfit& outfit)
{
    if (isActionAllowed())
        m_protocolGame->sendChangeOutfit(outfit);
}

// Only sends the request and leaves m_vips alone. Until an entry for that player is put there by
// other code, editVip and removeVip do nothing for it.
void Game::addVip(const std::string& name)
{
    if (isActionAllowed() && !name.empty())
        m_protocolGame->sendAddVip(name);
}

void Game::removeVip(uint32_t playerId)
{
    // The order of the two tests matters: the erase runs only when the action is allowed, so a
    // refused call keeps the local entry. An erase count of 0 means the id is not in the list, so
    // removing the same player twice sends one request.
    if (!isActionAllowed() || m_vips.erase(playerId) == 0)
        return;
    m_protocolGame->sendRemoveVip(playerId);
}

// Edits an existing entry only. The local copy is updated first, then the server is told as far as
// the enabled features permit.
void Game::editVip(uint32_t playerId, const std::string& description, uint32_t iconId, bool notifyLogin,
                   const std::vector<uint8_t>& groupIds)
{
    if (!isActionAllowed())
        return;
    const auto entry = m_vips.find(playerId);
    if (entry == m_vips.end())
        return;
    // Must be a reference, since the assignments below have to land in m_vips and not in a copy.
    Vip& vip = entry->second;
    vip.description = description;
    vip.iconId = iconId;
    vip.notifyLogin = notifyLogin;
    vip.groups = groupIds;
    // Without this feature the edit stays local: the entry in m_vips has already changed, but no
    // request follows.
    if (!getFeature(Zrc::GameFeatureVipDetails))
        return;
    // Without the group feature an empty list is sent, although vip.groups keeps the ids that were
    // passed in.
    m_protocolGame->sendEditVip(playerId, description, iconId, notifyLogin,
                                getFeature(Zrc::GameFeatureVipGroups) ? groupIds : std::vector<uint8_t>{});
}

void Game::editVipGroups(uint8_t action, uint8_t groupId, const std::string& name)
{
    if (isActionAllowed())
        m_protocolGame->sendEditVipGroups(action, groupId, name);
}

void Game::requestTrade(const ItemPtr& item, const CreaturePtr& creature)
{
    // Both pointers are dereferenced in the call, so both must be set. The item is described by
    // position, id and stack position, the partner by creature id alone. The casts keep the low
    // bits: a stack position of -1 would go out as 255.
    if (isActionAllowed() && item && creature)
        m_protocolGame->sendRequestTrade(item->getPosition(), static_cast<uint16_t>(item->getId()),
                                         static_cast<uint8_t>(item->getStackPos()), creature->getId());
}

void Game::inspectTrade(bool counterOffer, uint8_t index)
{
    if (isActionAllowed())
        m_protocolGame->sendInspectTrade(counterOffer, index);
}

void Game::acceptTrade()
{
    if (isActionAllowed())
        m_protocolGame->sendAcceptTrade();
}

void Game::rejectTrade()
{
    if (isActionAllowed())
        m_protocolGame->sendRejectTrade();
}

void Game::inspectNpcTrade(const ItemPtr& item)
{
    // The count is cut to 16 bits, so 65535 is the largest that arrives unchanged.
    if (isActionAllowed() && item)
        m_protocolGame->sendInspectNpcTrade(static_cast<uint16_t>(item->getId()),
                                            static_cast<uint16_t>(item->getCount()));
}

void Game::buyItem(const ItemPtr& item, uint16_t amount, bool ignoreCapacity, bool buyWithBackpack)
{
    // The number to buy is the amount parameter. The item's own count or subtype goes along
    // separately, cut to 8 bits, so 255 is its largest unchanged value.
    if (isActionAllowed() && item)
        m_protocolGame->sendBuyItem(static_cast<uint16_t>(item->getId()),
                                    static_cast<uint8_t>(item->getCountOrSubType()), amount, ignoreCapacity,
                                    buyWithBackpack);
}

void Game::sellItem(const ItemPtr& item, uint16_t amount, bool ignoreEquipped)
{
    // Unlike buyItem, this sends getSubType() and not getCountOrSubType(), so a stack's count is
    // not what is asked for here.
    if (isActionAllowed() && item)
        m_protocolGame->sendSellItem(static_cast<uint16_t>(item->getId()), static_cast<uint8_t>(item->getSubType()),
                                     amount, ignoreEquipped);
}

void Game::closeNpcTrade()
{
    if (isActionAllowed())
        m_protocolGame->sendCloseNpcTrade();
}

void Game::editText(uint32_t id, const std::string& text)
{
    // Empty text is sent too, unlike in talkChannel, so a text can be submitted as blank.
    if (isActionAllowed())
        m_protocolGame->sendEditText(id, text);
}

void Game::editList(uint32_t id, uint8_t listType, const std::string& text)
{
    if (isActionAllowed())
        m_protocolGame->sendEditList(id, listType, text);
}

void Game::openRuleViolation(const std::string& reporter)
{
    if (isActionAllowed())
        m_protocolGame->sendOpenRuleViolation(reporter);
}

void Game::closeRuleViolation(const std::string& reporter)
{
    if (isActionAllowed())
        m_protocolGame->sendCloseRuleViolation(reporter);
}

void Game::cancelRuleViolation()
{
    if (isActionAllowed())
        m_protocolGame->sendCancelRuleViolation();
}

void Game::reportBug(const std::string& comment)
{
    if (isActionAllowed())
        m_protocolGame->sendReportBug(comment);
}

void Game::reportRuleViolation(const std::string& target, uint8_t reason, uint8_t action, const std::string& comment,
                               const std::string& statement, uint16_t statementId, bool ipBanishment)
{
    if (isActionAllowed())
        m_protocolGame->sendReportRuleViolation(target, reason, action, comment, statement, statementId,
                                                ipBanishment);
}

void Game::debugReport(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    // Tests the connection object itself and not isActionAllowed(), so a report can go out at
    // times when the other requests are refused. The null test is needed because no gate precedes
    // the call.
    if (m_protocolGame)
        m_protocolGame->sendDebugReport(a, b, c, d);
}

void Game::requestQuestLog()
{
    if (isActionAllowed())
        m_protocolGame->sendRequestQuestLog();
}

void Game::requestQuestLine(uint16_t questId)
{
    if (isActionAllowed())
        m_protocolGame->sendRequestQuestLine(questId);
}

void Game::answerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice)
{
    if (isActionAllowed())
        m_protocolGame->sendAnswerModalDialog(dialogId, button, choice);
}

void Game::requestItemInfo(const ItemPtr& item, uint8_t index)
{
    // The index is only forwarded, which lets the caller tell apart several requests for the same
    // item.
    if (isActionAllowed() && item)
        m_protocolGame->sendRequestItemInfo(static_cast<uint16_t>(item->getId()),
                                            static_cast<uint8_t>(item->getSubType()), index);
}
