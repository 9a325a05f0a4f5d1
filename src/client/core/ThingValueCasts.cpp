/*
 * Converts outfits and lights to Lua tables and back. Each push builds one table and leaves it on
 * the stack; each cast checks for a table, then writes the fields into the caller's object. The
 * optional outfit fields depend on the session profile, which is asked again at every call, so
 * push and cast agree only while the features stay the same. An outfit's category and temporary
 * flag do not travel in either direction.
 */
#include "client/core/ThingValueCasts.h"

#include "client/core/SessionProfile.h"

#include <cstdint>
#include <string>

namespace {

// Feature numbers that decide which outfit fields the server sends.

std::string stringField(std::string_view name, int index)
{
    // The field is pushed and then popped, which leaves the stack as it was, so a negative index
    // still means the same table for the next read.
    g_lua.getField(name, index);
    return g_lua.popString();
}

}

int luavalue_push(const Outfit& outfit)
{
    // The 8 only presizes the table: six fields are always set, and with all features on there are
    // 13, for which Lua grows it.
    g_lua.createTable(0, 8);
    setIntegerField("type", outfit.getType());
    setIntegerField("auxType", outfit.getAuxType());
    // With the feature off the key is absent, so a script reads nil rather than 0.
    if (Zrc::sessionProfile().has(Zrc::GameFeatureAddons))
        setIntegerField("addons", outfit.getAddons());
    setIntegerField("head", outfit.getHead());
    setIntegerField("body", outfit.getBody());
    setIntegerField("legs", outfit.getLegs());
    setIntegerField("feet", outfit.getFeet());
    if (Zrc::sessionProfile().has(Zrc::GameFeatureMounts))
        setIntegerField("mount", outfit.getMount());
    if (Zrc::sessionProfile().has(Zrc::GameFeatureFamiliars))
        setIntegerField("familiar", outfit.getFamiliar());
    if (Zrc::sessionProfile().has(Zrc::GameFeatureOutfitExtras)) {
        setIntegerField("wings", outfit.getWings());
        setIntegerField("effects", outfit.getEffects());
        setIntegerField("auras", outfit.getAuras());
        g_lua.pushString(outfit.getShaders());
        // Takes the string pushed just before as the value, so the push must come first.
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

bool luavalue_cast(int index, Outfit& outfit)
{
    // Fails before any setter runs, so the outfit keeps its old look.
    if (!g_lua.isTable(index))
        return false;
    // The cast wraps instead of clamping: 65541 becomes type 5.
    outfit.setType(static_cast<uint16_t>(integerField("type", index)));
    outfit.setAuxType(static_cast<uint16_t>(integerField("auxType", index)));
    if (Zrc::sessionProfile().has(Zrc::GameFeatureAddons))
        outfit.setAddons(static_cast<uint8_t>(integerField("addons", index)));
    // Through the colour setters, so that the cached colours follow.
    outfit.setHead(static_cast<uint8_t>(integerField("head", index)));
    outfit.setBody(static_cast<uint8_t>(integerField("body", index)));
    outfit.setLegs(static_cast<uint8_t>(integerField("legs", index)));
    outfit.setFeet(static_cast<uint8_t>(integerField("feet", index)));
    // A table pushed while mounts were off has no such key; read with them on, it sets the mount
    // to 0.
    if (Zrc::sessionProfile().has(Zrc::GameFeatureMounts))
        outfit.setMount(static_cast<uint16_t>(integerField("mount", index)));
    if (Zrc::sessionProfile().has(Zrc::GameFeatureFamiliars))
        outfit.setFamiliar(static_cast<uint16_t>(integerField("familiar", index)));
    if (Zrc::sessionProfile().has(Zrc::GameFeatureOutfitExtras)) {
        outfit.setWings(static_cast<uint16_t>(integerField("wings", index)));
        outfit.setEffects(static_cast<uint16_t>(integerField("effects", index)));
        outfit.setAuras(static_cast<uint16_t>(integerField("auras", index)));
        outfit.setShaders(stringField("shaders", index));
    }
    return true;
}

bool luavalue_cast(int index, Light& light)
{
    // The light is left untouched on failure.
    if (!g_lua.isTable(index))
        return false;
    // A missing colour reads as 0, not as the default white.
    light.color = static_cast<uint8_t>(integerField("color", index));
    // A missing intensity reads as 0, which is no light.
    light.intensity = static_cast<uint8_t>(integerField("intensity", index));
    return true;
}
