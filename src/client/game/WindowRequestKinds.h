#pragma once

#include <cstdint>

// Kinds that the windows' scripts choose and the server reads; the client
// passes them through as numbers.
namespace Zrc {

using ForgeAction_t = uint8_t;
using InspectObjectTypes = uint8_t;
using CyclopediaCharacterInfoType_t = uint8_t;
using CyclopediaHouseAuctionType_t = uint8_t;

}
