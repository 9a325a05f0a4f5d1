// The program itself, started from an init.lua that logs in on the loopback
// server, against a server that floods it or breaks its stream.
#include "framework/app/ChildProcess.h"
#include "framework/net/PacketRecordFile.h"
#include "support/GameSessionWire.h"
#include "support/LoopbackGameServer.h"
#include "support/TemporaryDirectory.h"
#include "support/TestRsaKey.h"
#include "support/WorldWire.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros.
#include "support/XDisplayGuard.h"

namespace {

using namespace std::chrono_literals;
namespace sw = sessionwire;

class HostileServerProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!holdXDisplay())
            GTEST_SKIP() << "needs a display (Xvfb)";
        dir.write("config.ini", "");
        dir.write("data/setup.zrml", "game:\n  sprite-size: 32\n");
        child.setEnv("LIBGL_ALWAYS_SOFTWARE", std::string("1"));
        child.setEnv("ALSOFT_DRIVERS", std::string("null"));
    }

    // An init.lua that notes the game's events in "events.txt", runs the extra
    // lines and logs in under the profile, recording to the record name when
    // one is given.
    void writeLogin(const sw::Profile& profile, const std::string& record, const std::string& extra = "")
    {
        std::string features;
        for (const uint8_t feature : profile.features)
            features += fmt::format("g_game.enableFeature({})\n", feature);
        dir.write("init.lua",
                  fmt::format(R"(
local function note(text)
    local out = io.open("events.txt", "a")
    out:write(text, "\n")
    out:close()
end
g_game.onGameStart = function() note("start") end
g_game.onConnectionError = function(message, code) note("error " .. code) end
g_game.onGameEnd = function() note("end") end
{}
g_crypt.rsaSetPublicKey("{}", "{}")
g_gameConfig.setLastSupportedVersion({})
g_game.setClientVersion({})
g_game.setProtocolVersion({})
{}
g_game.loginWorld("12345", "secret", "Meridian", "127.0.0.1", {}, "Knight", "", "", "{}")
)",
                              extra, key.n, key.e, profile.client, profile.client, profile.protocol, features,
                              server.port(), record));
    }

    // Waits for the child's events to read as given; on a timeout they are
    // compared as they stand.
    std::string eventsOnceThey(const std::string& expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline && readEvents() != expected)
            std::this_thread::sleep_for(20ms);
        return readEvents();
    }

    std::string readEvents() const
    {
        return std::filesystem::exists(dir / "events.txt") ? dir.read("events.txt") : std::string();
    }

    // The child's resident memory in bytes, from /proc; 0 when it cannot be read.
    size_t residentBytes() const
    {
        std::ifstream status(fmt::format("/proc/{}/status", child.pid()));
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("VmRSS:"))
                return std::stoul(line.substr(6)) * 1024;
        return 0;
    }

    const TestRsaKey& key = sharedTestRsaKey();
    TemporaryDirectory dir{"zrc-hostile-server"};
    LoopbackGameServer server;
    ChildProcess child{
        ZRC_PROGRAM_PATH, {"--user-dir=" + dir.path().string()}, dir.path().string(), (dir / "child").string()};
};

// A record is an append log: the program killed while it records leaves the
// file under its own name, every line written before the kill whole, and a
// replay reads them.
TEST_F(HostileServerProgram, AProgramKilledWhileRecordingLeavesARecordThatReads)
{
    const sw::Profile& profile = sw::profile("1100 bare");
    const std::string login = sw::body({sw::loginAnswer(profile), sw::ignoredU32(1)});
    std::string flood;
    for (uint32_t i = 0; i < 200; ++i)
        flood += sw::encode(sw::ignoredU32(i));
    ServerScript script = sw::loginScript(profile, key, std::make_shared<sw::LoginPacket>());
    script.send(login);
    // Frames as fast as the client takes them, until it is gone.
    script.step([flood](ServerSession& session) {
        std::string batch;
        for (int i = 0; i < 16; ++i)
            batch += session.writer.frame(session.format, flood);
        for (;;)
            session.writeAll(batch);
    });
    server.addScript(std::move(script));
    writeLogin(profile, "session.rec");
    child.start();

    // Its size under its own name, 0 while there is no such file.
    const auto recordSize = [this] {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(dir / "records/session.rec", error);
        return error ? 0 : size;
    };
    constexpr uintmax_t Enough = 1 << 20;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline && recordSize() < Enough)
        std::this_thread::sleep_for(20ms);
    child.signal(SIGKILL);
    const auto exit = child.wait(30s);
    ASSERT_TRUE(exit.has_value());
    EXPECT_FALSE(exit->exited);
    ASSERT_GE(recordSize(), Enough) << "no record under its name\n" << child.standardOutput();

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "records"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"session.rec"});

    const PacketRecordFile::Contents contents = PacketRecordFile::parse(dir.read("records/session.rec"));
    ASSERT_GE(contents.received.size(), Enough / (4 * flood.size()));
    EXPECT_EQ(std::string(contents.received[0].bytes->begin(), contents.received[0].bytes->end()), login);
    for (size_t i = 1; i < contents.received.size(); ++i) {
        const std::vector<uint8_t>& bytes = *contents.received[i].bytes;
        ASSERT_EQ(std::string(bytes.begin(), bytes.end()), flood) << "line " << i;
    }
}

// Map descriptions, as many as a server cares to send, leave nothing behind in
// the program, which draws no map widget: its memory stays bounded by the
// aware area, not by the number of messages.
TEST_F(HostileServerProgram, MapDescriptionsLeaveNoMemoryBehind)
{
    const sw::Profile& profile = sw::profile("1100 bare");
    const worldwire::ThingWriter things(worldwire::Profile{profile.name, profile.client, profile.protocol});
    const worldwire::ServerWorld nothing;
    const std::string empty = worldwire::AreaWriter(things, nothing).mapDescription(100, 100, 7);
    constexpr int Batch = 500;
    ServerScript script = sw::loginScript(profile, key, std::make_shared<sw::LoginPacket>());
    script.send(sw::body({sw::loginAnswer(profile), sw::ignoredU32(1)}));
    // The first batch warms up what is kept for reuse; the second is counted.
    for (int round = 0; round < 2; ++round) {
        script.awaitCue();
        for (int i = 0; i < Batch; ++i)
            script.send(empty);
    }
    script.awaitCue();
    server.addScript(std::move(script));
    // Freed memory is handed back at once, so that what stays resident is
    // what the program still holds.
    const char* options = std::getenv("ASAN_OPTIONS");
    child.setEnv("ASAN_OPTIONS", std::string(options ? options : "") + ":detect_leaks=0:quarantine_size_mb=0");
    // The count of frames read, noted as it changes.
    writeLogin(profile, "", R"(
local noted = -1
g_dispatcher.cycleEvent(function()
    local count = g_game.getRecivedPacketsCount()
    if count ~= noted then
        noted = count
        note("read " .. count)
    end
end, 20)
)");
    child.start();
    const auto readFrames = [this](int count) {
        const std::string expected = fmt::format("read {}\n", count);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline && !readEvents().ends_with(expected))
            std::this_thread::sleep_for(20ms);
        return readEvents().ends_with(expected);
    };

    ASSERT_TRUE(readFrames(1)) << readEvents() << child.standardOutput();
    server.cue();
    ASSERT_TRUE(readFrames(1 + Batch)) << readEvents() << child.standardOutput();
    const size_t before = residentBytes();
    server.cue();
    ASSERT_TRUE(readFrames(1 + 2 * Batch)) << readEvents() << child.standardOutput();
    const size_t after = residentBytes();
    ASSERT_GT(before, 0u);
    EXPECT_LT(after, before + 32 * 1024 * 1024)
        << "grew by " << (after - before) / 1024 << " KiB over " << Batch << " descriptions";
}

// A frame that cannot be taken apart reaches the scripts as a connection
// error, in the game and before it, and the game ends.
TEST_F(HostileServerProgram, ABrokenFrameReachesTheScriptsAsAConnectionError)
{
    sw::Profile profile = sw::profile("1100 bare");
    profile.features = {1};
    ServerScript script = sw::loginScript(profile, key, std::make_shared<sw::LoginPacket>());
    script.send(sw::body({sw::loginAnswer(profile), sw::ignoredU32(1)}));
    // The fight modes, sent at the game's start.
    script.expectFrame();
    script.sendFault(gamewire::Fault::BadChecksum);
    server.addScript(std::move(script));
    writeLogin(profile, "");
    child.start();

    const std::string expected = fmt::format("start\nerror {}\nend\n", static_cast<int>(std::errc::bad_message));
    EXPECT_EQ(eventsOnceThey(expected), expected) << child.standardOutput();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline && !server.record(0).peerClosed)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(server.record(0).peerClosed) << "the connection is closed";
    child.signal(SIGTERM);
    EXPECT_TRUE(child.wait(30s).has_value());
}

}
