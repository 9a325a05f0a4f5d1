#include "framework/bindings/FrameworkBindings.h"

// Groups whose services are not part of the program yet are left out whole:
// a table or class is either complete or absent.
void registerFrameworkLuaFunctions()
{
    bindings::registerGlobalFunctions();
    bindings::registerPlatform();
    bindings::registerApplication();
    // g_crypt
    bindings::registerClock();
    bindings::registerConfigManager();
    bindings::registerLogger();
    // LoginHttp, g_http
    bindings::registerModuleManager();
    bindings::registerDispatcher();
    bindings::registerResourceManager();
    bindings::registerStats();
    // g_proxy
    bindings::registerConfig();
    bindings::registerModule();
    bindings::registerEvent();
    bindings::registerScheduledEvent();
    // g_app (graphical block)
    bindings::registerWindow();
    bindings::registerMouse();
    // g_graphics, g_atlas, g_textures, g_ui,
    // g_html, g_fonts, g_particles, g_shaders, the widget, layout, text-edit, QR-code,
    // shader, particle, network and sound classes, g_sounds
}
