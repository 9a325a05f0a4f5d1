#pragma once

#include "framework/core/Low.h"
#include "framework/lua/LuaBindings.h"
