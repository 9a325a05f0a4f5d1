/*
 * Tests the conversion of values between C++ and Lua in both directions. Values are pushed with
 * luavalue_push and read back through Lua's own tostring or the stack, and Lua expressions are
 * evaluated and cast to C++ types. The tables fix what happens at the edges: wrapping, truncation,
 * nil, numeric text, zero bytes and values that do not fit. The last tests cover the stack effects
 * of reading, which callers depend on when a cast fails.
 */
#include "LuaTestSupport.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace {

class LuaValueCastsTest : public LuaTest
{};

// One enumeration is a single unsigned byte and the other a signed int, so the tests can tell
// whether the underlying type decides width and sign.
enum class SmallEnum : uint8_t { Zero = 0, Max = 255 };
enum WideEnum : int { WideNegative = -7 };

// Pushes one value and reads it back as script text, so the Lua side sees it.
template<typename T>
std::string pushedAsText(const T& value)
{
    // tostring is pushed after the value, but a Lua call needs the function below its arguments,
    // so insert(-2) moves it under the value.
    EXPECT_EQ(luavalue_push(value), 1);
    lua_getglobal(g_lua.getCurrentState(), "tostring");
    g_lua.insert(-2);
    g_lua.call(1, 1);
    return g_lua.popString();
}

TEST_F(LuaValueCastsTest, PushesNumbersWithTheirOwnSignedness)
{
    EXPECT_EQ(pushedAsText(static_cast<signed char>(-1)), "-1");
    EXPECT_EQ(pushedAsText(static_cast<unsigned char>(0xFF)), "255");
    EXPECT_EQ(pushedAsText(static_cast<unsigned short>(0xFFFF)), "65535");
    // The largest 32-bit unsigned value would come out as -1 if it passed through a signed int on
    // its way to Lua.
    EXPECT_EQ(pushedAsText(4294967295u), "4294967295");
    EXPECT_EQ(pushedAsText(std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(pushedAsText(-5LL), "-5");
    // Lua numbers are doubles and tostring prints 14 significant digits, so 2^53 appears rounded
    // although the stored number is exact.
    EXPECT_EQ(pushedAsText(9007199254740992ULL), "9.007199254741e+15");
    EXPECT_EQ(pushedAsText(1.5f), "1.5");
    EXPECT_EQ(pushedAsText(SmallEnum::Max), "255");
    EXPECT_EQ(pushedAsText(WideNegative), "-7");
    EXPECT_EQ(pushedAsText(true), "true");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaValueCastsTest, PushesTextWithItsLengthAndNilForNothing)
{
    // The length is given explicitly because building the string from the literal alone would stop
    // at the zero byte.
    const std::string withZero("a\0b", 3);
    luavalue_push(withZero);
    EXPECT_EQ(lua_objlen(g_lua.getCurrentState(), -1), 3u);
    EXPECT_EQ(g_lua.popString(), withZero);

    EXPECT_EQ(luavalue_push(std::string_view(withZero).substr(0, 1)), 1);
    EXPECT_EQ(g_lua.popString(), "a");

    // A null text pointer becomes nil but still takes one slot, so the returned count stays right
    // for the caller.
    EXPECT_EQ(luavalue_push(static_cast<const char*>(nullptr)), 1);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();

    EXPECT_EQ(luavalue_push(LuaObjectPtr()), 1);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaValueCastsTest, PushValuesCountsEverySlot)
{
    EXPECT_EQ(g_lua.pushValues(), 0);
    EXPECT_EQ(g_lua.stackSize(), 0);
    // The first argument ends up deepest, at -3. The null object counts as a value too: it is
    // pushed as nil, which makes three slots.
    EXPECT_EQ(g_lua.pushValues(1, std::string("a"), LuaObjectPtr()), 3);
    EXPECT_TRUE(g_lua.isNil(-1));
    EXPECT_EQ(g_lua.toString(-2), "a");
    EXPECT_EQ(g_lua.toNumber(-3), 1);
}

// Reads the value of a Lua expression as T; nullopt when the cast fails.
template<typename T>
std::optional<T> castOf(std::string_view expression)
{
    g_lua.loadBuffer("return " + std::string(expression), "=cast");
    // Asking for exactly one result guarantees that there is a slot at -1 to cast, even if the
    // expression yields nothing.
    g_lua.protectedCall(0, 1);
    T out{};
    const bool ok = luavalue_cast(-1, out);
    // The slot is released whether or not the cast worked. T therefore has to own its data, which
    // is why the string view is tested separately, with its text still on the stack.
    g_lua.pop();
    if (!ok)
        return std::nullopt;
    return out;
}

TEST_F(LuaValueCastsTest, IntegerCastsKeepTheLowBitsOfNumericValues)
{
    struct Case
    {
        const char* expression;
        std::optional<int> asInt;
        std::optional<unsigned char> asByte;
        std::optional<short> asShort;
    };
    // Values too large for the type wrap instead of failing: 300 - 256 gives 44 as a byte, 70000 -
    // 65536 gives 4464 as a short, and the low byte of that is 112. Numeric text counts as its
    // number and nil as 0, while booleans, other text and tables make the cast fail.
    const Case cases[] = {
        {"12", 12, 12, 12},
        {"'12'", 12, 12, 12},
        {"nil", 0, 0, 0},
        {"300", 300, 44, 300},
        {"-1", -1, 255, -1},
        {"70000", 70000, 112, 4464},
        {"2^32 + 5", 5, 5, 5},
        {"true", std::nullopt, std::nullopt, std::nullopt},
        {"'abc'", std::nullopt, std::nullopt, std::nullopt},
        {"{}", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(castOf<int>(c.expression), c.asInt);
        EXPECT_EQ(castOf<unsigned char>(c.expression), c.asByte);
        EXPECT_EQ(castOf<short>(c.expression), c.asShort);
    }
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaValueCastsTest, UnsignedAndFloatingCasts)
{
    struct Case
    {
        const char* expression;
        std::optional<unsigned int> asUnsigned;
        std::optional<double> asDouble;
    };
    // The unsigned cast drops the fraction, so 3.7 gives 3, and wraps at 2^32, so 4294967296 gives
    // 0 and -1 the maximum. Infinity becomes 0 there, while the double cast keeps it.
    const Case cases[] = {
        {"-1", 4294967295u, -1.0},
        {"3.7", 3u, 3.7},
        {"4294967295", 4294967295u, 4294967295.0},
        {"4294967296", 0u, 4294967296.0},
        {"nil", 0u, 0.0},
        {"'2.5'", 2u, 2.5},
        {"1/0", 0u, std::numeric_limits<double>::infinity()},
        {"false", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(castOf<unsigned int>(c.expression), c.asUnsigned);
        EXPECT_EQ(castOf<double>(c.expression), c.asDouble);
    }
    EXPECT_EQ(castOf<float>("0.25"), 0.25f);
}

TEST_F(LuaValueCastsTest, SixtyFourBitCastsAcceptOnlyExactIntegers)
{
    struct Case
    {
        const char* expression;
        std::optional<unsigned long long> asUnsigned;
        std::optional<long long> asSigned;
    };
    // From 2^53 on a double cannot hold every integer, so larger magnitudes are refused, even 2^53
    // + 2, which it could hold. Unlike the 32-bit cast, a negative number fails as unsigned
    // instead of wrapping, and fractions, NaN and infinity fail for both types.
    const Case cases[] = {
        {"2^53", 9007199254740992ULL, 9007199254740992LL},
        {"2^53 + 2", std::nullopt, std::nullopt},
        {"-1", std::nullopt, -1LL},
        {"-2^53", std::nullopt, -9007199254740992LL},
        {"1.5", std::nullopt, std::nullopt},
        {"0/0", std::nullopt, std::nullopt},
        {"1/0", std::nullopt, std::nullopt},
        {"nil", 0ULL, 0LL},
        {"'42'", 42ULL, 42LL},
        {"{}", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(castOf<unsigned long long>(c.expression), c.asUnsigned);
        EXPECT_EQ(castOf<long long>(c.expression), c.asSigned);
        // On some platforms uint64_t is unsigned long, a type distinct from unsigned long long, so
        // it may select a different overload that must behave the same.
        EXPECT_EQ(castOf<uint64_t>(c.expression), c.asUnsigned);
    }
}

TEST_F(LuaValueCastsTest, TextAndBooleanCastsNeverFail)
{
    struct Case
    {
        const char* expression;
        std::string asText;
        bool asBool;
    };
    // Truth follows Lua: only nil and false are false, so 0 and the empty string are true. Tables,
    // functions, nil and booleans have no text form here and give an empty string, yet the cast
    // still reports success.
    const Case cases[] = {
        {"'abc'", "abc", true}, {"5", "5", true},    {"1.5", "1.5", true},  {"{}", "", true},
        {"print", "", true},    {"nil", "", false},  {"false", "", false},  {"0", "0", true},
        {"''", "", true},       {"'a\\0b'", std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // An optional equals a plain value only when it holds one, so these checks also prove that
        // the cast succeeded.
        EXPECT_EQ(castOf<std::string>(c.expression), c.asText);
        EXPECT_EQ(castOf<bool>(c.expression), c.asBool);
    }

    // A view keeps the Lua length too, zero bytes included.
    luavalue_push(std::string("a\0b", 3));
    std::string_view view;
    // A view owns no characters, so it is compared before the string is popped.
    EXPECT_TRUE(luavalue_cast(-1, view));
    EXPECT_EQ(view, std::string_view("a\0b", 3));
    g_lua.pop();
}

TEST_F(LuaValueCastsTest, EnumerationsCastAtTheirWidthWithoutRangeCheck)
{
    EXPECT_EQ(castOf<SmallEnum>("255"), SmallEnum::Max);
    // Only the low eight bits are kept, so 256 becomes 0, which is Zero.
    EXPECT_EQ(castOf<SmallEnum>("256"), SmallEnum::Zero);
    EXPECT_EQ(castOf<WideEnum>("-7"), WideNegative);
    // nil casts to 0 even though WideEnum has no enumerator with that value, so callers cannot
    // assume that they get a named one.
    EXPECT_EQ(castOf<WideEnum>("nil"), static_cast<WideEnum>(0));
    EXPECT_EQ(castOf<WideEnum>("'x'"), std::nullopt);
}

TEST_F(LuaValueCastsTest, NumberToStringConvertsTheSlotInPlace)
{
    run("return 5");
    EXPECT_EQ(g_lua.typeName(-1), "number");
    // Reading a number as text makes Lua replace the number in the slot with a string. This
    // matters when walking a table, where converting a key in place can confuse lua_next.
    EXPECT_EQ(g_lua.toString(-1), "5");
    EXPECT_EQ(g_lua.typeName(-1), "string");
    g_lua.pop();
}

TEST_F(LuaValueCastsTest, CastValueThrowsWithBothTypeNamesAndKeepsTheValue)
{
    run("return {}");
    try {
        g_lua.castValue<int>(-1);
        FAIL() << "no exception";
    } catch (const LuaBadValueCastException& e) {
        const std::string text = e.what();
        // Only the start is compared, because a stack traceback follows the message.
        EXPECT_TRUE(text.starts_with("LUA ERROR: attempt to cast a 'table' lua value to 'int'")) << text;
        EXPECT_NE(text.find("stack traceback:"), std::string::npos);
    }
    EXPECT_EQ(g_lua.stackSize(), 1);
    EXPECT_TRUE(g_lua.isTable());

    // popValue casts before it pops, so a failed cast leaves the value on the stack and the caller
    // has to remove it.
    EXPECT_THROW(g_lua.popValue<double>(), LuaBadValueCastException);
    EXPECT_EQ(g_lua.stackSize(), 1);
    g_lua.pop();

    run("return '7'");
    // When the cast succeeds the slot is gone, and numeric text is accepted as an integer.
    EXPECT_EQ(g_lua.popValue<int>(), 7);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

}
