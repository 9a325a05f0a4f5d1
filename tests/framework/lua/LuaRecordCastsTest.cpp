/*
 * Checks the conversion of native records to and from Lua values: rectangles, sizes, points,
 * colours, a device description and ZRML node trees. In one direction a record is pushed and a
 * script expression examines the resulting table; in the other an expression is evaluated and cast
 * back, with failure as a possible outcome. The cases fix what happens to missing fields, nil,
 * malformed text, integers beyond 32 bits and nesting without end. Casts read the value on top of
 * the stack and leave it there, so the test has to pop it.
 */
#include "LuaTestSupport.h"

#include "framework/markup/ZRMLValueCasts.h"
#include "framework/platform/PlatformValueCasts.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>

namespace {

class LuaRecordCastsTest : public LuaTest
{
protected:
    // The record read from an expression, or nothing when the read fails.
    template<typename T>
    static std::optional<T> read(std::string_view expression)
    {
        run("return " + std::string(expression));
        T out{};
        const bool ok = luavalue_cast(-1, out);
        // Popped whether or not the cast succeeded, so a refused value doesn't stay behind for the
        // next read.
        g_lua.pop();
        return ok ? std::optional<T>(out) : std::nullopt;
    }

    static ZRMLNodePtr child(const ZRMLNodePtr& node, std::string_view tag)
    {
        ZRMLNodePtr found = node->findChild(tag);
        // A missing tag marks the test as failed, but an empty node is returned instead of null,
        // so callers can go on dereferencing the result.
        EXPECT_TRUE(found) << tag;
        return found ? found : ZRMLNode::create();
    }
};

TEST_F(LuaRecordCastsTest, RecordsBecomeTablesWithNamedFields)
{
    EXPECT_TRUE(check(Rect(10, 20, 5, 3), "value.x == 10 and value.y == 20 and value.width == 5 and value.height == 3"));
    EXPECT_TRUE(check(Rect(), "value.x == 0 and value.y == 0 and value.width == 0 and value.height == 0"));
    EXPECT_TRUE(check(Size(4, -1), "value.width == 4 and value.height == -1"));
    EXPECT_TRUE(check(Point(-3, 8), "value.x == -3 and value.y == 8"));
    EXPECT_TRUE(check(Color(255, 128, 0, 64), "value.r == 255 and value.g == 128 and value.b == 0 and value.a == 64"));
    // Both enums arrive as plain numbers, so renumbering a Platform constant shows up here.
    EXPECT_TRUE(check(Platform::Device{Platform::Mobile, Platform::Android}, "value.type == 2 and value.os == 4"));
}

TEST_F(LuaRecordCastsTest, RectanglesFromTablesTextAndNil)
{
    struct Case
    {
        const char* lua;
        std::optional<Rect> expected;
    };
    // Fields that are missing or not numeric read as 0, as in the table with width = 'wide'. Text
    // must hold exactly four numbers; a trailing space is enough to refuse it. nil gives the
    // default rectangle, while a boolean or a function fails.
    const Case cases[] = {
        {"{x = 10, y = 20, width = 5, height = 3}", Rect(10, 20, 5, 3)},
        {"{x = 1}", Rect(1, 0, 0, 0)},
        {"{width = 'wide', x = 2, y = 3}", Rect(2, 3, 0, 0)},
        {"'10 20 5 3'", Rect(10, 20, 5, 3)},
        {"'10 20 5 3 '", std::nullopt},
        {"'10 20'", std::nullopt},
        {"nil", Rect()},
        {"true", std::nullopt},
        {"print", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lua);
        EXPECT_EQ(read<Rect>(c.lua), c.expected);
    }
    // The size is applied after the corner, whatever the target held.
    run("return {x = 5, y = 6, width = 2, height = 2}");
    Rect target(100, 100, 1, 1);
    ASSERT_TRUE(luavalue_cast(-1, target));
    EXPECT_EQ(target, Rect(5, 6, 2, 2));
    g_lua.pop();
}

TEST_F(LuaRecordCastsTest, SizesAndPointsFromTablesTextAndNil)
{
    struct SizeCase
    {
        const char* lua;
        std::optional<Size> expected;
    };
    const SizeCase sizes[] = {
        {"{width = 3, height = 4}", Size(3, 4)}, {"{width = 3}", Size(3, 0)}, {"{}", Size(0, 0)},
        {"nil", Size(0, 0)},                     {"'4 5'", Size(4, 5)},       {"'4'", std::nullopt},
        {"false", std::nullopt},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.lua);
        EXPECT_EQ(read<Size>(c.lua), c.expected);
    }

    struct PointCase
    {
        const char* lua;
        std::optional<Point> expected;
    };
    // Fractions are cut off, not rounded: 2.9 becomes 2. A bare number is no point, although text
    // with two numbers is.
    const PointCase points[] = {
        {"{x = -1, y = 2.9}", Point(-1, 2)}, {"{}", Point(0, 0)},   {"nil", Point(0, 0)},
        {"'7 -8'", Point(7, -8)},            {"5", std::nullopt},   {"true", std::nullopt},
    };
    for (const PointCase& c : points) {
        SCOPED_TRACE(c.lua);
        EXPECT_EQ(read<Point>(c.lua), c.expected);
    }
}

TEST_F(LuaRecordCastsTest, ColoursFromTablesTextAndNil)
{
    struct Case
    {
        const char* lua;
        std::optional<Color> expected;
    };
    // Channels wrap at 256: 256 becomes 0, 300 becomes 44 and -1 becomes 255. A channel missing
    // from a table reads as 0, alpha included, whereas text without alpha gets 255. nil gives
    // white.
    const Case cases[] = {
        {"{r = 255, g = 0, b = 0}", Color(255, 0, 0, 0)},
        {"{r = 256, a = 255}", Color(0, 0, 0, 255)},
        {"{r = -1, g = 300, b = 10, a = 128}", Color(255, 44, 10, 128)},
        {"'#ff0000ff'", Color(255, 0, 0, 255)},
        {"'#00ff00'", Color(0, 255, 0, 255)},
        {"'red'", Color::red},
        {"nil", Color::white},
        {"true", std::nullopt},
        {"'no such colour'", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lua);
        const std::optional<Color> color = read<Color>(c.lua);
        // Asserted and not just expected, because the lines below dereference c.expected whenever
        // color has a value.
        ASSERT_EQ(color.has_value(), c.expected.has_value());
        if (color) {
            EXPECT_EQ(color->getRgba(), c.expected->getRgba());
            EXPECT_EQ(color->getRed(), c.expected->getRed());
        }
    }
}

TEST_F(LuaRecordCastsTest, NodeChildrenBecomeFieldsAndArrayElementsFromTwo)
{
    const ZRMLNodePtr node = ZRMLNode::create();
    node->setChildValue("a", "1");
    node->setChildValue("b", "true");
    node->setChildValue("c", "1.5");
    node->setChildValue("d", "text");
    node->appendValue("x");
    node->appendValue("y");
    const ZRMLNodePtr list = ZRMLNode::create("list", true);
    list->appendValue("first");
    list->appendValue("2");
    node->addChild(list);
    node->addChild(ZRMLNode::create("empty", true));

    // Array elements start at index 2, so x is value[2] and y is value[3], and ipairs, which stops
    // at the nil in [1], visits none of them. Values that read as numbers or booleans change type:
    // 1.5 becomes a number, while text stays text.
    EXPECT_TRUE(check(node, R"(
        type(value.a) == 'number' and value.a == 1 and value.b == true and value.c == 1.5 and value.d == 'text'
        and value[1] == nil and value[2] == 'x' and value[3] == 'y'
        and value.list[1] == nil and value.list[2] == 'first' and value.list[3] == 2
        and value.empty == nil
    )"));

    EXPECT_TRUE(check(ZRMLNodePtr(), "value == nil"));

    // A bare child makes an empty table on top, and nil one level deeper.
    const ZRMLNodePtr bare = ZRMLNode::create();
    bare->addChild(ZRMLNode::create("nothing", true));
    EXPECT_TRUE(check(bare, "next(value) == nil"));
    const ZRMLNodePtr outer = ZRMLNode::create();
    outer->addChild(bare);
    // The tag and the unique mark turn bare into a named child of outer. Its own child yields nil,
    // so its table would be empty and is left out, and outer ends up empty too.
    bare->setTag("inner");
    bare->setUnique(true);
    EXPECT_TRUE(check(outer, "next(value) == nil"));
}

TEST_F(LuaRecordCastsTest, LargeIntegersFromNodesArriveExact)
{
    const ZRMLNodePtr node = ZRMLNode::create();
    node->setChildValue("int32", "-2147483648");
    node->setChildValue("wide", "4294967296");
    node->setChildValue("limit", "9007199254740992");
    node->setChildValue("beyond", "9007199254740993");
    node->setChildValue("huge", "123456789012345678901234567890");
    // Doubles hold integers exactly up to 2^53, which is 9007199254740992. One more would round
    // back to that value, so it arrives as text, as does the 30-digit number.
    EXPECT_TRUE(check(node, R"(
        value.int32 == -2147483648 and value.wide == 4294967296 and value.limit == 2^53
        and value.beyond == '9007199254740993' and value.huge == '123456789012345678901234567890'
    )"));
}

TEST_F(LuaRecordCastsTest, TablesBecomeNodes)
{
    run("return {name = 'x', list = {'a', 'b'}, flag = false, [3] = 4.5, [true] = 'item', [false] = {z = 1}}");
    ZRMLNodePtr node;
    ASSERT_TRUE(luavalue_cast(-1, node));
    g_lua.pop();

    ASSERT_TRUE(node);
    EXPECT_TRUE(node->isUnique());
    EXPECT_EQ(node->tag(), "");
    // One child for each table entry: name, list, flag, 3 and the two boolean keys.
    EXPECT_EQ(node->getChildCount(), 6);
    EXPECT_EQ(child(node, "name")->rawValue(), "x");
    EXPECT_EQ(child(node, "flag")->rawValue(), "false");
    EXPECT_EQ(child(node, "3")->rawValue(), "4.5");
    const ZRMLNodePtr list = child(node, "list");
    EXPECT_TRUE(list->isUnique());
    // Elements of a Lua array become children tagged with their index, not untagged list items.
    EXPECT_EQ(child(list, "1")->rawValue(), "a");
    EXPECT_EQ(child(list, "2")->rawValue(), "b");
    // A key that is neither text nor a number makes a list item.
    bool itemFound = false;
    bool tableItemFound = false;
    // These children have no tag to look them up by, and the order of a table walk isn't fixed, so
    // all children are searched.
    for (const ZRMLNodePtr& entry : node->getChildren()) {
        itemFound |= !entry->hasTag() && entry->rawValue() == "item";
        tableItemFound |= !entry->hasTag() && !entry->isUnique() && entry->hasChild("z");
    }
    EXPECT_TRUE(itemFound);
    EXPECT_TRUE(tableItemFound) << "a table under such a key is a list item too";
}

TEST_F(LuaRecordCastsTest, WideTablesKeepEveryTaggedChild)
{
    // Many tables side by side, and the number and the text of one key, which
    // name the same child: the one visited last stays.
    run(R"(
        local t = {}
        for i = 1, 2000 do t['k' .. i] = {id = i} end
        t[7] = {id = 'number'} t['7'] = {id = 'text'}
        return t
    )");
    ZRMLNodePtr node;
    ASSERT_TRUE(luavalue_cast(-1, node));
    g_lua.pop();
    // The table has 2002 entries, but the number 7 and the text 7 give the same tag, which leaves
    // 2000 + 1 children.
    ASSERT_EQ(node->getChildCount(), 2001);
    for (int i : {1, 999, 2000}) {
        const ZRMLNodePtr entry = child(node, "k" + std::to_string(i));
        EXPECT_TRUE(entry->isUnique());
        EXPECT_EQ(child(entry, "id")->rawValue(), std::to_string(i));
    }
    const std::string seven = child(child(node, "7"), "id")->rawValue();
    // Lua doesn't fix the order in which a table is walked, so either entry may have come last.
    EXPECT_TRUE(seven == "number" || seven == "text") << seven;
}

TEST_F(LuaRecordCastsTest, LargeIntegersFromTablesArriveExact)
{
    run("return {id = 2^53, wide = 1099511627776, negative = -4294967297, [4294967296] = 'key', fraction = 0.25}");
    ZRMLNodePtr node;
    ASSERT_TRUE(luavalue_cast(-1, node));
    g_lua.pop();
    // Lua's usual number format keeps 14 significant digits and would turn this value into
    // 9.007199254741e+15, so integers need a conversion of their own.
    EXPECT_EQ(child(node, "id")->rawValue(), "9007199254740992");
    EXPECT_EQ(child(node, "wide")->rawValue(), "1099511627776");
    EXPECT_EQ(child(node, "negative")->rawValue(), "-4294967297");
    EXPECT_EQ(child(node, "4294967296")->rawValue(), "key");
    EXPECT_EQ(child(node, "fraction")->rawValue(), "0.25");
}

TEST_F(LuaRecordCastsTest, NodesSurviveTheWayToATableAndBack)
{
    run(R"(
        original = { title = 'settings', size = 12, enabled = true,
                     window = { width = 800, position = { x = 5, y = -7 } }, id = 4294967296 }
        return original
    )");
    ZRMLNodePtr node;
    ASSERT_TRUE(luavalue_cast(-1, node));
    g_lua.pop();

    // Pushing the node builds a new table under another name, so the checks below read the
    // converted values and not the original ones.
    luavalue_push(node);
    g_lua.setGlobal("copy");
    EXPECT_TRUE(eval<bool>(R"(
        copy.title == 'settings' and copy.size == 12 and copy.enabled == true and copy.id == 4294967296
        and copy.window.width == 800 and copy.window.position.x == 5 and copy.window.position.y == -7
    )"));
}

TEST_F(LuaRecordCastsTest, OnlyTablesBecomeNodes)
{
    for (const char* value : {"5", "nil", "'text'"}) {
        SCOPED_TRACE(value);
        ZRMLNodePtr node;
        EXPECT_FALSE(read<ZRMLNodePtr>(value).has_value());
        run(std::string("return ") + value);
        EXPECT_FALSE(luavalue_cast(-1, node));
        g_lua.pop();
        // The target still holds a new empty node.
        ASSERT_TRUE(node);
        EXPECT_TRUE(node->isUnique());
        EXPECT_EQ(node->getChildCount(), 0);
    }
    // Nesting without end (a table that holds itself) stops at a fixed depth.
    run("local t = {name = 'loop'} t.self = t return t");
    ZRMLNodePtr node;
    // Here the cast as a whole fails; in the other direction, tested next, a tree that is too deep
    // is cut off and still gives a table.
    EXPECT_FALSE(luavalue_cast(-1, node));
    g_lua.pop();
    // Giving up deep inside must also take off the stack whatever was pushed on the way down.
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaRecordCastsTest, DeepNodeTreesStopAtAFixedDepth)
{
    const ZRMLNodePtr root = ZRMLNode::create();
    ZRMLNodePtr parent = root;
    // Each level carries a depth value besides the next level, so none of them is a bare node that
    // would turn into nil by itself.
    for (int depth = 0; depth < 5000; ++depth) {
        const ZRMLNodePtr next = ZRMLNode::create("level", true);
        next->setChildValue("depth", std::to_string(depth));
        parent->addChild(next);
        parent = next;
    }
    // Counts the nested tables that arrived. The bounds of 100 and 5000 show that the tree was cut
    // without tying the test to the exact limit.
    EXPECT_TRUE(check(root, R"((function()
        local t, n = value.level, 0
        while t do n = n + 1 t = t.level end
        return value.level.depth == 0 and n > 100 and n < 5000
    end)())"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

}
