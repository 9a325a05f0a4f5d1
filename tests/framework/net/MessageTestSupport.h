#pragma once

#include "framework/core/stdext/Exception.h"
#include "framework/net/SessionInfo.h"

#include <cstdint>
#include <string_view>
#include <vector>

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

inline std::vector<uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// A matcher for a callable that throws stdext::exception with exactly this text.
inline auto throwsText(const char* text)
{
    return testing::ThrowsMessage<stdext::exception>(testing::StrEq(text));
}
