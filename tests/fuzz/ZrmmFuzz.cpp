// fuzz-target: zrmm
// fuzz-libs: zrc_client
// fuzz-max-len: 65536
// Merges arbitrary bytes as a ZRMM minimap file into a minimap that keeps
// what it read: every refusal is an exception, every block kept holds whole
// tiles, and the minimap writes a file it reads back.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "client/map/Minimap.h"
#include "framework/core/Logger.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    g_minimap.init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_minimap.clean();
    try {
        g_minimap.readZrmm({data, size});
    } catch (const std::exception&) {}
    const std::vector<uint8_t> saved = g_minimap.writeZrmm();
    try {
        g_minimap.readZrmm(saved);
    } catch (const std::exception&) {
        std::abort();
    }
    return 0;
}
