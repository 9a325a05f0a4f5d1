#pragma once

#include "framework/lua/LuaObject.h"
#include "framework/net/ProtocolHooks.h"

#include <cstdint>
#include <string>
#include <string_view>

// Writes a session to a record file (PacketRecordFile): what the protocol sends
// before it is framed, and what it receives once unframed, each with the
// milliseconds of the frame clock since the recorder was made. The first
// message sent is left out: from client version 1200 on it is the world-name
// line, so the login packet comes first. Messages of no bytes are left out too,
// since their line could not be read back.
//
// The record is an append log: it has its name from the start and each line
// goes to the file as it is made, so a session cut short by a crash leaves its
// lines up to the last one whole. Recording stops, with a warning, before the
// file would grow past the size a replay reads. A name that is not a plain
// file name is refused with an error line; a file that cannot be made is not
// reported, and the recorder then writes nothing. A failed write is logged and
// ends the recording.
class PacketRecorder : public LuaObject, public PacketRecording
{
public:
    explicit PacketRecorder(std::string_view fileName);
    ~PacketRecorder() override;
    PacketRecorder(const PacketRecorder&) = delete;
    PacketRecorder& operator=(const PacketRecorder&) = delete;

    void recordSent(const OutputMessage& message) override;
    void recordReceived(const InputMessage& message) override;

    bool isWriting() const { return m_file >= 0; }
    // The bytes written to the file so far.
    uint64_t getWrittenSize() const { return m_written; }

private:
    void writeLine(char kind, std::string_view bytes);
    void stopWriting();

    int64_t m_startTime;
    bool m_firstSentPending = true;
    int m_file = -1;
    uint64_t m_written = 0;
    std::string m_fileName;
    // The line being made, kept for the next one.
    std::string m_line;
};
