#pragma once

// The sound debug snapshot as Lua tables: each record a fresh table with its
// keys in a fixed order, each list an array from 1, map positions as the
// game's position tables (the key left out for the invalid position).

#include "framework/lua/LuaBindings.h"
#include "framework/sound/SoundDebugSnapshot.h"

int luavalue_push(const SoundDebugChannel& channel);
int luavalue_push(const SoundDebugSource& source);
int luavalue_push(const SoundDebugItem& item);
int luavalue_push(const SoundDebugEvent& event);
int luavalue_push(const SoundDebugSnapshot& snapshot);
