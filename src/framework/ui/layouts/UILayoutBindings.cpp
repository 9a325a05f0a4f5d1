/*
 * Makes the widget layouts usable from Lua under the names of their C++ methods. Each register
 * function first registers a class together with its base, then binds the methods on it. The four
 * concrete kinds also get a create function through bindLayoutFactory; UILayout and UIBoxLayout
 * get none. What the kinds share is bound on the base class, and a virtual method called through
 * it still runs the override of the object at hand.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/lua/LuaRecordCasts.h"
#include "framework/markup/ZRMLValueCasts.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/layouts/UIAnchorLayout.h"
#include "framework/ui/layouts/UIGridLayout.h"
#include "framework/ui/layouts/UIHorizontalLayout.h"
#include "framework/ui/layouts/UIVerticalLayout.h"

namespace bindings {

namespace {

// The layouts' factories: a new layout of the class for the parent widget (nil for none).
template<typename Layout>
void bindLayoutFactory()
{
    // The new layout holds the parent, but nothing here makes the parent hold the layout, and
    // creating it requests no update.
    g_lua.bindClassStaticFunction<Layout>("create",
                                          [](const UIWidgetPtr& parent) { return std::make_shared<Layout>(parent); });
}

}

void registerUILayout()
{
    g_lua.registerClass<UILayout, LuaObject>();
    g_lua.bindClassMemberFunction<UILayout>("update", &UILayout::update);
    g_lua.bindClassMemberFunction<UILayout>("updateLater", &UILayout::updateLater);
    g_lua.bindClassMemberFunction<UILayout>("applyStyle", &UILayout::applyStyle);
    // Bound as a pointer to a virtual member: on a grid layout this call runs the grid's own
    // addWidget, which updates.
    g_lua.bindClassMemberFunction<UILayout>("addWidget", &UILayout::addWidget);
    g_lua.bindClassMemberFunction<UILayout>("removeWidget", &UILayout::removeWidget);
    // The calls count: after two disables and one enable, updates are still off. A script that
    // enables them again has to call update itself to place what changed meanwhile.
    g_lua.bindClassMemberFunction<UILayout>("disableUpdates", &UILayout::disableUpdates);
    g_lua.bindClassMemberFunction<UILayout>("enableUpdates", &UILayout::enableUpdates);
    // Marks the children as unplaced but places nothing; the next update does that. With nil for
    // the parent, update returns at once.
    g_lua.bindClassMemberFunction<UILayout>("setParent", &UILayout::setParent);
    g_lua.bindClassMemberFunction<UILayout>("getParentWidget", &UILayout::getParentWidget);
    g_lua.bindClassMemberFunction<UILayout>("isUpdateDisabled", &UILayout::isUpdateDisabled);
    // True while a pass places children or notifies the parent, so a script sees it from a handler
    // which that pass runs.
    g_lua.bindClassMemberFunction<UILayout>("isUpdating", &UILayout::isUpdating);
    g_lua.bindClassMemberFunction<UILayout>("isUIAnchorLayout", &UILayout::isUIAnchorLayout);
    g_lua.bindClassMemberFunction<UILayout>("isUIBoxLayout", &UILayout::isUIBoxLayout);
    g_lua.bindClassMemberFunction<UILayout>("isUIHorizontalLayout", &UILayout::isUIHorizontalLayout);
    g_lua.bindClassMemberFunction<UILayout>("isUIVerticalLayout", &UILayout::isUIVerticalLayout);
    g_lua.bindClassMemberFunction<UILayout>("isUIGridLayout", &UILayout::isUIGridLayout);
}

void registerUIBoxLayout()
{
    g_lua.registerClass<UIBoxLayout, UILayout>();
    g_lua.bindClassMemberFunction<UIBoxLayout>("setSpacing", &UIBoxLayout::setSpacing);
    g_lua.bindClassMemberFunction<UIBoxLayout>("setFitChildren", &UIBoxLayout::setFitChildren);
}

void registerUIVerticalLayout()
{
    g_lua.registerClass<UIVerticalLayout, UIBoxLayout>();
    bindLayoutFactory<UIVerticalLayout>();
    g_lua.bindClassMemberFunction<UIVerticalLayout>("setAlignBottom", &UIVerticalLayout::setAlignBottom);
    g_lua.bindClassMemberFunction<UIVerticalLayout>("isAlignBottom", &UIVerticalLayout::isAlignBottom);
}

void registerUIHorizontalLayout()
{
    g_lua.registerClass<UIHorizontalLayout, UIBoxLayout>();
    bindLayoutFactory<UIHorizontalLayout>();
    g_lua.bindClassMemberFunction<UIHorizontalLayout>("setAlignRight", &UIHorizontalLayout::setAlignRight);
}

void registerUIGridLayout()
{
    g_lua.registerClass<UIGridLayout, UILayout>();
    bindLayoutFactory<UIGridLayout>();
    // A script that sets several of these values causes a pass for each one, unless it disables
    // updates first and calls update after enabling them.
    g_lua.bindClassMemberFunction<UIGridLayout>("setCellSize", &UIGridLayout::setCellSize);
    g_lua.bindClassMemberFunction<UIGridLayout>("setCellWidth", &UIGridLayout::setCellWidth);
    g_lua.bindClassMemberFunction<UIGridLayout>("setCellHeight", &UIGridLayout::setCellHeight);
    g_lua.bindClassMemberFunction<UIGridLayout>("setCellSpacing", &UIGridLayout::setCellSpacing);
    g_lua.bindClassMemberFunction<UIGridLayout>("setFlow", &UIGridLayout::setFlow);
    g_lua.bindClassMemberFunction<UIGridLayout>("setNumColumns", &UIGridLayout::setNumColumns);
    g_lua.bindClassMemberFunction<UIGridLayout>("setNumLines", &UIGridLayout::setNumLines);
    g_lua.bindClassMemberFunction<UIGridLayout>("getNumColumns", &UIGridLayout::getNumColumns);
    g_lua.bindClassMemberFunction<UIGridLayout>("getNumLines", &UIGridLayout::getNumLines);
    g_lua.bindClassMemberFunction<UIGridLayout>("getCellSize", &UIGridLayout::getCellSize);
    g_lua.bindClassMemberFunction<UIGridLayout>("getCellSpacing", &UIGridLayout::getCellSpacing);
    g_lua.bindClassMemberFunction<UIGridLayout>("isUIGridLayout", &UIGridLayout::isUIGridLayout);
}

void registerUIAnchorLayout()
{
    g_lua.registerClass<UIAnchorLayout, UILayout>();
    bindLayoutFactory<UIAnchorLayout>();
    g_lua.bindClassMemberFunction<UIAnchorLayout>("removeAnchors", &UIAnchorLayout::removeAnchors);
    g_lua.bindClassMemberFunction<UIAnchorLayout>("centerIn", &UIAnchorLayout::centerIn);
    g_lua.bindClassMemberFunction<UIAnchorLayout>("fill", &UIAnchorLayout::fill);
}

}
