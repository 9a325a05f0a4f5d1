#pragma once

// Ending the process from wherever the decision is taken. exit() destroys the
// static objects (the application, the window, the dispatchers, the frame
// limiter's clock) on the calling thread while the other threads (the other
// loop, the workers, the network) go on using them.

// Ends the process now with the status: what the C streams hold is written out
// (the log's console and file lines go through them), but no static object is
// destroyed and no exit handler runs. Safe from any thread.
[[noreturn]] void exitProcessNow(int status);

// exit() while the main thread is the only one running the application (no
// logic loop), so that exit handlers still run; exitProcessNow otherwise.
[[noreturn]] void exitProcess(int status);
