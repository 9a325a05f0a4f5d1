#include "client/core/ClientLuaFunctions.h"
#include "client/game/SoundDebugValueCasts.h"
#include "framework/sound/SoundManager.h"

namespace bindings {

// The framework made g_sounds; its snapshot speaks of the game's positions,
// which convert here.
void registerSoundDebugSnapshot()
{
    const auto table = LuaSingletonTable<SoundManager>::extend("g_sounds", g_sounds);
    table.bind("getDebugSnapshot", &SoundManager::getDebugSnapshot);
}

}
