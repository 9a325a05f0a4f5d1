#pragma once

#include "framework/lua/LuaObject.h"
#include "framework/net/PacketRecordFile.h"
#include "framework/net/ProtocolHooks.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

class ScheduledEvent;

// Replays a record file (PacketRecordFile) in place of a network: the received
// messages reach the protocol at their recorded times, counted from start, on
// the logic thread's dispatcher. What the client sends goes nowhere, except
// that a logout message (opcode 20) ends the replay. The end, by logout or
// because nothing is left, reaches the protocol as the end-of-file error.
//
// A file that cannot be read, is not a plain file name or is larger than
// PacketRecordFile::MaxFileSize replays nothing; the last two are logged. A
// record cut inside its last line replays the lines before it, with a warning.
class PacketPlayer : public LuaObject, public PacketReplay
{
public:
    static constexpr uint8_t LogoutOpcode = 20;
    // The first step comes this long after the start.
    static constexpr int FirstStepDelay = 50;

    explicit PacketPlayer(std::string_view fileName);
    ~PacketPlayer() override;
    PacketPlayer(const PacketPlayer&) = delete;
    PacketPlayer& operator=(const PacketPlayer&) = delete;

    void start(PacketCallback onPacket, DisconnectCallback onDisconnect) override;
    void onClientPacket(const std::shared_ptr<OutputMessage>& message) override;
    // Schedules nothing more and lets the callbacks go; the queues stay.
    void stop();

    size_t receivedCount() const { return m_received.size(); }
    size_t sentCount() const { return m_sent.size(); }

private:
    // Delivers what is due within a millisecond, in file order, then waits
    // for the next, or ends the replay when nothing is left.
    void processPackets();
    void scheduleStep(int64_t delay);
    void end();

    int64_t m_startTime = 0;
    std::shared_ptr<ScheduledEvent> m_pendingEvent;
    std::deque<PacketRecordFile::Entry> m_received;
    // Read and kept, never replayed.
    std::deque<PacketRecordFile::Entry> m_sent;
    PacketCallback m_packetCallback;
    DisconnectCallback m_disconnectCallback;
};
