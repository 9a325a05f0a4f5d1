#pragma once

// Markup nodes as nested Lua tables, in both directions: a value becomes the
// first of boolean, integer, number and text that accepts it; a unique child
// becomes a field, the others array elements from 2 on.

#include "framework/lua/LuaBindings.h"
#include "framework/markup/ZRMLNode.h"

int luavalue_push(const ZRMLNodePtr& node);
bool luavalue_cast(int index, ZRMLNodePtr& node);
