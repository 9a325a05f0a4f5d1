#pragma once

// What the map's path searches work in: their open queue, the table of the
// squares they touched and their node lists. Each thread keeps one set from
// search to search (PathSearchLease): a search grows them to
// thousands of entries, and storage given back at its end came back from the
// system for the next, a page fault for every page it touched.

#include "client/map/Direction.h"
#include "client/map/Position.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace pathsearch {

// An open-queue entry. Entries keep the total they were pushed with; a node
// improved later is pushed again and its older entry stays behind it. Equal
// totals leave in the order they came.
struct QueueEntry
{
    float total;
    uint32_t sequence;
    int32_t node;
};

class OpenQueue
{
public:
    OpenQueue() { m_heap.reserve(1024); }
    // Empty, numbering from 0 again, its room kept.
    void clear()
    {
        m_heap.clear();
        m_sequence = 0;
    }
    void push(float total, int32_t node)
    {
        m_heap.push_back({orderKey(total, m_sequence++), node});
        std::push_heap(m_heap.begin(), m_heap.end(), Later{});
    }
    QueueEntry pop()
    {
        std::pop_heap(m_heap.begin(), m_heap.end(), Later{});
        const Slot slot = m_heap.back();
        m_heap.pop_back();
        return {totalOf(slot.key), static_cast<uint32_t>(slot.key), slot.node};
    }
    bool empty() const { return m_heap.empty(); }
    size_t capacity() const { return m_heap.capacity(); }

private:
    // The total and the sequence in one integer ordered as the pair: every
    // step of the heap is one comparison. A float's bits, the sign bit set
    // when it is positive and every bit flipped when it is negative, grow
    // with it; adding +0 makes -0 the +0 it equals.
    struct Slot
    {
        uint64_t key;
        int32_t node;
    };
    struct Later
    {
        bool operator()(const Slot& a, const Slot& b) const { return a.key > b.key; }
    };
    static uint64_t orderKey(float total, uint32_t sequence)
    {
        const auto bits = std::bit_cast<uint32_t>(total + 0.0f);
        const uint32_t ordered = (bits & SignBit) != 0 ? ~bits : bits | SignBit;
        return (static_cast<uint64_t>(ordered) << 32) | sequence;
    }
    static float totalOf(uint64_t key)
    {
        const auto ordered = static_cast<uint32_t>(key >> 32);
        return std::bit_cast<float>((ordered & SignBit) != 0 ? ordered & ~SignBit : ~ordered);
    }
    static constexpr uint32_t SignBit = 0x8000'0000u;

    std::vector<Slot> m_heap;
    uint32_t m_sequence = 0;
};

constexpr int32_t Blocked = -1;

// Squares a search touched, by position: a node index, or Blocked. Entries
// live in blocks of 32 x 32 squares, and the block of the last square asked
// answers most of the next questions, which ask for its neighbours.
class NodeTable
{
public:
    // The entry of the square and whether it is new; a new entry holds Blocked.
    std::pair<int32_t&, bool> tryEmplace(const Position& position)
    {
        int32_t& entry = entryOf(position);
        const bool inserted = entry == Untouched;
        if (inserted)
            entry = Blocked;
        return {entry, inserted};
    }
    void assign(const Position& position, int32_t value) { entryOf(position) = value; }
    // Every square untouched again; the blocks wait for the next search.
    void clear()
    {
        for (auto& [key, block] : m_blocks)
            m_spareBlocks.push_back(std::move(block));
        m_blocks.clear();
        m_lastBlock = nullptr;
    }
    size_t blockCount() const { return m_blocks.size() + m_spareBlocks.size(); }

private:
    static constexpr int Shift = 5;
    static constexpr int Side = 1 << Shift;
    static constexpr int32_t Untouched = -2;
    using Block = std::array<int32_t, Side * Side>;
    using BlockKey = std::tuple<int32_t, int32_t, uint8_t>;

    int32_t& entryOf(const Position& position)
    {
        const BlockKey key{position.x >> Shift, position.y >> Shift, position.z};
        if (!m_lastBlock || key != m_lastKey) {
            auto [it, inserted] = m_blocks.try_emplace(key);
            if (inserted) {
                if (m_spareBlocks.empty()) {
                    it->second = std::make_unique<Block>();
                } else {
                    it->second = std::move(m_spareBlocks.back());
                    m_spareBlocks.pop_back();
                }
                it->second->fill(Untouched);
            }
            m_lastBlock = it->second.get();
            m_lastKey = key;
        }
        return (*m_lastBlock)[(position.y & (Side - 1)) * Side + (position.x & (Side - 1))];
    }

    absl::flat_hash_map<BlockKey, std::unique_ptr<Block>> m_blocks;
    std::vector<std::unique_ptr<Block>> m_spareBlocks;
    Block* m_lastBlock = nullptr;
    BlockKey m_lastKey;
};

// A node of the direct search (Map::findPath).
struct DirectNode
{
    Position position;
    float cost;
    float total;
    float speed;
    int32_t previous;
    Zrc::Direction direction;
};

// A node of the searches that add up ground costs (the asynchronous search
// and the flood search).
struct AccumulatingNode
{
    Position position;
    // The square's own ground speed.
    float cost;
    // What reaching it costs so far.
    float total;
    int32_t previous;
    int32_t steps;
    int32_t unseenRun;
};

struct PathSearchStorage
{
    OpenQueue queue;
    NodeTable table;
    std::vector<DirectNode> directNodes;
    std::vector<AccumulatingNode> accumulatingNodes;

    // Empty, the room of each part kept.
    void clear()
    {
        queue.clear();
        table.clear();
        directNodes.clear();
        accumulatingNodes.clear();
    }
    // Grown past what a thread keeps between searches: a search that touched
    // this many squares gives its storage back at its end.
    bool pastKeeping() const
    {
        constexpr size_t MaxKeptNodes = size_t{1} << 18;
        constexpr size_t MaxKeptBlocks = 512;
        return directNodes.capacity() > MaxKeptNodes || accumulatingNodes.capacity() > MaxKeptNodes ||
            queue.capacity() > MaxKeptNodes || table.blockCount() > MaxKeptBlocks;
    }
};

// The calling thread's storage, empty, for the length of one search. A search
// begun on a thread whose storage is taken (none is: a search calls out to
// nothing that searches) works in storage of its own.
class PathSearchLease
{
public:
    PathSearchLease()
    {
        Kept& kept = threadKept();
        if (kept.taken) {
            m_storage = &m_own.emplace();
            return;
        }
        kept.taken = true;
        m_kept = &kept;
        m_storage = &kept.storage;
    }
    ~PathSearchLease()
    {
        if (!m_kept)
            return;
        if (m_kept->storage.pastKeeping())
            m_kept->storage = PathSearchStorage();
        else
            m_kept->storage.clear();
        m_kept->taken = false;
    }
    PathSearchLease(const PathSearchLease&) = delete;
    PathSearchLease& operator=(const PathSearchLease&) = delete;

    PathSearchStorage* operator->() const { return m_storage; }

private:
    struct Kept
    {
        PathSearchStorage storage;
        bool taken = false;
    };
    static Kept& threadKept()
    {
        thread_local Kept kept;
        return kept;
    }

    Kept* m_kept = nullptr;
    PathSearchStorage* m_storage = nullptr;
    std::optional<PathSearchStorage> m_own;
};

}
