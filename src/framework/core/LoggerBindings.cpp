/*
 * Exposes g_logger to scripts as a table of functions, so script lines pass through the same level
 * filter and history as native ones.
 */
#include "framework/core/Logger.h"
#include "framework/lua/LuaBindings.h"

#include <string_view>

namespace bindings {

// The level helpers also have formatting overloads; scripts get the plain ones.
using LogLine = void (Logger::*)(std::string_view);

void registerLogger()
{
    LuaSingletonTable table("g_logger", g_logger);
    table.bind("log", &Logger::log);
    table.bind("fireOldMessages", &Logger::fireOldMessages);
    table.bind("setLogFile", &Logger::setLogFile);
    table.bind("setOnLog", &Logger::setOnLog);
    // The cast names one overload; a bare member name would also cover the formatting template,
    // leaving its type ambiguous.
    table.bind("debug", static_cast<LogLine>(&Logger::debug));
    table.bind("info", static_cast<LogLine>(&Logger::info));
    table.bind("warning", static_cast<LogLine>(&Logger::warning));
    table.bind("error", static_cast<LogLine>(&Logger::error));
    table.bind("fatal", static_cast<LogLine>(&Logger::fatal));
    table.bind("setLevel", &Logger::setLevel);
    table.bind("getLevel", &Logger::getLevel);
}

}
