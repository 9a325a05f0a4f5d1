#pragma once

#include "framework/lua/LuaBindings.h"
#include "framework/platform/Platform.h"

// {type, os}
int luavalue_push(const Platform::Device& device);
