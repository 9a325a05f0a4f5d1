/*
 * Keeps the missiles in flight in one list per floor and takes them out when their flight time
 * ends. Each add creates a list entry and a ticketed removal event, so a missile added twice has
 * two of both, tied together by its listing. Floor changes move its entries as a group, and a new
 * flight reschedules its events under the same tickets. The listing's floor must match the list
 * that holds the entries, because removal looks only there.
 */
#include "client/map/Map.h"

#include "client/world/Missile.h"
#include "framework/core/Event.h"
#include "framework/core/EventDispatcher.h"

#include <algorithm>

namespace {

// Handed out by reference, so it must outlive the call that returns it.
const std::vector<MissilePtr> NoMissiles;

}

// The reference is to the live list; adding or removing missiles while walking it can invalidate
// the walk.
const std::vector<MissilePtr>& Map::getFloorMissiles(uint8_t z) const
{
    return z < m_floors.size() ? m_floors[z].missiles : NoMissiles;
}

void Map::addMissile(const MissilePtr& missile, const Position& position)
{
    // A missile off the map has no floor to fly on.
    Floor* floor = position.isWithinMapBounds() ? findFloor(position.z) : nullptr;
    if (!floor)
        return;
    // The entries of its earlier adds come to this floor with it.
    missile->setPosition(position);
    MissileListing& listing = m_missileListings[missile.get()];
    listing.floor = position.z;
    floor->missiles.push_back(missile);
    const uint64_t ticket = ++m_nextMissileTicket;
    listing.removals.push_back({ticket, scheduleMissileRemoval(*missile, ticket)});
    // Called last, when the missile is already listed and its removal is scheduled.
    missile->onAppear();
}

bool Map::removeMissile(const Missile& missile, std::optional<uint64_t> ticket)
{
    const auto listing = m_missileListings.find(&missile);
    if (listing == m_missileListings.end())
        return false;
    std::vector<MissileListing::Removal>& removals = listing->second.removals;
    // Without a ticket, the entry whose removal comes first goes with it.
    auto removal = removals.begin();
    if (ticket) {
        removal = std::find_if(removals.begin(), removals.end(),
                               [&](const MissileListing::Removal& pending) { return pending.ticket == *ticket; });
        // An unknown ticket means that this entry is already gone, so the missile's other entries
        // stay untouched.
        if (removal == removals.end())
            return false;
    }
    removal->event->cancel();
    removals.erase(removal);
    // The floor is read before the listing that holds it may be erased.
    std::vector<MissilePtr>& entries = m_floors[listing->second.floor].missiles;
    if (removals.empty())
        m_missileListings.erase(listing);
    // Drops one entry only: if tickets 5 and 6 are pending, removing 6 leaves one entry for 5.
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const MissilePtr& listed) { return listed.get() == &missile; });
    if (entry != entries.end())
        entries.erase(entry);
    return true;
}

void Map::onMissileMoved(const Missile& missile)
{
    const auto listing = m_missileListings.find(&missile);
    if (listing == m_missileListings.end())
        return;
    const Position position = missile.getPosition();
    Floor* to = position.isWithinMapBounds() ? findFloor(position.z) : nullptr;
    // A missile that leaves the map stays in its old floor's list until its removal.
    if (!to || position.z == listing->second.floor)
        return;
    MissilePtr held;
    size_t count = 0;
    std::erase_if(m_floors[listing->second.floor].missiles, [&](const MissilePtr& listed) {
        if (listed.get() != &missile)
            return false;
        // This copy keeps the missile alive between leaving the old list and joining the new one,
        // and the count restores as many entries as were taken.
        held = listed;
        ++count;
        return true;
    });
    to->missiles.insert(to->missiles.end(), count, held);
    listing->second.floor = position.z;
}

void Map::onMissileFlightStarted(Missile& missile)
{
    const auto listing = m_missileListings.find(&missile);
    if (listing == m_missileListings.end())
        return;
    for (MissileListing::Removal& removal : listing->second.removals) {
        removal.event->cancel();
        // The wait starts afresh from the missile's present duration; keeping the ticket lets the
        // new event find the same entry.
        removal.event = scheduleMissileRemoval(missile, removal.ticket);
    }
}

std::shared_ptr<Event> Map::scheduleMissileRemoval(Missile& missile, uint64_t ticket)
{
    // Weak: the entry keeps the missile, its removal does not.
    const auto remove = [this, weak = std::weak_ptr<Missile>(missile.static_self_cast<Missile>()), ticket] {
        // A missile that no longer exists has nothing left to remove.
        if (const MissilePtr flying = weak.lock())
            removeMissile(*flying, ticket);
    };
    const auto duration = static_cast<int>(missile.getDuration());
    if (duration == 0)
        return g_dispatcher.addEvent(remove);
    return g_dispatcher.scheduleEvent(remove, duration);
}

void Map::clearMissiles()
{
    // Events are cancelled while the listings still hold them. The ticket counter is not reset, so
    // old tickets cannot match later adds.
    for (const auto& [missile, listing] : m_missileListings)
        for (const MissileListing::Removal& removal : listing.removals)
            removal.event->cancel();
    m_missileListings.clear();
    for (Floor& floor : m_floors)
        floor.missiles.clear();
}
