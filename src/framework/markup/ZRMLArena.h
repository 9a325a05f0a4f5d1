#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

// The storage of the nodes one parse reads: they are drawn from a few large
// blocks rather than one heap allocation each, and the blocks go back in one
// go when the last of those nodes is freed.
//
// A node drawn from an arena holds a reference to it for as long as the node
// lives (its deallocation drops the reference), so nodes may outlive their
// document, be shared with scripts or moved under other parents. What a node
// keeps in the arena besides itself (its child list, its long texts)
// lives no longer than the node and needs no reference of its own.
//
// The arena is open while its parse runs, and until then it and its nodes
// belong to the parsing thread: drawing is not synchronized. Once closed it
// draws nothing more, and later growth of its nodes goes to the heap.
class ZRMLArena
{
public:
    // A new open arena for a text of textSize bytes, held by the caller's
    // reference (release it once done).
    static ZRMLArena* open(size_t textSize);

    ZRMLArena(const ZRMLArena&) = delete;
    ZRMLArena& operator=(const ZRMLArena&) = delete;

    bool isOpen() const { return m_open; }
    // Stops drawing: what was drawn stays until the last node goes.
    void close();

    // Memory for a node, counted as a reference until releaseNode. Open only.
    void* allocateNode(size_t size, size_t alignment)
    {
        void* memory = allocate(size, alignment);
        ++m_nodesDrawn;
        return memory;
    }
    void releaseNode() { release(); }

    // Memory owned by whatever node draws it: never handed back alone. Open only.
    void* allocate(size_t size, size_t alignment)
    {
        const uintptr_t start = (reinterpret_cast<uintptr_t>(m_next) + alignment - 1) & ~(uintptr_t{alignment} - 1);
        if (start + size <= reinterpret_cast<uintptr_t>(m_end)) {
            m_next = reinterpret_cast<char*>(start + size);
            return reinterpret_cast<void*>(start);
        }
        return allocateInNewBlock(size, alignment);
    }
    // A copy of the text followed by a zero byte. Open only.
    const char* copyText(std::string_view text);

    void retain() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    struct Block;

    ZRMLArena(size_t firstBlockSize);
    ~ZRMLArena();

    void* allocateInNewBlock(size_t size, size_t alignment);
    Block* newBlock(size_t bytes);

    // While open, the nodes drawn are counted without a synchronized step each;
    // the reference count carries a bias in their place, larger than any count
    // of nodes, so that nodes freed meanwhile cannot bring it to zero. Closing
    // trades the bias for the count.
    static constexpr uint64_t OpenBias = uint64_t{1} << 62;
    std::atomic<uint64_t> m_references{1 + OpenBias};
    uint64_t m_nodesDrawn = 0;
    bool m_open = true;

    char* m_next = nullptr;
    char* m_end = nullptr;
    Block* m_blocks = nullptr; // the newest first
    size_t m_nextBlockSize;
};

// The reference of the one who opened an arena: closes it and lets it go.
struct ZRMLArenaCloser
{
    void operator()(ZRMLArena* arena) const
    {
        arena->close();
        arena->release();
    }
};
using ZRMLOpenArena = std::unique_ptr<ZRMLArena, ZRMLArenaCloser>;

// Draws the nodes of a shared_ptr (its control block and the node) from an
// open arena; each is a reference to the arena until it is freed.
template<typename T>
class ZRMLNodeAllocator
{
public:
    using value_type = T;

    explicit ZRMLNodeAllocator(ZRMLArena* arena) : m_arena(arena) {}
    template<typename U>
    ZRMLNodeAllocator(const ZRMLNodeAllocator<U>& other) : m_arena(other.arena())
    {
    }

    T* allocate(size_t count) { return static_cast<T*>(m_arena->allocateNode(count * sizeof(T), alignof(T))); }
    void deallocate(T*, size_t) { m_arena->releaseNode(); }

    ZRMLArena* arena() const { return m_arena; }
    template<typename U>
    bool operator==(const ZRMLNodeAllocator<U>& other) const
    {
        return m_arena == other.arena();
    }

private:
    ZRMLArena* m_arena;
};

// Draws the short child lists of an arena's nodes from the arena while it is
// open, and every other list (long ones, later growth, lists of other nodes,
// copies) from the heap. Each buffer starts with a word telling where it came from, so that
// any of these allocators frees any buffer: an arena's buffer goes with the
// arena, and the node that has the list keeps the arena alive meanwhile.
template<typename T>
class ZRMLListAllocator
{
public:
    using value_type = T;
    // A copied list is the copier's, on the heap, and no arena is kept by it.
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::true_type;

    ZRMLListAllocator() = default;
    explicit ZRMLListAllocator(ZRMLArena* arena) : m_arena(arena) {}
    template<typename U>
    ZRMLListAllocator(const ZRMLListAllocator<U>& other) : m_arena(other.arena())
    {
    }
    ZRMLListAllocator select_on_container_copy_construction() const { return {}; }

    T* allocate(size_t count)
    {
        static_assert(alignof(T) <= HeaderSize);
        const size_t bytes = count * sizeof(T);
        if (count > SIZE_MAX / sizeof(T) - 1)
            throw std::bad_array_new_length();
        Header* header;
        if (m_arena && m_arena->isOpen() && bytes <= LargestInArena) {
            header = static_cast<Header*>(m_arena->allocate(HeaderSize + bytes, HeaderSize));
            header->fromArena = true;
        } else {
            header = static_cast<Header*>(::operator new(HeaderSize + bytes));
            header->fromArena = false;
        }
        return reinterpret_cast<T*>(reinterpret_cast<char*>(header) + HeaderSize);
    }
    void deallocate(T* items, size_t)
    {
        auto* header = reinterpret_cast<Header*>(reinterpret_cast<char*>(items) - HeaderSize);
        if (!header->fromArena)
            ::operator delete(header);
    }

    ZRMLArena* arena() const { return m_arena; }
    template<typename U>
    bool operator==(const ZRMLListAllocator<U>&) const
    {
        return true;
    }

private:
    struct Header
    {
        bool fromArena;
    };
    static constexpr size_t HeaderSize = 8;
    // A list longer than this grows on the heap: the arena would keep every
    // buffer it outgrew.
    static constexpr size_t LargestInArena = 1024;

    ZRMLArena* m_arena = nullptr;
};
