/*
 * Takes server data about the player's standing, contacts, outfits, quests and map flags and hands
 * it to scripts as g_game events. Where a value is kept in the session, it is stored before the
 * event is raised, so a handler that asks the session sees the new state. Several methods keep
 * nothing and only pass their arguments on, so scripts must hold whatever they need later.
 */
#include "client/game/Game.h"

#include "client/assets/ThingCategory.h"
#include "client/world/LocalPlayer.h"
#include "client/game/GameEvents.h"
#include "client/game/GameValueCasts.h"
#include "client/map/PositionValueCasts.h"
#include "client/world/AttachedEffect.h"
#include "client/world/Creature.h"
#include "client/core/ThingValueCasts.h"
#include "framework/lua/LuaContainerCasts.h"

namespace {

// A creature of the outfit window: looks south, as a portrait does.
CreaturePtr previewCreature(const Outfit& outfit)
{
    // A separate creature, so changes made to the preview do not touch the local player.
    CreaturePtr creature = Creature::create();
    creature->setDirection(Zrc::South);
    creature->setOutfit(outfit);
    return creature;
}

}

void Game::processOpenPvpSituationsChange(uint8_t count)
{
    // Only a change is reported: 2, 2, 3 after a 0 raises two events.
    if (!isActionAllowed() || count == m_openPvpSituations)
        return;
    m_openPvpSituations = count;
    raiseGameEvent("onOpenPvpSituationsChange", count);
}

void Game::processUnjustifiedPointsChange(const UnjustifiedPoints& points)
{
    // The comparison covers all seven fields. The session reset clears the record, so a first
    // report of zeros alone counts as no change.
    if (!isActionAllowed() || !getFeature(Zrc::GameFeatureUnjustifiedPoints) || points == m_unjustifiedPoints)
        return;
    m_unjustifiedPoints = points;
    raiseGameEvent("onUnjustifiedPointsChange", points);
}

void Game::processVipStateChange(uint32_t id, uint32_t status)
{
    // A new entry starts empty, as the Vip record does.
    Vip& vip = m_vips[id];
    // Only the status is written; the name, description and groups of a known entry stay.
    vip.status = static_cast<int>(status);
    // The message brings no groups, so the stored ones are passed, an empty list for a new id.
    raiseGameEvent("onVipStateChange", id, status, vip.groups);
}

void Game::processAddVip(uint32_t id, const std::string& name, uint32_t status, const std::string& description,
                         uint32_t icon, bool notify, const std::vector<uint8_t>& groups)
{
    // Replaces the whole entry, so adding an id again leaves nothing of the old one.
    m_vips[id] = Vip{name, static_cast<int>(status), description, icon, notify, groups};
    raiseGameEvent("onAddVip", id, name, status, description, icon, notify, groups);
}

void Game::processOpenOutfitWindow(const Outfit& outfit, const std::vector<OutfitEntry>& outfits,
                                   const std::vector<MountEntry>& mounts, const std::vector<AppearanceEntry>& familiars,
                                   const std::vector<AppearanceEntry>& wings,
                                   const std::vector<AppearanceEntry>& auras,
                                   const std::vector<AppearanceEntry>& effects,
                                   const std::vector<AppearanceEntry>& shaders)
{
    const CreaturePtr preview = previewCreature(outfit);
    if (m_localPlayer) {
        // Each effect is cloned, so the preview and the player do not share effect objects.
        // Without a local player the preview has none.
        for (const AttachedEffectPtr& effect : m_localPlayer->getAttachedEffects())
            preview->attachEffect(effect->clone());
    }

    // Stays null if mounts are off, and is passed to the event that way.
    CreaturePtr mount;
    if (getFeature(Zrc::GameFeatureMounts)) {
        Outfit mountOutfit;
        mountOutfit.setCategory(ThingCategoryCreature);
        // The mount is shown as a creature of its own: its number in the outfit becomes the look
        // type of a second outfit.
        mountOutfit.setType(outfit.getMount());
        mount = previewCreature(mountOutfit);
    }
    raiseGameEvent("onOpenOutfitWindow", preview, outfits, mount, mounts, familiars, wings, auras, effects, shaders);
}

void Game::processCancelAttack(uint32_t sequence)
{
    // Sequence 0 cancels whatever attack is running. Any other must equal the current one, so with
    // m_seq at 8 a late cancel for attack 7 does not stop attack 8.
    if (isAttacking() && (sequence == 0 || sequence == m_seq))
        cancelAttack();
}

void Game::processInspectionState(uint32_t playerId, uint8_t state)
{
    raiseGameEvent("onInspectionState", playerId, state);
}

void Game::processParseItemDetail(const ItemInspection& inspection)
{
    raiseGameEvent("onParseItemDetail", inspection);
}

void Game::processQuestLog(const std::vector<QuestEntry>& quests)
{
    // An empty list is raised too, so a handler must accept a log without quests.
    raiseGameEvent("onQuestLog", quests);
}

void Game::processQuestLine(uint16_t questId, const std::vector<QuestMission>& missions)
{
    raiseGameEvent("onQuestLine", questId, missions);
}

void Game::processAddAutomapFlag(const Position& position, uint8_t type, const std::string& description)
{
    raiseGameEvent("onAddAutomapFlag", position, type, description);
}

void Game::processRemoveAutomapFlag(const Position& position, uint8_t type, const std::string& description)
{
    raiseGameEvent("onRemoveAutomapFlag", position, type, description);
}

void Game::processTutorialHint(uint8_t hintId)
{
    raiseGameEvent("onTutorialHint", hintId);
}

void Game::processVipGroupChange(const std::vector<VipGroup>& groups, uint8_t value)
{
    raiseGameEvent("onVipGroupChange", groups, value);
}
