#pragma once

#include "framework/core/Matrix3.h"
#include "framework/core/Size.h"

#include <absl/container/flat_hash_map.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

// The texture matrices, one per texture size and orientation, shared by every
// texture of that size: a draw state carries the 16-bit id, and the painter
// compares the matrix pointers. Ids are handed out from 0 in order of first
// use and never reused until clear().
//
// Textures get their ids on every thread that sets a size (worker tasks that
// compose thing textures among them), and the same few sizes are asked for
// over and over. Each thread therefore keeps the ids it has seen in a cache of
// its own and takes the table's lock only for a size new to it. The matrices
// live in a deque, so a pointer handed out stays valid while ids are added.
class TextureMatrixTable
{
public:
    TextureMatrixTable();
    TextureMatrixTable(const TextureMatrixTable&) = delete;
    TextureMatrixTable& operator=(const TextureMatrixTable&) = delete;

    // The id of the matrix for this size and orientation, made on first use.
    uint16_t getMatrixId(const Size& size, bool upsideDown);
    // The matrix of an id, or null for an id not handed out.
    const Matrix3* getMatrixById(uint16_t id) const;
    // Forgets every matrix: ids start again from 0, and pointers handed out
    // before are no longer valid.
    void clear();

    // (height << 33) | (width * 2) | upsideDown, in 64 bits.
    static uint64_t keyOf(const Size& size, bool upsideDown);
    // Maps pixel coordinates (u, v) to (u / w, v / h), or upside down to
    // (u / w, 1 - v / h).
    static Matrix3 matrixFor(const Size& size, bool upsideDown);

private:
    uint16_t lookUpOrAdd(uint64_t key, const Size& size, bool upsideDown);

    mutable std::mutex m_mutex;
    absl::flat_hash_map<uint64_t, uint16_t> m_index;
    std::deque<Matrix3> m_matrices;
    // Unique across every table and every clear(): a thread's cache belongs to
    // one generation and is dropped when the table it saw has moved on.
    std::atomic<uint64_t> m_generation;
};
