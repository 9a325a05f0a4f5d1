/*
 * Makes the thing-type registry available to Lua scripts under the global name g_things. Most
 * entries bind a manager method directly, so a script call runs on the same object that the C++
 * code uses. The two loaders that need a game profile are wrapped in lambdas, which fetch the
 * session's profile at each call rather than at registration. The session must therefore have its
 * profile before a script loads files, and in hybrid mode loadDat has to run before
 * loadAppearances.
 */
#include "client/assets/ThingTypeManager.h"
#include "client/assets/ThingTypeValueCasts.h"
#include "client/core/ClientLuaFunctions.h"
#include "client/core/SessionProfile.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerThingTypeManager()
{
    LuaSingletonTable table("g_things", g_things);
    // Scripts load with the session's profile.
    table.bind("loadAppearances", [](const std::string& assetDirectory) {
        return g_things.loadAppearances(assetDirectory, Zrc::sessionProfile());
    });
    table.bind("loadStaticData", &ThingTypeManager::loadStaticData);
    table.bind("resolveProficienciesFile", &ThingTypeManager::resolveProficienciesFile);
    table.bind("loadDat", [](const std::string& file) { return g_things.loadDat(file, Zrc::sessionProfile()); });
    table.bind("loadZrml", &ThingTypeManager::loadZrml);
    table.bind("isDatLoaded", &ThingTypeManager::isDatLoaded);
    table.bind("getDatSignature", &ThingTypeManager::getDatSignature);
    table.bind("getContentRevision", &ThingTypeManager::getContentRevision);
    table.bind("getThingType", &ThingTypeManager::getThingType);
    table.bind("getThingTypes", &ThingTypeManager::getThingTypes);
    table.bind("findThingTypeByAttr", &ThingTypeManager::findThingTypeByAttr);
    table.bind("getProficiencyThings", &ThingTypeManager::getProficiencyThings);
    table.bind("getCyclopediaItemName", &ThingTypeManager::getCyclopediaItemName);
    table.bind("getRaceData", &ThingTypeManager::getRaceData);
    table.bind("getRacesByName", &ThingTypeManager::getRacesByName);
    table.bind("getProficienciesFile", &ThingTypeManager::getProficienciesFile);
}

}
