/*
 * Defines the one global object that the network layer reads.
 */
#include "framework/net/SessionInfo.h"

SessionInfo g_sessionInfo;
