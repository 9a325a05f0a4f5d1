/*
 * Checks how g_sounds files ambience requests: what a move, a changed tile or a rebuild request
 * leaves pending, which centre stays known and how many dirty tiles are recorded. The fixture
 * loads one stream and polls once, so its tests start from a finished rebuild centred on the
 * player. Requests that need a rebuild only mark it, and pollNext carries it out, so the order of
 * request, check and poll matters. The last test uses the base fixture instead and so has no
 * streams.
 */
#include "GameHookDouble.h"
#include "SoundTestSupport.h"

#include "support/SoundCatalogWriter.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace sound_catalog_fixture;

// g_sounds with a catalog of one ambience stream and the local player at
// (100, 100, 7), the ambience built around the player.
class AmbienceRequestsTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        game.player = Player;
        Soundbank bank;
        bank.sound(1, "brook.ogg").stream(Stream(1).counts({4000}).loop(1, 1).reach(8));
        put("things/bank", bank.bytes());
        put("things/catalog-sound.json", catalog({soundbankElement("bank")}));
        ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
        ASSERT_TRUE(g_sounds.isAmbienceRefreshPending());
        pollNext();
        ASSERT_FALSE(g_sounds.isAmbienceRefreshPending());
        ASSERT_EQ(g_sounds.getAmbienceCenter(), Player);
    }

    static constexpr MapPosition Player{100, 100, 7};
    GameHookDouble game;
};

TEST_F(AmbienceRequestsTest, StepsMoveTheCentreAndJumpsAskForARebuild)
{
    struct Case
    {
        const char* name;
        MapPosition to;
        MapPosition from;
        bool rebuild;
        std::optional<MapPosition> centre;
    };
    // A single step from the known centre moves it at once. Other moves within the map keep the
    // old centre until the rebuild, and positions off the map drop it without asking for one.
    const Case cases[] = {
        {"diagonal step", {101, 101, 7}, Player, false, MapPosition{101, 101, 7}},
        {"no move", Player, Player, false, Player},
        {"two squares", {102, 100, 7}, Player, true, Player},
        {"knight's jump", {101, 102, 7}, Player, true, Player},
        {"floor change", {100, 100, 6}, Player, true, Player},
        {"from where the centre is not", {101, 100, 7}, {99, 100, 7}, true, Player},
        {"off the map", {65535, 100, 7}, Player, false, std::nullopt},
        {"below the deepest floor", {100, 100, 16}, Player, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // game.player stays at Player throughout, so this rebuild restores the centre whatever the
        // previous case left, even none.
        g_sounds.requestAmbienceRebuild();
        pollNext();
        ASSERT_EQ(g_sounds.getAmbienceCenter(), Player);
        g_sounds.onLocalPlayerMoved(c.to, c.from);
        EXPECT_EQ(g_sounds.isAmbienceRefreshPending(), c.rebuild);
        EXPECT_EQ(g_sounds.getAmbienceCenter(), c.centre);
    }
}

TEST_F(AmbienceRequestsTest, ChangedTilesAreKeptOnlyWhileTheyCanBeRecounted)
{
    g_sounds.invalidateAmbienceAt({103, 100, 7});
    g_sounds.invalidateAmbienceAt({103, 100, 7});
    g_sounds.invalidateAmbienceAt({65535, 100, 7});
    g_sounds.invalidateAmbienceAt({103, 100, 16});
    // The repeated tile is recorded once, and the two positions outside the map not at all.
    EXPECT_EQ(g_sounds.getDirtyAmbienceTileCount(), 1u);
    EXPECT_TRUE(g_sounds.isAmbienceDirty());
    pollNext();
    EXPECT_EQ(g_sounds.getDirtyAmbienceTileCount(), 0u);
    EXPECT_FALSE(g_sounds.isAmbienceDirty());

    // While a rebuild is pending, it will count every tile anyway.
    g_sounds.requestAmbienceRebuild();
    g_sounds.invalidateAmbienceAt({103, 100, 7});
    EXPECT_EQ(g_sounds.getDirtyAmbienceTileCount(), 0u);

    // Leaving the map forgets the centre: nothing is recorded until a rebuild.
    pollNext();
    g_sounds.onLocalPlayerMoved({65535, 65535, 255}, Player);
    g_sounds.invalidateAmbienceAt({103, 100, 7});
    EXPECT_EQ(g_sounds.getDirtyAmbienceTileCount(), 0u);
    EXPECT_FALSE(g_sounds.isAmbienceDirty());

    // A rebuild without a local player leaves no centre either.
    game.player.reset();
    g_sounds.requestAmbienceRebuild();
    pollNext();
    EXPECT_EQ(g_sounds.getAmbienceCenter(), std::nullopt);
    // One square is normally a plain step, but with no centre to step from it has to ask for a
    // rebuild.
    g_sounds.onLocalPlayerMoved({101, 100, 7}, Player);
    EXPECT_TRUE(g_sounds.isAmbienceRefreshPending());
}

TEST_F(SoundManagerTest, WithoutAmbienceStreamsMovesRequestNothing)
{
    GameHookDouble game;
    game.player = MapPosition{100, 100, 7};
    pollNext();
    EXPECT_EQ(g_sounds.getAmbienceCenter(), std::nullopt);
    // With a stream loaded, a ten-square jump like this would leave a rebuild pending.
    g_sounds.onLocalPlayerMoved({110, 100, 7}, {100, 100, 7});
    EXPECT_FALSE(g_sounds.isAmbienceRefreshPending());
    g_sounds.invalidateAmbienceAt({100, 100, 7});
    EXPECT_FALSE(g_sounds.isAmbienceDirty());
}

}
