#include "framework/lua/LuaRecordCasts.h"

#include "framework/lua/LuaInterface.h"

#include "framework/core/stdext/Cast.h"

#include <string>

namespace {

// A table, the record's text form, or nil; anything else fails.
template<typename Record, typename FromTable, typename FromText>
bool castRecord(int index, Record& out, const Record& nilValue, FromTable fromTable, FromText fromText)
{
    if (g_lua.isTable(index)) {
        fromTable(out);
        return true;
    }
    if (g_lua.isString(index))
        return fromText(g_lua.toString(index), out);
    if (g_lua.isNil(index)) {
        out = nilValue;
        return true;
    }
    return false;
}

bool recordFromText(const std::string& text, auto& out)
{
    return stdext::tryCast(text, out);
}

}

void setIntegerField(std::string_view name, int value)
{
    g_lua.pushInteger(value);
    g_lua.setField(name);
}

int integerField(std::string_view name, int index)
{
    g_lua.getField(name, index);
    return g_lua.popInteger();
}

int luavalue_push(const Size& size)
{
    g_lua.createTable(0, 2);
    setIntegerField("width", size.width());
    setIntegerField("height", size.height());
    return 1;
}

int luavalue_push(const Point& point)
{
    g_lua.createTable(0, 2);
    setIntegerField("x", point.x);
    setIntegerField("y", point.y);
    return 1;
}

int luavalue_push(const Rect& rect)
{
    g_lua.createTable(0, 4);
    setIntegerField("x", rect.getLeft());
    setIntegerField("y", rect.getTop());
    setIntegerField("width", rect.getWidth());
    setIntegerField("height", rect.getHeight());
    return 1;
}

int luavalue_push(const Color& color)
{
    g_lua.createTable(0, 4);
    setIntegerField("r", color.getRed());
    setIntegerField("g", color.getGreen());
    setIntegerField("b", color.getBlue());
    setIntegerField("a", color.getAlpha());
    return 1;
}

bool luavalue_cast(int index, Size& size)
{
    return castRecord(
        index, size, Size(0, 0),
        [index](Size& out) {
            out.setWidth(integerField("width", index));
            out.setHeight(integerField("height", index));
        },
        [](const std::string& text, Size& out) { return recordFromText(text, out); });
}

bool luavalue_cast(int index, Point& point)
{
    return castRecord(
        index, point, Point(0, 0),
        [index](Point& out) {
            out.x = integerField("x", index);
            out.y = integerField("y", index);
        },
        [](const std::string& text, Point& out) { return recordFromText(text, out); });
}

bool luavalue_cast(int index, Rect& rect)
{
    return castRecord(
        index, rect, Rect(),
        [index](Rect& out) {
            // The corner first, then the size, whatever the rectangle held before.
            out.setLeft(integerField("x", index));
            out.setTop(integerField("y", index));
            out.setWidth(integerField("width", index));
            out.setHeight(integerField("height", index));
        },
        [](const std::string& text, Rect& out) { return recordFromText(text, out); });
}

bool luavalue_cast(int index, Color& color)
{
    return castRecord(
        index, color, Color::white,
        [index](Color& out) {
            // Each channel keeps the low 8 bits: 300 reads as 44, -1 as 255.
            out.setRed(static_cast<uint8_t>(integerField("r", index) & 0xff));
            out.setGreen(static_cast<uint8_t>(integerField("g", index) & 0xff));
            out.setBlue(static_cast<uint8_t>(integerField("b", index) & 0xff));
            out.setAlpha(static_cast<uint8_t>(integerField("a", index) & 0xff));
        },
        [](const std::string& text, Color& out) { return stdext::stringToColor(text, out); });
}
