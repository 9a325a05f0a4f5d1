/*
 * Keeps effect templates by id and turns them into clones on request. Both register functions
 * check the id first, then have store create the template and fill in a thing type or an image
 * path through the pointer it returns. The map holds that same object, so settings a caller
 * changes later on the returned pointer also reach future clones. getById looks the template up,
 * checks its thing type and clones it.
 */
#include "client/world/AttachedEffectManager.h"

#include "client/assets/ThingTypeManager.h"
#include "framework/core/Logger.h"
#include "framework/resources/ResourceManager.h"

AttachedEffectManager g_attachedEffects;

bool AttachedEffectManager::isTaken(std::string_view caller, uint16_t id, const std::string& name) const
{
    if (!m_effects.contains(id))
        return false;
    g_logger.error("AttachedEffectManager::{}({}, {}): has already been registered.", caller, id, name);
    return true;
}

// The id must have passed isTaken: emplace leaves an existing entry alone, and the effect returned
// here would then not be the one in the map.
AttachedEffectPtr AttachedEffectManager::store(uint16_t id, const std::string& name)
{
    auto effect = std::make_shared<AttachedEffect>();
    effect->m_id = id;
    effect->m_name = name;
    m_effects.emplace(id, effect);
    return effect;
}

AttachedEffectPtr AttachedEffectManager::registerByThing(uint16_t id, const std::string& name, uint16_t thingId,
                                                         ThingCategory category)
{
    if (isTaken("registerByThing", id, name))
        return nullptr;
    AttachedEffectPtr effect = store(id, name);
    effect->m_thingId = thingId;
    effect->m_thingCategory = category;
    return effect;
}

AttachedEffectPtr AttachedEffectManager::registerByImage(uint16_t id, const std::string& name, const std::string& path,
                                                         bool smooth)
{
    if (isTaken("registerByImage", id, name))
        return nullptr;
    // The resolved name serves only the existence check; the template keeps the path as it was
    // given.
    const std::string file = g_resources.guessFilePath(g_resources.resolvePath(path), "png");
    if (!g_resources.fileExists(file)) {
        g_logger.error("AttachedEffectManager::registerByImage({}, {}): Texture({}) not found.", id, name, path);
        return nullptr;
    }
    AttachedEffectPtr effect = store(id, name);
    effect->m_texturePath = path;
    effect->m_smooth = smooth;
    return effect;
}

AttachedEffectPtr AttachedEffectManager::getById(uint16_t id)
{
    const auto it = m_effects.find(id);
    if (it == m_effects.end()) {
        g_logger.error("AttachedEffectManager::getById({}): not found.", id);
        return nullptr;
    }
    const AttachedEffectPtr& effect = it->second;
    // A thing id of 0, as image templates have, skips this check.
    if (effect->m_thingId > 0 && !g_things.isValidThingTypeId(effect->m_thingId, effect->m_thingCategory)) {
        g_logger.error("AttachedEffectManager::getById({}): invalid thing with id {}.", id, effect->m_thingId);
        return nullptr;
    }
    return effect->clone();
}
