#pragma once

#include "framework/core/stdext/Exception.h"
#include "framework/net/SessionInfo.h"

#include <cstdint>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Message tests choose the session's client version, which the buffers read
// at construction and reset.
class SessionVersion
{
public:
    explicit SessionVersion(uint16_t version = 0) : m_version(version)
    {
        g_sessionInfo.setClientVersionLookup([this] { return m_version; });
    }
    ~SessionVersion() { g_sessionInfo.setClientVersionLookup({}); }
    SessionVersion(const SessionVersion&) = delete;
    SessionVersion& operator=(const SessionVersion&) = delete;

    void set(uint16_t version) { m_version = version; }

private:
    uint16_t m_version;
};

// The room in front of a body by client version: the old layout's 8 bytes
// up to 1404, the block layout's 7 from 1405.
struct HeaderRoomCase
{
    uint16_t version;
    uint8_t room;
};
inline constexpr HeaderRoomCase HeaderRoomCases[] = {{0, 8}, {1404, 8}, {1405, 7}, {2000, 7}};

// A matcher for a callable that throws stdext::exception with exactly this text.
inline auto throwsText(const char* text)
{
    return testing::ThrowsMessage<stdext::exception>(testing::StrEq(text));
}
