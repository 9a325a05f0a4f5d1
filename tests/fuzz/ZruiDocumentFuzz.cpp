// fuzz-target: zrui
// fuzz-max-len: 4096
// Loads arbitrary bytes as a zrui document under the interface's root, with
// the keys that run script text switched off and one script class beside the
// widget class: loading may fail with a logged line, nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/lua/LuaBindings.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Failed documents and style keys are logged: keep the run quiet and fast.
    g_logger.setLevel(Fw::LogFatal);
    g_resources.init(*argc > 0 ? (*argv)[0] : "fuzz_zrui");
    g_dispatcher.init();
    g_lua.init();
    g_lua.registerClass<UIWidget, LuaObject>();
    g_lua.bindClassStaticFunction<UIWidget>("create", [] { return std::make_shared<UIWidget>(); });
    g_lua.loadBuffer("Stub = {} function Stub.create() return UIWidget.create() end", "=stub");
    g_lua.protectedCall();
    g_ui.init();
    g_ui.setCodeKeysAllowed(false);
    // Script objects hold widgets from memory the leak checker does not scan:
    // take everything down before it looks.
    std::atexit([] {
        g_ui.terminate();
        g_dispatcher.shutdown();
        g_lua.terminate();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    g_ui.loadUIFromString(text, g_ui.getRootWidget());
    // A document that failed half-way leaves the widgets it made attached.
    g_ui.getRootWidget()->destroyChildren();
    g_ui.clearStyles();
    // Deferred layout, geometry and hover work holds widgets until it ran.
    g_dispatcher.poll();
    return 0;
}
