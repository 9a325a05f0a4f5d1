/*
 * Stores paperdoll templates by id and finds their thing type late: registration keeps only the
 * two ids, and getById looks the type up when the template has none, then leaves it there for
 * later calls and clones.
 */
#include "client/world/PaperdollManager.h"

#include "client/assets/ThingTypeManager.h"
#include "framework/core/Logger.h"

PaperdollManager g_paperdolls;

PaperdollPtr PaperdollManager::registerPaperdoll(uint16_t id, uint16_t thingId)
{
    if (m_paperdolls.contains(id)) {
        g_logger.error("PaperdollManager::register({}, {}): has already been registered.", id, thingId);
        return nullptr;
    }
    auto paperdoll = std::make_shared<Paperdoll>(id, thingId);
    m_paperdolls.emplace(id, paperdoll);
    return paperdoll;
}

PaperdollPtr PaperdollManager::getById(uint16_t id)
{
    const auto it = m_paperdolls.find(id);
    if (it == m_paperdolls.end()) {
        g_logger.error("PaperdollManager::getById({}): not found.", id);
        return nullptr;
    }
    const PaperdollPtr& paperdoll = it->second;
    const uint16_t thingId = paperdoll->getThingId();
    // A thing id of 0 skips the check: the template comes back without a type being looked up.
    if (thingId != 0 && !paperdoll->getThingType()) {
        if (!g_things.isValidThingTypeId(thingId, ThingCategoryCreature)) {
            g_logger.error("PaperdollManager::getById({}): invalid thing with id {}.", id, thingId);
            return nullptr;
        }
        paperdoll->setThingType(g_things.getThingType(thingId, ThingCategoryCreature));
    }
    return paperdoll;
}
