#pragma once

// The framework's script API. registerFrameworkLuaFunctions makes every group
// in its fixed order, once, right after the Lua state is created and before any
// script runs; each group function creates its table or class and binds its
// entries in order, so it can be read against the API list line by line.
void registerFrameworkLuaFunctions();

// The groups, each defined in a binding file beside what it binds
// (core/ClockBindings.cpp, platform/WindowBindings.cpp, ...).
namespace bindings {

void registerGlobalFunctions();
void registerPlatform();
void registerApplication();
void registerCrypt();
void registerClock();
void registerConfigManager();
void registerLogger();
void registerHttp();
void registerLoginHttp();
void registerModuleManager();
void registerDispatcher();
void registerResourceManager();
void registerStats();
void registerProxyManager();
void registerConfig();
void registerModule();
void registerEvent();
void registerScheduledEvent();
void registerGraphicalApplication();
void registerWindow();
void registerMouse();
void registerGraphics();
void registerAtlas();
void registerTextures();
void registerUIManager();
void registerHtmlManager();
void registerFonts();
void registerShaders();
void registerUIWidget();
void registerUILayout();
void registerUIBoxLayout();
void registerUIVerticalLayout();
void registerUIHorizontalLayout();
void registerUIGridLayout();
void registerUIAnchorLayout();
void registerShaderProgram();
void registerPainterShaderProgram();
void registerParticles();
void registerParticleEffectType();
void registerUITextEdit();
void registerUIQrCode();
void registerUIParticles();
void registerServer();
void registerConnection();
void registerProtocol();
void registerInputMessage();
void registerOutputMessage();
void registerSoundManager();
void registerSoundSource();
void registerCombinedSoundSource();
void registerStreamSoundSource();
void registerSoundEffect();
void registerSoundChannel();

}
