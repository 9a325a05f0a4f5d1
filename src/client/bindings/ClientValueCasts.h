#pragma once

// Game records as Lua tables with named fields, for bindings and script events.
// Each push leaves exactly one value. Positions, outfits and lights also read
// back from such tables: a missing or non-numeric field reads as 0, an integer
// keeps the low bits its field holds, and anything but a table fails.

#include "framework/lua/LuaInterface.h"

#include "client/map/Position.h"
#include "client/things/Light.h"
#include "client/things/Outfit.h"

// {x, y, z}; nil for the invalid position.
int luavalue_push(const Position& position);
// The fields the running protocol knows: addons, mount, familiar and the
// extra looks only when their game features are enabled at the push.
int luavalue_push(const Outfit& outfit);
// {color, intensity}
int luavalue_push(const Light& light);

bool luavalue_cast(int index, Position& position);
// Fields of disabled game features are not read: they keep what they held.
bool luavalue_cast(int index, Outfit& outfit);
bool luavalue_cast(int index, Light& light);
