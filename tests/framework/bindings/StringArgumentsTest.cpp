/*
 * Passes each sample text through a Lua global into three bound functions that differ only in
 * parameter type, then compares what arrived.
 */
#include "BindingsTestSupport.h"

#include <string>
#include <string_view>

using namespace std::string_literals;

namespace {

class StringArguments : public BindingsTest, public testing::WithParamInterface<std::string>
{
};

// A Lua string is counted, not terminated: every byte reaches a bound function,
// whichever text type it takes.
TEST_P(StringArguments, ReachBoundFunctionsWhole)
{
    // All three are owning strings, so the view's bytes are copied during the call.
    std::string viewed, copied, referenced;
    g_lua.bindGlobalFunction("takeView", [&](std::string_view text) { viewed = text; });
    g_lua.bindGlobalFunction("takeCopy", [&](std::string text) { copied = text; });
    g_lua.bindGlobalFunction("takeReference", [&](const std::string& text) { referenced = text; });
    g_lua.pushString(GetParam());
    g_lua.setGlobal("text");

    runScript("takeView(text) takeCopy(text) takeReference(text)");

    EXPECT_EQ(viewed, GetParam());
    EXPECT_EQ(copied, GetParam());
    EXPECT_EQ(referenced, GetParam());
}

// The s suffix keeps the full length: "a\0b"s has three bytes, while a plain literal would convert
// to "a".
INSTANTIATE_TEST_SUITE_P(Texts, StringArguments,
                         testing::Values("plain"s, "a\0b"s, "\0"s, "trailing\0"s, "\0\0lead"s, ""s));

}
