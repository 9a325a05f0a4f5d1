/*
 * Publishes the one g_html object to Lua as a singleton table, whose five entries load, look up,
 * style, extend and destroy HTML documents.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlManager.h"

namespace bindings {

void registerHtmlManager()
{
    LuaSingletonTable table("g_html", g_html);
    table.bind("load", &HtmlManager::load);
    table.bind("destroy", &HtmlManager::destroy);
    table.bind("addGlobalStyle", &HtmlManager::addGlobalStyle);
    table.bind("getRootWidget", &HtmlManager::getRootWidget);
    table.bind("createWidgetFromHTML", &HtmlManager::createWidgetFromHTML);
}

}
