#include "framework/core/BlockCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace {

// A size no other user of the cache has, so that the test sees its own blocks only.
constexpr size_t TestBlockSize = 4000;

TEST(BlockCache, BlocksFreedOnOneThreadAreReusedOnAnother)
{
    // Made on one thread, freed on a second (past what a thread keeps, so that
    // batches reach the shared store), taken again on a third.
    std::vector<void*> blocks;
    std::thread([&] {
        for (size_t i = 0; i < blockcache::MaxThreadBlocks + 2 * blockcache::BatchBlocks; ++i)
            blocks.push_back(blockcache::take<TestBlockSize>());
    }).join();
    const std::set<void*> made(blocks.begin(), blocks.end());
    ASSERT_EQ(made.size(), blocks.size()) << "no block handed out twice";
    std::thread([&] {
        for (void* block : blocks)
            blockcache::give<TestBlockSize>(block);
    }).join();

    std::vector<void*> again;
    std::thread([&] {
        for (size_t i = 0; i < blockcache::BatchBlocks; ++i)
            again.push_back(blockcache::take<TestBlockSize>());
        for (void* block : again)
            blockcache::give<TestBlockSize>(block);
    }).join();
    EXPECT_TRUE(std::all_of(again.begin(), again.end(), [&](void* block) { return made.count(block) == 1; }))
        << "a thread without blocks takes a batch the others gave back";
    EXPECT_EQ(std::set<void*>(again.begin(), again.end()).size(), again.size());
}

TEST(BlockCache, SharedPointersMadeThroughItReleaseTheirObjects)
{
    struct Tracked
    {
        explicit Tracked(int& alive) : alive(alive) { ++alive; }
        ~Tracked() { --alive; }
        int& alive;
    };
    int alive = 0;
    {
        std::vector<std::shared_ptr<Tracked>> objects;
        for (int i = 0; i < 3000; ++i)
            objects.push_back(std::allocate_shared<Tracked>(BlockCacheAllocator<Tracked>(), alive));
        EXPECT_EQ(alive, 3000);
        // Released on another thread, as a polling thread releases events.
        std::thread([moved = std::move(objects)]() mutable { moved.clear(); }).join();
    }
    EXPECT_EQ(alive, 0);
}

TEST(BlockCache, WhatNeitherTheThreadNorAFullStoreKeepsGoesBackToTheSystem)
{
    // Not a multiple of 16: no class's blocks share this size.
    constexpr size_t SmallSize = 24;
    constexpr size_t Kept = blockcache::MaxThreadBlocks + blockcache::MaxSharedBlocks;
    std::vector<void*> blocks;
    for (size_t i = 0; i < Kept + 3 * blockcache::BatchBlocks; ++i)
        blocks.push_back(blockcache::take<SmallSize>());
    for (void* block : blocks)
        blockcache::give<SmallSize>(block);
    const blockcache::SharedStore& store = blockcache::sharedStore<SmallSize>();
    EXPECT_EQ(store.blocks, blockcache::MaxSharedBlocks);
    EXPECT_TRUE(store.full.load());
    EXPECT_EQ(blockcache::threadBlocks<SmallSize>().count, blockcache::MaxThreadBlocks)
        << "past its share, the thread frees each block it is given";

    // Taking a batch back makes room again.
    blocks.clear();
    for (size_t i = 0; i <= blockcache::MaxThreadBlocks; ++i)
        blocks.push_back(blockcache::take<SmallSize>());
    EXPECT_FALSE(store.full.load());
    EXPECT_EQ(store.blocks, blockcache::MaxSharedBlocks - blockcache::BatchBlocks);
    for (void* block : blocks)
        blockcache::give<SmallSize>(block);
    blockcache::releaseKept();
}

TEST(BlockCache, ReleasingTheKeptBlocksEmptiesTheCallersChainAndTheSharedStores)
{
    // Enough blocks that batches reach the shared store as well.
    std::vector<void*> blocks;
    for (size_t i = 0; i < blockcache::MaxThreadBlocks + 2 * blockcache::BatchBlocks; ++i)
        blocks.push_back(blockcache::take<TestBlockSize>());
    for (void* block : blocks)
        blockcache::give<TestBlockSize>(block);
    ASSERT_GT(blockcache::threadBlocks<TestBlockSize>().count, 0u);
    ASSERT_GT(blockcache::sharedStore<TestBlockSize>().blocks, 0u);

    blockcache::releaseKept();
    EXPECT_EQ(blockcache::threadBlocks<TestBlockSize>().count, 0u);
    EXPECT_EQ(blockcache::threadBlocks<TestBlockSize>().head, nullptr);
    EXPECT_EQ(blockcache::sharedStore<TestBlockSize>().blocks, 0u);
    EXPECT_TRUE(blockcache::sharedStore<TestBlockSize>().batches.empty());

    // The cache still works after it: a block given is taken again.
    void* block = blockcache::take<TestBlockSize>();
    blockcache::give<TestBlockSize>(block);
    EXPECT_EQ(blockcache::take<TestBlockSize>(), block);
    blockcache::give<TestBlockSize>(block);
}

}

#ifdef ZRC_BLOCKCACHE_POISON
// A block waiting in the cache is poisoned past its chain link: a use after
// free of what it held is still reported, and a block taken again is whole.
TEST(BlockCache, KeptBlocksArePoisonedUnderTheAddressSanitizer)
{
    void* block = blockcache::take<TestBlockSize>();
    blockcache::give<TestBlockSize>(block);
    auto* bytes = static_cast<char*>(block);
    EXPECT_TRUE(__asan_address_is_poisoned(bytes + sizeof(blockcache::Node)));
    EXPECT_TRUE(__asan_address_is_poisoned(bytes + TestBlockSize - 1));
    EXPECT_FALSE(__asan_address_is_poisoned(bytes));

    void* again = blockcache::take<TestBlockSize>();
    ASSERT_EQ(again, block) << "the last block given is the first taken";
    EXPECT_EQ(__asan_region_is_poisoned(again, TestBlockSize), nullptr);
    blockcache::give<TestBlockSize>(again);
}
#endif
