#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stdext {

// Seconds since the Unix epoch, from the wall clock.
int64_t time();
// The current local time through strftime; throws string_error when the result
// is empty or longer than 127 characters.
std::string formatDateTime(std::string_view format);

// Whole milliseconds / microseconds of the monotonic clock since the steady-clock
// origin, a time point taken while the program's static data are initialised.
int64_t steadyMillis();
int64_t steadyMicros();

void sleepMillis(int64_t milliseconds);
void sleepMicros(int64_t microseconds);

}
