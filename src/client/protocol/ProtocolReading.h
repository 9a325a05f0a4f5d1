#pragma once

// Small reads the window-message parsers share.

#include "framework/net/InputMessage.h"

#include <algorithm>

namespace protocolreading {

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
