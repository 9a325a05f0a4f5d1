/*
 * Keeps one program-wide set of hooks, empty until installed; installing replaces the whole set.
 */
#include "framework/ui/UIWidgetHooks.h"

#include <utility>

namespace {

UIWidgetHooks& installedHooks()
{
    static UIWidgetHooks hooks;
    return hooks;
}

}

void setUIWidgetHooks(UIWidgetHooks hooks)
{
    installedHooks() = std::move(hooks);
}

const UIWidgetHooks& uiWidgetHooks()
{
    return installedHooks();
}
