#pragma once

// The core value records as Lua tables with named fields. Part of the value
// conversions: include "framework/lua/LuaValueCasts.h", which brings this in.
// The records of higher areas convert in those areas (markup nodes, the
// platform's device, the game's positions).
//
// Sizes, points, rectangles and colours read back from such a table (missing
// fields read as 0), from their text form, or from nil.

#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"

#include <string_view>

int luavalue_push(const Size& size);
int luavalue_push(const Point& point);
int luavalue_push(const Rect& rect);
int luavalue_push(const Color& color);

bool luavalue_cast(int index, Size& size);
bool luavalue_cast(int index, Point& point);
bool luavalue_cast(int index, Rect& rect);
bool luavalue_cast(int index, Color& color);

// Integer fields as records (here and in the game's own conversions) write them
// into the table on top of the stack and read them from the table at index.
void setIntegerField(std::string_view name, int value);
int integerField(std::string_view name, int index);
