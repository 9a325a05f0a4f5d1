/*
 * Keeps the session's feature flags, client and protocol versions and open containers, and passes
 * inventory and container messages on to the objects they concern. Both version setters go through
 * one shared check, store the new value and only then raise their event, so handlers already read
 * the new state. Container messages look up their target by id in m_containers, where an absent
 * entry and a null one both mean closed. Set the client version before enabling features, since a
 * change of it clears them all.
 */
#include "client/game/Game.h"

#include "client/core/GameConfig.h"
#include "client/core/SessionProfile.h"
#include "client/game/GameEvents.h"
#include "client/game/GameWorldSession.h"
#include "client/game/MessageModes.h"
#include "client/world/Container.h"
#include "client/world/Item.h"
#include "client/world/LocalPlayer.h"
#include "client/world/WorldSession.h"
#include "framework/core/stdext/Exception.h"
#include "framework/net/SessionInfo.h"

#include <cctype>
#include <stdexcept>
#include <string>

Game g_game;

namespace {

// Right after g_game is made, in the order of this file: the world and the map
// read the profile and reach the session through these; a session a test makes
// for itself installs nothing.
const bool sessionInstalled = [] {
    Zrc::installSessionProfile(&g_game.getProfile());
    WorldSession::install(&gameWorldSession());
    return true;
}();

constexpr uint16_t FirstSupportedVersion = 740;

void checkFeature(uint8_t feature)
{
    if (feature >= Zrc::GameFeatureCount)
        throw std::out_of_range("invalid bitset position");
}

bool isSupportedVersion(uint16_t version)
{
    // Zero passes as the unset version, so a version can be taken back to 0; 739 is refused and
    // 740 is the lowest real one.
    return version == 0 || (version >= FirstSupportedVersion && version <= g_gameConfig.getLastSupportedVersion());
}

}

bool Game::getFeature(uint8_t feature) const
{
    checkFeature(feature);
    return m_profile.features[feature];
}

void Game::setFeature(uint8_t feature, bool enabled)
{
    checkFeature(feature);
    m_profile.features[feature] = enabled;
}

bool Game::isVersionChange(uint16_t current, uint16_t version, std::string_view what) const
{
    // Comes before the online check, so setting the current version again during a game is a quiet
    // no-op and does not throw.
    if (version == current)
        return false;
    if (m_online)
        throw stdext::exception("Unable to change {} version while online", what);
    if (!isSupportedVersion(version)) {
        std::string name(what);
        // Turns "client" into "Client" to start the sentence. The name must not be empty, and the
        // cast is needed because toupper is undefined for negative char values.
        name.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(name.front())));
        throw stdext::exception("{} version {} not supported", name, version);
    }
    return true;
}

void Game::setClientVersion(uint16_t version)
{
    if (!isVersionChange(m_profile.clientVersion, version, "client"))
        return;
    // Must precede the event: a handler that enables features for the new version would otherwise
    // lose them again.
    m_profile.features.reset();
    m_profile.clientVersion = version;
    raiseGameEvent("onClientVersionChange", version);
}

void Game::setProtocolVersion(uint16_t version)
{
    if (!isVersionChange(m_profile.protocolVersion, version, "protocol"))
        return;
    m_profile.protocolVersion = version;
    buildMessageModesMap(version);
    raiseGameEvent("onProtocolVersionChange", version);
}

void Game::installSessionInfo()
{
    // Both lookups read the value at each call, so later changes show without installing again;
    // they hold a bare this, so the game must outlive their use.
    g_sessionInfo.setClientVersionLookup([this] { return getClientVersion(); });
    g_sessionInfo.setWorldNameLookup([this] { return getWorldName(); });
}

// The world as the server shows it

ContainerPtr Game::getContainer(int id) const
{
    const auto it = m_containers.find(id);
    return it != m_containers.end() ? it->second : nullptr;
}

void Game::setContainer(int id, const ContainerPtr& container)
{
    if (container)
        m_containers[id] = container;
    else
        m_containers.erase(id);
}

int Game::getNextFreeContainerId() const
{
    // Container ids are one byte on the wire.
    int id = 0;
    // With ids 0, 1 and 3 open the result is 2. The bound ends the search at 255 without testing
    // that id, so 255 is returned even when it is open too.
    while (id < MaxContainerId && getContainer(id))
        ++id;
    return id;
}

void Game::processInventoryChange(uint8_t slot, const ItemPtr& item)
{
    if (item)
        item->setPosition(Position(0xFFFF, slot, 0));
    if (m_localPlayer)
        m_localPlayer->setInventoryItem(slot, item);
}

void Game::processOpenContainer(uint8_t containerId, const ItemPtr& containerItem, const std::string& name,
                                uint8_t capacity, bool hasParent, const std::vector<ItemPtr>& items, bool isUnlocked,
                                bool hasPages, uint16_t containerSize, uint16_t firstIndex)
{
    const auto container = std::make_shared<Container>(containerId, capacity, name, containerItem, hasParent,
                                                       isUnlocked, hasPages, containerSize, firstIndex);
    // This copy keeps the replaced container alive once the map entry is overwritten; without it
    // the onOpen and onClose calls below would have nothing to work on.
    const ContainerPtr previous = getContainer(containerId);
    m_containers[containerId] = container;
    container->onAddItems(items);
    // The new window opens knowing the one it replaces, which closes after it.
    container->onOpen(previous);
    if (previous)
        previous->onClose();
}

void Game::processCloseContainer(uint8_t containerId)
{
    const auto it = m_containers.find(containerId);
    if (it == m_containers.end() || !it->second)
        return;
    // The entry is emptied before onClose runs, so a lookup from there already finds the id
    // closed, while the local pointer keeps the container alive. Nulling instead of erasing also
    // leaves iterators over the map valid.
    const ContainerPtr container = std::move(it->second);
    it->second = nullptr;
    container->onClose();
}

void Game::processContainerAddItem(uint8_t containerId, const ItemPtr& item, uint16_t slot)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onAddItem(slot, item);
}

void Game::processContainerUpdateItem(uint8_t containerId, uint16_t slot, const ItemPtr& item)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onUpdateItem(slot, item);
}

void Game::processContainerRemoveItem(uint8_t containerId, uint16_t slot, const ItemPtr& lastItem)
{
    if (const ContainerPtr container = getContainer(containerId))
        container->onRemoveItem(slot, lastItem);
}
