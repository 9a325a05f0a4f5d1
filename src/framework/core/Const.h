#pragma once

#include <cstdint>

namespace Fw {

// Severity of a log line. Verbose and debug lines are always dropped; fatal ends the process.
enum LogLevel : uint8_t {
    LogVerbose = 0,
    LogDebug = 1,
    LogInfo = 2,
    LogWarning = 3,
    LogError = 4,
    LogFatal = 5,
};

}
