#pragma once

// The client's script API groups, each defined in a binding file beside what
// it binds (assets/ThingTypeBindings.cpp, core/GameConfigBindings.cpp, ...).
// Client::registerLuaFunctions makes them in their fixed order, after the
// framework's groups.
namespace bindings {

void registerThingTypeManager();
void registerSpriteManager();
void registerSpriteAppearances();
void registerMap();
void registerMinimap();
void registerSatelliteMap();
void registerGame();
void registerGameConfig();
void registerClient();
void registerViewportEdgeFunctions();
void registerClientGlobalFunctions();
void registerProtocolGame();
void registerThingType();
void registerAttachedEffectManager();
void registerAttachableObject();
void registerAttachedEffect();
void registerThing();
void registerContainer();
void registerItem();
void registerEffect();
void registerMissile();
void registerStaticText();
void registerAnimatedText();
void registerTile();
void registerPaperdollManager();
void registerCreature();
void registerPaperdoll();
void registerPlayerClasses();
void registerSoundDebugSnapshot();
void registerUIItem();
void registerUIEffect();
void registerUIMissile();
void registerUISprite();
void registerUICreature();
void registerUIMap();
void registerUIMinimap();
void registerUIProgressRect();
void registerUIGraph();
void registerUIMapAnchorLayout();

}
