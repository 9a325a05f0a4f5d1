/*
 * Exposes the QR code widget to Lua under its UIWidget base, with a static create that returns a
 * shared instance, and access to its text and border.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIQrCode.h"

namespace bindings {

void registerUIQrCode()
{
    g_lua.registerClass<UIQrCode, UIWidget>();
    g_lua.bindClassStaticFunction<UIQrCode>("create", [] { return std::make_shared<UIQrCode>(); });
    g_lua.bindClassMemberFunction<UIQrCode>("getCode", &UIQrCode::getCode);
    g_lua.bindClassMemberFunction<UIQrCode>("getCodeBorder", &UIQrCode::getCodeBorder);
    g_lua.bindClassMemberFunction<UIQrCode>("setCode", &UIQrCode::setCode);
    g_lua.bindClassMemberFunction<UIQrCode>("setCodeBorder", &UIQrCode::setCodeBorder);
}

}
