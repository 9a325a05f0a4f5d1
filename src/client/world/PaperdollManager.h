#pragma once

#include "client/world/Paperdoll.h"

#include <absl/container/flat_hash_map.h>

#include <cstdint>

// The paperdoll templates by id (g_paperdolls), registered by the scripts.
// getById hands out the template itself: a caller that changes one clones it.
class PaperdollManager
{
public:
    // Null, logged, for an id already taken; the thing id is checked by getById.
    PaperdollPtr registerPaperdoll(uint16_t id, uint16_t thingId);
    // The template with its thing type resolved; null, logged, for an unknown
    // id or a thing id that names no creature look.
    PaperdollPtr getById(uint16_t id);
    void remove(uint16_t id) { m_paperdolls.erase(id); }
    void clear() { m_paperdolls.clear(); }

private:
    absl::flat_hash_map<uint16_t, PaperdollPtr> m_paperdolls;
};

extern PaperdollManager g_paperdolls;
