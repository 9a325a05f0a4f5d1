/*
 * Lets scripts set the alphas held by the one global Client, under the name g_client. Only setters
 * are bound, so a script can change these values but cannot read them back through this table.
 */
#include "client/core/ClientLuaFunctions.h"
#include "client/game/Client.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerClient()
{
    LuaSingletonTable table("g_client", g_client);
    // Two names for the player's own spells.
    table.bind("setEffectAlpha", &Client::setOwnSpellEffectAlpha);
    table.bind("setOwnSpellEffectAlpha", &Client::setOwnSpellEffectAlpha);
    table.bind("setOtherPlayerSpellEffectAlpha", &Client::setOtherPlayerSpellEffectAlpha);
    table.bind("setCreatureSpellEffectAlpha", &Client::setCreatureSpellEffectAlpha);
    table.bind("setBossAreaCreatureEffectAlpha", &Client::setBossAreaCreatureEffectAlpha);
    table.bind("setMissileAlpha", &Client::setMissileAlpha);
}

}
