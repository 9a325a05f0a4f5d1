// fuzz-target: world
// fuzz-libs: zrc_client
// fuzz-max-len: 8192
// Feeds arbitrary bytes to the game protocol's dispatch loop as the world's
// messages (things, map descriptions, creature and effect messages) over a
// small table of thing types: the first byte picks a version profile, the
// rest is split into messages, each after its u16 length. Every message must
// be parsed or dropped with its error line, never a fault.
#include "GameMessagesHarness.h"

#include <array>

namespace {

// The gates the world's records read differently on either side of.
const std::array<gamefuzz::Profile, 6> Profiles = {{
    {860, 860, {}},
    {750, 750, {4, 13, 70}},
    {1100, 1100, {12, 14, 15, 16, 31, 41, 42, 44, 54, 77, 124}},
    {1280, 1280, {41, 42, 83, 84, 85, 86, 87, 88, 89, 104}},
    {1332, 1332, {12, 42, 95, 101, 102, 103, 105, 106, 112, 117, 118, 128, 132}},
    {1320, 1320, {13, 22, 31, 42, 70, 105}},
}};

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::initialise("world");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    gamefuzz::feedMessages(Profiles[data[0] % Profiles.size()], data + 1, size - 1);
    return 0;
}
