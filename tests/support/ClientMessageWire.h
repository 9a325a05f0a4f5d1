#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The game client's messages as a server reads them, written from the
// message formats: each message becomes one line of text, its name and its
// fields in wire order (positions as x,y,z, strings in quotes), e.g.
// "move 100,100,7 3031 1 101,100,7 5". The gates give the versions and
// features that change the layouts. A message that does not follow its
// format reads "bad <opcode>: <what>".
namespace clientwire {

// The versions and features both ends agreed on.
struct Gates
{
    uint16_t client = 0;
    uint16_t protocol = 0;
    std::bitset<256> features;

    Gates(uint16_t client, uint16_t protocol, std::initializer_list<uint8_t> on = {});
    bool has(uint8_t feature) const { return features.test(feature); }
};

std::string describe(const Gates& gates, std::string_view message);

// The direction a path step code stands for, as the client numbers
// directions (north 0, east 1, south 2, west 3, then north-east, south-east,
// south-west, north-west); 8 for code 0 or an unknown code.
int directionOfStepCode(int code);

}
