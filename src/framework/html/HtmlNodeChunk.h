#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

// The storage the HTML reader builds a document's nodes in.
namespace html {

// The nodes of one document are made together and mostly die together: the
// reader cuts their blocks (node and reference counts in one) out of chunks,
// and a chunk goes back when the last block cut from it is released. A node
// kept alone keeps its chunk, so chunks start at the size the text can fill
// and grow as it does fill them, up to about a hundred nodes.
struct alignas(std::max_align_t) NodeChunk
{
    static constexpr size_t MaxCapacity = 32 * 1024;
    // Added to the count of live blocks while the reader may still cut more.
    static constexpr uint64_t Open = uint64_t{1} << 62;

    explicit NodeChunk(size_t capacity) : capacity(capacity) {}

    static NodeChunk* create(size_t capacity)
    {
        return new (::operator new(sizeof(NodeChunk) + capacity)) NodeChunk(capacity);
    }
    static void destroy(NodeChunk* chunk)
    {
        chunk->~NodeChunk();
        ::operator delete(chunk);
    }
    // The blocks follow the header.
    std::byte* storage() { return reinterpret_cast<std::byte*>(this + 1); }

    std::atomic<uint64_t> live{Open};
    const size_t capacity;
    // Written by the reader alone.
    size_t used = 0;
    uint64_t made = 0;
};

inline void releaseBlock(NodeChunk* chunk)
{
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        NodeChunk::destroy(chunk);
}

// The reader cuts no more from the chunk: it goes as soon as its blocks have.
inline void closeChunk(NodeChunk* chunk)
{
    const uint64_t open = NodeChunk::Open - chunk->made;
    if (chunk->live.fetch_sub(open, std::memory_order_acq_rel) == open)
        NodeChunk::destroy(chunk);
}

template<typename T>
struct ChunkAllocator
{
    using value_type = T;

    explicit ChunkAllocator(NodeChunk* chunk) : chunk(chunk) {}
    template<typename U>
    ChunkAllocator(const ChunkAllocator<U>& other) : chunk(other.chunk)
    {}

    T* allocate(size_t n)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        constexpr size_t Align = alignof(std::max_align_t);
        const size_t bytes = (n * sizeof(T) + Align - 1) / Align * Align;
        // The reader leaves room for a node before it asks for one.
        if (n > chunk->capacity / sizeof(T) || bytes > chunk->capacity - chunk->used)
            throw std::bad_alloc();
        void* block = chunk->storage() + chunk->used;
        chunk->used += bytes;
        ++chunk->made;
        return static_cast<T*>(block);
    }
    void deallocate(T*, size_t) { releaseBlock(chunk); }

    template<typename U>
    bool operator==(const ChunkAllocator<U>& other) const
    {
        return chunk == other.chunk;
    }

    NodeChunk* chunk;
};

}
