#pragma once

#include "framework/lua/LuaObject.h"

#include <memory>

// The widget class: a script-visible object held by shared pointers. Scripts
// create widgets through the "create" field of their class tables.
class UIWidget : public LuaObject
{
public:
    UIWidget();
    ~UIWidget() override;
};

using UIWidgetPtr = std::shared_ptr<UIWidget>;
