/*
 * Moves blocks between a thread's own chains, the shared stores and the system allocator.
 * takeBatch refills an empty chain, giveBatch sheds blocks from a chain that grew too long or
 * whose thread is ending, and releaseKept empties the calling thread's listed chains and the
 * stores. Chains belong to one thread and need no lock; a store's batches and block count are
 * touched under its mutex.
 */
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

// The stores of every size, listed as they are made; never destroyed, as
// the stores are not.
struct StoreList
{
    std::mutex mutex;
    std::vector<SharedStore*> stores;
};

StoreList& storeList()
{
    static StoreList* list = new StoreList;
    return *list;
}

// The calling thread's chains of every size. Trivially destructible, so that
// it stays readable while the thread's other objects end; a thread using
// more sizes than it holds leaves the rest unlisted, which only keeps their
// blocks from releaseKept.
struct ThreadList
{
    static constexpr size_t Capacity = 64;
    ThreadBlocks* chains[Capacity];
    size_t count;
};

thread_local constinit ThreadList threadList{};

}

SharedStore* listStore(SharedStore* store)
{
    StoreList& list = storeList();
    std::lock_guard lock(list.mutex);
    list.stores.push_back(store);
    return store;
}

ThreadEnd::ThreadEnd(ThreadBlocks* blocks, SharedStore* store) : blocks(blocks), store(store)
{
    if (threadList.count < ThreadList::Capacity)
        threadList.chains[threadList.count++] = blocks;
}

void releaseKept()
{
    for (size_t i = 0; i < threadList.count; ++i) {
        ThreadBlocks& chain = *threadList.chains[i];
        freeChain(chain.head);
        chain.head = nullptr;
        chain.count = 0;
    }
    StoreList& list = storeList();
    std::vector<Batch> batches;
    {
        // The list mutex is taken before a store's mutex, and nowhere here the other way round, so
        // the two can't deadlock. Batches are just collected under the locks and freed after them.
        std::lock_guard lock(list.mutex);
        for (SharedStore* store : list.stores) {
            std::lock_guard storeLock(store->mutex);
            batches.insert(batches.end(), store->batches.begin(), store->batches.end());
            store->batches.clear();
            store->blocks = 0;
            store->full.store(false, std::memory_order_relaxed);
        }
    }
    for (const Batch& batch : batches)
        freeChain(batch.head);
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
            store.full.store(false, std::memory_order_relaxed);
        }
    }
    // An empty store leaves batch.head null. On a refill the first block goes to the caller and
    // the rest replace the thread's chain, which must be empty on entry or its blocks would be
    // lost: a batch of 256 leaves 255.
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
    if (store.full.load(std::memory_order_relaxed)) {
        Node* given = blocks.head;
        blocks.head = given->next;
        --blocks.count;
        ::operator delete(given);
        return;
    }
    Batch batch = splitBatch(blocks, BatchBlocks);
    {
        std::lock_guard lock(store.mutex);
        // 64 batches of 256 reach the limit of 16384; the next one is refused, sets full and is
        // freed after the lock is released.
        if (store.blocks + batch.count <= MaxSharedBlocks) {
            store.batches.push_back(batch);
            store.blocks += batch.count;
            return;
        }
        store.full.store(true, std::memory_order_relaxed);
    }
    freeChain(batch.head);
}

ThreadEnd::~ThreadEnd()
{
    // Set first so that give sends later blocks straight to the system. The loop then drains the
    // chain: 600 blocks go as 256, 256 and 88 while the store has room.
    blocks->closed = true;
    while (blocks->head)
        giveBatch(*blocks, *store);
}

}
