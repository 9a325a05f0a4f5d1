#pragma once

#include <system_error>

// The errors the network layer reports of its own. A time-out carries the
// value scripts know it by on every platform, 10060, in this category.
namespace NetworkError {

constexpr int TimedOut = 10060;

const std::error_category& category();

inline std::error_code timedOut()
{
    return {TimedOut, category()};
}

// The end of a stream, as a socket reports it ("End of file"): a replay that
// ran out and a proxy session that ended say it the same way.
std::error_code endOfFile();

}
