#pragma once

#include "framework/lua/LuaObject.h"
#include "framework/app/High.h"
#include <vector>
