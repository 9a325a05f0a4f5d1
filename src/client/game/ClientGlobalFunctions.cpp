#include "client/game/Client.h"
#include "client/core/ClientLuaFunctions.h"
#include "client/map/Position.h"
#include "client/map/PositionValueCasts.h"
#include "client/core/Outfit.h"
#include "client/ui/UIMap.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerViewportEdgeFunctions()
{
    g_lua.bindGlobalFunction("setDrawViewportEdge", [](bool draw) {
        if (const UIMapPtr widget = g_client.getGameMapWidget())
            widget->setDrawViewportEdge(draw);
    });
    g_lua.bindGlobalFunction("isDrawingViewportEdge", [] {
        const UIMapPtr widget = g_client.getGameMapWidget();
        return widget && widget->isDrawingViewportEdge();
    });
}

void registerClientGlobalFunctions()
{
    g_lua.bindGlobalFunction("getOutfitColor", &getOutfitColor);
    g_lua.bindGlobalFunction("getAngleFromPos", &getAngleFromPos);
    g_lua.bindGlobalFunction("getDirectionFromPos", &getDirectionFromPos);
}

}
