#pragma once

#include <cstdint>
#include <string>

// One offer of a market browse message; it lives while the message is read.
struct MarketOffer
{
    uint32_t timestamp = 0;
    uint16_t counter = 0;
    // 0 for the first list of the message, 1 for the second.
    uint8_t action = 0;
    uint16_t itemId = 0;
    uint16_t amount = 0;
    uint64_t price = 0;
    std::string holderName;
    uint8_t state = 0;
    uint16_t requestKind = 0;
    uint8_t tier = 0;
};
