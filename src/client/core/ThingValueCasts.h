#pragma once

// Outfits and lights as Lua tables with named fields, for bindings and script
// events. Each push leaves exactly one value. Reading back, a missing or
// non-numeric field reads as 0, an integer keeps the low bits its field holds,
// and anything but a table fails.

#include "client/core/Light.h"
#include "client/core/Outfit.h"
#include "framework/lua/LuaBindings.h"

// The fields the running protocol knows: addons, mount, familiar and the
// extra looks only when their game features are enabled at the push.
int luavalue_push(const Outfit& outfit);
// {color, intensity}
int luavalue_push(const Light& light);

// Fields of disabled game features are not read: they keep what they held.
bool luavalue_cast(int index, Outfit& outfit);
bool luavalue_cast(int index, Light& light);
