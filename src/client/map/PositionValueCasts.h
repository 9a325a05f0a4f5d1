#pragma once

// Positions as Lua tables {x, y, z}, for bindings and script events. A push
// leaves exactly one value; reading back, a missing or non-numeric field reads
// as 0, and anything but a table fails.

#include "client/map/Position.h"
#include "framework/lua/LuaBindings.h"

// nil for the invalid position.
int luavalue_push(const Position& position);
bool luavalue_cast(int index, Position& position);
