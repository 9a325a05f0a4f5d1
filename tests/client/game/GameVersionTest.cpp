/*
 * Checks which client and protocol versions a Game accepts, and what a change of version does to
 * its features, to Lua scripts and to the protobuf switch. Each test first sets the global version
 * limit, then makes a fresh Game, so no version or feature carries over between cases. The Lua
 * side comes from the LuaTest base, whose run and eval install the callbacks and read back what
 * they recorded.
 */
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "framework/lua/LuaTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class GameVersions : public LuaTest
{
protected:
    // Restoring the limit here rather than at the end of each test means it also happens when a
    // test stops early.
    void TearDown() override
    {
        g_gameConfig.setLastSupportedVersion(740);
        LuaTest::TearDown();
    }

    // The message of the exception the call throws; empty when none.
    template<typename Call>
    static std::string refusal(Call call)
    {
        // An exception of another type is not caught here and fails the calling test.
        try {
            call();
        } catch (const stdext::exception& e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(GameVersions, OnlyZeroAndTheSupportedRangeAreAccepted)
{
    // Each row pairs a limit with a requested version. With the limit at 740, both 739 and 741 are
    // refused while 0 and 740 pass; with 1500, 760 and 1500 pass but 1 and 1501 do not.
    struct Case
    {
        uint16_t lastSupported;
        uint16_t version;
        bool accepted;
    };
    const Case cases[] = {
        {740, 0, true},     {740, 740, true},  {740, 739, false},  {740, 741, false},   {740, 760, false},
        {740, 1100, false}, {1500, 760, true}, {1500, 1500, true}, {1500, 1501, false}, {1500, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " with the last supported " << c.lastSupported);
        g_gameConfig.setLastSupportedVersion(c.lastSupported);
        Game game;
        // Start from a version the case does not ask for, so that the call is a change.
        game.setClientVersion(c.version == 0 ? 740 : 0);
        game.setProtocolVersion(c.version == 0 ? 740 : 0);
        // Remembered so that a refused call can be shown to leave the client version as it was.
        const uint16_t client = game.getClientVersion();
        const std::string clientRefusal = refusal([&] { game.setClientVersion(c.version); });
        const std::string protocolRefusal = refusal([&] { game.setProtocolVersion(c.version); });
        if (c.accepted) {
            EXPECT_EQ(clientRefusal, "");
            EXPECT_EQ(protocolRefusal, "");
            EXPECT_EQ(game.getClientVersion(), c.version);
            EXPECT_EQ(game.getProtocolVersion(), c.version);
        } else {
            EXPECT_EQ(clientRefusal, fmt::format("Client version {} not supported", c.version));
            EXPECT_EQ(protocolRefusal, fmt::format("Protocol version {} not supported", c.version));
            EXPECT_EQ(game.getClientVersion(), client);
        }
    }
}

TEST_F(GameVersions, ANewClientVersionClearsTheFeaturesAndANewProtocolVersionKeepsThem)
{
    g_gameConfig.setLastSupportedVersion(1500);
    Game game;
    game.setClientVersion(1100);
    // Two numbers are used, 137 being the last one the set holds, so that clearing is seen at its
    // end too.
    game.enableFeature(18);
    game.enableFeature(137);
    game.setProtocolVersion(1100);
    game.setProtocolVersion(1200);
    EXPECT_TRUE(game.getFeature(18));
    // The same client version again is no change.
    game.setClientVersion(1100);
    EXPECT_TRUE(game.getFeature(137));
    // Going back to 0 counts as a change as well, so it clears the features, yet the protocol
    // version stays at 1200.
    game.setClientVersion(0);
    EXPECT_FALSE(game.getFeature(18));
    EXPECT_FALSE(game.getFeature(137));
    EXPECT_EQ(game.getProtocolVersion(), 1200);
}

TEST_F(GameVersions, ChangesAreToldToScriptsOnlyWhenTheyHappen)
{
    g_gameConfig.setLastSupportedVersion(1500);
    // The callbacks must exist before the first version is set. They append to one shared list, so
    // the final string shows the order of the calls as well as their number.
    run(R"(
        g_game = {}
        told = {}
        function g_game.onClientVersionChange(version) told[#told + 1] = 'client ' .. version end
        function g_game.onProtocolVersionChange(version) told[#told + 1] = 'protocol ' .. version end
    )");
    Game game;
    game.setClientVersion(860);
    game.setClientVersion(860);
    game.setProtocolVersion(1300);
    // 2000 is above the limit of 1500: the call throws and leaves no entry in the list.
    EXPECT_THROW(game.setProtocolVersion(2000), stdext::exception);
    game.setClientVersion(0);
    // Five calls give three entries: the repeated 860 and the refused 2000 are missing.
    EXPECT_EQ(eval<std::string>("table.concat(told, ', ')"), "client 860, protocol 1300, client 0");
}

TEST_F(GameVersions, SpriteSheetsAreUsedAbove1280WithoutTheHybridMode)
{
    g_gameConfig.setLastSupportedVersion(1500);
    struct Case
    {
        uint16_t protocol;
        bool hybrid;
        bool protobuf;
    };
    // 1280 and 1281 sit on either side of the edge. 1412 is above it too, but its hybrid flag
    // turns the result to false.
    for (const Case& c :
         {Case{1280, false, false}, Case{1281, false, true}, Case{1412, true, false}, Case{0, false, false}}) {
        Game game;
        game.setProtocolVersion(c.protocol);
        // Feature 100 is the hybrid switch. Setting it after the protocol version is not
        // essential, as a protocol change keeps the features.
        game.setFeature(100, c.hybrid);
        EXPECT_EQ(game.isUsingProtobuf(), c.protobuf) << c.protocol;
    }
}

}
