#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/assets/RaceType.h"
#include "client/assets/ThingType.h"

// The registry of every thing type: one list per category, indexed by client
// id, and a shared null type for the ids that have none. It loads the types
// from a .dat file, applies override documents, and keeps the races of the
// static data and the asset catalog they are found through. Game objects look
// their type up each time they need it, so a reload is seen at once.
class ThingTypeManager
{
public:
    // Client start-up and shutdown.
    void init();
    void terminate();

    // Loaders: each reports failure by its result and one error line, and
    // leaves in place what was loaded before the failure. The profile's
    // client version and features decide the layout the files are read in.
    bool loadDat(const std::string& file, const Zrc::GameProfile& profile);
    // An asset directory (ending with "/"): its hash, sprite sheets and
    // appearances; with the hybrid-mode feature, the name of an appearances
    // file whose flags are added to the items of the .dat file loaded before.
    bool loadAppearances(const std::string& assetDirectory, const Zrc::GameProfile& profile);
    bool loadZrml(const std::string& file);
    bool loadStaticData(const std::string& assetDirectory);
    bool resolveProficienciesFile(const std::string& assetDirectory);
    std::string getProficienciesFile() const;

    bool isDatLoaded() const { return m_datLoaded; }
    uint32_t getDatSignature() const { return m_datSignature; }
    uint16_t getContentRevision() const { return m_contentRevision; }
    const std::string& getAppearancesHash() const { return m_appearancesHash; }

    // The type of an id, or the null type after an error line for an id or a
    // category out of range. The raw form answers none instead of the null
    // type: game objects call it each time they draw.
    const ThingTypePtr& getThingType(uint16_t id, uint8_t category) const;
    ThingType* getRawThingType(uint16_t id, uint8_t category) const
    {
        if (category < ThingCategoryInvalid && id < m_thingTypes[category].size()) [[likely]]
            return m_thingTypes[category][id].get();
        logInvalidThingType(id, category);
        return nullptr;
    }
    bool isValidThingTypeId(uint16_t id, uint8_t category) const
    {
        return category < ThingCategoryInvalid && id > 0 && id < m_thingTypes[category].size();
    }
    // Throws for a category of 4 or more.
    const ThingTypeList& getThingTypes(uint8_t category) const;
    // The types of the category that have the attribute, in id order; empty
    // for a category of 4 or more.
    ThingTypeList findThingTypeByAttr(uint8_t attr, uint8_t category) const;
    const ThingTypeList& getProficiencyThings();
    std::string getCyclopediaItemName(uint16_t id) const;

    const RaceType& getRaceData(uint32_t raceId) const;
    // The races of the static data in its order: monsters, then bosses.
    const std::vector<RaceType>& getRaces() const { return m_races; }
    // Races whose name holds the text, case counting.
    std::vector<RaceType> getRacesByName(const std::string& text) const;

    // The catalog of an asset directory (which ends with "/"), read once per
    // path and kept; errors propagate.
    const nlohmann::json& loadCatalog(const std::string& assetDirectory);
    void clearCatalogCache();

    ThingTypeManager();
    ~ThingTypeManager();
    ThingTypeManager(const ThingTypeManager&) = delete;
    ThingTypeManager& operator=(const ThingTypeManager&) = delete;

private:
    [[gnu::cold, gnu::noinline]] void logInvalidThingType(uint16_t id, uint8_t category) const;
    void readDat(const std::string& fileName, const Zrc::GameProfile& profile);
    void applyOverrides(const std::string& fileName);
    void readStaticData(const std::string& assetDirectory);
    void readAppearances(const std::string& assetDirectory, const Zrc::GameProfile& profile);
    void applyHybridAppearances(const std::string& file, const Zrc::GameProfile& profile);

    std::array<ThingTypeList, ThingCategoryInvalid> m_thingTypes;
    std::vector<RaceType> m_races;
    ThingTypePtr m_nullThingType;
    bool m_datLoaded = false;
    uint32_t m_datSignature = 0;
    uint16_t m_contentRevision = 0;
    std::string m_appearancesHash;
    std::string m_proficienciesFile;
    std::string m_catalogPath;
    std::unique_ptr<nlohmann::json> m_catalog;
    ThingTypeList m_proficiencyThings;
    bool m_proficiencyListDirty = true;
};

extern ThingTypeManager g_things;
