// fuzz-target: character
// fuzz-libs: zrc_client
// fuzz-max-len: 8192
// Feeds arbitrary bytes to the game protocol's dispatch loop as the
// character-window messages (quests, trackers, VIPs, the automap, the outfit
// window, exiva options, item information, the bestiary, charms, the
// bosstiary, boss cooldowns, client events, server errors and every page of
// the character sheet) over a small table of thing types, with a handler for
// every script event so that each record is converted: the first byte picks
// a version profile, the rest is split into messages, each after its u16
// length. Every message must be parsed or dropped with its error line, never
// a fault.
#include "GameMessagesHarness.h"

#include <array>

namespace {

// The versions and features these messages read differently on either side of.
const std::array<gamefuzz::Profile, 8> Profiles = {{
    {1100, 1100, {}},
    {1100, 1100, {12, 35, 38, 42, 44, 49, 52, 96, 104}},
    {1200, 1200, {38, 42, 44, 49, 76}},
    {1281, 1281, {12, 42, 44, 49, 118, 123, 126}},
    {1340, 1340, {12, 42, 44, 49, 76, 92, 109, 126, 131}},
    {1410, 1410, {12, 42, 44, 49, 96, 118, 123, 130}},
    {1521, 1521, {42, 44, 76, 109, 126, 130, 131, 134}},
    {1510, 1510, {12, 35, 38, 42, 44, 49, 52, 92, 96, 104, 118, 123}},
}};

constexpr const char* EventHandlers = R"(
g_game = setmetatable({}, {__index = function(_, name)
    return function(...) return select('#', ...) end
end})
)";

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::initialise("character");
    // The newest pages come from clients past the harness's last version.
    g_gameConfig.setLastSupportedVersion(1600);
    g_lua.loadBuffer(EventHandlers, "=handlers");
    if (g_lua.pcall(0, 0) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    gamefuzz::feedMessages(Profiles[data[0] % Profiles.size()], data + 1, size - 1);
    return 0;
}
