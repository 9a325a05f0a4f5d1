// fuzz-target: windows
// fuzz-libs: zrc_client
// fuzz-max-len: 8192
// Feeds arbitrary bytes to the game protocol's dispatch loop as the trade and
// service windows' messages (market, store, imbuing, forge, prey and daily
// rewards) over a small table of thing types, with a handler for every
// script event so that each argument is converted: the first byte picks a
// version profile, the rest is split into messages, each after its u16
// length. Every message must be parsed or dropped with its error line, never
// a fault.
#include "GameMessagesHarness.h"

#include <array>

namespace {

// The gates these messages read differently on either side of.
const std::array<gamefuzz::Profile, 8> Profiles = {{
    {949, 949, {}},
    {1100, 1100, {74}},
    {1149, 1149, {97}},
    {1281, 1281, {92, 93}},
    {1291, 1229, {74, 110}},
    {1310, 1230, {74, 92, 134}},
    {1316, 1316, {93, 119}},
    {1510, 1510, {92, 93, 110, 119}},
}};

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::initialise("windows");
    gamefuzz::handleEveryEvent();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gamefuzz::feedInput(Profiles, data, size);
    return 0;
}
