#include <gtest/gtest.h>

#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/game/GameSoundHook.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundManager.h"
#include "support/LogCapture.h"

namespace {

// The sound logic warns of a catalog it cannot read from client version 1300
// on, and plays catalog files from the directory of the protocol version: it
// sees the game's versions only while the hook is installed.
TEST(GameSoundHook, TheSoundLogicReadsTheGameWhileInstalled)
{
    const GameSoundHook hook;
    g_gameConfig.setLastSupportedVersion(1320);
    g_game.setClientVersion(1300);
    g_game.setProtocolVersion(1310);
    EXPECT_EQ(hook.getClientVersion(), 1300);
    EXPECT_EQ(hook.getProtocolVersion(), 1310);
    EXPECT_EQ(hook.getMapMaxZ(), g_gameConfig.getMapMaxZ());
    EXPECT_EQ(hook.getLocalPlayerPosition(), std::nullopt);

    g_resources.init("test_game_sound_hook");
    const auto warningsOfAFailedLoad = [] {
        LogCapture log;
        EXPECT_FALSE(g_sounds.loadClientFiles("/nowhere/"));
        return log.count(Fw::LogWarning, "Failed to load '/nowhere/' (Sounds): ");
    };
    EXPECT_EQ(warningsOfAFailedLoad(), 0);
    EXPECT_EQ(g_sounds.getSoundFilePath("a.ogg"), "a.ogg");
    installGameSoundHook();
    EXPECT_EQ(warningsOfAFailedLoad(), 1);
    EXPECT_EQ(g_sounds.getSoundFilePath("a.ogg"), "/sounds/1310/a.ogg");
    g_game.setClientVersion(1299);
    EXPECT_EQ(warningsOfAFailedLoad(), 0);
    g_game.setClientVersion(1300);
    removeGameSoundHook();
    EXPECT_EQ(warningsOfAFailedLoad(), 0);
    EXPECT_EQ(g_sounds.getSoundFilePath("a.ogg"), "a.ogg");

    g_game.setClientVersion(0);
    g_game.setProtocolVersion(0);
    g_gameConfig.setLastSupportedVersion(740);
    g_resources.terminate();
}

}
