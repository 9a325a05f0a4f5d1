/*
 * Publishes the world's objects to Lua scripts: each register function declares a C++ class to
 * g_lua together with its base, then ties script-visible names to member functions or factories.
 * Item, Effect and Missile are declared over Thing, so what is bound on Thing serves them too,
 * while their own lists add names or bind some again; Container stands apart on LuaObject. Nothing
 * is stored here: the lasting effect is the state left in g_lua, so these calls belong after the
 * "lua" step of Application::init and before Application::shutdown terminates the engine.
 */
#include "client/assets/ThingTypeValueCasts.h"
#include "client/core/ClientLuaFunctions.h"
#include "client/core/ThingValueCasts.h"
#include "client/map/PositionValueCasts.h"
#include "client/map/Tile.h"
#include "client/world/Container.h"
#include "client/world/Effect.h"
#include "client/world/Item.h"
#include "client/world/Missile.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

// The string is the name scripts call and the pointer is the C++ side; the compiler does not check
// one against the other. A method can be renamed in C++ without scripts noticing as long as its
// string stays, but changing the string breaks the scripts that use it.
void registerThing()
{
    // No create is bound for Thing itself: scripts make one through the factories of Item, Effect
    // or Missile, or receive one from another call.
    g_lua.registerClass<Thing, AttachableObject>();
    // The signature is taken from the pointer, so a bound method needs a single overload; with a
    // second one, &Thing::setId alone would no longer tell the template which to take. Default
    // arguments are not part of a member pointer's type either.
    g_lua.bindClassMemberFunction<Thing>("setId", &Thing::setId);
    g_lua.bindClassMemberFunction<Thing>("setShader", &Thing::setShader);
    g_lua.bindClassMemberFunction<Thing>("setPosition", &Thing::setPosition);
    g_lua.bindClassMemberFunction<Thing>("setMarked", &Thing::setMarked);
    g_lua.bindClassMemberFunction<Thing>("setAnimate", &Thing::setAnimate);
    g_lua.bindClassMemberFunction<Thing>("isMarked", &Thing::isMarked);
    g_lua.bindClassMemberFunction<Thing>("getId", &Thing::getId);
    g_lua.bindClassMemberFunction<Thing>("getTile", &Thing::getTile);
    g_lua.bindClassMemberFunction<Thing>("getPosition", &Thing::getPosition);
    g_lua.bindClassMemberFunction<Thing>("getStackPos", &Thing::getStackPos);
    g_lua.bindClassMemberFunction<Thing>("getMarketData", &Thing::getMarketData);
    g_lua.bindClassMemberFunction<Thing>("getNpcSaleData", &Thing::getNpcSaleData);
    g_lua.bindClassMemberFunction<Thing>("getMeanPrice", &Thing::getMeanPrice);
    g_lua.bindClassMemberFunction<Thing>("getStackPriority", &Thing::getStackPriority);
    g_lua.bindClassMemberFunction<Thing>("getParentContainer", &Thing::getParentContainer);
    // Where such a method is virtual, calling through a Thing pointer still dispatches on the
    // object's real type, so one binding here can give a different answer for each derived class.
    g_lua.bindClassMemberFunction<Thing>("isItem", &Thing::isItem);
    g_lua.bindClassMemberFunction<Thing>("isMonster", &Thing::isMonster);
    g_lua.bindClassMemberFunction<Thing>("isNpc", &Thing::isNpc);
    g_lua.bindClassMemberFunction<Thing>("isCreature", &Thing::isCreature);
    g_lua.bindClassMemberFunction<Thing>("isEffect", &Thing::isEffect);
    g_lua.bindClassMemberFunction<Thing>("isMissile", &Thing::isMissile);
    g_lua.bindClassMemberFunction<Thing>("isPlayer", &Thing::isPlayer);
    g_lua.bindClassMemberFunction<Thing>("isLocalPlayer", &Thing::isLocalPlayer);
    g_lua.bindClassMemberFunction<Thing>("isGround", &Thing::isGround);
    g_lua.bindClassMemberFunction<Thing>("isGroundBorder", &Thing::isGroundBorder);
    g_lua.bindClassMemberFunction<Thing>("isOnBottom", &Thing::isOnBottom);
    g_lua.bindClassMemberFunction<Thing>("isOnTop", &Thing::isOnTop);
    g_lua.bindClassMemberFunction<Thing>("isContainer", &Thing::isContainer);
    g_lua.bindClassMemberFunction<Thing>("isForceUse", &Thing::isForceUse);
    g_lua.bindClassMemberFunction<Thing>("isMultiUse", &Thing::isMultiUse);
    g_lua.bindClassMemberFunction<Thing>("isRotateable", &Thing::isRotateable);
    g_lua.bindClassMemberFunction<Thing>("isNotMoveable", &Thing::isNotMoveable);
    g_lua.bindClassMemberFunction<Thing>("isPickupable", &Thing::isPickupable);
    g_lua.bindClassMemberFunction<Thing>("isIgnoreLook", &Thing::isIgnoreLook);
    g_lua.bindClassMemberFunction<Thing>("isStackable", &Thing::isStackable);
    g_lua.bindClassMemberFunction<Thing>("isHookSouth", &Thing::isHookSouth);
    g_lua.bindClassMemberFunction<Thing>("isTranslucent", &Thing::isTranslucent);
    g_lua.bindClassMemberFunction<Thing>("isFullGround", &Thing::isFullGround);
    g_lua.bindClassMemberFunction<Thing>("isMarketable", &Thing::isMarketable);
    g_lua.bindClassMemberFunction<Thing>("isUsable", &Thing::isUsable);
    g_lua.bindClassMemberFunction<Thing>("isWrapable", &Thing::isWrapable);
    g_lua.bindClassMemberFunction<Thing>("isUnwrapable", &Thing::isUnwrapable);
    g_lua.bindClassMemberFunction<Thing>("isTopEffect", &Thing::isTopEffect);
    g_lua.bindClassMemberFunction<Thing>("isLyingCorpse", &Thing::isLyingCorpse);
    g_lua.bindClassMemberFunction<Thing>("getDefaultAction", &Thing::getDefaultAction);
    g_lua.bindClassMemberFunction<Thing>("getClassification", &Thing::getClassification);
    g_lua.bindClassMemberFunction<Thing>("getCyclopediaType", &Thing::getCyclopediaType);
    g_lua.bindClassMemberFunction<Thing>("getProficiencyId", &Thing::getProficiencyId);
    g_lua.bindClassMemberFunction<Thing>("setHighlight", &Thing::setHighlight);
    g_lua.bindClassMemberFunction<Thing>("isHighlighted", &Thing::isHighlighted);
    g_lua.bindClassMemberFunction<Thing>("getExactSize", &Thing::getExactSize);
    g_lua.bindClassMemberFunction<Thing>("getScaleFactor", &Thing::getScaleFactor);
    g_lua.bindClassMemberFunction<Thing>("setScaleFactor", &Thing::setScaleFactor);
    g_lua.bindClassMemberFunction<Thing>("canAnimate", &Thing::canAnimate);
    g_lua.bindClassMemberFunction<Thing>("isAmmo", &Thing::isAmmo);
    g_lua.bindClassMemberFunction<Thing>("hasExpireStop", &Thing::hasExpireStop);
    g_lua.bindClassMemberFunction<Thing>("hasWearout", &Thing::hasWearOut);
}

// Binds neither a factory nor a setter, so through these names scripts can query a container they
// were handed but not make one.
void registerContainer()
{
    // The base is LuaObject, not Thing, so names bound only on Thing, such as getPosition or
    // isItem, are not available on a container.
    g_lua.registerClass<Container, LuaObject>();
    g_lua.bindClassMemberFunction<Container>("getItem", &Container::getItem);
    g_lua.bindClassMemberFunction<Container>("getItems", &Container::getItems);
    g_lua.bindClassMemberFunction<Container>("getItemsCount", &Container::getItemsCount);
    g_lua.bindClassMemberFunction<Container>("getSlotPosition", &Container::getSlotPosition);
    g_lua.bindClassMemberFunction<Container>("getName", &Container::getName);
    // Shares its script name with Thing's getId but is a separate function on an unrelated class,
    // so changing one leaves the other as it was.
    g_lua.bindClassMemberFunction<Container>("getId", &Container::getId);
    g_lua.bindClassMemberFunction<Container>("getCapacity", &Container::getCapacity);
    g_lua.bindClassMemberFunction<Container>("getContainerItem", &Container::getContainerItem);
    g_lua.bindClassMemberFunction<Container>("hasParent", &Container::hasParent);
    g_lua.bindClassMemberFunction<Container>("isClosed", &Container::isClosed);
    g_lua.bindClassMemberFunction<Container>("isUnlocked", &Container::isUnlocked);
    g_lua.bindClassMemberFunction<Container>("hasPages", &Container::hasPages);
    g_lua.bindClassMemberFunction<Container>("getSize", &Container::getSize);
    g_lua.bindClassMemberFunction<Container>("getFirstIndex", &Container::getFirstIndex);
}

// Adds what is particular to items and binds several of Thing's names a second time, some through
// &Thing:: and some through &Item::. Such a name has two entries to keep in step.
void registerItem()
{
    g_lua.registerClass<Item, Thing>();
    // A static function, called on the class rather than on an object. It is bound directly, so
    // its parameters are what a script passes, unlike the factories of Effect and Missile, which
    // take none.
    g_lua.bindClassStaticFunction<Item>("create", &Item::create);
    g_lua.bindClassMemberFunction<Item>("clone", &Item::clone);
    g_lua.bindClassMemberFunction<Item>("setCount", &Item::setCount);
    g_lua.bindClassMemberFunction<Item>("setTooltip", &Item::setTooltip);
    g_lua.bindClassMemberFunction<Item>("setTier", &Item::setTier);
    g_lua.bindClassMemberFunction<Item>("getCount", &Item::getCount);
    g_lua.bindClassMemberFunction<Item>("getSubType", &Item::getSubType);
    g_lua.bindClassMemberFunction<Item>("getCountOrSubType", &Item::getCountOrSubType);
    // Points to the same function as the entry in registerThing. Replacing only that entry, say
    // with a lambda, would leave this one on the old function.
    g_lua.bindClassMemberFunction<Item>("getId", &Thing::getId);
    g_lua.bindClassMemberFunction<Item>("getTooltip", &Item::getTooltip);
    g_lua.bindClassMemberFunction<Item>("getDurationTime", &Item::getDurationTime);
    g_lua.bindClassMemberFunction<Item>("getTier", &Item::getTier);
    g_lua.bindClassMemberFunction<Item>("getCharges", &Item::getCharges);
    g_lua.bindClassMemberFunction<Item>("isStackable", &Thing::isStackable);
    g_lua.bindClassMemberFunction<Item>("isMarketable", &Thing::isMarketable);
    // Implemented in Thing but bound only here, so scripts can ask it of an item and not of an
    // effect or a missile; isDualWield below is the same case.
    g_lua.bindClassMemberFunction<Item>("isFluidContainer", &Thing::isFluidContainer);
    g_lua.bindClassMemberFunction<Item>("getMarketData", &Thing::getMarketData);
    g_lua.bindClassMemberFunction<Item>("getNpcSaleData", &Thing::getNpcSaleData);
    g_lua.bindClassMemberFunction<Item>("getMeanPrice", &Thing::getMeanPrice);
    g_lua.bindClassMemberFunction<Item>("getClothSlot", &Item::getClothSlot);
    g_lua.bindClassMemberFunction<Item>("hasWearOut", &Item::hasWearOut);
    g_lua.bindClassMemberFunction<Item>("hasClockExpire", &Item::hasClockExpire);
    g_lua.bindClassMemberFunction<Item>("hasExpire", &Item::hasExpire);
    g_lua.bindClassMemberFunction<Item>("hasExpireStop", &Item::hasExpireStop);
    // Named through Item, unlike the &Thing:: entries above: if Item declares its own version this
    // takes it, otherwise the inherited one.
    g_lua.bindClassMemberFunction<Item>("getCyclopediaType", &Item::getCyclopediaType);
    g_lua.bindClassMemberFunction<Item>("getProficiencyId", &Item::getProficiencyId);
    g_lua.bindClassMemberFunction<Item>("getWeaponType", &Item::getWeaponType);
    g_lua.bindClassMemberFunction<Item>("getMinimumLevel", &Item::getMinimumLevel);
    g_lua.bindClassMemberFunction<Item>("getImbueSlots", &Item::getImbueSlots);
    g_lua.bindClassMemberFunction<Item>("getRestrictVocation", &Item::getRestrictVocation);
    g_lua.bindClassMemberFunction<Item>("isDualWield", &Thing::isDualWield);
}

void registerEffect()
{
    g_lua.registerClass<Effect, Thing>();
    // The lambda gives the factory a plain signature without arguments. It keeps no reference, so
    // the effect lives only as long as the script or whatever it is handed to holds the shared
    // pointer.
    g_lua.bindClassStaticFunction<Effect>("create", [] { return std::make_shared<Effect>(); });
    // The factory passes no id to the constructor, so a script that wants a particular effect sets
    // it afterwards with this call.
    g_lua.bindClassMemberFunction<Effect>("setId", &Effect::setId);
    g_lua.bindClassMemberFunction<Effect>("setPermanent", &Effect::setPermanent);
    g_lua.bindClassMemberFunction<Effect>("isPermanent", &Effect::isPermanent);
}

// Besides the factory, only setId and setPath are added; other calls on a missile, such as getId,
// come from Thing's list.
void registerMissile()
{
    g_lua.registerClass<Missile, Thing>();
    // Takes no arguments, like the factory of Effect: id and path are given by separate calls on
    // the returned object.
    g_lua.bindClassStaticFunction<Missile>("create", [] { return std::make_shared<Missile>(); });
    g_lua.bindClassMemberFunction<Missile>("setId", &Missile::setId);
    g_lua.bindClassMemberFunction<Missile>("setPath", &Missile::setPath);
}

}
