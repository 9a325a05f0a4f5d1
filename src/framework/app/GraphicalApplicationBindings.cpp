/*
 * Puts the window application's calls within reach of scripts by extending the g_app table with
 * member functions of the one GraphicalApplication object. The entries cover frame rates and
 * limits, drawing switches, text and HUD scales, and screenshots. The table object carries the
 * name and the instance, so each bind needs just a script name and a member pointer. The basic
 * g_app entries come from registerApplication, which has to run first.
 */
#include "framework/app/GraphicalApplication.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

// The graphical application's entries, added to the g_app table that
// registerApplication made.
void registerGraphicalApplication()
{
    const auto table = LuaSingletonTable<GraphicalApplication>::extend("g_app", g_app);
    table.bind("isOnInputEvent", &GraphicalApplication::isOnInputEvent);
    table.bind("optimize", &GraphicalApplication::optimize);
    table.bind("forceEffectOptimization", &GraphicalApplication::forceEffectOptimization);
    table.bind("setDrawEffectOnTop", &GraphicalApplication::setDrawEffectOnTop);
    table.bind("getFps", &GraphicalApplication::getFps);
    // Same function as getFps, so both names give the drawing rate. With drawing at 60 and logic
    // at 500, both return 60 and getProcessingFps returns 500.
    table.bind("getGraphicsFps", &GraphicalApplication::getFps);
    table.bind("getProcessingFps", &GraphicalApplication::getProcessingFps);
    table.bind("getMaxFps", &GraphicalApplication::getMaxFps);
    table.bind("setMaxFps", &GraphicalApplication::setMaxFps);
    table.bind("getTargetFps", &GraphicalApplication::getTargetFps);
    table.bind("setTargetFps", &GraphicalApplication::setTargetFps);
    table.bind("resetTargetFps", &GraphicalApplication::resetTargetFps);
    table.bind("isDrawingTexts", &GraphicalApplication::isDrawingTexts);
    table.bind("setDrawTexts", &GraphicalApplication::setDrawTexts);
    table.bind("setLoadingAsyncTexture", &GraphicalApplication::setLoadingAsyncTexture);
    table.bind("isEncrypted", &GraphicalApplication::isEncrypted);
    table.bind("isScaled", &GraphicalApplication::isScaled);
    table.bind("setHUDScale", &GraphicalApplication::setHUDScale);
    table.bind("setCreatureInformationScale", &GraphicalApplication::setCreatureInformationScale);
    table.bind("setAnimatedTextScale", &GraphicalApplication::setAnimatedTextScale);
    table.bind("setStaticTextScale", &GraphicalApplication::setStaticTextScale);
    table.bind("doScreenshot", &GraphicalApplication::doScreenshot);
    table.bind("doMapScreenshot", &GraphicalApplication::doMapScreenshot);
}

}
