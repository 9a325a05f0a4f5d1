#pragma once

#include "client/assets/ThingCategory.h"
#include "client/world/AttachedEffect.h"

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <string>
#include <string_view>

// The attached-effect templates by id (g_attachedEffects), registered by the
// scripts. The templates stay here unattached: getById hands out clones.
class AttachedEffectManager
{
public:
    // Null, logged, for an id already taken; the thing type is checked only
    // when a clone is asked for.
    AttachedEffectPtr registerByThing(uint16_t id, const std::string& name, uint16_t thingId, ThingCategory category);
    // Null, logged, for an id already taken or an image file that does not
    // exist ("png" is tried when the path has no extension). The image is
    // loaded by the clones.
    AttachedEffectPtr registerByImage(uint16_t id, const std::string& name, const std::string& path, bool smooth);
    // A fresh clone; null, logged, for an unknown id or a template whose thing
    // type is no longer valid.
    AttachedEffectPtr getById(uint16_t id);
    void remove(uint16_t id) { m_effects.erase(id); }
    void clear() { m_effects.clear(); }

private:
    // Logs, naming the caller, when the id has a template already.
    bool isTaken(std::string_view caller, uint16_t id, const std::string& name) const;
    // A new template under the id.
    AttachedEffectPtr store(uint16_t id, const std::string& name);

    absl::flat_hash_map<uint16_t, AttachedEffectPtr> m_effects;
};

extern AttachedEffectManager g_attachedEffects;
