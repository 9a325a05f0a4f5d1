/*
 * Builds the script API by calling the binding groups one after another, with no branch, return
 * value or state of its own. The header only declares the groups; the calls here decide which of
 * them run and in what order. A new group therefore needs its call here as well as its
 * declaration. Nothing guards against a second call, which would run each group again.
 */
#include "framework/app/FrameworkBindings.h"

// Every group of the framework's script API, in the order scripts and the
// client's own registration rely on.
void registerFrameworkLuaFunctions()
{
    bindings::registerGlobalFunctions();
    bindings::registerPlatform();
    bindings::registerApplication();
    bindings::registerCrypt();
    bindings::registerClock();
    bindings::registerConfigManager();
    bindings::registerLogger();
    // This order counts, not the header's: there registerHttp is declared ahead of
    // registerLoginHttp, while here it runs after it.
    bindings::registerLoginHttp();
    bindings::registerHttp();
    bindings::registerModuleManager();
    bindings::registerDispatcher();
    bindings::registerResourceManager();
    bindings::registerStats();
    bindings::registerProxyManager();
    bindings::registerConfig();
    bindings::registerModule();
    bindings::registerEvent();
    bindings::registerScheduledEvent();
    bindings::registerGraphicalApplication();
    bindings::registerWindow();
    bindings::registerMouse();
    // Graphics and interface tables:
    bindings::registerGraphics();
    bindings::registerAtlas();
    bindings::registerTextures();
    bindings::registerUIManager();
    bindings::registerHtmlManager();
    bindings::registerFonts();
    bindings::registerParticles();
    bindings::registerShaders();
    // Interface classes:
    bindings::registerUIWidget();
    bindings::registerUILayout();
    bindings::registerUIBoxLayout();
    bindings::registerUIVerticalLayout();
    bindings::registerUIHorizontalLayout();
    bindings::registerUIGridLayout();
    bindings::registerUIAnchorLayout();
    bindings::registerUITextEdit();
    bindings::registerUIQrCode();
    // Shader and particle classes:
    bindings::registerShaderProgram();
    // Its script base is LuaObject, not ShaderProgram.
    bindings::registerPainterShaderProgram();
    bindings::registerParticleEffectType();
    // Called here and not beside the interface classes above, so registerUIWidget,
    // registerParticles and registerParticleEffectType have all run by now.
    bindings::registerUIParticles();
    // Network classes:
    bindings::registerServer();
    bindings::registerConnection();
    bindings::registerProtocol();
    bindings::registerInputMessage();
    bindings::registerOutputMessage();
    // Sound:
    bindings::registerSoundManager();
    bindings::registerSoundSource();
    bindings::registerCombinedSoundSource();
    bindings::registerStreamSoundSource();
    bindings::registerSoundEffect();
    bindings::registerSoundChannel();
}
