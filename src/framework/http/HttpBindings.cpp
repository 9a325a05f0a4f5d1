/*
 * Makes the HTTP client callable from Lua: registerHttp sets up a table named g_http over the
 * g_http object and pairs each script-side name with the Http method that serves it.
 */
#include "framework/http/Http.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerHttp()
{
    LuaSingletonTable table("g_http", g_http);
    table.bind("setUserAgent", &Http::setUserAgent);
    table.bind("setEnableTimeOutOnReadWrite", &Http::setEnableTimeOutOnReadWrite);
    table.bind("addCustomHeader", &Http::addCustomHeader);
    table.bind("get", &Http::get);
    table.bind("post", &Http::post);
    table.bind("download", &Http::download);
    table.bind("ws", &Http::ws);
    table.bind("wsSend", &Http::wsSend);
    table.bind("wsClose", &Http::wsClose);
    table.bind("cancel", &Http::cancel);
}

}
