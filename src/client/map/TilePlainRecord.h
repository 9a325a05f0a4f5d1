#pragma once

#include "framework/core/Rect.h"
#include "framework/core/stdext/Prefetch.h"
#include "framework/graphics/DrawPoolType.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class DrawPool;
class Texture;
class Thing;
class ThingType;

// What a tile's loops over its stack drew, kept when each thing they drew was
// an item drawn plainly from one atlas layer: later passes replay the draws
// while the tile holds the same things looking the same, into the same pool,
// and no type's draw and no place in the atlas changed. What a replay reads
// lies on the record's first cache line and in one block after it.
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

        Rect placedRect() const { return Rect(Point(placed[0], placed[1]), Point(placed[2], placed[3])); }
        Rect srcRect() const { return Rect(Point(src[0], src[1]), Point(src[2], src[3])); }
    };

    // Passes left before a tile that could not be recorded tries again: soon
    // after a plain draw that could not be noted (its texture not yet in the
    // atlas, or an animated item), later after a thing drawn otherwise.
    static constexpr uint8_t RetrySoon = 2;
    static constexpr uint8_t RetryAfter = 16;
    // A replay keeps the types' textures in use at most this often: the
    // textures go only after a minute unused.
    static constexpr int64_t KeepInUseEvery = 1000;

    const DrawPool* pool = nullptr;
    const Texture* layer = nullptr;
    uint64_t typeEpoch = 0;
    uint64_t atlasPlaces = 0;
    // The things' look epoch their keys were last checked at: while it holds,
    // the things are only compared by address.
    uint64_t lookEpoch = 0;
    // The stack's things in stack order, then the draws.
    std::unique_ptr<std::byte[]> block;
    uint32_t blockBytes = 0;
    uint16_t thingCount = 0;
    uint16_t drawCount = 0;
    uint8_t spriteSize = 0;
    // The elevation the loops left for what is drawn after them.
    uint8_t elevation = 0;
    // One bit per draw order the draws use.
    uint8_t orders = 0;
    uint8_t retryIn = 0;
    bool valid = false;
    // The block holds the stack's things of the pass before, and no draws:
    // the draws are noted once the stack held for a pass.
    bool pending = false;

    // Read when the looks moved on, or to keep the types' textures in use.
    int64_t keptInUseAt = 0;
    std::vector<uint64_t> keys;
    std::vector<const ThingType*> types;

    const Thing* const* things() const { return reinterpret_cast<const Thing* const*>(block.get()); }
    const Draw* draws() const { return reinterpret_cast<const Draw*>(block.get() + thingsBytes()); }

    // Copies the stack's things into the block, made larger when short, and
    // drops the draws.
    void storeThings(const std::vector<std::shared_ptr<Thing>>& stack)
    {
        reserveBlock(stack.size() * sizeof(const Thing*), false);
        thingCount = static_cast<uint16_t>(stack.size());
        drawCount = 0;
        auto* things = reinterpret_cast<const Thing**>(block.get());
        for (const std::shared_ptr<Thing>& thing : stack)
            *things++ = thing.get();
    }
    // Copies the draws after the things, the block made larger when short.
    void storeDraws(const std::vector<Draw>& noted)
    {
        reserveBlock(thingsBytes() + noted.size() * sizeof(Draw), true);
        drawCount = static_cast<uint16_t>(noted.size());
        if (!noted.empty())
            std::memcpy(block.get() + thingsBytes(), noted.data(), noted.size() * sizeof(Draw));
    }

    // Asks the processor for the record, then for its block, ahead of a replay.
    void prefetchSelf() const { stdext::prefetchLine(this); }
    void prefetchBlock() const
    {
        const size_t bytes = thingsBytes() + size_t{drawCount} * sizeof(Draw);
        for (size_t offset = 0; offset < bytes; offset += 64)
            stdext::prefetchLine(block.get() + offset);
    }

private:
    size_t thingsBytes() const { return size_t{thingCount} * sizeof(const Thing*); }
    void reserveBlock(size_t bytes, bool keepThings)
    {
        if (bytes <= blockBytes)
            return;
        auto larger = std::make_unique<std::byte[]>(bytes);
        if (keepThings && thingCount > 0)
            std::memcpy(larger.get(), block.get(), thingsBytes());
        block = std::move(larger);
        blockBytes = static_cast<uint32_t>(bytes);
    }
};

static_assert(sizeof(TilePlainRecord::Draw) == 32);
