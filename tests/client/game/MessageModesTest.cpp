#include <gtest/gtest.h>

#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/game/MessageModes.h"

namespace {

// Each column of the mode table starts and ends where its protocol versions
// do: a probe mode that differs between neighbouring columns shows the edge.
TEST(MessageModes, EveryColumnEdgeOfTheTable)
{
    g_gameConfig.setLastSupportedVersion(1600);
    Game game;
    const struct
    {
        uint16_t version;
        uint8_t mode;
        uint8_t server;
    } cases[] = {
        {740, 8, 12},  {839, 8, 12},  {840, 8, 15},  {860, 8, 15},  {861, 8, 12},  {899, 8, 12},
        {900, 8, 8},   {1035, 11, 11}, {1036, 11, 12}, {1040, 38, 39}, {1041, 38, 49}, {1054, 38, 49},
        {1055, 38, 40}, {1100, 19, 21}, {1100, 50, 20}, {740, 6, 255}, {1100, 43, 255}, {1100, 57, 255},
        {1041, 41, 255}, {860, 51, 5},  {1500, 56, 52},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.version << " mode " << int(each.mode));
        game.setProtocolVersion(each.version);
        EXPECT_EQ(translateMessageModeToServer(each.mode), each.server);
        if (each.server != 255)
            EXPECT_EQ(translateMessageModeToServer(translateMessageModeFromServer(each.server)), each.server);
    }
    g_gameConfig.setLastSupportedVersion(740);
}

// Reading back: a byte several modes share gives the lowest of them; a
// byte of no mode is invalid; version 0 has no table at all.
TEST(MessageModes, ServerBytesMapBackToTheLowestMode)
{
    g_gameConfig.setLastSupportedVersion(1600);
    Game game;
    const struct
    {
        uint16_t version;
        uint8_t server;
        uint8_t mode;
    } cases[] = {
        {740, 4, 4}, {740, 11, 14}, {840, 6, 4}, {840, 14, 14}, {861, 6, 4}, {861, 11, 14},
        {1100, 21, 19}, {1100, 20, 50}, {1100, 47, 255}, {900, 43, 255},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.version << " byte " << int(each.server));
        game.setProtocolVersion(each.version);
        EXPECT_EQ(translateMessageModeFromServer(each.server), each.mode);
    }
    game.setProtocolVersion(1100);
    game.setProtocolVersion(860);
    EXPECT_EQ(translateMessageModeToServer(50), 255) << "the table is replaced whole";
    game.setProtocolVersion(0);
    for (int mode = 0; mode < 57; ++mode)
        EXPECT_EQ(translateMessageModeToServer(static_cast<uint8_t>(mode)), 255);
    EXPECT_EQ(translateMessageModeFromServer(0), 255);
    g_gameConfig.setLastSupportedVersion(740);
}

}
