#pragma once

#include "client/core/GameFeature.h"

#include <bitset>
#include <cstdint>

namespace Zrc {

// What a session has settled on before anything is read: the client and
// protocol versions, the feature set and the server beat. The session owns
// one and hands it out; the readers of data files take it as an argument, so
// a file loads with whatever profile its caller gives.
struct GameProfile
{
    // The last protocol whose assets are plain sprite files.
    static constexpr uint16_t LastSheetlessProtocolVersion = 1280;

    uint16_t clientVersion = 0;
    uint16_t protocolVersion = 0;
    // Milliseconds between the server's ticks, announced at login.
    uint16_t serverBeat = 50;
    std::bitset<GameFeatureCount> features;

    bool has(GameFeature feature) const { return features[feature]; }
    // Sprite sheets in place of sprite files: a protocol above 1280 without
    // the hybrid asset mode.
    bool isUsingProtobuf() const
    {
        return protocolVersion > LastSheetlessProtocolVersion && !has(GameFeatureAssetHybridMode);
    }
};

}
