/*
 * Fills the Lua state with the client's script API through one flat run of calls into the bindings
 * namespace. Client::init makes this its first step, so the registrations run before the
 * configuration, the map and the game are brought up.
 */
#include "client/core/ClientLuaFunctions.h"
#include "client/game/Client.h"

// Every group of the client's script API, after the framework's: bases come
// before the classes that derive from them.
void Client::registerLuaFunctions()
{
    bindings::registerThingTypeManager();
    bindings::registerSpriteManager();
    bindings::registerSpriteAppearances();
    bindings::registerViewportEdgeFunctions();
    bindings::registerMap();
    bindings::registerMinimap();
    bindings::registerSatelliteMap();
    bindings::registerGame();
    bindings::registerGameConfig();
    // Creates the g_client table, whose setters write the alphas that the world draws effects and
    // missiles with.
    bindings::registerClient();
    bindings::registerAttachedEffectManager();
    bindings::registerPaperdollManager();
    // Plain global functions with no class behind them, so they depend on no base registered
    // earlier.
    bindings::registerClientGlobalFunctions();
    bindings::registerProtocolGame();
    bindings::registerContainer();
    bindings::registerAttachableObject();
    bindings::registerThing();
    bindings::registerCreature();
    bindings::registerThingType();
    bindings::registerItem();
    bindings::registerEffect();
    bindings::registerMissile();
    bindings::registerAttachedEffect();
    bindings::registerPaperdoll();
    bindings::registerStaticText();
    bindings::registerAnimatedText();
    bindings::registerPlayerClasses();
    bindings::registerTile();
    bindings::registerUIItem();
    bindings::registerUIEffect();
    bindings::registerUIMissile();
    bindings::registerUISprite();
    bindings::registerUICreature();
    bindings::registerUIMap();
    bindings::registerSoundDebugSnapshot();
    bindings::registerUIMinimap();
    bindings::registerUIProgressRect();
    bindings::registerUIGraph();
    bindings::registerUIMapAnchorLayout();
}
