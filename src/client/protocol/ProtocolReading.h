#pragma once

// Small reads the parsers share.

#include "client/game/Game.h"
#include "framework/net/InputMessage.h"

#include <algorithm>

namespace protocolreading {

// The session's features read in place: parsers of frequent messages ask for
// several on every one, and a named feature needs no range check.
inline bool hasFeature(Zrc::GameFeature feature)
{
    return g_game.getProfile().has(feature);
}

// Fields the client has no use for: only their widths matter. Read, not
// skipped, so that a message cut inside them fails there.
inline void readIgnored(const InputMessagePtr& message, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        message->getU8();
}

// The remaining bytes of a message left unread.
inline void skipRest(const InputMessagePtr& message)
{
    message->skipBytes(static_cast<uint16_t>(std::max(message->getUnreadSize(), 0)));
}

}
