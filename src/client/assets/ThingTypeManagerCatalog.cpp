// The parts of the thing-type manager that read an asset directory: its
// catalog, the static data with the races, and the proficiencies file.
#include "client/assets/ThingTypeManager.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "client/core/SessionProfile.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/resources/ResourceManager.h"
#include "protobuf/staticdata.pb.h"

namespace {

// The file of the last catalog entry of a type, or none. Only objects with a
// text "type" are entries of a type; an entry of the asked type must name its
// file with a text "file".
std::optional<std::string> catalogFile(const nlohmann::json& catalog, std::string_view type)
{
    // Looping over a JSON object would visit its values, so a catalog of the wrong shape is
    // refused here instead of looking like one without entries.
    if (!catalog.is_array())
        throw stdext::exception("the asset catalog is not a list");
    std::optional<std::string> file;
    for (const nlohmann::json& entry : catalog) {
        if (!entry.is_object())
            continue;
        const auto entryType = entry.find("type");
        if (entryType == entry.end() || !entryType->is_string() || entryType->get_ref<const std::string&>() != type)
            continue;
        const auto entryFile = entry.find("file");
        if (entryFile == entry.end() || !entryFile->is_string())
            throw stdext::exception("the catalog entry of type '{}' has no file name", type);
        // The loop goes on after a match, so a later entry of the same type wins, and a malformed
        // one throws even when an earlier entry was good.
        file = entryFile->get<std::string>();
    }
    return file;
}

Outfit raceOutfit(const talvuren::protobuf::staticdata::Outfit& look)
{
    Outfit outfit;
    // An item shown as the look is all there is to it.
    if (look.lookitem() != 0) {
        outfit.setAuxType(static_cast<uint16_t>(look.lookitem()));
        return outfit;
    }
    outfit.setType(static_cast<uint16_t>(look.looktype()));
    outfit.setAddons(static_cast<uint8_t>(look.lookaddons()));
    // Without a colours message its fields would read as the protobuf defaults. The test leaves
    // the outfit's own initial colours in place instead.
    if (look.has_colors()) {
        outfit.setHead(static_cast<uint8_t>(look.colors().head()));
        outfit.setBody(static_cast<uint8_t>(look.colors().body()));
        outfit.setLegs(static_cast<uint8_t>(look.colors().legs()));
        outfit.setFeet(static_cast<uint8_t>(look.colors().feet()));
    }
    return outfit;
}

RaceType raceOf(const talvuren::protobuf::staticdata::Creature& creature, bool boss)
{
    RaceType race;
    race.raceId = creature.raceid();
    race.name = creature.name();
    race.category = creature.category();
    // Kept beside the category because an unset protobuf field reads as its default value, which
    // could not be told from a category that was sent.
    race.hasCategory = creature.has_category();
    race.outfit = raceOutfit(creature.outfit());
    race.boss = boss;
    return race;
}

}

// The cache holds one catalog and is keyed by the resolved path. Asking for another directory
// replaces it, which ends the life of references returned earlier.
const nlohmann::json& ThingTypeManager::loadCatalog(const std::string& assetDirectory)
{
    const std::string path =
        g_resources.resolvePath(g_resources.guessFilePath(assetDirectory + "catalog-content", "json"));
    // The file is not read again while the path stays the same, so a catalog changed on disk is
    // seen only after clearCatalogCache or a load from another path.
    if (m_catalog && path == m_catalogPath)
        return *m_catalog;

    // Parsed into a local first: a read or parse error throws before the members change, so the
    // old catalog and its path still belong together. The last two arguments make syntax errors
    // throw and refuse comments in the JSON.
    auto catalog = std::make_unique<nlohmann::json>(
        nlohmann::json::parse(g_resources.readFileContents(path), nullptr, true, false));
    m_catalog = std::move(catalog);
    m_catalogPath = path;
    return *m_catalog;
}

// References obtained from loadCatalog are invalid after this call.
void ThingTypeManager::clearCatalogCache()
{
    m_catalog.reset();
    m_catalogPath.clear();
}

bool ThingTypeManager::loadStaticData(const std::string& assetDirectory)
{
    try {
        readStaticData(assetDirectory);
    } catch (const std::exception& e) {
        g_logger.error("Failed to load '{}' (StaticData): {}", assetDirectory, e.what());
        return false;
    }
    return true;
}

void ThingTypeManager::readStaticData(const std::string& assetDirectory)
{
    const std::optional<std::string> file = catalogFile(loadCatalog(assetDirectory), "staticdata");
    if (!file)
        throw stdext::exception("the asset catalog has no entry of type 'staticdata'");

    // Decoding finishes before the old races are dropped, so a missing or broken file leaves the
    // previous list usable.
    talvuren::protobuf::staticdata::Staticdata data;
    if (!data.ParseFromString(g_resources.readFileContents(g_resources.resolvePath(assetDirectory + *file))))
        throw stdext::exception("Couldn't parse staticdata lib.");

    m_races.clear();
    m_races.reserve(static_cast<size_t>(data.monsters_size()) + static_cast<size_t>(data.bosses_size()));
    for (const auto& monster : data.monsters())
        m_races.push_back(raceOf(monster, false));
    for (const auto& boss : data.bosses())
        m_races.push_back(raceOf(boss, true));
}

// Finding no file is an ordinary outcome here: a missing feature, entry or file and a broken
// catalog all give false without a log line.
bool ThingTypeManager::resolveProficienciesFile(const std::string& assetDirectory)
{
    // Cleared before the first return, so a false result cannot leave the path of a directory
    // resolved earlier.
    m_proficienciesFile.clear();
    if (!Zrc::sessionProfile().has(Zrc::GameFeatureProficiencies))
        return false;
    try {
        const std::optional<std::string> file = catalogFile(loadCatalog(assetDirectory), "proficiencies");
        if (!file)
            return false;
        const std::string path = assetDirectory + *file;
        if (!g_resources.fileExists(path))
            return false;
        m_proficienciesFile = path;
        return true;
    } catch (const std::exception&) {
        m_proficienciesFile.clear();
        return false;
    }
}

// Checks the feature and the file again at each call, since either may have changed after the path
// was resolved. The answer is an empty string when there is nothing to read.
std::string ThingTypeManager::getProficienciesFile() const
{
    if (!Zrc::sessionProfile().has(Zrc::GameFeatureProficiencies) || m_proficienciesFile.empty() ||
        !g_resources.fileExists(m_proficienciesFile))
        return {};
    return m_proficienciesFile;
}
