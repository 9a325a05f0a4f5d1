// GCC 12 reports a false "may be used uninitialized" inside the standard
// library's regex compiler (std::function in its matcher states); the warning
// is placed in the library's own lines, so it is silenced for the whole file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "framework/core/Color.h"
#include "framework/core/Logger.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/core/stdext/Cast.h"
#include "framework/core/stdext/Net.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/lua/LuaBindings.h"

#include <cctype>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

// A pattern that matches the empty text would otherwise match forever.
constexpr size_t MaxRegexEntries = 10000;
// The standard library's matcher recurses once or more per character of a
// match, so a long text under a pattern like "(a|b)*" overflows the stack and
// ends the process. Texts up to this size stay far below any thread's stack.
constexpr size_t MaxRegexText = 2048;

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The colour reader's call forms take the blanks that follow them as their own.
bool isColorCallForm(std::string_view text)
{
    return text.starts_with("rgb(") || text.starts_with("rgba(") || text.starts_with("hsl(") ||
           text.starts_with("hsla(");
}

// Unreadable text gives the type's default: scripts use these on user input and
// check the result, not a script error. Leading blanks are skipped (the colour
// reader would take " #ff0000" for no colour); anything left after the value,
// blanks included, fails the read, except the blanks after a colour's call
// form, which its reader consumes.
template<typename T>
T readOrDefault(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    if (!text.empty() && isBlank(text.back())) {
        if constexpr (std::is_same_v<T, Color>) {
            if (!isColorCallForm(text))
                return T();
        } else {
            return T();
        }
    }
    return stdext::castOrDefault<T>(std::string(text), T());
}

template<typename T>
std::string write(const T& value)
{
    return stdext::castOrThrow<std::string>(value);
}

std::string ucwords(std::string text)
{
    stdext::capitalizeWords(text);
    return text;
}

// Every match of the pattern, each as the whole match followed by its groups.
// The search goes on right after each match as if the rest were a text of its
// own, so "^" matches again there; the rest is a view, never a copy.
std::vector<std::vector<std::string>> regexMatch(const std::string& text, const std::string& pattern)
{
    std::vector<std::vector<std::string>> entries;
    if (text.empty() || pattern.empty())
        return entries;
    if (text.size() > MaxRegexText) {
        g_logger.warning("regexMatch: a text of {} bytes is longer than the {} it searches", text.size(), MaxRegexText);
        return entries;
    }
    try {
        const std::regex expression(pattern, std::regex::ECMAScript);
        std::smatch match;
        auto rest = text.cbegin();
        while (entries.size() < MaxRegexEntries && std::regex_search(rest, text.cend(), match, expression)) {
            std::vector<std::string> entry;
            entry.reserve(match.size());
            for (const auto& subMatch : match)
                entry.push_back(subMatch.str());
            entries.push_back(std::move(entry));
            rest = match[0].second;
        }
    } catch (const std::regex_error&) {
        // A pattern that does not compile, or a search the library gives up on,
        // ends the list where it is.
    }
    return entries;
}

}

namespace bindings {

void registerGlobalFunctions()
{
    g_lua.bindGlobalFunction("invalidateEventCache", [] { LuaObject::invalidateEventCache(); });
    g_lua.bindGlobalFunction("torect", [](const std::string& text) { return readOrDefault<Rect>(text); });
    g_lua.bindGlobalFunction("topoint", [](const std::string& text) { return readOrDefault<Point>(text); });
    g_lua.bindGlobalFunction("tocolor", [](const std::string& text) { return readOrDefault<Color>(text); });
    g_lua.bindGlobalFunction("tosize", [](const std::string& text) { return readOrDefault<Size>(text); });
    g_lua.bindGlobalFunction("recttostring", [](const Rect& rect) { return write(rect); });
    g_lua.bindGlobalFunction("pointtostring", [](const Point& point) { return write(point); });
    g_lua.bindGlobalFunction("colortostring", [](const Color& color) { return write(color); });
    g_lua.bindGlobalFunction("sizetostring", [](const Size& size) { return write(size); });
    g_lua.bindGlobalFunction("iptostring", [](uint32_t address) { return stdext::ipToString(address); });
    g_lua.bindGlobalFunction("stringtoip", [](const std::string& text) { return stdext::stringToIp(text); });
    g_lua.bindGlobalFunction("listSubnetAddresses", [](uint32_t address, uint8_t maskBits) {
        return stdext::listSubnetAddresses(address, maskBits);
    });
    g_lua.bindGlobalFunction("ucwords", [](std::string text) { return ucwords(std::move(text)); });
    g_lua.bindGlobalFunction("regexMatch", [](const std::string& text, const std::string& pattern) {
        return regexMatch(text, pattern);
    });
}

}
