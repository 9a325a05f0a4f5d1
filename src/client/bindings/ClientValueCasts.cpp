/*
 * Builds Lua tables from positions, outfits and lights for scripts. An overload leaves one value
 * on the stack however it ends, nil included, so the result can be stored as a field straight
 * away. The outfit table alone depends on state outside its record, because it asks g_game about
 * features at each push.
 */
#include "client/bindings/ClientValueCasts.h"

#include "client/game/Game.h"

namespace {

// Feature numbers that decide which outfit fields the server sends.
constexpr uint8_t FeaturePlayerAddons = 44;
constexpr uint8_t FeaturePlayerMounts = 12;
constexpr uint8_t FeatureFamiliars = 123;
constexpr uint8_t FeatureWingsAurasEffectsShaders = 118;

void setIntegerField(std::string_view name, int value)
{
    g_lua.pushInteger(value);
    g_lua.setField(name);
}

}

int luavalue_push(const Position& position)
{
    if (!position.isDefined()) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.createTable(0, 3);
    setIntegerField("x", position.x);
    setIntegerField("y", position.y);
    setIntegerField("z", position.z);
    return 1;
}

int luavalue_push(const Outfit& outfit)
{
    // The 8 only reserves room: the table gets 6 fields with none of the four features enabled and
    // 13 with all of them, and it grows as needed.
    g_lua.createTable(0, 8);
    setIntegerField("type", outfit.getType());
    setIntegerField("auxType", outfit.getAuxType());
    // A field left out reads as nil in Lua, which scripts can tell from a real 0.
    if (g_game.getFeature(FeaturePlayerAddons))
        setIntegerField("addons", outfit.getAddons());
    setIntegerField("head", outfit.getHead());
    setIntegerField("body", outfit.getBody());
    setIntegerField("legs", outfit.getLegs());
    setIntegerField("feet", outfit.getFeet());
    if (g_game.getFeature(FeaturePlayerMounts))
        setIntegerField("mount", outfit.getMount());
    if (g_game.getFeature(FeatureFamiliars))
        setIntegerField("familiar", outfit.getFamiliar());
    if (g_game.getFeature(FeatureWingsAurasEffectsShaders)) {
        setIntegerField("wings", outfit.getWings());
        setIntegerField("effects", outfit.getEffects());
        setIntegerField("auras", outfit.getAuras());
        g_lua.pushString(outfit.getShaders());
        g_lua.setField("shaders");
    }
    return 1;
}

int luavalue_push(const Light& light)
{
    g_lua.createTable(0, 2);
    setIntegerField("color", light.color);
    setIntegerField("intensity", light.intensity);
    return 1;
}
