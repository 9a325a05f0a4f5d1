#pragma once

class Logger;

// Ties a logger to the logic thread: while the logic loop runs, lines, trace
// lines and log-file changes from other threads are carried to it through
// g_dispatcher, and the script callback of setOnLog hears of every processed
// line through g_dispatcher too, never from inside the log call. A trace line
// logged by native code that a script called carries the script stack. The
// application installs this once, after the dispatchers are initialised.
void installLogDelivery(Logger& logger);
