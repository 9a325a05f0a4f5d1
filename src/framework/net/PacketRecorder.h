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
// The file is written under a temporary name beside it and takes its own name
// when the recorder goes, complete. A name that is not a plain file name is
// refused with an error line; a file that cannot be made is not reported, and
// the recorder then writes nothing.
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

private:
    void writeLine(char kind, std::string_view bytes);
    void writeOut();
    // Keeps the first failure's system error.
    void fail();
    // Closes the file and gives it its name, or removes it after a failure.
    void finish();

    int64_t m_startTime;
    bool m_firstSentPending = true;
    bool m_failed = false;
    int m_error = 0;
    int m_directory = -1;
    int m_file = -1;
    std::string m_fileName;
    std::string m_temporaryName;
    // Lines waiting to be written; written out in large pieces.
    std::string m_pending;
};
