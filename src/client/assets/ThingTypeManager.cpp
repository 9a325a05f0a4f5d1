/*
 * Keeps the thing types in one list per category, indexed by client id, fills them from a .dat
 * file, adjusts single types from a .zrml document and answers lookups. init must run first: it
 * creates the shared null type that stands in for ids without a real type, so lookups can return
 * it instead of a null pointer. loadDat then rebuilds the lists, and loadZrml has to follow it
 * because it changes the loaded types in place. The texture sweep works on the same lists from
 * init until terminate removes its hooks.
 */
#include "client/assets/ThingTypeManager.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "framework/app/PeriodicMaintenance.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Cast.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/resources/FileStream.h"
#include "framework/resources/ResourceManager.h"

ThingTypeManager g_things;

namespace {

// Item ids start here; the ids below are kept as null types.
constexpr uint32_t FirstItemId = 100;

// The category of an override document's top-level tag, or none.
std::optional<ThingCategory> overrideCategory(const std::string& tag)
{
    if (tag == "items")
        return ThingCategoryItem;
    if (tag == "creatures")
        return ThingCategoryCreature;
    if (tag == "effects")
        return ThingCategoryEffect;
    if (tag == "missiles")
        return ThingCategoryMissile;
    return std::nullopt;
}

}

ThingTypeManager::ThingTypeManager() = default;
ThingTypeManager::~ThingTypeManager() = default;

void ThingTypeManager::init()
{
    // Created before the lists, which hold it from the start: each begins with one entry, so id 0
    // resolves even before a .dat is loaded.
    m_nullThingType = std::make_shared<ThingType>();
    for (ThingTypeList& types : m_thingTypes)
        types.assign(1, m_nullThingType);
    // The application's maintenance unloads the textures of the types not
    // drawn for a minute, a slice of a category at a time.
    ThingTextureSweep::installHooks({
        [this](uint8_t category) { return m_thingTypes[category % ThingCategoryInvalid].size(); },
        [this](uint8_t category, size_t index) {
            // The index is not checked here; it has to be below the size the first hook reports.
            // Only the category is wrapped into range.
            ThingType& type = *m_thingTypes[category % ThingCategoryInvalid][index];
            if (type.hasTexture() && ThingTextureSweep::isIdle(type.getTextureUseTimer().elapsedTicks()))
                type.unloadTextures();
        },
    });
}

void ThingTypeManager::terminate()
{
    // Removed first, since the hooks capture this and index the lists that are cleared next.
    ThingTextureSweep::installHooks({});
    for (ThingTypeList& types : m_thingTypes)
        types.clear();
    m_nullThingType.reset();
    m_proficienciesFile.clear();
    m_proficiencyThings.clear();
    m_proficiencyListDirty = true;
    clearCatalogCache();
}

// Returns false and logs the reason instead of throwing. The loaded flag is cleared at the start
// and set only after a complete read, so a failed reload does not keep the old state. Types read
// before the error stay in the lists.
bool ThingTypeManager::loadDat(const std::string& file, const Zrc::GameProfile& profile)
{
    m_datLoaded = false;
    m_datSignature = 0;
    m_contentRevision = 0;

    // Declared outside the try block so that the handler can name the file. It is still empty
    // there if finding the path is what failed.
    std::string fileName;
    try {
        fileName = g_resources.guessFilePath(file, "dat");
        readDat(fileName, profile);
    } catch (const std::exception& e) {
        g_logger.error("Failed to read dat '{}': {}'", fileName, e.what());
        return false;
    }

    m_datLoaded = true;
    // Called after the loaded flag is set, so a script reacting to it already finds the types in
    // place. Without a Lua state the load succeeds silently.
    if (g_lua.hasState())
        g_lua.callGlobalField("g_things", "onLoadDat", fileName);
    return true;
}

// The file is a 32-bit signature, one 16-bit count per category, then all types back to back. No
// type has a length or an offset, so a single field read with the wrong width spoils everything
// after it.
void ThingTypeManager::readDat(const std::string& fileName, const Zrc::GameProfile& profile)
{
    const FileStreamPtr stream = g_resources.openForReading(fileName);
    stream->loadIntoMemory();

    m_datSignature = stream->getU32();
    // Keeps the low 16 bits: a signature of 0x12345678 gives the revision 0x5678.
    m_contentRevision = static_cast<uint16_t>(m_datSignature);

    std::array<uint32_t, ThingCategoryInvalid> counts{};
    for (uint8_t category = 0; category < ThingCategoryInvalid; ++category) {
        // Really the highest id of the category: 500 makes a list of 501 entries, for ids 0 to
        // 500. All the counts come before the first type, hence two loops.
        counts[category] = stream->getU16();
        ThingTypeList& types = m_thingTypes[category];
        types.clear();
        // A count of 65535 makes 65536 entries; ids are walked with a wider counter.
        types.resize(counts[category] + 1, m_nullThingType);
    }

    for (uint8_t category = 0; category < ThingCategoryInvalid; ++category) {
        const uint32_t firstId = category == ThingCategoryItem ? FirstItemId : 1;
        ThingTypeList& types = m_thingTypes[category];
        // A count below the first id reads nothing, so an item count of 99 leaves only null types.
        for (uint32_t id = firstId; id <= counts[category]; ++id) {
            auto type = std::make_shared<ThingType>();
            type->readDat(static_cast<uint16_t>(id), static_cast<ThingCategory>(category), *stream, profile);
            // Stored only after a complete read. If readDat throws, this id and those after it
            // still hold the null type.
            types[id] = std::move(type);
        }
    }
}

bool ThingTypeManager::loadZrml(const std::string& file)
{
    std::string fileName;
    try {
        fileName = g_resources.guessFilePath(file, "zrml");
        applyOverrides(fileName);
    } catch (const std::exception& e) {
        g_logger.error("Failed to read dat zrml '{}': {}'", fileName, e.what());
        return false;
    }
    return true;
}

// Applies each value as it is met, so an error further down leaves the earlier overrides in force.
void ThingTypeManager::applyOverrides(const std::string& fileName)
{
    const ZRMLDocumentPtr doc = ZRMLDocument::parse(fileName, {});
    for (const ZRMLNodePtr& categoryNode : doc->getChildren()) {
        const std::optional<ThingCategory> category = overrideCategory(categoryNode->tag());
        if (!category)
            throw ZRMLException(*categoryNode, "not a valid thing category");

        for (const ZRMLNodePtr& idNode : categoryNode->getChildren()) {
            const auto id = stdext::castOrThrow<uint16_t>(idNode->tag());
            const ThingTypePtr& type = getThingType(id, *category);
            // Catches both an id beyond the list and an unfilled slot, such as an item below 100,
            // as both give the same shared pointer. Without it an override would change the null
            // type for all its users.
            if (type == m_nullThingType)
                throw ZRMLException(*idNode, "thing not found");

            for (const ZRMLNodePtr& attribute : idNode->getChildren()) {
                // Other tags are skipped without an error, unlike an unknown category or id.
                const std::string tag = attribute->tag();
                if (tag == "opacity")
                    type->setOpacity(attribute->value<float>());
                else if (tag == "image")
                    type->setCustomImage(attribute->valueAs<std::string>());
                else if (tag == "full-ground")
                    type->setFullGroundOverride(attribute->valueAs<bool>());
            }
        }
    }
}

void ThingTypeManager::logInvalidThingType(uint16_t id, uint8_t category) const
{
    g_logger.error("Invalid thing type client id {} in category {}", id, category);
}

// Does not throw: a bad id or category is logged and answered with the null type. The result
// refers to the list slot itself, so copy the pointer if it has to outlive a reload.
const ThingTypePtr& ThingTypeManager::getThingType(uint16_t id, uint8_t category) const
{
    if (category < ThingCategoryInvalid && id < m_thingTypes[category].size())
        return m_thingTypes[category][id];
    logInvalidThingType(id, category);
    return m_nullThingType;
}

const ThingTypeList& ThingTypeManager::getThingTypes(uint8_t category) const
{
    // Throws where getThingType falls back, since there is no list to return a reference to.
    if (category >= ThingCategoryInvalid)
        throw stdext::exception("invalid thing type category {}", category);
    return m_thingTypes[category];
}

ThingTypeList ThingTypeManager::findThingTypeByAttr(uint8_t attr, uint8_t category) const
{
    ThingTypeList found;
    if (category >= ThingCategoryInvalid)
        return found;
    for (const ThingTypePtr& type : m_thingTypes[category]) {
        // A script may have marked the shared null type: it is still no type.
        if (type && !type->isNull() && type->hasAttribute(attr))
            found.push_back(type);
    }
    return found;
}

const ThingTypeList& ThingTypeManager::getProficiencyThings()
{
    // The list is gathered on the first call after the flag is set and reused until then. The
    // reference returned sees its contents change when it is rebuilt.
    if (m_proficiencyListDirty) {
        m_proficiencyThings.clear();
        for (const ThingTypePtr& type : m_thingTypes[ThingCategoryItem]) {
            if (type && type->getProficiencyId() != 0)
                m_proficiencyThings.push_back(type);
        }
        m_proficiencyListDirty = false;
    }
    return m_proficiencyThings;
}

std::string ThingTypeManager::getCyclopediaItemName(uint16_t id) const
{
    const ThingTypePtr& type = getThingType(id, ThingCategoryItem);
    if (!type || type->isNull())
        return {};
    const std::string& marketName = type->getMarketData().name;
    // The market name wins, and the type's own name serves only when that is empty. An unknown id
    // has been logged by getThingType and gives an empty name.
    return marketName.empty() ? type->getName() : marketName;
}

const RaceType& ThingTypeManager::getRaceData(uint32_t raceId) const
{
    // Static, so the reference returned for an unknown id stays valid after the call.
    static const RaceType emptyRace;
    for (const RaceType& race : m_races) {
        if (race.raceId == raceId)
            return race;
    }
    return emptyRace;
}

std::vector<RaceType> ThingTypeManager::getRacesByName(const std::string& text) const
{
    std::vector<RaceType> found;
    for (const RaceType& race : m_races) {
        // Matches any part of the name and is case-sensitive: "rat" finds "cave rat" but not
        // "Rat". The races are returned as copies.
        if (race.name.find(text) != std::string::npos)
            found.push_back(race);
    }
    return found;
}
