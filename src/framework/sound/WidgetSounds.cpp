#include "framework/sound/WidgetSounds.h"

#include "framework/sound/SoundManager.h"
#include "framework/ui/UIWidgetHooks.h"

#include <utility>

namespace {

// The other services of the hook are installed by other areas: only this one changes.
void setPlayUiSound(std::function<void(int)> play)
{
    UIWidgetHooks hooks = uiWidgetHooks();
    hooks.playUiSound = std::move(play);
    setUIWidgetHooks(std::move(hooks));
}

}

void installWidgetSounds()
{
    setPlayUiSound([](int soundId) { g_sounds.playUiSound(soundId); });
}

void removeWidgetSounds()
{
    setPlayUiSound(nullptr);
}
