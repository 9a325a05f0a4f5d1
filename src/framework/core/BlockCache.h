#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZRC_BLOCKCACHE_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZRC_BLOCKCACHE_POISON 1
#endif
#endif
#ifdef ZRC_BLOCKCACHE_POISON
#include <sanitizer/asan_interface.h>
#endif

// Blocks of one size kept for reuse. Events are made by the threads that
// submit them and destroyed by the thread that polls: their blocks go round
// without reaching the system allocator. Each thread keeps up to
// MaxThreadBlocks blocks of each size; beyond that it hands a batch to a
// shared store, from which a thread whose own blocks ran out takes a batch
// back. The store keeps at most MaxSharedBlocks; the rest go to the system.
namespace blockcache {

constexpr size_t MaxThreadBlocks = 1024;
constexpr size_t BatchBlocks = 256;
constexpr size_t MaxSharedBlocks = 16384;

struct Node
{
    Node* next;
};

// One batch: a chain of blocks.
struct Batch
{
    Node* head = nullptr;
    size_t count = 0;
};

struct SharedStore
{
    std::mutex mutex;
    std::vector<Batch> batches;
    size_t blocks = 0;
    // Set, under the mutex, while another batch would not fit; read without
    // it, so that a thread past its share frees a block at once instead of
    // walking its chain to split off a batch the store would refuse.
    std::atomic<bool> full{false};
};

struct ThreadBlocks
{
    Node* head = nullptr;
    size_t count = 0;
    // Set once the thread's blocks were handed back at its end: blocks freed
    // later (by static destructors) go straight back to the system.
    bool closed = false;
};

// Hands the ending thread's blocks to the shared store (or the system).
// Made once per thread and size, it lists them for releaseKept.
struct ThreadEnd
{
    ThreadEnd(ThreadBlocks* blocks, SharedStore* store);
    ~ThreadEnd();
    ThreadBlocks* blocks;
    SharedStore* store;
};

// Made once per size: lists the store for releaseKept.
SharedStore* listStore(SharedStore* store);

// Gives every block the calling thread and the shared stores keep back to
// the system, so that what runs next meets the heap as a fresh program
// would. Blocks other threads keep stay with them.
void releaseKept();

void* takeBatch(ThreadBlocks& blocks, SharedStore& store, size_t size);

// Under AddressSanitizer a kept block is poisoned past its chain link, so a
// use after free of an object whose block waits here is still reported.
inline void poisonKept([[maybe_unused]] void* block, [[maybe_unused]] size_t size)
{
#ifdef ZRC_BLOCKCACHE_POISON
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(Node), size - sizeof(Node));
#endif
}
inline void unpoisonTaken([[maybe_unused]] void* block, [[maybe_unused]] size_t size)
{
#ifdef ZRC_BLOCKCACHE_POISON
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
}
void giveBatch(ThreadBlocks& blocks, SharedStore& store);

template<size_t Size>
SharedStore& sharedStore()
{
    // Never destroyed: threads may end after static destruction has begun.
    static SharedStore* store = listStore(new SharedStore);
    return *store;
}

template<size_t Size>
ThreadBlocks& threadBlocks()
{
    // Trivially destructible, so it stays readable while the thread ends.
    static thread_local constinit ThreadBlocks blocks;
    static thread_local ThreadEnd end{&blocks, &sharedStore<Size>()};
    (void)end;
    return blocks;
}

template<size_t Size>
void* take()
{
    ThreadBlocks& blocks = threadBlocks<Size>();
    if (Node* node = blocks.head) {
        blocks.head = node->next;
        --blocks.count;
        unpoisonTaken(node, Size);
        return node;
    }
    return takeBatch(blocks, sharedStore<Size>(), Size);
}

template<size_t Size>
void give(void* block)
{
    ThreadBlocks& blocks = threadBlocks<Size>();
    if (blocks.closed) {
        ::operator delete(block);
        return;
    }
    blocks.head = new (block) Node{blocks.head};
    poisonKept(block, Size);
    if (++blocks.count > MaxThreadBlocks)
        giveBatch(blocks, sharedStore<Size>());
}

}

// An allocator for std::allocate_shared whose single blocks come from the
// block cache.
template<typename T>
struct BlockCacheAllocator
{
    using value_type = T;

    BlockCacheAllocator() = default;
    template<typename U>
    BlockCacheAllocator(const BlockCacheAllocator<U>&)
    {
    }

    static constexpr size_t BlockSize = (sizeof(T) + 15) / 16 * 16;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    T* allocate(size_t n)
    {
        if (n == 1)
            return static_cast<T*>(blockcache::take<BlockSize>());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n)
    {
        if (n == 1)
            blockcache::give<BlockSize>(block);
        else
            ::operator delete(block);
    }

    template<typename U>
    bool operator==(const BlockCacheAllocator<U>&) const
    {
        return true;
    }
};

// A base for a class made one at a time with new (make_unique): its objects
// take their blocks from the block cache. Derived classes of another size go
// to the system allocator.
template<typename T>
struct BlockCached
{
    static void* operator new(size_t size)
    {
        return size == sizeof(T) ? BlockCacheAllocator<T>().allocate(1) : ::operator new(size);
    }
    static void operator delete(void* block, size_t size)
    {
        if (size == sizeof(T))
            BlockCacheAllocator<T>().deallocate(static_cast<T*>(block), 1);
        else
            ::operator delete(block);
    }
};
