/*
 * Answers id requests in two stages: a per-thread map read without the lock, then a shared map and
 * matrix list under the mutex. A generation number ties the two together. A request first compares
 * the thread's number with the table's, empties the local map if they differ, and locks only on a
 * miss.
 */
#include "framework/graphics/TextureMatrixTable.h"

namespace {

// Starts at 1 because a new thread cache holds 0, so its first request never matches a table.
std::atomic<uint64_t> s_nextGeneration{1};

// The ids one thread has already been given, for the table generation it saw.
struct ThreadMatrixCache
{
    uint64_t generation = 0;
    absl::flat_hash_map<uint64_t, uint16_t> ids;
};

thread_local ThreadMatrixCache t_cache;

}

TextureMatrixTable::TextureMatrixTable() : m_generation(s_nextGeneration.fetch_add(1))
{
}

uint64_t TextureMatrixTable::keyOf(const Size& size, bool upsideDown)
{
    // Going through uint32_t keeps a negative width from sign-extending into the height bits.
    const uint64_t width = static_cast<uint32_t>(size.width());
    const uint64_t height = static_cast<uint32_t>(size.height());
    return (height << 33) | (width * 2) | (upsideDown ? 1 : 0);
}

Matrix3 TextureMatrixTable::matrixFor(const Size& size, bool upsideDown)
{
    const float w = static_cast<float>(size.width());
    const float h = static_cast<float>(size.height());
    if (upsideDown)
        return {1.0f / w, 0.0f, 0.0f, 0.0f, -1.0f / h, 0.0f, 0.0f, h / h, 1.0f};
    return {1.0f / w, 0.0f, 0.0f, 0.0f, 1.0f / h, 0.0f, 0.0f, 0.0f, 1.0f};
}

uint16_t TextureMatrixTable::getMatrixId(const Size& size, bool upsideDown)
{
    const uint64_t key = keyOf(size, upsideDown);
    const uint64_t generation = m_generation.load(std::memory_order_acquire);
    ThreadMatrixCache& cache = t_cache;
    // A thread has one cache for all tables, so alternating between two tables empties it at each
    // switch.
    if (cache.generation != generation) {
        cache.ids.clear();
        cache.generation = generation;
    } else if (const auto it = cache.ids.find(key); it != cache.ids.end()) {
        return it->second;
    }
    const uint16_t id = lookUpOrAdd(key, size, upsideDown);
    cache.ids.emplace(key, id);
    return id;
}

uint16_t TextureMatrixTable::lookUpOrAdd(uint64_t key, const Size& size, bool upsideDown)
{
    std::lock_guard lock(m_mutex);
    // Checked under the lock because two threads can miss the same key locally; the second then
    // gets the first one's id.
    if (const auto it = m_index.find(key); it != m_index.end())
        return it->second;
    const auto id = static_cast<uint16_t>(m_matrices.size());
    m_index.emplace(key, id);
    m_matrices.push_back(matrixFor(size, upsideDown));
    return id;
}

const Matrix3* TextureMatrixTable::getMatrixById(uint16_t id) const
{
    // The deque's own bookkeeping changes while another thread adds a matrix;
    // the matrices themselves never move.
    std::lock_guard lock(m_mutex);
    return id < m_matrices.size() ? &m_matrices[id] : nullptr;
}

void TextureMatrixTable::clear()
{
    std::lock_guard lock(m_mutex);
    m_index.clear();
    m_matrices.clear();
    m_generation.store(s_nextGeneration.fetch_add(1), std::memory_order_release);
}
