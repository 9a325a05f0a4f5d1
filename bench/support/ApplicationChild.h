#pragma once

#include <string_view>

namespace bench {

// The argument that makes the benchmark program measure the running
// application instead, in a copy of itself: the application starts once per
// process, and its end takes down services (dispatchers, worker pool) that
// the other benchmarks use.
inline constexpr std::string_view ApplicationChildArgument = "--measure-application";

// Runs the application's measurement and writes its figures to standard
// output; the exit status of the copy.
int measureApplication();

}
