#pragma once

#include "framework/core/Rect.h"
#include "framework/core/stdext/Prefetch.h"
#include "framework/graphics/DrawPoolType.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

class DrawPool;
class Texture;
class Thing;
class ThingType;

// What a tile's loops over its stack drew, kept when each thing they drew was
// an item drawn plainly from one atlas layer: later passes replay the draws
// while the tile holds the same things looking the same, into the same pool,
// and no type's draw and no place in the atlas changed. What a replay reads
// lies on the record's first two cache lines and in its two lists.
// Replayed only while valid and its pool, sprite size, type epoch, atlas places and things (by key) are the pass's.
struct alignas(64) TilePlainRecord
{
    // A rectangle relative to the tile's point and its source in the layer.
    struct Draw
    {
        // The source's and order's share of the frame's hash.
        uint64_t share;
        std::array<int16_t, 4> placed;
        std::array<uint16_t, 4> src;
        DrawOrder order;

        // Where the rectangle lands for a tile drawn at dest.
        Rect placedAt(const Point& dest) const
        {
            return Rect(Point(placed[0] + dest.x, placed[1] + dest.y), Point(placed[2] + dest.x, placed[3] + dest.y));
        }
        Rect srcRect() const { return Rect(Point(src[0], src[1]), Point(src[2], src[3])); }
#if defined(__SSE2__) && defined(__x86_64__)
        // The same with the corners in lanes (x1, y1, x2, y2), at holding
        // dest's x and y twice: the replay's path where there are lanes.
        __m128i placedAt(__m128i at) const
        {
            const __m128i corners = _mm_cvtsi64_si128(std::bit_cast<int64_t>(placed));
            // Widened to 32 bits with their sign.
            return _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(corners, corners), 16), at);
        }
        __m128i srcLanes() const
        {
            return _mm_unpacklo_epi16(_mm_cvtsi64_si128(std::bit_cast<int64_t>(src)), _mm_setzero_si128());
        }
#endif
    };

    // Passes left before a tile that could not be recorded tries again: soon
    // after a plain draw that could not be noted (its texture not yet in the
    // atlas, or an animated item), later after a thing drawn otherwise.
    static constexpr uint8_t RetrySoon = 2;
    static constexpr uint8_t RetryAfter = 16;
    // A replay keeps the types' textures in use at most this often: the
    // textures go only after a minute unused.
    static constexpr int64_t KeepInUseEvery = 1000;

    // The stack's things in stack order, then what the loops drew; both keep
    // their room from pass to pass.
    std::vector<const Thing*> things;
    std::vector<Draw> draws;
    const DrawPool* pool = nullptr;
    const Texture* layer = nullptr;
    uint64_t typeEpoch = 0;
    uint64_t atlasPlaces = 0;
    // The things' look epoch their keys were last checked at: while it holds,
    // the things are only compared by address.
    uint64_t lookEpoch = 0;
    // Read when the looks moved on, or to keep the types' textures in use.
    int64_t keptInUseAt = 0;
    uint8_t spriteSize = 0;
    // The elevation the loops left for what is drawn after them.
    uint8_t elevation = 0;
    // One bit per draw order the draws use.
    uint8_t orders = 0;
    uint8_t retryIn = 0;
    bool valid = false;
    // The things are the stack's of the pass before, and there are no draws:
    // the draws are noted once the stack held for a pass.
    bool pending = false;

    std::vector<uint64_t> keys;
    std::vector<const ThingType*> types;

    // Takes the stack's things and drops the draws.
    void storeThings(const std::vector<std::shared_ptr<Thing>>& stack)
    {
        things.clear();
        for (const std::shared_ptr<Thing>& thing : stack)
            things.push_back(thing.get());
        draws.clear();
    }

    // Asks the processor for the record, then for its lists, ahead of a replay.
    void prefetchSelf() const
    {
        stdext::prefetchLine(this);
        stdext::prefetchLine(static_cast<const std::byte*>(static_cast<const void*>(this)) + 64);
    }
    void prefetchLists() const
    {
        prefetchLines(things.data(), things.size() * sizeof(const Thing*));
        prefetchLines(draws.data(), draws.size() * sizeof(Draw));
    }

private:
    static void prefetchLines(const void* data, size_t bytes)
    {
        const auto* first = static_cast<const std::byte*>(data);
        for (size_t offset = 0; offset < bytes; offset += 64)
            stdext::prefetchLine(first + offset);
    }
};

static_assert(sizeof(TilePlainRecord::Draw) == 32);
// What a replay reads first, the lists' ends and the epochs, fills two lines.
static_assert(offsetof(TilePlainRecord, keptInUseAt) + sizeof(int64_t) <= 128);
