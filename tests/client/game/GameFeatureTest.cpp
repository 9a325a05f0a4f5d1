/*
 * Checks the numbered features of a Game and who sees them change. The first tests drive a local
 * Game through the numbers 0 to 137 and then past them, where calls throw. The later ones read the
 * same state from outside, through the profile a Game hands out and through the lookups that
 * follow g_game. The version limit and g_game outlive a test, so the tests that change them put
 * the old values back at their end.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "client/core/SessionProfile.h"
#include "client/world/WorldSession.h"

namespace {

TEST(GameFeatures, EnableDisableAndSetWithinTheSet)
{
    for (const int feature : {0, 1, 44, 136, 137}) {
        SCOPED_TRACE(feature);
        Game game;
        const auto number = static_cast<uint8_t>(feature);
        EXPECT_FALSE(game.getFeature(number));
        game.enableFeature(number);
        EXPECT_TRUE(game.getFeature(number));
        // Neighbours stay clear: each number is its own bit.
        if (feature > 0) {
            EXPECT_FALSE(game.getFeature(static_cast<uint8_t>(feature - 1)));
        }
        // At 137 the next number, 138, would throw instead of answering false. Likewise 0 - 1
        // becomes 255 as a uint8_t, so each end skips its outer neighbour.
        if (feature < 137) {
            EXPECT_FALSE(game.getFeature(static_cast<uint8_t>(feature + 1)));
        }
        // Enabling twice must leave the bit set; a toggle would clear it here.
        game.enableFeature(number);
        EXPECT_TRUE(game.getFeature(number));
        game.disableFeature(number);
        EXPECT_FALSE(game.getFeature(number));
        game.setFeature(number, true);
        EXPECT_TRUE(game.getFeature(number));
        game.setFeature(number, false);
        EXPECT_FALSE(game.getFeature(number));
    }
}

TEST(GameFeatures, NumbersPastTheSetThrowAndChangeNothing)
{
    Game game;
    // 137 is set and 0 left clear as witnesses: the refused calls below must alter neither.
    game.enableFeature(137);
    for (const int feature : {138, 200, 255}) {
        SCOPED_TRACE(feature);
        const auto number = static_cast<uint8_t>(feature);
        // The unary plus turns each lambda into a plain function pointer. Without it the four
        // lambdas have four different types and the braced list cannot be deduced.
        for (const auto& call : {+[](Game& g, uint8_t n) { (void)g.getFeature(n); },
                                 +[](Game& g, uint8_t n) { g.enableFeature(n); },
                                 +[](Game& g, uint8_t n) { g.disableFeature(n); },
                                 +[](Game& g, uint8_t n) { g.setFeature(n, true); }}) {
            try {
                call(game, number);
                // Reached when the call returns normally; the failure is recorded and the
                // remaining calls still run.
                ADD_FAILURE() << "no exception";
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "invalid bitset position");
            }
        }
    }
    EXPECT_TRUE(game.getFeature(137));
    EXPECT_FALSE(game.getFeature(0));
}

// Readers are handed the session's own profile: every later change of the
// versions, features or beat shows through it, the protobuf switch included.
TEST(GameFeatures, TheHandedOutProfileFollowsTheSession)
{
    // The limit has to be raised first, since versions above it are refused.
    g_gameConfig.setLastSupportedVersion(1300);
    Game game;
    // Bound as a reference before any change; a copy would keep the old values and fail below.
    const Zrc::GameProfile& profile = game.getProfile();
    game.setClientVersion(1100);
    game.setProtocolVersion(1281);
    // Enabled after the client version is set, because a new client version clears the features.
    game.enableFeature(Zrc::GameFeatureAlphaSprites);
    game.setServerBeat(25);
    EXPECT_EQ(profile.clientVersion, 1100);
    EXPECT_EQ(profile.protocolVersion, 1281);
    EXPECT_EQ(profile.serverBeat, 25);
    EXPECT_TRUE(profile.has(Zrc::GameFeatureAlphaSprites));
    // Protocol 1281 is just above 1280 and the hybrid mode is still off, so this holds until the
    // next call.
    EXPECT_TRUE(profile.isUsingProtobuf());
    game.enableFeature(Zrc::GameFeatureAssetHybridMode);
    EXPECT_FALSE(profile.isUsingProtobuf());
    EXPECT_FALSE(game.isUsingProtobuf());
    // A new client version clears the features for the readers as well.
    game.setClientVersion(1200);
    EXPECT_FALSE(profile.has(Zrc::GameFeatureAlphaSprites));
    EXPECT_FALSE(profile.has(Zrc::GameFeatureAssetHybridMode));
    g_gameConfig.setLastSupportedVersion(740);
}

// The layers below the session read the program's session, g_game: its
// changes show there at once, and a session made beside it (as tests do)
// takes nothing over.
TEST(GameFeatures, TheLayersBelowReadTheProgramsSession)
{
    {
        Game beside;
        beside.enableFeature(Zrc::GameFeatureQuickLoot);
        beside.setServerBeat(30);
        beside.enableTileThingLuaCallback(true);
        EXPECT_FALSE(Zrc::sessionProfile().has(Zrc::GameFeatureQuickLoot));
        EXPECT_EQ(Zrc::sessionProfile().serverBeat, 50);
        EXPECT_FALSE(WorldSession::installed().isTileThingLuaCallbackEnabled());
    }
    g_game.enableFeature(Zrc::GameFeatureQuickLoot);
    g_game.setServerBeat(40);
    g_game.enableTileThingLuaCallback(true);
    EXPECT_TRUE(Zrc::sessionProfile().has(Zrc::GameFeatureQuickLoot));
    EXPECT_EQ(Zrc::sessionProfile().serverBeat, 40);
    EXPECT_TRUE(WorldSession::installed().isTileThingLuaCallbackEnabled());
    // g_game lives on after this test, so it goes back to the state the first block expects:
    // feature off, beat 50, callback off.
    g_game.disableFeature(Zrc::GameFeatureQuickLoot);
    g_game.setServerBeat(50);
    g_game.enableTileThingLuaCallback(false);
}
}
