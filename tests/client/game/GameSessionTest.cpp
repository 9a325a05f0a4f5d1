#include <gtest/gtest.h>

#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/SessionInfo.h"

namespace {

// The network layer reads the session through the lookups the game installs,
// so a version set later still reaches every reset.
TEST(GameSession, TheNetworkLayerReadsTheVersionAndWorldNameOfTheGame)
{
    g_gameConfig.setLastSupportedVersion(1500);
    Game game;
    game.installSessionInfo();
    EXPECT_EQ(g_sessionInfo.getClientVersion(), 0);
    EXPECT_EQ(g_sessionInfo.getWorldName(), "");

    game.setClientVersion(1405);
    game.setWorldName("Aldora");
    EXPECT_EQ(g_sessionInfo.getClientVersion(), 1405);
    EXPECT_EQ(g_sessionInfo.getWorldName(), "Aldora");
    OutputMessage message;
    EXPECT_EQ(message.getWritePos(), 7u);
    game.setClientVersion(1404);
    message.reset();
    EXPECT_EQ(message.getWritePos(), 8u);

    g_gameConfig.setLastSupportedVersion(740);
    g_sessionInfo.setClientVersionLookup({});
    g_sessionInfo.setWorldNameLookup({});
}

}
