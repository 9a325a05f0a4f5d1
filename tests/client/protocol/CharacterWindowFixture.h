#pragma once

#include "WorldProtocolFixture.h"

#include "client/core/GameConfig.h"
#include "support/GameEventRecorder.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// A record as the recorder writes it: its keys in byte order.
inline std::string recordText(const std::map<std::string, std::string>& fields)
{
    std::vector<std::string> parts;
    for (const auto& [key, value] : fields)
        parts.push_back(key + "=" + value);
    return "{" + fmt::format("{}", fmt::join(parts, ", ")) + "}";
}

// The character-window messages read by a protocol object of its own; the
// game's script events land in a recorder.
class CharacterWindowProtocol : public WorldProtocol
{
protected:
    void SetUp() override
    {
        WorldProtocol::SetUp();
        // The newest pages come from clients up to 1521.
        g_gameConfig.setLastSupportedVersion(1600);
        recorder = std::make_unique<GameEventRecorder>();
        protocol->setLocalPlayer(player);
    }
    void TearDown() override
    {
        if (g_game.isOnline())
            g_game.processGameEnd();
        recorder.reset();
        WorldProtocol::TearDown();
    }

    // A new player for the protocol whose screenshot events are noted.
    void freshPlayer()
    {
        events();
        player = being<LocalPlayer>(0x10000001);
        g_game.setLocalPlayer(player);
        protocol->setLocalPlayer(player);
        record("player", player, "'onTakeScreenshot'");
    }

    // The message followed by a world light: reading on to the light shows
    // the message was read exactly to its end.
    void feedWhole(const std::string& body)
    {
        ++lightMark;
        EXPECT_EQ(feed(body + worldwire::worldLight(lightMark, 1)), 0);
        EXPECT_EQ(g_map.getAmbientLight(), Light(lightMark, 1)) << "read past or short of its end";
        EXPECT_THAT(takeErrors(), testing::IsEmpty());
    }

    // The game's events since the last call, without the fixture's own.
    std::vector<std::string> gameEvents()
    {
        std::vector<std::string> lines = recorder->takeLines();
        std::erase_if(lines, [](const std::string& line) {
            return line.starts_with("onWorldLightChange") || line.starts_with("onClientVersionChange") ||
                line.starts_with("onProtocolVersionChange");
        });
        return lines;
    }

    // The one event a whole message raised.
    std::string eventOf(const std::string& body)
    {
        feedWhole(body);
        const std::vector<std::string> lines = gameEvents();
        EXPECT_EQ(lines.size(), 1u) << fmt::format("{}", fmt::join(lines, "\n"));
        return lines.empty() ? std::string() : lines.front();
    }

    // Every prefix of each message fails with the dispatch's error and
    // raises nothing; the whole message then reads to its end.
    void expectCutsFail(const std::vector<std::string>& bodies)
    {
        for (const std::string& body : bodies) {
            SCOPED_TRACE(fmt::format("{:02X}", static_cast<uint8_t>(body[0])));
            for (size_t length = 1; length < body.size(); ++length) {
                feed(body.substr(0, length));
                EXPECT_THAT(takeErrors(), testing::ElementsAre(testing::HasSubstr("parse message exception")))
                    << length;
                EXPECT_THAT(gameEvents(), testing::IsEmpty()) << length;
            }
            feedWhole(body);
            gameEvents();
        }
    }

    std::unique_ptr<GameEventRecorder> recorder;
    uint8_t lightMark = 0;
};
