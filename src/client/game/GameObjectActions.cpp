/*
 * Turns requests about movement, things, containers and fight modes into messages for the game
 * protocol. A method that sends first asks isActionAllowed and drops the request when it is
 * refused; many also refuse a null thing. The small helpers at the top settle how a thing is named
 * on the wire: position, id and stack position. Several actions then raise a g_game event with the
 * values that were sent. The find methods send nothing and only look through what the player
 * carries.
 */
#include "client/assets/ThingTypeManager.h"
#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/map/PositionValueCasts.h"
#include "client/protocol/ProtocolGame.h"
#include "client/world/Container.h"
#include "client/world/Item.h"
#include "client/core/ThingValueCasts.h"
#include "framework/lua/LuaCallbacks.h"

namespace {

constexpr uint16_t CreatureThingId = 99;
// Goes into the z of a target position, where it marks the parent container instead of a floor.
constexpr uint8_t ParentContainerFloor = 254;
constexpr uint16_t LookByCreatureIdVersion = 961;
// Compared with the client version, while the look limit above is compared with the protocol
// version.
constexpr uint16_t CarriedItemsFirstBelowVersion = 780;
constexpr uint8_t FirstCarriedSlot = 1;
constexpr uint8_t LastCarriedSlot = 15;

// Where an item is that has no place on the map: carried, or named by id.
const Position NoPosition(0xFFFF, 0, 0);

// Replaces only an undefined position. use, useWith and open pass their item through here, while
// look, move and rotate send the position the thing reports.
Position wirePosition(const ThingPtr& thing)
{
    const Position position = thing->getPosition();
    return position.isDefined() ? position : NoPosition;
}

uint8_t stackPosOf(const ThingPtr& thing)
{
    // The wire field is one byte, so a stack position of -1 goes out as 255.
    return static_cast<uint8_t>(thing->getStackPos());
}

// Creatures go on the wire as thing id 99.
uint16_t wireThingId(const ThingPtr& thing)
{
    // A creature's own id does not go into this 16-bit field. Where the server must know which
    // creature is meant, the callers send that id in a message of its own, as useWith does.
    return thing->isCreature() ? CreatureThingId : static_cast<uint16_t>(thing->getId());
}

}

// True means the request was passed on, not that the step happened. The event comes before the
// send, so a handler runs while the step is still unsent; forceWalk then asks again whether
// actions are allowed.
bool Game::walk(Zrc::Direction direction)
{
    if (!isActionAllowed() || direction == Zrc::InvalidDirection)
        return false;
    raiseGameEvent("onWalk", direction);
    forceWalk(direction);
    return true;
}

void Game::forceWalk(Zrc::Direction direction)
{
    if (!isActionAllowed())
        return;
    using Send = void (ProtocolGame::*)();
    // The direction's number is the index, so the order here must follow the Direction values: 0
    // sends north, 4 north-east and 7 north-west.
    static constexpr Send steps[] = {&ProtocolGame::sendWalkNorth,     &ProtocolGame::sendWalkEast,
                                     &ProtocolGame::sendWalkSouth,     &ProtocolGame::sendWalkWest,
                                     &ProtocolGame::sendWalkNorthEast, &ProtocolGame::sendWalkSouthEast,
                                     &ProtocolGame::sendWalkSouthWest, &ProtocolGame::sendWalkNorthWest};
    // A number of 8 or more has no entry and sends nothing.
    if (direction < std::size(steps))
        (m_protocolGame.get()->*steps[direction])();
    raiseGameEvent("onForceWalk", direction);
}

void Game::turn(Zrc::Direction direction)
{
    if (!isActionAllowed())
        return;
    using Send = void (ProtocolGame::*)();
    // Only the four straight directions have a turn message; a diagonal, from 4 up, is dropped
    // without a word.
    static constexpr Send turns[] = {&ProtocolGame::sendTurnNorth, &ProtocolGame::sendTurnEast,
                                     &ProtocolGame::sendTurnSouth, &ProtocolGame::sendTurnWest};
    if (direction < std::size(turns))
        (m_protocolGame.get()->*turns[direction])();
}

void Game::sendGmTeleport(const Position& position)
{
    if (isActionAllowed())
        m_protocolGame->sendGmTeleport(position);
}

void Game::changeMapAwareRange(uint8_t xRange, uint8_t yRange)
{
    if (isActionAllowed())
        m_protocolGame->sendChangeMapAwareRange(xRange, yRange);
}

void Game::look(const ThingPtr& thing, bool isBattleList)
{
    if (!isActionAllowed() || !thing)
        return;
    // A battle list entry is named by creature id from protocol 961 on, so its tile and stack
    // position do not matter. At 960, or for a look on the map, the creature goes as id 99 with
    // its position and stack position.
    if (thing->isCreature() && isBattleList && m_profile.protocolVersion >= LookByCreatureIdVersion)
        m_protocolGame->sendLookCreature(thing->getId());
    else
        m_protocolGame->sendLook(thing->getPosition(), wireThingId(thing), stackPosOf(thing));
}

void Game::move(const ThingPtr& thing, const Position& toPosition, int count)
{
    if (!isActionAllowed() || !thing)
        return;
    const Position from = thing->getPosition();
    // The thing is already there, so the server is not bothered.
    if (from == toPosition)
        return;
    // A count of 0 or less goes as 1, so a caller with no count in hand still moves one. The field
    // has 16 bits, so counts must not exceed 65535.
    m_protocolGame->sendMove(from, wireThingId(thing), stackPosOf(thing), toPosition,
                             static_cast<uint16_t>(std::max(count, 1)));
}

void Game::moveToParentContainer(const ThingPtr& thing, int count)
{
    // Refuses a count of 0 or less here, because move would raise it to 1.
    if (!isActionAllowed() || !thing || count <= 0)
        return;
    const Position position = thing->getPosition();
    // x and y stay as they are and only z changes, so the result differs from the thing's own
    // position and passes the equality check in move.
    move(thing, Position(position.x, position.y, ParentContainerFloor), count);
}

void Game::rotate(const ThingPtr& thing)
{
    if (isActionAllowed() && thing)
        m_protocolGame->sendRotateItem(thing->getPosition(), static_cast<uint16_t>(thing->getId()), stackPosOf(thing));
}

void Game::wrap(const ThingPtr& thing)
{
    if (isActionAllowed() && thing)
        m_protocolGame->sendWrapItem(thing->getPosition(), static_cast<uint16_t>(thing->getId()), stackPosOf(thing));
}

void Game::use(const ThingPtr& thing)
{
    if (!isActionAllowed() || !thing)
        return;
    // The server opens a used container under the id sent: with every id
    // taken none can be named without replacing an open container. Any other
    // thing (a door, food, a rune) opens nothing and goes as always.
    const int containerId = getNextFreeContainerId();
    if (thing->isContainer() && getContainer(containerId))
        return;
    // Read once, so the message and the event carry the same values.
    const Position position = wirePosition(thing);
    const auto id = static_cast<uint16_t>(thing->getId());
    const uint8_t stackPos = stackPosOf(thing);
    m_protocolGame->sendUseItem(position, id, stackPos, static_cast<uint8_t>(containerId));
    raiseGameEvent("onUse", position, id, stackPos, 0);
}

void Game::useInventoryItem(uint16_t itemId)
{
    // An id that is no known item is dropped before anything is sent or raised.
    if (!isActionAllowed() || !g_things.isValidThingTypeId(itemId, ThingCategoryItem))
        return;
    // Without a place to point to, the item is named by its id alone, and stack position and
    // container id go as 0.
    m_protocolGame->sendUseItem(NoPosition, itemId, 0, 0);
    raiseGameEvent("onUse", NoPosition, itemId, 0, 0);
}

void Game::useWith(const ItemPtr& item, const ThingPtr& target)
{
    if (!isActionAllowed() || !item || !target)
        return;
    const Position position = wirePosition(item);
    const auto id = static_cast<uint16_t>(item->getId());
    const uint8_t stackPos = stackPosOf(item);
    // A creature is named by its own id, so the target holds even if it changes tile. Any other
    // target needs its position, id and stack position together.
    if (target->isCreature())
        m_protocolGame->sendUseOnCreature(position, id, stackPos, target->getId());
    else
        m_protocolGame->sendUseItemWith(position, id, stackPos, target->getPosition(),
                                        static_cast<uint16_t>(target->getId()), stackPosOf(target));
    raiseGameEvent("onUseWith", position, id, target, stackPos);
}

void Game::useInventoryItemWith(uint16_t itemId, const ThingPtr& target)
{
    if (!isActionAllowed() || !target)
        return;
    // Below client version 780 the item is looked up and used from where it lies, with -1
    // accepting any sub type. The return matters: useWith has already sent the message and raised
    // the event. If nothing is found, the request still goes out by id alone.
    if (m_profile.clientVersion < CarriedItemsFirstBelowVersion) {
        if (const ItemPtr item = findCarriedItem(itemId, -1)) {
            useWith(item, target);
            return;
        }
    }
    if (target->isCreature())
        m_protocolGame->sendUseOnCreature(NoPosition, itemId, 0, target->getId());
    else
        m_protocolGame->sendUseItemWith(NoPosition, itemId, 0, target->getPosition(),
                                        static_cast<uint16_t>(target->getId()), stackPosOf(target));
    raiseGameEvent("onUseWith", NoPosition, itemId, target, 0);
}

void Game::equipItem(const ItemPtr& item)
{
    if (!isActionAllowed() || !item)
        return;
    const auto id = static_cast<uint16_t>(item->getId());
    // The tier is sent only if the feature is on and the item has a classification; otherwise the
    // same place in the message holds the count or sub type.
    if (getFeature(Zrc::GameFeatureItemTiers) && item->getClassification() != 0)
        m_protocolGame->sendEquipItemWithTier(id, item->getTier());
    else
        m_protocolGame->sendEquipItem(id, static_cast<uint16_t>(item->getCountOrSubType()));
}

// The meaning of value depends on the item: 3 is tier 3 for a classified item with the tier
// feature on, and otherwise goes out in the count field. An id without a thing type takes the
// plain form.
void Game::equipItemId(uint16_t itemId, uint8_t value)
{
    if (!isActionAllowed())
        return;
    const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
    if (getFeature(Zrc::GameFeatureItemTiers) && type && type->getClassification() != 0)
        m_protocolGame->sendEquipItemWithTier(itemId, value);
    else
        m_protocolGame->sendEquipItem(itemId, value);
}

void Game::mount(bool mount)
{
    if (isActionAllowed())
        m_protocolGame->sendMountStatus(mount);
}

// Returns the container id asked for, or -1 if nothing was sent. Given a previous container, its
// id is used again, so the new one takes its place instead of a free id.
int Game::open(const ItemPtr& item, const ContainerPtr& previousContainer)
{
    if (!isActionAllowed() || !item)
        return -1;
    const int id = previousContainer ? previousContainer->getId() : getNextFreeContainerId();
    // Every id taken: none is left to open under.
    if (!previousContainer && getContainer(id))
        return -1;
    m_protocolGame->sendUseItem(wirePosition(item), static_cast<uint16_t>(item->getId()), stackPosOf(item),
                                static_cast<uint8_t>(id));
    return id;
}

void Game::openParent(const ContainerPtr& container)
{
    if (isActionAllowed() && container)
        m_protocolGame->sendOpenParentContainer(static_cast<uint8_t>(container->getId()));
}

void Game::close(const ContainerPtr& container)
{
    if (isActionAllowed() && container)
        m_protocolGame->sendCloseContainer(static_cast<uint8_t>(container->getId()));
}

void Game::refreshContainer(const ContainerPtr& container)
{
    if (isActionAllowed() && container)
        m_protocolGame->sendRefreshContainer(static_cast<uint8_t>(container->getId()));
}

void Game::browseField(const Position& position)
{
    if (isActionAllowed())
        m_protocolGame->sendBrowseField(position);
}

void Game::seekInContainer(uint8_t containerId, uint16_t index)
{
    if (isActionAllowed())
        m_protocolGame->sendSeekInContainer(containerId, index);
}

ItemPtr Game::findItemInContainers(uint16_t itemId, int subType, uint8_t tier) const
{
    for (const auto& [id, container] : m_containers) {
        if (!container)
            continue;
        // The first match in the order of the container map wins; null entries are skipped.
        if (ItemPtr item = container->findItemById(itemId, subType, tier))
            return item;
    }
    return nullptr;
}

ItemPtr Game::findCarriedItem(uint16_t itemId, int subType) const
{
    if (m_localPlayer) {
        // Both ends are included, so slots 1 to 15 are searched, and an item there is preferred to
        // one in an open container.
        for (uint8_t slot = FirstCarriedSlot; slot <= LastCarriedSlot; ++slot) {
            const ItemPtr item = m_localPlayer->getInventoryItem(slot);
            if (item && item->getId() == itemId && (subType == -1 || item->getSubType() == subType))
                return item;
        }
    }
    // The sub type goes on unchanged, -1 included, and the tier asked for is 0.
    return findItemInContainers(itemId, subType, 0);
}

void Game::cancelAttackAndFollow()
{
    if (!isActionAllowed())
        return;
    // Following and attacking are ended on this side before the server is told, so handlers of the
    // final event find both already cleared.
    if (isFollowing())
        processFollowingCreatureChange(nullptr);
    if (isAttacking())
        processAttackingCreatureChange(nullptr);
    m_localPlayer->stopAutoWalk();
    m_protocolGame->sendCancelAttackAndFollow();
    raiseGameEvent("onCancelAttackAndFollow");
}

// Takes the mode by reference so that one body serves all four setters. A value equal to the
// current one sends nothing and raises nothing.
template <typename T>
void Game::changeMode(T& member, T value, const char* event)
{
    if (!isActionAllowed() || member == value)
        return;
    // Must come before the send, which reads the members and always carries all four modes. With
    // the modes at 2, 0, true and 0, setChaseMode(1) sends 2, 1, true, 0.
    member = value;
    m_protocolGame->sendFightModes(m_fightMode, m_chaseMode, m_safeFight, m_pvpMode);
    raiseGameEvent(event, value);
}

void Game::setFightMode(uint8_t mode) { changeMode(m_fightMode, mode, "onFightModeChange"); }
void Game::setChaseMode(uint8_t mode) { changeMode(m_chaseMode, mode, "onChaseModeChange"); }
void Game::setSafeFight(bool on) { changeMode(m_safeFight, on, "onSafeFightChange"); }

void Game::setPVPMode(uint8_t mode)
{
    // Without the feature the member keeps its value, and that value still goes along when another
    // mode changes.
    if (getFeature(Zrc::GameFeaturePvpMode))
        changeMode(m_pvpMode, mode, "onPVPModeChange");
}
