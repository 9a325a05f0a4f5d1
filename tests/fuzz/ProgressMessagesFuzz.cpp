// fuzz-target: progress
// fuzz-libs: zrc_client
// fuzz-max-len: 8192
// Feeds arbitrary bytes to the game protocol's dispatch loop as the
// progression, task-board, tracker and analyser messages and those read only
// to stay in step, with a handler for every script event so that each
// argument is converted: the first byte picks a version profile, the rest is
// split into messages, each after its u16 length, whose first byte picks one
// of the family's opcodes. Every message must be parsed or dropped with its
// error line, never a fault.
#include "GameMessagesHarness.h"

#include <array>

namespace {

// The gates these messages read differently on either side of.
const std::array<gamefuzz::Profile, 8> Profiles = {{
    {1199, 1199, {}},
    {1219, 1219, {}},
    {1280, 1284, {130}},
    {1285, 1409, {134}},
    {1319, 1410, {130, 134}},
    {1331, 1499, {134}},
    {1332, 1500, {130}},
    {1340, 1510, {130, 134}},
}};

constexpr std::array<uint8_t, 34> Opcodes = {
    0x29, 0x2A, 0x2B, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x63, 0x98, 0x9A, 0x9B, 0xA9, 0xAF, 0xB1, 0xB9, 0xBA,
    0xBB, 0xC0, 0xC1, 0xC3, 0xC4, 0xC6, 0xC7, 0xCC, 0xCD, 0xCE, 0xCF, 0xD9, 0xEA, 0x5B, 0x5F, 0x2B, 0xC7,
};

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::initialise("progress");
    gamefuzz::handleEveryGameEvent();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Each message's first byte becomes one of the family's opcodes.
    std::vector<uint8_t> input(data + 1, data + size);
    for (size_t at = 0; at + 2 <= input.size();) {
        const size_t length = std::min<size_t>(input[at] | size_t{input[at + 1]} << 8, input.size() - at - 2);
        if (length > 0)
            input[at + 2] = Opcodes[input[at + 2] % Opcodes.size()];
        at += 2 + length;
    }
    gamefuzz::feedMessages(Profiles[data[0] % Profiles.size()], input.data(), input.size());
    return 0;
}
