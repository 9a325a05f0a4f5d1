#pragma once

#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/protocol/ProtocolGame.h"
#include "support/ClientPacketSink.h"
#include "support/LogCapture.h"

#include <fmt/format.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

// Client messages against their bytes: each case sets its versions and
// features, makes one send on a fresh recording protocol and compares what
// reached the connection.
namespace goldenwire {

// Bytes written as hex pairs, blanks ignored.
inline std::string h(std::string_view hex)
{
    std::string bytes;
    std::string pair;
    for (const char c : hex) {
        if (c == ' ')
            continue;
        pair += c;
        if (pair.size() == 2) {
            bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
            pair.clear();
        }
    }
    return bytes;
}

// A string on the wire: u16 length, then the bytes.
inline std::string s(std::string_view text)
{
    std::string bytes(2, '\0');
    bytes[0] = static_cast<char>(text.size() & 0xFF);
    bytes[1] = static_cast<char>(text.size() >> 8);
    return bytes + std::string(text);
}

struct Golden
{
    const char* what;
    uint16_t client;
    uint16_t protocol;
    std::initializer_list<uint8_t> features;
    std::function<void(ProtocolGame&)> send;
    // Empty: nothing reaches the connection.
    std::string bytes;
};

class GoldenMessages : public testing::Test
{
protected:
    void SetUp() override { g_gameConfig.setLastSupportedVersion(1600); }
    void TearDown() override
    {
        g_game.setProtocolGame(nullptr);
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
    }

    // Each case's send under its versions and features, against its bytes.
    void check(const std::vector<Golden>& cases)
    {
        for (const Golden& golden : cases) {
            SCOPED_TRACE(golden.what);
            // A version change clears the features of the case before.
            g_game.setClientVersion(0);
            g_game.setClientVersion(golden.client);
            g_game.setProtocolVersion(golden.protocol);
            for (const uint8_t feature : golden.features)
                g_game.enableFeature(feature);
            RecordingProtocol recording;
            recording.connect();
            golden.send(*recording.protocol);
            const std::vector<std::string> sent = recording.takeBytes();
            if (golden.bytes.empty()) {
                EXPECT_TRUE(sent.empty());
            } else {
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(toHex(sent[0]), toHex(golden.bytes));
                // The test decoder reads every byte of it under the same gates.
                EXPECT_EQ(clientwire::describe(RecordingProtocol::currentGates(), sent[0]).rfind("bad", 0),
                          std::string::npos);
            }
        }
    }

    static std::string toHex(std::string_view bytes)
    {
        std::string text;
        for (const char c : bytes)
            text += fmt::format("{:02X} ", static_cast<uint8_t>(c));
        return text;
    }

    LogCapture log;
};

}
