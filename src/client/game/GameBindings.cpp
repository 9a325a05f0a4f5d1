/*
 * Publishes the Game object to Lua as the table g_game, so that scripts can drive the client.
 * registerGame pairs each script name with a Game member function, and the value cast headers
 * supply the conversions for arguments and results that are not plain Lua values. Calls enter Game
 * directly from here, so checks such as isActionAllowed are made inside the methods and not at
 * this border. The VIP conversion at the top turns one record into a Lua array whose fields are
 * known by position alone.
 */
#include "client/world/LocalPlayer.h"
#include "client/core/ClientLuaFunctions.h"
#include "client/game/Game.h"
#include "client/game/GameValueCasts.h"
#include "client/map/PositionValueCasts.h"
#include "client/protocol/ProtocolGame.h"
#include "client/world/Container.h"
#include "client/world/Creature.h"
#include "client/world/Item.h"
#include "client/core/ThingValueCasts.h"
#include "framework/lua/LuaBindings.h"

// A VIP as scripts read it: {name, status, description, icon, notify at
// login, {group id, ...}}.
static int luavalue_push(const Game::Vip& vip)
{
    // Reserves six array slots and no named ones. Each field below is pushed and at once stored
    // under its number, which leaves the table on top of the stack for the next field. Scripts
    // read by position, so a new field belongs at 7 with the count raised; putting it in the
    // middle would shift what existing scripts read.
    g_lua.createTable(6, 0);
    luavalue_push(vip.name);
    g_lua.rawSeti(1);
    luavalue_push(vip.status);
    g_lua.rawSeti(2);
    luavalue_push(vip.description);
    g_lua.rawSeti(3);
    luavalue_push(vip.iconId);
    g_lua.rawSeti(4);
    luavalue_push(vip.notifyLogin);
    g_lua.rawSeti(5);
    // The groups become a table of their own inside slot 6, so a script needs a second index to
    // reach a single group id.
    luavalue_push(vip.groups);
    g_lua.rawSeti(6);
    // Tells the caller how many values were left on the Lua stack: the one finished table, not its
    // six fields.
    return 1;
}

namespace bindings {

// Each line takes the address of a member function and lets the compiler work out its signature,
// so a Game method with several overloads would need a cast to pick one. The names are distinct,
// and no line relies on the one before it. The process methods of Game are absent from the list:
// they carry news the other way, from C++ to script handlers, by raising events. isActionAllowed
// is not bound either; it takes effect inside the actions.
void registerGame()
{
    // The object is given once here, which is why the bind calls pass only a member pointer. All
    // the functions below therefore act on the same g_game and share its state.
    LuaSingletonTable table("g_game", g_game);
    table.bind("loginWorld", &Game::loginWorld);
    table.bind("playRecord", &Game::playRecord);
    table.bind("cancelLogin", &Game::cancelLogin);
    table.bind("forceLogout", &Game::forceLogout);
    table.bind("safeLogout", &Game::safeLogout);
    table.bind("walk", &Game::walk);
    // Scripts hand over a list of directions and the position the path starts from. An empty list,
    // one longer than 127 steps, or a call while actions are not allowed does nothing, and the
    // method returns no value, so the script isn't told. An accepted path raises onAutoWalk before
    // it is sent, so a handler can run inside this very call.
    table.bind("autoWalk", &Game::autoWalk);
    table.bind("forceWalk", &Game::forceWalk);
    table.bind("turn", &Game::turn);
    // Cancels a running follow before it sends the stop, so a script need not call cancelFollow
    // first. The method itself does not touch the attack target.
    table.bind("stop", &Game::stop);
    table.bind("look", &Game::look);
    table.bind("move", &Game::move);
    table.bind("moveToParentContainer", &Game::moveToParentContainer);
    table.bind("rotate", &Game::rotate);
    table.bind("wrap", &Game::wrap);
    table.bind("use", &Game::use);
    table.bind("useWith", &Game::useWith);
    table.bind("useInventoryItem", &Game::useInventoryItem);
    table.bind("useInventoryItemWith", &Game::useInventoryItemWith);
    table.bind("findItemInContainers", &Game::findItemInContainers);
    table.bind("open", &Game::open);
    table.bind("openParent", &Game::openParent);
    table.bind("close", &Game::close);
    table.bind("refreshContainer", &Game::refreshContainer);
    // Works as a toggle for scripts: passing the creature already under attack clears the target,
    // as a null creature does. The local player is refused without a message. A handler of
    // onAttackingCreatureChange runs before the packet is sent, and so before the script's call
    // returns.
    table.bind("attack", &Game::attack);
    // Also called from C++: follow uses it when a new creature is to be followed while isAttacking
    // is true.
    table.bind("cancelAttack", &Game::cancelAttack);
    // The mirror of attack: the same creature twice ends the follow, and a new one first cancels a
    // running attack. A script that wants both at once can't have them, as the later call wins.
    table.bind("follow", &Game::follow);
    // Also called from C++ by autoWalk, stop and attack, each time only after isFollowing has said
    // yes.
    table.bind("cancelFollow", &Game::cancelFollow);
    table.bind("cancelAttackAndFollow", &Game::cancelAttackAndFollow);
    table.bind("talk", &Game::talk);
    table.bind("talkChannel", &Game::talkChannel);
    table.bind("talkPrivate", &Game::talkPrivate);
    table.bind("openPrivateChannel", &Game::openPrivateChannel);
    table.bind("requestChannels", &Game::requestChannels);
    table.bind("joinChannel", &Game::joinChannel);
    table.bind("leaveChannel", &Game::leaveChannel);
    table.bind("closeNpcChannel", &Game::closeNpcChannel);
    table.bind("openOwnChannel", &Game::openOwnChannel);
    table.bind("inviteToOwnChannel", &Game::inviteToOwnChannel);
    table.bind("excludeFromOwnChannel", &Game::excludeFromOwnChannel);
    table.bind("partyInvite", &Game::partyInvite);
    table.bind("partyJoin", &Game::partyJoin);
    table.bind("partyRevokeInvitation", &Game::partyRevokeInvitation);
    table.bind("partyPassLeadership", &Game::partyPassLeadership);
    table.bind("partyLeave", &Game::partyLeave);
    table.bind("partyShareExperience", &Game::partyShareExperience);
    table.bind("sendPartyAnalyzerReset", &Game::sendPartyAnalyzerReset);
    table.bind("sendPartyAnalyzerPriceType", &Game::sendPartyAnalyzerPriceType);
    table.bind("sendPartyAnalyzerPriceValue", &Game::sendPartyAnalyzerPriceValue);
    table.bind("requestOutfit", &Game::requestOutfit);
    table.bind("changeOutfit", &Game::changeOutfit);
    table.bind("addVip", &Game::addVip);
    table.bind("removeVip", &Game::removeVip);
    table.bind("editVip", &Game::editVip);
    table.bind("editVipGroups", &Game::editVipGroups);
    table.bind("setChaseMode", &Game::setChaseMode);
    table.bind("setFightMode", &Game::setFightMode);
    table.bind("setPVPMode", &Game::setPVPMode);
    table.bind("setSafeFight", &Game::setSafeFight);
    table.bind("getChaseMode", &Game::getChaseMode);
    table.bind("getFightMode", &Game::getFightMode);
    table.bind("getPVPMode", &Game::getPVPMode);
    table.bind("getUnjustifiedPoints", &Game::getUnjustifiedPoints);
    table.bind("getOpenPvpSituations", &Game::getOpenPvpSituations);
    // The reader for setSafeFight is named with is, not get, unlike the three mode readers above;
    // a script asking for getSafeFight finds no such entry in this list.
    table.bind("isSafeFight", &Game::isSafeFight);
    table.bind("inspectNpcTrade", &Game::inspectNpcTrade);
    table.bind("buyItem", &Game::buyItem);
    table.bind("sellItem", &Game::sellItem);
    table.bind("closeNpcTrade", &Game::closeNpcTrade);
    table.bind("requestTrade", &Game::requestTrade);
    table.bind("inspectTrade", &Game::inspectTrade);
    table.bind("acceptTrade", &Game::acceptTrade);
    table.bind("rejectTrade", &Game::rejectTrade);
    table.bind("openRuleViolation", &Game::openRuleViolation);
    table.bind("closeRuleViolation", &Game::closeRuleViolation);
    table.bind("cancelRuleViolation", &Game::cancelRuleViolation);
    table.bind("reportBug", &Game::reportBug);
    table.bind("reportRuleViolation", &Game::reportRuleViolation);
    table.bind("debugReport", &Game::debugReport);
    table.bind("editText", &Game::editText);
    table.bind("editList", &Game::editList);
    table.bind("requestQuestLog", &Game::requestQuestLog);
    table.bind("requestQuestLine", &Game::requestQuestLine);
    table.bind("equipItem", &Game::equipItem);
    table.bind("equipItemId", &Game::equipItemId);
    table.bind("mount", &Game::mount);
    table.bind("requestItemInfo", &Game::requestItemInfo);
    table.bind("ping", &Game::ping);
    table.bind("setPingDelay", &Game::setPingDelay);
    table.bind("changeMapAwareRange", &Game::changeMapAwareRange);
    table.bind("canReportBugs", &Game::canReportBugs);
    table.bind("canExivaOptions", &Game::canExivaOptions);
    table.bind("sendExivaOptions", &Game::sendExivaOptions);
    table.bind("isOnline", &Game::isOnline);
    table.bind("isLogging", &Game::isLogging);
    table.bind("isDead", &Game::isDead);
    // True needs more than a stored target: the creature must not have been removed either. A
    // script can thus see this turn false with no onAttackingCreatureChange event, since a removal
    // by itself does not pass through the method that raises it. isFollowing below works the same
    // way for its own target.
    table.bind("isAttacking", &Game::isAttacking);
    table.bind("isFollowing", &Game::isFollowing);
    table.bind("isConnectionOk", &Game::isConnectionOk);
    table.bind("getPing", &Game::getPing);
    // Scripts must use exactly this spelling, here and in the next line. The string is looked up
    // at run time, so changing it breaks callers without any compile error, while renaming only
    // the C++ method is caught by the compiler.
    table.bind("getRecivedPacketsCount", &Game::getRecivedPacketsCount);
    table.bind("getRecivedPacketsSize", &Game::getRecivedPacketsSize);
    table.bind("getContainer", &Game::getContainer);
    table.bind("getContainers", &Game::getContainers);
    table.bind("getVips", &Game::getVips);
    table.bind("getAttackingCreature", &Game::getAttackingCreature);
    table.bind("getFollowingCreature", &Game::getFollowingCreature);
    table.bind("getServerBeat", &Game::getServerBeat);
    table.bind("getLocalPlayer", &Game::getLocalPlayer);
    table.bind("getProtocolGame", &Game::getProtocolGame);
    table.bind("getProtocolVersion", &Game::getProtocolVersion);
    table.bind("setProtocolVersion", &Game::setProtocolVersion);
    table.bind("getClientVersion", &Game::getClientVersion);
    table.bind("setClientVersion", &Game::setClientVersion);
    table.bind("setCustomOs", &Game::setCustomOs);
    table.bind("getOs", &Game::getOs);
    table.bind("getCharacterName", &Game::getCharacterName);
    table.bind("getWorldName", &Game::getWorldName);
    table.bind("getGMActions", &Game::getGMActions);
    table.bind("getFeature", &Game::getFeature);
    table.bind("setFeature", &Game::setFeature);
    table.bind("enableFeature", &Game::enableFeature);
    table.bind("disableFeature", &Game::disableFeature);
    table.bind("isGM", &Game::isGM);
    table.bind("answerModalDialog", &Game::answerModalDialog);
    table.bind("browseField", &Game::browseField);
    table.bind("seekInContainer", &Game::seekInContainer);
    table.bind("buyStoreOffer", &Game::buyStoreOffer);
    table.bind("sendRequestStoreSearch", &Game::sendRequestStoreSearch);
    table.bind("sendRequestStoreOfferById", &Game::sendRequestStoreOfferById);
    table.bind("sendRequestStorePremiumBoost", &Game::sendRequestStorePremiumBoost);
    table.bind("sendRequestUsefulThings", &Game::sendRequestUsefulThings);
    table.bind("sendRequestStoreHome", &Game::sendRequestStoreHome);
    table.bind("requestTransactionHistory", &Game::requestTransactionHistory);
    table.bind("requestStoreOffers", &Game::requestStoreOffers);
    table.bind("openStore", &Game::openStore);
    table.bind("transferCoins", &Game::transferCoins);
    table.bind("openTransactionHistory", &Game::openTransactionHistory);
    table.bind("leaveMarket", &Game::leaveMarket);
    table.bind("browseMarket", &Game::browseMarket);
    table.bind("createMarketOffer", &Game::createMarketOffer);
    table.bind("cancelMarketOffer", &Game::cancelMarketOffer);
    table.bind("acceptMarketOffer", &Game::acceptMarketOffer);
    table.bind("preyAction", &Game::preyAction);
    table.bind("preyRequest", &Game::preyRequest);
    table.bind("bountyTaskAction", &Game::bountyTaskAction);
    table.bind("weeklyTaskAction", &Game::weeklyTaskAction);
    table.bind("taskHuntingShopRequest", &Game::taskHuntingShopRequest);
    table.bind("taskHuntingShopPurchase", &Game::taskHuntingShopPurchase);
    table.bind("bountyTalismanUpgrade", &Game::bountyTalismanUpgrade);
    table.bind("bountyPreferredAction", &Game::bountyPreferredAction);
    table.bind("soulsealFightAction", &Game::soulsealFightAction);
    table.bind("openPortableForgeRequest", &Game::openPortableForgeRequest);
    table.bind("forgeRequest", &Game::forgeRequest);
    table.bind("sendForgeBrowseHistoryRequest", &Game::sendForgeBrowseHistoryRequest);
    table.bind("applyImbuement", &Game::applyImbuement);
    table.bind("clearImbuement", &Game::clearImbuement);
    table.bind("closeImbuingWindow", &Game::closeImbuingWindow);
    table.bind("selectImbuementItem", &Game::selectImbuementItem);
    table.bind("selectImbuementScroll", &Game::selectImbuementScroll);
    table.bind("isUsingProtobuf", &Game::isUsingProtobuf);
    table.bind("enableTileThingLuaCallback", &Game::enableTileThingLuaCallback);
    table.bind("isTileThingLuaCallbackEnabled", &Game::isTileThingLuaCallbackEnabled);
    table.bind("stashWithdraw", &Game::stashWithdraw);
    table.bind("stashStowItem", &Game::stashStowItem);
    table.bind("requestHighscore", &Game::requestHighscore);
    table.bind("imbuementDurations", &Game::imbuementDurations);
    table.bind("requestBless", &Game::requestBless);
    table.bind("sendQuickLoot", &Game::sendQuickLoot);
    table.bind("requestQuickLootBlackWhiteList", &Game::requestQuickLootBlackWhiteList);
    table.bind("openContainerQuickLoot", &Game::openContainerQuickLoot);
    table.bind("sendGmTeleport", &Game::sendGmTeleport);
    table.bind("inspectionNormalObject", &Game::inspectionNormalObject);
    table.bind("inspectionObject", &Game::inspectionObject);
    table.bind("inspectCharacter", &Game::inspectCharacter);
    table.bind("requestBestiary", &Game::requestBestiary);
    table.bind("requestBestiaryOverview", &Game::requestBestiaryOverview);
    table.bind("requestBestiarySearch", &Game::requestBestiarySearch);
    // The one name in this table that starts with a capital. Lua names are case sensitive, so
    // buyCharmRune would not find it.
    table.bind("BuyCharmRune", &Game::BuyCharmRune);
    table.bind("requestCharacterInfo", &Game::requestCharacterInfo);
    table.bind("requestBosstiaryInfo", &Game::requestBosstiaryInfo);
    table.bind("requestBossSlootInfo", &Game::requestBossSlootInfo);
    table.bind("requestBossSlotAction", &Game::requestBossSlotAction);
    table.bind("sendStatusTrackerBestiary", &Game::sendStatusTrackerBestiary);
    table.bind("sendCyclopediaHouseAuction", &Game::sendCyclopediaHouseAuction);
    table.bind("getWalkMaxSteps", &Game::getWalkMaxSteps);
    table.bind("setWalkMaxSteps", &Game::setWalkMaxSteps);
    table.bind("sendOpenRewardWall", &Game::sendOpenRewardWall);
    table.bind("requestOpenRewardHistory", &Game::requestOpenRewardHistory);
    table.bind("requestGetRewardDaily", &Game::requestGetRewardDaily);
    table.bind("sendRequestTrackerQuestLog", &Game::sendRequestTrackerQuestLog);
    table.bind("openWheel", &Game::openWheel);
    table.bind("sendApplyWheelPoints", &Game::sendApplyWheelPoints);
    table.bind("gemAction", &Game::gemAction);
    table.bind("sendWeaponProficiencyAction", &Game::sendWeaponProficiencyAction);
    table.bind("sendWeaponProficiencyApply", &Game::sendWeaponProficiencyApply);
    table.bind("sendStartOfflineTraining", &Game::sendStartOfflineTraining);
    table.bind("sendTutorialChangeVocation", &Game::sendTutorialChangeVocation);
}

}
