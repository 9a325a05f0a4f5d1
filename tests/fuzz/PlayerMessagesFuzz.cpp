// fuzz-target: player
// fuzz-libs: zrc_client
// fuzz-max-len: 8192
// Feeds arbitrary bytes to the game protocol's dispatch loop as the player's
// messages (status, containers, equipment, inventory totals, trades, talk,
// channels, text messages, text windows and dialogs) over a small table of
// thing types, with a handler for every script event so that each argument
// is converted: the first byte picks a version profile, the rest is split
// into messages, each after its u16 length. Every message must be parsed or
// dropped with its error line, never a fault.
#include "GameMessagesHarness.h"

#include <array>

namespace {

// The gates the player's messages read differently on either side of.
const std::array<gamefuzz::Profile, 8> Profiles = {{
    {860, 860, {}},
    {970, 970, {5, 11, 39, 45, 46}},
    {1009, 1009, {22, 40, 51, 98, 101}},
    {1100, 1100, {11, 22, 39, 40, 45, 46, 51, 98, 113}},
    {1281, 1281, {5, 40, 45, 46, 51, 113}},
    {1334, 1334, {39, 40, 45, 113}},
    {1340, 1500, {22, 39, 40, 45, 46, 51, 113}},
    {1200, 1200, {40, 41, 68, 104}},
}};

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::initialise("player");
    gamefuzz::handleEveryGameEvent();
    gamefuzz::handleEveryEvent();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gamefuzz::feedInput(Profiles, data, size);
    return 0;
}
