#pragma once

#include "client/core/ClientLuaFunctions.h"
#include "framework/app/FrameworkBindings.h"

// The protocol's script classes, as the client registers them before any
// session: a protocol of an unregistered class is a state the program never
// reaches, and its opcode hook would ask for the class at every opcode.
inline void registerProtocolClasses()
{
    bindings::registerProtocol();
    bindings::registerProtocolGame();
}
