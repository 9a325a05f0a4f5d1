#include "framework/markup/ZRMLArena.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A parsed tree takes about four bytes for each byte of its text; the first
// block is sized for that, so that a small document keeps a small block.
constexpr size_t BytesPerTextByte = 4;
constexpr size_t SmallestBlock = 1024;
// Blocks stay below the size the C library serves by mapping pages of its
// own, which would cost a system call for each at every parse and free.
constexpr size_t LargestBlock = 64 * 1024;

}

struct ZRMLArena::Block
{
    Block* next;
    size_t size; // the bytes after the header
};

ZRMLArena* ZRMLArena::open(size_t textSize)
{
    const size_t estimate = textSize > LargestBlock ? LargestBlock : textSize * BytesPerTextByte;
    return new ZRMLArena(std::clamp(estimate, SmallestBlock, LargestBlock));
}

ZRMLArena::ZRMLArena(size_t firstBlockSize) : m_nextBlockSize(firstBlockSize) {}

ZRMLArena::~ZRMLArena()
{
    while (m_blocks) {
        Block* next = m_blocks->next;
        ::operator delete(m_blocks);
        m_blocks = next;
    }
}

void ZRMLArena::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_next = m_end = nullptr;
    // Unsigned arithmetic: the bias goes and the count comes in one step.
    m_references.fetch_add(m_nodesDrawn - OpenBias, std::memory_order_relaxed);
}

ZRMLArena::Block* ZRMLArena::newBlock(size_t bytes)
{
    auto* block = static_cast<Block*>(::operator new(sizeof(Block) + bytes));
    block->size = bytes;
    return block;
}

void* ZRMLArena::allocateInNewBlock(size_t size, size_t alignment)
{
    const size_t needed = size + alignment;
    if (needed > m_nextBlockSize / 4) {
        // A large text gets a block of its own, behind the one being filled,
        // which goes on serving the small requests.
        Block* block = newBlock(needed);
        if (m_blocks) {
            block->next = m_blocks->next;
            m_blocks->next = block;
        } else {
            block->next = nullptr;
            m_blocks = block;
        }
        const auto start = (reinterpret_cast<uintptr_t>(block + 1) + alignment - 1) & ~(uintptr_t{alignment} - 1);
        return reinterpret_cast<void*>(start);
    }
    Block* block = newBlock(m_nextBlockSize);
    block->next = m_blocks;
    m_blocks = block;
    m_next = reinterpret_cast<char*>(block + 1);
    m_end = m_next + block->size;
    m_nextBlockSize = LargestBlock;
    return allocate(size, alignment);
}

const char* ZRMLArena::copyText(std::string_view text)
{
    auto* copy = static_cast<char*>(allocate(text.size() + 1, 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}
