#pragma once

#include "framework/core/Rect.h"
#include "framework/core/stdext/Hash.h"

#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Recognises an unchanged frame: the values a preparation adds are folded into
// its hash, which the next preparation compares with. Used by the pools with a
// frame buffer and by the light view, which feeds the LIGHT pool's tracker.
class DrawStateHash
{
public:
    // Folded into a drawing repeated right over itself.
    static constexpr uint64_t RepeatedDraw = 0x5bd1e995;

    // With useSet the values of a preparation are also kept in a set, and a
    // value new to it is taken even when it repeats the last one.
    explicit DrawStateHash(bool useSet = false) : m_useSet(useSet) {}

    bool add(uint64_t value)
    {
        if (m_useSet) [[unlikely]]
            return addKept(value);
        if (value == m_lastValue)
            return false;
        m_lastValue = value;
        stdext::hash_combine(m_currentHash, value);
        return true;
    }
    // A value standing for several draws (a run of rectangles): always taken,
    // and the next value is compared with it.
    void fold(uint64_t value)
    {
        m_lastValue = value;
        stdext::hash_combine(m_currentHash, value);
    }
    bool isLast(uint64_t value) const { return value == m_lastValue; }
    bool hasChanged() const { return m_currentHash != m_lastHash; }
    // Ends a preparation. A forced change keeps the hash from before it, so
    // that the preparation after the forced one compares with that.
    void reset()
    {
        if (m_currentHash != ForcedChange)
            m_lastHash = m_currentHash;
        m_seen.clear();
        m_currentHash = 0;
        m_lastValue = 0;
    }
    void forceChange() { m_currentHash = ForcedChange; }

    // A rectangle's share of the draw hashes: all four corners enter, so that
    // draws differing only in size or place never count as a repetition.
    static uint64_t rectHash(const Rect& rect)
    {
        uint64_t hash = rect.hash();
        stdext::hashCombine(hash, rect.x2);
        stdext::hashCombine(hash, rect.y2);
        return hash;
    }

    // A rectangle's share of a draw's hash, one for a destination and one for
    // a source: all four corners enter, as two 64-bit words, each through its
    // own multiplication, so that draws differing only in size or place never
    // count as a repetition. With the other words fixed, different values of
    // one word always give different sums of the two shares.
    static uint64_t destShare(const Rect& rect) { return rectWords(rect, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full); }
    static uint64_t srcShare(const Rect& rect) { return rectWords(rect, 0x165667b19e3779f9ull, 0xd6e8feb86659fd93ull); }
#if defined(__SSE2__) && defined(__x86_64__)
    // The same of a rectangle's corners in lanes (x1, y1, x2, y2).
    static uint64_t destShare(__m128i corners) { return laneWords(corners, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full); }
    static uint64_t srcShare(__m128i corners) { return laneWords(corners, 0x165667b19e3779f9ull, 0xd6e8feb86659fd93ull); }
#endif

    uint64_t getLastHash() const { return m_lastHash; }
    uint64_t getCurrentHash() const { return m_currentHash; }

private:
    static constexpr uint64_t ForcedChange = 1;

#if defined(__SSE2__) && defined(__x86_64__)
    static uint64_t laneWords(__m128i corners, uint64_t firstFactor, uint64_t secondFactor)
    {
        const auto first = static_cast<uint64_t>(_mm_cvtsi128_si64(corners));
        const auto second = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(corners, corners)));
        return first * firstFactor + second * secondFactor;
    }
#endif
    static uint64_t rectWords(const Rect& rect, uint64_t firstFactor, uint64_t secondFactor)
    {
        static_assert(sizeof(Rect) == 2 * sizeof(uint64_t));
        uint64_t words[2];
        std::memcpy(words, &rect, sizeof(words));
        return words[0] * firstFactor + words[1] * secondFactor;
    }

    // add with the set: apart, so that the common add stays inline.
    [[gnu::noinline]] bool addKept(uint64_t value)
    {
        const bool isNew = m_seen.insert(value).second;
        if (!isNew && value == m_lastValue)
            return false;
        m_lastValue = value;
        stdext::hash_combine(m_currentHash, value);
        return true;
    }

    absl::flat_hash_set<uint64_t> m_seen;
    uint64_t m_lastHash = 0;
    uint64_t m_currentHash = 0;
    uint64_t m_lastValue = 0;
    bool m_useSet;
};
