#pragma once

#include "framework/net/InputMessage.h"

// Reads bytes the client has no use for, one by one: a message cut short
// among them fails as any other read does (a skip would step past its end).
inline void readPast(InputMessage& message, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        message.getU8();
}
