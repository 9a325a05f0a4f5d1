/*
 * Asks the session for its client version at each call.
 */
#include "framework/net/MessageBuffer.h"

#include "framework/net/SessionInfo.h"

uint8_t MessageBuffer::currentMaxHeaderSize()
{
    return maxHeaderSizeFor(g_sessionInfo.getClientVersion());
}
