/*
 * Calls the framework's global script functions from Lua and checks what they return. Most cases
 * are rows of a Lua expression and its expected value as one line of text, written by a Lua
 * function that the fixture defines in the fresh state of each test. Separate tests cover what a
 * row cannot show well: long results, logged refusals, script errors, and the cache of event
 * handlers, which is driven from C++ and Lua in turn.
 */
#include "BindingsTestSupport.h"

#include "framework/core/Event.h"
#include "framework/lua/LuaObject.h"

#include <string>

namespace {

// Writes any value as one line: tables with their keys sorted, so two results
// compare as text.
constexpr std::string_view ShowFunction = R"(
function show(value)
    if type(value) ~= 'table' then
        return type(value) == 'string' and string.format('%q', value) or tostring(value)
    end
    local keys = {}
    for key in pairs(value) do keys[#keys + 1] = key end
    table.sort(keys, function(a, b)
        if type(a) == type(b) then return a < b end
        return type(a) == 'number'
    end)
    local parts = {}
    for _, key in ipairs(keys) do
        local prefix = type(key) == 'number' and '' or key .. '='
        parts[#parts + 1] = prefix .. show(value[key])
    end
    return '{' .. table.concat(parts, ',') .. '}'
end
)";

// One row: a Lua expression and the line that show makes of its value. Strings appear in quotes
// and numbers bare, so a function that returns the number 5 instead of the text "5" fails. Views
// are enough because the rows are built from string literals.
struct Case
{
    std::string_view expression;
    std::string_view shown;
};

class GlobalFunctions : public BindingsTest, public testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        // The base creates the Lua state, so show can be defined only after it, and again for each
        // test.
        BindingsTest::SetUp();
        runScript(ShowFunction);
    }

    // The text is pasted in as an argument of show, so it must be an expression and not a
    // statement. Of several results only the first is shown.
    std::string show(std::string_view expression) { return eval<std::string>("show(" + std::string(expression) + ")"); }
};

TEST_P(GlobalFunctions, GiveTheValueOfEachCase)
{
    EXPECT_EQ(show(GetParam().expression), GetParam().shown) << GetParam().expression;
}

// Text that cannot be read gives a fixed value for its type: zeros for a rectangle or point, -1 by
// -1 for a size, opaque white for a colour. Four hex digits are one per channel with alpha last,
// each digit doubled: #ff00 is red 255, green 255, blue 0, alpha 0.
INSTANTIATE_TEST_SUITE_P(TextReaders, GlobalFunctions, testing::Values(
    Case{"torect('10 20 30 40')", "{height=40,width=30,x=10,y=20}"},
    Case{"torect('  -1 2 3 4')", "{height=4,width=3,x=-1,y=2}"},
    Case{"torect('10 20 30 40 ')", "{height=0,width=0,x=0,y=0}"},
    Case{"torect('10,20,30,40')", "{height=0,width=0,x=0,y=0}"},
    Case{"torect('10 20 30')", "{height=0,width=0,x=0,y=0}"},
    Case{"torect('10 20 30 4x')", "{height=0,width=0,x=0,y=0}"},
    Case{"torect('')", "{height=0,width=0,x=0,y=0}"},
    Case{"torect({})", "{height=0,width=0,x=0,y=0}"},
    Case{"torect(12)", "{height=0,width=0,x=0,y=0}"},
    Case{"topoint('5 -7')", "{x=5,y=-7}"},
    Case{"topoint('5')", "{x=0,y=0}"},
    Case{"topoint('5 7 9')", "{x=0,y=0}"},
    Case{"tosize('3 4')", "{height=4,width=3}"},
    Case{"tosize('')", "{height=-1,width=-1}"},
    Case{"tosize('3 four')", "{height=-1,width=-1}"},
    Case{"tocolor('#ff0010')", "{a=255,b=16,g=0,r=255}"},
    Case{"tocolor('#ff001080')", "{a=128,b=16,g=0,r=255}"},
    Case{"tocolor('#f00')", "{a=255,b=0,g=0,r=255}"},
    Case{"tocolor('nocolour')", "{a=255,b=255,g=255,r=255}"},
    Case{"tocolor('#ff00')", "{a=0,b=0,g=255,r=255}"},
    Case{"tocolor('#ff0010 ')", "{a=255,b=255,g=255,r=255}"},
    // Every form skips leading blanks; trailing ones fail every form but the
    // colour's call forms, whose reader takes the blanks after them.
    Case{"tocolor(' \\t#ff0010')", "{a=255,b=16,g=0,r=255}"},
    Case{"tocolor('  red')", "{a=255,b=0,g=0,r=255}"},
    Case{"tocolor('rgb(1, 2, 3)')", "{a=255,b=3,g=2,r=1}"},
    Case{"tocolor('rgb(255,0,0) ')", "{a=255,b=0,g=0,r=255}"},
    Case{"tocolor('rgb(1, 2, 3) \\t\\n')", "{a=255,b=3,g=2,r=1}"},
    Case{"tocolor('rgba(1, 2, 3, 0.5)  ')", "{a=128,b=3,g=2,r=1}"},
    Case{"tocolor('hsl(120, 100%, 50%) ')", "{a=255,b=0,g=255,r=0}"},
    Case{"tocolor('hsla(240, 100%, 50%, 1) ')", "{a=1,b=255,g=0,r=0}"},
    Case{"tocolor('rgb(1, 2, 3) x')", "{a=255,b=255,g=255,r=255}"},
    Case{"tocolor('red ')", "{a=255,b=255,g=255,r=255}"},
    Case{"tocolor('red\\n')", "{a=255,b=255,g=255,r=255}"},
    Case{"topoint('\\n 5 7')", "{x=5,y=7}"},
    Case{"topoint('5 7 ')", "{x=0,y=0}"},
    Case{"tosize('3 4\\t')", "{height=-1,width=-1}"},
    Case{"tocolor('')", "{a=255,b=255,g=255,r=255}"}));

// A nil argument is written as the default of its type, zeros for a rectangle and opaque white for
// a colour. Colours carry their alpha digits even when it is 255.
INSTANTIATE_TEST_SUITE_P(TextWriters, GlobalFunctions, testing::Values(
    Case{"recttostring({x = 1, y = 2, width = 3, height = 4})", "\"1 2 3 4\""},
    Case{"recttostring(nil)", "\"0 0 0 0\""},
    Case{"recttostring(torect('7 8 9 10'))", "\"7 8 9 10\""},
    Case{"pointtostring({x = 1, y = -2})", "\"1 -2\""},
    Case{"sizetostring({width = 3, height = 4})", "\"3 4\""},
    Case{"colortostring({r = 255, g = 0, b = 16, a = 255})", "\"#ff0010ff\""},
    Case{"colortostring(nil)", "\"#ffffffff\""},
    Case{"colortostring(tocolor('#0a0b0c0d'))", "\"#0a0b0c0d\""}));

INSTANTIATE_TEST_SUITE_P(Addresses, GlobalFunctions, testing::Values(
    // The first octet is the least significant byte of the number.
    Case{"stringtoip('127.0.0.1')", "16777343"},
    Case{"iptostring(stringtoip('127.0.0.1'))", "\"127.0.0.1\""},
    Case{"iptostring(stringtoip('192.168.1.77'))", "\"192.168.1.77\""},
    Case{"iptostring(0)", "\"0.0.0.0\""},
    Case{"iptostring(4294967295)", "\"255.255.255.255\""}));

// A letter is raised at the start of the text or after white space, tabs and newlines included;
// runs of blanks stay as they are. The tab and newline row compares inside Lua, because %q would
// write the newline in an escaped form.
INSTANTIATE_TEST_SUITE_P(Words, GlobalFunctions, testing::Values(
    Case{"ucwords('hello  big world')", "\"Hello  Big World\""},
    Case{"ucwords('1abc def')", "\"1abc Def\""},
    Case{"ucwords('\\tx\\ny') == '\\tX\\nY'", "true"},
    Case{"ucwords('')", "\"\""},
    Case{"ucwords('already Up')", "\"Already Up\""}));

// Each match is an array of the whole match followed by its groups. An empty or malformed pattern
// gives an empty table, not a script error.
INSTANTIATE_TEST_SUITE_P(Patterns, GlobalFunctions, testing::Values(
    Case{"regexMatch('a1b22', '([a-z])([0-9]+)')", "{{\"a1\",\"a\",\"1\"},{\"b22\",\"b\",\"22\"}}"},
    Case{"regexMatch('', '[a-z]')", "{}"},
    Case{"regexMatch('abc', '')", "{}"},
    Case{"regexMatch('abc', '(')", "{}"},
    Case{"regexMatch('abc', '[z-a]')", "{}"},
    Case{"regexMatch('xyz', '[0-9]')", "{}"},
    // The rest after a match is a text of its own: "^" matches again there.
    Case{"regexMatch('aab', '^a')", "{{\"a\"},{\"a\"}}"},
    // A group that took no part gives the empty text.
    Case{"regexMatch('b', '(a)|(b)')", "{{\"b\",\"\",\"b\"}}"}));

TEST_F(GlobalFunctions, AnEmptyMatchRepeatsUpToTheLimit)
{
    // The pattern matches the empty text before "a", so the rest to search does not get shorter
    // and only the limit of 10000 matches ends the loop.
    EXPECT_EQ(eval<int>("#regexMatch('abc', 'x*')"), 10000);
    EXPECT_EQ(eval<std::string>("regexMatch('abc', 'x*')[10000][1]"), "");
}

// Longer texts would let the matcher's recursion overflow the stack.
TEST_F(GlobalFunctions, RegexMatchRefusesTextsLongerThanTwoKilobytesWithAWarning)
{
    // Exactly 2048 characters are still accepted, and the repeated group takes them all as a
    // single match.
    EXPECT_EQ(eval<int>("#regexMatch(string.rep('a', 2048), '(a|b)+')"), 1);
    EXPECT_EQ(eval<int>("#regexMatch(string.rep('a', 100000), '(a|b)+')"), 0);
    // One character more is refused even with a pattern that has no group: the length decides, not
    // the pattern. Each refusal gives an empty table and one warning, hence the count of two.
    EXPECT_EQ(eval<int>("#regexMatch(string.rep('a', 2049), 'a')"), 0);
    EXPECT_EQ(log.count(Fw::LogWarning, "regexMatch"), 2);
}

TEST_F(GlobalFunctions, StringToIpRaisesAScriptErrorForTextThatIsNoAddress)
{
    // The outer parentheses cut the results of pcall to its success flag. Too few parts, an octet
    // above 255 and a trailing blank all fail.
    for (const char* text : {"'abc'", "'1.2.3'", "'256.1.1.1'", "''", "'1.2.3.4 '"})
        EXPECT_FALSE(eval<bool>("(pcall(stringtoip, " + std::string(text) + "))")) << text;
}

TEST_F(GlobalFunctions, SubnetListsSkipAddressesEndingInZeroOrBroadcast)
{
    // A global of the script, so the expressions below can use it in the same Lua state.
    runScript("base = stringtoip('192.168.1.77')");
    // A /30 clears the low two bits: 77 becomes 76, and the four addresses from 76 to 79 follow.
    // None ends in .0 or .255, so the first and last of the subnet stay in the list. The wrapping
    // function is called on the spot because show takes an expression.
    EXPECT_EQ(show("(function() local t = {} for i, a in ipairs(listSubnetAddresses(base, 30)) do t[i] = iptostring(a) end return t end)()"),
              "{\"192.168.1.76\",\"192.168.1.77\",\"192.168.1.78\",\"192.168.1.79\"}");
    EXPECT_EQ(eval<int>("#listSubnetAddresses(base, 24)"), 254);
    EXPECT_EQ(eval<std::string>("iptostring(listSubnetAddresses(base, 24)[1])"), "192.168.1.1");
    EXPECT_EQ(eval<std::string>("iptostring(listSubnetAddresses(base, 24)[254])"), "192.168.1.254");
    // At every prefix length, not only at the ends: 256 addresses end in .0 and 256 in .255.
    EXPECT_EQ(eval<int>("#listSubnetAddresses(base, 16)"), 65536 - 512);
    // Lua's "and" gives its second operand when the first is true, so "1" proves both the address
    // and the count; a wrong address would show "false".
    EXPECT_EQ(show("listSubnetAddresses(base, 32)[1] == base and #listSubnetAddresses(base, 32)"), "1");
    // A prefix length above 32 is answered like 32, with the address itself.
    EXPECT_EQ(show("listSubnetAddresses(base, 40)[1] == base and #listSubnetAddresses(base, 40)"), "1");
    // A /32 keeps even an address that ends in .0.
    EXPECT_EQ(show("#listSubnetAddresses(stringtoip('10.0.0.0'), 32)"), "1");
}

// A /16, the largest size accepted, is covered by the test above. Each refusal returns an empty
// table and logs one error instead of raising a script error.
TEST_F(GlobalFunctions, SubnetsLargerThanASixteenAreRefusedWithAnError)
{
    EXPECT_EQ(show("listSubnetAddresses(stringtoip('10.1.2.3'), 0)"), "{}");
    EXPECT_EQ(show("listSubnetAddresses(stringtoip('10.1.2.3'), 8)"), "{}");
    EXPECT_EQ(log.count(Fw::LogError, "listSubnetAddresses"), 2);
}

TEST_F(GlobalFunctions, InvalidateEventCacheMovesTheGeneration)
{
    // The counter is a static of the class, so the test compares with the value it finds. Each
    // call adds one, whatever its arguments.
    const int32_t before = LuaObject::eventCacheGeneration;
    runScript("invalidateEventCache() invalidateEventCache(1, 2)");
    EXPECT_EQ(LuaObject::eventCacheGeneration, before + 2);
}

// A handler that appears without being assigned to the object (here on its
// class) is found once the script invalidates the cache: the miss remembered
// before answers until then.
TEST_F(GlobalFunctions, AHandlerAddedToTheClassAfterAMissIsFoundAfterInvalidateEventCache)
{
    const auto event = std::make_shared<Event>();
    runScript("poked = 0");
    event->callLuaField("onPoke");
    event->callLuaField("onPoke");
    runScript("Event.onPoke = function(self) poked = poked + 1 end");
    event->callLuaField("onPoke");
    EXPECT_EQ(eval<int>("poked"), 0);
    runScript("invalidateEventCache()");
    event->callLuaField("onPoke");
    // Exactly one: the three calls made before the cache was invalidated are not made up for.
    EXPECT_EQ(eval<int>("poked"), 1);
}

}
