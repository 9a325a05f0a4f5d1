/*
 * Publishes the g_logger object to Lua under a table of the same name. registerLogger creates the
 * table first and then fills it, pairing member function pointers with &g_logger so that a script
 * call and a C++ call reach the same object.
 */
#include "framework/bindings/FrameworkBindings.h"

#include "framework/core/Logger.h"
#include "framework/lua/LuaInterface.h"

#include <string_view>

namespace bindings {

// The level helpers also have formatting overloads; scripts get the plain ones.
using LogLine = void (Logger::*)(std::string_view);

void registerLogger()
{
    g_lua.registerSingletonTable("g_logger");
    g_lua.bindSingletonFunction("g_logger", "log", &Logger::log, &g_logger);
    g_lua.bindSingletonFunction("g_logger", "fireOldMessages", &Logger::fireOldMessages, &g_logger);
    g_lua.bindSingletonFunction("g_logger", "setLogFile", &Logger::setLogFile, &g_logger);
    g_lua.bindSingletonFunction("g_logger", "setOnLog", &Logger::setOnLog, &g_logger);
    // These five helpers are overloaded, so a bare &Logger::debug would be ambiguous here; the
    // cast to LogLine picks the overload that takes one string_view.
    g_lua.bindSingletonFunction("g_logger", "debug", static_cast<LogLine>(&Logger::debug), &g_logger);
    g_lua.bindSingletonFunction("g_logger", "info", static_cast<LogLine>(&Logger::info), &g_logger);
    g_lua.bindSingletonFunction("g_logger", "warning", static_cast<LogLine>(&Logger::warning), &g_logger);
    g_lua.bindSingletonFunction("g_logger", "error", static_cast<LogLine>(&Logger::error), &g_logger);
    g_lua.bindSingletonFunction("g_logger", "fatal", static_cast<LogLine>(&Logger::fatal), &g_logger);
    g_lua.bindSingletonFunction("g_logger", "setLevel", &Logger::setLevel, &g_logger);
    g_lua.bindSingletonFunction("g_logger", "getLevel", &Logger::getLevel, &g_logger);
}

}
