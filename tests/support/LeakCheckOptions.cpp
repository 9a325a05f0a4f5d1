// Linked into every test program. LeakSanitizer's exit scan also reads the
// dynamic thread-local blocks that AddressSanitizer tracked through
// __tls_get_addr; threads of the GL driver leave stale entries there, and the
// scan then faults now and then after every test passed. Untracked, those
// blocks are still scanned: they are heap blocks that each thread's vector of
// them reaches. Programs the tests start (the client, the crash child) inherit
// the option through the environment.
#include <cstdlib>
#include <string>

extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace {

const bool s_inherited = [] {
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string value = options ? options : "";
    if (value.find("intercept_tls_get_addr") == std::string::npos) {
        value += value.empty() ? "intercept_tls_get_addr=0" : ":intercept_tls_get_addr=0";
        ::setenv("ASAN_OPTIONS", value.c_str(), 1);
    }
    return true;
}();

}
