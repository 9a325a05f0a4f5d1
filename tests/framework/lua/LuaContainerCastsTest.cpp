/*
 * Converts C++ containers to Lua tables and back. A pushed container is judged by a Lua condition
 * that finds it under the name value. For the other way, a Lua expression is run, its result is
 * cast from the top of the stack and then popped. Elements that do not convert are dropped and the
 * read still succeeds, while a source that is not a table makes it fail.
 */
#include "LuaTestSupport.h"

#include "framework/markup/ZRMLValueCasts.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <absl/container/flat_hash_map.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

namespace {

class LuaContainerCastsTest : public LuaTest
{
protected:
    // The result is popped whether or not the cast succeeded, so a failed read leaves nothing
    // behind. The expression must give exactly one result, since one value is cast and popped.
    template<typename T>
    static bool tryRead(std::string_view expression, T& out)
    {
        run("return " + std::string(expression));
        const bool ok = luavalue_cast(-1, out);
        g_lua.pop();
        return ok;
    }

    // A failed cast is noted without ending the test, and the caller gets whatever out holds by
    // then.
    template<typename T>
    static T read(std::string_view expression)
    {
        T out{};
        EXPECT_TRUE(tryRead(expression, out)) << expression;
        return out;
    }

    // Lua code counting the entries of 'value' as pairs sees them.
    static constexpr std::string_view countPairs =
        "(function() local n = 0 for _ in pairs(value) do n = n + 1 end return n end)()";
};

TEST_F(LuaContainerCastsTest, SequencesBecomeArraysInOrder)
{
    EXPECT_TRUE(check(std::vector<int>{}, "type(value) == 'table' and next(value) == nil"));
    // 4294967295 is the largest uint32_t and must arrive as that number; through a signed 32-bit
    // integer it would turn into -1.
    EXPECT_TRUE(check(std::vector<uint32_t>{1, 4294967295u}, "#value == 2 and value[2] == 4294967295"));
    EXPECT_TRUE(check(std::deque<std::string>{"a", "b"}, "value[1] == 'a' and value[2] == 'b'"));
    EXPECT_TRUE(check(std::list<std::string>{"x"}, "#value == 1 and value[1] == 'x'"));
    EXPECT_TRUE(check(std::set<std::string>{"b", "a"}, "#value == 2 and value[1] == 'a' and value[2] == 'b'"));
    EXPECT_TRUE(check(std::set<int>{}, "type(value) == 'table' and next(value) == nil"));
    // The empty inner vector becomes an empty table, not nil, so the outer length stays 3.
    EXPECT_TRUE(check(std::vector<std::vector<uint16_t>>{{1, 2}, {}, {3}},
                      "#value == 3 and value[1][2] == 2 and next(value[2]) == nil and value[3][1] == 3"));
}

TEST_F(LuaContainerCastsTest, AnElementThatPushesNilLeavesAHole)
{
    const std::vector<ZRMLNodePtr> nodes{ZRMLNode::create(), nullptr, ZRMLNode::create()};
    EXPECT_TRUE(check(nodes, "type(value[1]) == 'table' and value[2] == nil and type(value[3]) == 'table'"));
    // Counted with pairs because Lua's # may answer 1 or 3 for a table with a hole at 2.
    EXPECT_EQ(eval<int>(countPairs), 2);
}

TEST_F(LuaContainerCastsTest, MapsBecomeKeyedTablesAndTuplesFixedArrays)
{
    EXPECT_TRUE(check(std::map<std::string, std::string>{}, "next(value) == nil"));
    EXPECT_TRUE(check(std::map<std::string, uint32_t>{{"a", 1}, {"b", 2}}, "value.a == 1 and value.b == 2"));
    EXPECT_TRUE(check(std::unordered_map<std::string, std::string>{{"k", "v"}}, "value.k == 'v'"));
    EXPECT_TRUE(check(absl::flat_hash_map<int, std::string>{{7, "seven"}, {-1, "minus"}},
                      "value[7] == 'seven' and value[-1] == 'minus'"));
    EXPECT_TRUE(check(std::tuple<std::string, uint16_t>{"a", 7}, "#value == 2 and value[1] == 'a' and value[2] == 7"));
    EXPECT_TRUE(check(std::map<std::string, std::tuple<int, int, int, std::string>>{{"p", {1, 2, 3, "d"}}},
                      "value.p[1] == 1 and value.p[3] == 3 and value.p[4] == 'd'"));
    EXPECT_TRUE(check(std::vector<std::tuple<uint8_t, std::string, bool>>{{1, "one", true}, {2, "two", false}},
                      "value[2][1] == 2 and value[2][2] == 'two' and value[2][3] == false"));
}

TEST_F(LuaContainerCastsTest, ReadingASequenceKeepsTheValuesThatConvert)
{
    EXPECT_THAT(read<std::vector<uint8_t>>("{1, 'x', 3}"), ElementsAre(1, 3));
    // 300 does not fit a uint8_t but still counts as converted: it wraps to 300 - 256 = 44.
    EXPECT_THAT(read<std::vector<uint8_t>>("{1, 300}"), ElementsAre(1, 44));
    EXPECT_THAT(read<std::vector<uint16_t>>("{}"), IsEmpty());
    EXPECT_THAT(read<std::vector<std::string>>("{a = '1', b = '2'}"), UnorderedElementsAre("1", "2"));
    // Holes and mixed keys: every value is visited, the array part first.
    const auto mixed = read<std::vector<std::string>>("{[1] = 'a', [3] = 'c', x = 'y', [2.5] = 'half'}");
    EXPECT_THAT(mixed, UnorderedElementsAre("a", "c", "y", "half"));
    EXPECT_EQ(mixed.front(), "a");
    EXPECT_THAT(read<std::set<std::string>>("{'b', 'a', 'b'}"), ElementsAre("a", "b"));
    EXPECT_THAT(read<std::vector<std::vector<uint16_t>>>("{{1, 2}, 'skip', {3}}"),
                UnorderedElementsAre(ElementsAre(1, 2), ElementsAre(3)));
}

TEST_F(LuaContainerCastsTest, ReadingAMapConvertsKeysFromACopy)
{
    using TextMap = std::map<std::string, std::string>;
    using SmallMap = std::map<uint16_t, uint8_t>;
    using HashMap = std::unordered_map<std::string, std::string>;
    EXPECT_THAT(read<TextMap>("{'a', 'b'}"), ElementsAre(Pair("1", "a"), Pair("2", "b")));
    EXPECT_THAT(read<SmallMap>("{[5] = 1, x = 2}"), ElementsAre(Pair(5, 1)));
    EXPECT_THAT(read<HashMap>("{k = 'v', [2] = 3}"), UnorderedElementsAre(Pair("k", "v"), Pair("2", "3")));

    // A walk over many numeric keys in the hash part reaches every entry.
    const auto sparse = read<std::map<std::string, int> >(
        "(function() local t = {} for i = 1, 200 do t[i * 7] = i end t.name = 0 return t end)()");
    // 200 numeric keys plus name make 201 entries, and the last numeric key is 200 * 7 = 1400.
    // Turning a key into text in place would change it under lua_next, which could then no longer
    // find where to go on.
    EXPECT_EQ(sparse.size(), 201u);
    EXPECT_EQ(sparse.at("1400"), 200);
}

TEST_F(LuaContainerCastsTest, OnlyTablesReadAsContainers)
{
    for (const char* value : {"nil", "5", "'text'", "true", "print"}) {
        SCOPED_TRACE(value);
        // The 9 shows that a failed read neither clears nor fills the caller's container.
        std::vector<int> list{9};
        std::map<std::string, std::string> map;
        EXPECT_FALSE(tryRead(value, list));
        EXPECT_FALSE(tryRead(value, map));
        EXPECT_THAT(list, ElementsAre(9));
    }
    run("return 5");
    // castValue reports the mismatch by throwing and leaves the value on the stack, so it is
    // popped before the stack is checked.
    EXPECT_THROW(g_lua.castValue<std::vector<std::string>>(-1), LuaBadValueCastException);
    g_lua.pop();
    EXPECT_EQ(g_lua.stackSize(), 0);
}

}
