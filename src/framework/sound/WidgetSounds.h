#pragma once

// Widgets sit below the sound layer: their click and display sounds reach
// g_sounds through the widget core's hook, which the application installs at
// start-up and removes at shutdown.
void installWidgetSounds();
void removeWidgetSounds();
