#include "framework/lua/LuaCallbacks.h"

#include "framework/core/Logger.h"

#include <fmt/format.h>

namespace luacallbacks {

void warnGlobalFieldOffThread(std::string_view table, std::string_view field)
{
    g_logger.warning("CallGlobalField({}, {}) is being called outside the context of the lua call.", table, field);
}

void warnObjectFieldOffThread(std::string_view field)
{
    g_logger.warning("LuaCallLuaField({}) is being called outside the context of the lua call.", field);
}

void warnObjectUnowned(const LuaObject& object)
{
    g_logger.warning("({}):luaCallLuaField: Calling lua during object construction is not allowed.",
                     object.getClassName());
}

CallTiming::CallTiming(std::string_view owner, std::string_view field)
{
    if (!g_stats.isPaused())
        open(owner, field);
}

CallTiming::CallTiming(const LuaObject& object, std::string_view field)
{
    if (!g_stats.isPaused())
        open(object.getClassName(), field);
}

void CallTiming::open(std::string_view owner, std::string_view field)
{
    fmt::basic_memory_buffer<char, 128> name;
    name.append(owner);
    name.push_back(':');
    name.append(field);
    m_scope.emplace(STATS_LUA, std::string_view(name.data(), name.size()), std::string_view());
}

}

void LuaObject::noteHandlerCallResult(std::string_view field, int n)
{
    // Fresh lookups: the handler may have changed both maps and the generation.
    const absl::string_view key(field.data(), field.size());
    HandlerCache& cache = handlerCache();
    if (n == -1) {
        const auto present = cache.handlerPresent.find(key);
        if (present == cache.handlerPresent.end() || !present->second)
            cache.handlerMissingSince[key] = eventCacheGeneration;
        return;
    }
    // A handler already known present with no miss recorded needs no write.
    const auto present = cache.handlerPresent.find(key);
    if (present != cache.handlerPresent.end()) {
        present->second = true;
        if (cache.handlerMissingSince.empty())
            return;
    } else {
        cache.handlerPresent.emplace(key, true);
    }
    cache.handlerMissingSince.erase(key);
}
