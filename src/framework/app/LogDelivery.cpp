/*
 * Fills a logger's delivery hooks with calls into g_dispatcher and g_lua, then hands them over in
 * one set.
 */
#include "framework/app/LogDelivery.h"

#include "framework/app/Application.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/lua/LuaInterface.h"

#include <string>
#include <utility>

void installLogDelivery(Logger& logger)
{
    Logger::DeliveryHooks hooks;
    hooks.logicThreadId = &Application::logicThreadId;
    hooks.post = [](std::function<void()> task) { g_dispatcher.addEvent(std::move(task)); };
    hooks.notify = [&logger](Fw::LogLevel level, const std::string& text, int64_t time) {
        // The event runs after the log call has returned, so it holds copies of level, text and
        // time; the logger is held by reference and must outlive queued events.
        g_dispatcher.addEvent([&logger, level, text, time] { logger.deliverToOnLog(level, text, time); });
    };
    // Trace lines logged by native code that a script called show the script's stack.
    hooks.scriptTraceback = [] { return g_lua.nativeCallTraceback(); };
    logger.setDeliveryHooks(std::move(hooks));
}
