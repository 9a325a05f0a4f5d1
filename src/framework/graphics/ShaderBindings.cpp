/*
 * Gives scripts the shader manager as the table g_shaders and makes the two program classes known
 * to Lua, so that a program got from the table can be handled as an object.
 */
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerShaders()
{
    LuaSingletonTable table("g_shaders", g_shaders);
    table.bind("createShader", &ShaderManager::createShader);
    table.bind("createFragmentShader", &ShaderManager::createFragmentShader);
    table.bind("createFragmentShaderFromCode", &ShaderManager::createFragmentShaderFromCode);
    table.bind("setupMapShader", &ShaderManager::setupMapShader);
    table.bind("setupTextShader", &ShaderManager::setupTextShader);
    table.bind("setupItemShader", &ShaderManager::setupItemShader);
    table.bind("setupOutfitShader", &ShaderManager::setupOutfitShader);
    table.bind("setupMountShader", &ShaderManager::setupMountShader);
    table.bind("addMultiTexture", &ShaderManager::addMultiTexture);
    table.bind("setScreenShader", &ShaderManager::setScreenShader);
    // Answers at once, unlike the create calls: a program whose posted creation has not run yet
    // comes back as null.
    table.bind("getShader", &ShaderManager::getShader);
    // The manager's clear does not post itself as its create and setup calls do, and it must run
    // on the main thread, so the binding posts it.
    table.bind("clear", [] { g_mainDispatcher.addEventEx("ClearShaders", [] { g_shaders.clear(); }); });
}

void registerShaderProgram()
{
    g_lua.registerClass<ShaderProgram, LuaObject>();
}

void registerPainterShaderProgram()
{
    g_lua.registerClass<PainterShaderProgram, LuaObject>();
    g_lua.bindClassMemberFunction<PainterShaderProgram>("addMultiTexture", &PainterShaderProgram::addMultiTexture);
}

}
