#pragma once

// Imbuements as Lua tables; their source items as the item objects.

#include "client/game/ImbuementRecords.h"
#include "framework/lua/LuaBindings.h"

int luavalue_push(const ImbuementSource& source);
int luavalue_push(const Imbuement& imbuement);
