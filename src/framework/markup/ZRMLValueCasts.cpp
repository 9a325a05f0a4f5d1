#include "framework/markup/ZRMLValueCasts.h"

#include "framework/core/stdext/Cast.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace {

// Tables nested deeper than this do not become nodes (and nodes this deep not
// tables): a table that holds itself would otherwise recurse without end.
constexpr int MaxNestingDepth = 256;

constexpr uint64_t MaxExactInteger = uint64_t{1} << 53;

// An integral number as its exact digits; Lua's own number text keeps only 14
// significant digits, which would change large ids on their way into a document.
std::string numberText(int index)
{
    const double value = g_lua.toNumber(index);
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2e18)
        return fmt::format("{}", static_cast<int64_t>(value));
    g_lua.pushValue(index);
    std::string text = g_lua.popString();
    return text;
}

// Text of a key or value that is a string or a number, read without changing it.
std::string scalarText(int index)
{
    if (lua_type(g_lua.getCurrentState(), index) == LUA_TNUMBER)
        return numberText(index);
    return g_lua.toString(index);
}

// An integer written out that a double cannot hold exactly.
bool isInexactInteger(std::string_view text)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    return error != std::errc() || end != digits.data() + digits.size() || magnitude > MaxExactInteger;
}

// The value text of a node as the first type that accepts it. Integers that no
// Lua number holds exactly stay text, so that their digits arrive unchanged.
void pushValueText(const std::string& text)
{
    bool flag = false;
    long integer = 0;
    double number = 0;
    if (stdext::stringToBool(text, flag))
        g_lua.pushBoolean(flag);
    else if (stdext::stringToLong(text, integer))
        g_lua.pushInteger(static_cast<int32_t>(integer));
    else if (!isInexactInteger(text) && stdext::stringToDouble(text, number))
        g_lua.pushNumber(number);
    else
        g_lua.pushString(text);
}

// Pushes the value of a node below the top level; false when that was nil.
bool pushNestedNode(const ZRMLNode& node, int depth)
{
    if (node.hasValue()) {
        pushValueText(node.rawValue());
        return true;
    }
    if (!node.hasChildren() || depth > MaxNestingDepth) {
        g_lua.pushNil();
        return false;
    }
    g_lua.newTable();
    // Array elements start at 2, as they always have for scripts.
    int n = 1;
    bool stored = false;
    for (const ZRMLNodePtr& child : node.getChildren()) {
        if (!pushNestedNode(*child, depth + 1)) {
            g_lua.pop();
            continue;
        }
        if (child->isUnique()) {
            g_lua.pushString(child->tag());
            g_lua.insert(-2);
            g_lua.rawSet(-3);
        } else {
            g_lua.rawSeti(++n, -2);
        }
        stored = true;
    }
    if (!stored) {
        g_lua.pop();
        g_lua.pushNil();
        return false;
    }
    return true;
}

// The node is made with its tag and uniqueness: changing either afterwards
// marks the sibling indexes of every wide node stale, which would make each
// addition to a wide node search its children again.
bool castNode(int index, ZRMLNodePtr& node, int depth, std::string tag = {}, bool unique = true)
{
    node = ZRMLNode::create(std::move(tag), unique);
    if (!g_lua.isTable(index) || depth > MaxNestingDepth)
        return false;
    const int table = index < 0 ? index - 1 : index;
    g_lua.pushNil();
    while (g_lua.next(table)) {
        std::string key;
        if (g_lua.isString(-2))
            key = scalarText(-2);
        if (g_lua.isTable(-1)) {
            ZRMLNodePtr child;
            // A key names a unique child; a table without one is a list item.
            const bool unique = !key.empty();
            if (!castNode(-1, child, depth + 1, std::move(key), unique)) {
                g_lua.pop(2);
                return false;
            }
            node->addChild(child);
        } else {
            std::string text;
            if (g_lua.isBoolean(-1))
                stdext::boolToString(g_lua.toBoolean(-1), text);
            else
                text = scalarText(-1);
            if (key.empty())
                node->appendValue(std::move(text));
            else
                node->setChildValue(std::move(key), std::move(text));
        }
        g_lua.pop();
    }
    return true;
}

}

int luavalue_push(const ZRMLNodePtr& node)
{
    if (!node) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.newTable();
    int n = 1;
    for (const ZRMLNodePtr& child : node->getChildren()) {
        pushNestedNode(*child, 1);
        if (child->isUnique() && child->hasTag())
            g_lua.setField(child->tag());
        else
            g_lua.rawSeti(++n, -2);
    }
    return 1;
}

bool luavalue_cast(int index, ZRMLNodePtr& node)
{
    return castNode(index, node, 0);
}
