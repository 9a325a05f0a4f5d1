#include "framework/core/BlockCache.h"

namespace blockcache {

namespace {

void freeChain(Node* head)
{
    while (head) {
        Node* next = head->next;
        ::operator delete(head);
        head = next;
    }
}

// Splits the first count blocks off the thread's chain.
Batch splitBatch(ThreadBlocks& blocks, size_t count)
{
    Batch batch{blocks.head, 0};
    Node* last = nullptr;
    while (batch.count < count && blocks.head) {
        last = blocks.head;
        blocks.head = blocks.head->next;
        ++batch.count;
        --blocks.count;
    }
    if (last)
        last->next = nullptr;
    return batch;
}

}

void* takeBatch(ThreadBlocks& blocks, SharedStore& store, size_t size)
{
    Batch batch;
    {
        std::lock_guard lock(store.mutex);
        if (!store.batches.empty()) {
            batch = store.batches.back();
            store.batches.pop_back();
            store.blocks -= batch.count;
        }
    }
    if (!batch.head)
        return ::operator new(size);
    Node* first = batch.head;
    blocks.head = first->next;
    blocks.count = batch.count - 1;
    unpoisonTaken(first, size);
    return first;
}

void giveBatch(ThreadBlocks& blocks, SharedStore& store)
{
    Batch batch = splitBatch(blocks, BatchBlocks);
    {
        std::lock_guard lock(store.mutex);
        if (store.blocks + batch.count <= MaxSharedBlocks) {
            store.batches.push_back(batch);
            store.blocks += batch.count;
            return;
        }
    }
    freeChain(batch.head);
}

ThreadEnd::~ThreadEnd()
{
    blocks->closed = true;
    while (blocks->head)
        giveBatch(*blocks, *store);
}

}
