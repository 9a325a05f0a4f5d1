// The thing-type manager's loading of an asset directory's appearances: the
// hash for the login, the sprite sheets of the catalog and the four category
// lists, or in hybrid mode the flags of the items of a .dat file.
#include "client/assets/ThingTypeManager.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "client/assets/SpriteAppearances.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/resources/ResourceManager.h"
#include "protobuf/appearances.pb.h"

namespace appearances = talvuren::protobuf::appearances;

namespace {

// Answers a shared null for an absent key, so callers test one value's type and treat a missing
// key like a key of the wrong type. The null is static because the result is a reference, which
// must outlive the call.
const nlohmann::json& catalogValue(const nlohmann::json& entry, const char* key)
{
    static const nlohmann::json null;
    const auto it = entry.find(key);
    return it == entry.end() ? null : *it;
}

std::string catalogText(const nlohmann::json& entry, const char* key)
{
    const nlohmann::json& value = catalogValue(entry, key);
    if (!value.is_string())
        throw stdext::exception("the catalog key '{}' is not a text", key);
    return value.get<std::string>();
}

// A whole number of the catalog in the range of a sprite id.
int32_t catalogInt(const nlohmann::json& entry, const char* key)
{
    // Whole numbers and fractions take separate branches, and a number that fits neither falls
    // through to the range error at the end. A fraction is cut towards zero, so 12.7 gives 12,
    // while 3000000000 exceeds 2147483647 and throws.
    const nlohmann::json& value = catalogValue(entry, key);
    constexpr double Low = std::numeric_limits<int32_t>::min();
    constexpr double High = std::numeric_limits<int32_t>::max();
    if (value.is_number_integer()) {
        // The sign decides which 64-bit type the value is compared in. A huge unsigned number read
        // as signed could turn negative and pass the lower bound.
        const bool negative = !value.is_number_unsigned() && value.get<int64_t>() < 0;
        if (negative ? value.get<int64_t>() >= Low : value.get<uint64_t>() <= High)
            return static_cast<int32_t>(value.get<int64_t>());
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        if (number >= Low && number <= High)
            return static_cast<int32_t>(number);
    } else {
        throw stdext::exception("the catalog key '{}' is not a number", key);
    }
    throw stdext::exception("the catalog key '{}' is out of range", key);
}

// Reads and decodes a whole appearances file. The caller passes the failure text, so a broken
// hybrid file and a broken catalog file give different error lines.
appearances::Appearances parseAppearances(const std::string& path, const char* failure)
{
    appearances::Appearances parsed;
    if (!parsed.ParseFromString(g_resources.readFileContents(path)))
        throw stdext::exception("{}", failure);
    return parsed;
}

}

// Works in two independent steps: a missing hash costs only a warning and a fixed placeholder
// text, while a failure in the appearances themselves makes the result false. The exceptions
// thrown by the helpers all end here and none reaches the calling script.
bool ThingTypeManager::loadAppearances(const std::string& assetDirectory, const Zrc::GameProfile& profile)
{
    try {
        m_appearancesHash = g_resources.readFileContents(
            g_resources.resolvePath(g_resources.guessFilePath(assetDirectory + "assets", "json.sha256")));
    } catch (const std::exception& e) {
        m_appearancesHash = "appearancesHash";
        g_logger.warning("Cannot load asset hash identifier from assets.json.sha256: {}", e.what());
    }

    try {
        if (profile.has(Zrc::GameFeatureAssetHybridMode))
            applyHybridAppearances(assetDirectory, profile);
        else
            readAppearances(assetDirectory, profile);
    } catch (const std::exception& e) {
        g_logger.error("Failed to load '{}' (Appearances): {}", assetDirectory, e.what());
        return false;
    }
    return true;
}

// Changes types in place and neither creates nor replaces any, so the item list must be filled
// beforehand. An appearance without a matching item is passed over.
void ThingTypeManager::applyHybridAppearances(const std::string& file, const Zrc::GameProfile& profile)
{
    const appearances::Appearances parsed = parseAppearances(
        g_resources.resolvePath(g_resources.guessFilePath(file, "dat")), "Couldn't parse appearances.dat.");
    for (const appearances::Appearance& appearance : parsed.object()) {
        // The check comes before the narrowing cast: id 65636 cut to 16 bits would be 100 and
        // would put its flags on the wrong item.
        if (appearance.id() > std::numeric_limits<uint16_t>::max())
            throw stdext::exception("appearance id {} is out of range", appearance.id());
        ThingType* type = getRawThingType(static_cast<uint16_t>(appearance.id()), ThingCategoryItem);
        // An id past the end of the list gives no pointer, and a gap in the list gives the null
        // type. That one object is shared by all gaps, so flags written to it would show up on
        // every missing id.
        if (type && !type->isNull())
            type->applyAppearanceFlags(appearance.flags(), profile);
    }
}

void ThingTypeManager::readAppearances(const std::string& assetDirectory, const Zrc::GameProfile& profile)
{
    g_spriteAppearances.unload();
    int64_t highestSpriteId = 0;
    std::string appearancesFile;

    // The reference points into the manager's cached catalog. It stays valid only while nothing in
    // this method clears the cache or loads the catalog of another directory.
    const nlohmann::json& catalog = loadCatalog(assetDirectory);
    if (!catalog.is_array())
        throw stdext::exception("the asset catalog is not a list");
    for (const nlohmann::json& entry : catalog) {
        if (!entry.is_object())
            continue;
        const nlohmann::json& type = catalogValue(entry, "type");
        // Entries without a text type are skipped, but an entry of a known type with a bad key
        // throws and ends the load.
        if (!type.is_string())
            continue;
        if (type == "appearances") {
            appearancesFile = catalogText(entry, "file");
        } else if (type == "sprite") {
            int32_t lastId = catalogInt(entry, "lastspriteid");
            std::string file = catalogText(entry, "file");
            const int32_t spriteType = catalogInt(entry, "spritetype");
            const int32_t firstId = catalogInt(entry, "firstspriteid");
            // Checked before the sheet is made, so the arithmetic below starts from a range that
            // is not negative and holds at least one id.
            if (firstId < 0 || lastId < firstId)
                throw stdext::exception("sprite sheet '{}' has the id range {} to {}", file, firstId, lastId);
            auto sheet = std::make_shared<SpriteSheet>(firstId, lastId, spriteType, std::move(file));
            // Computed in 64 bits because a first id near the 32-bit limit plus the capacity would
            // overflow. A sheet with room for 36 sprites that starts at 100 ends at 135, so a
            // stated last id of 143 is lowered to 135.
            const int64_t lastFitting = int64_t{firstId} + sheet->getCapacity() - 1;
            if (lastFitting < lastId) {
                g_logger.debug("Sprite sheet '{}' lastspriteid {} exceeds capacity {}, clamping to {}", sheet->file,
                               lastId, lastFitting, lastFitting);
                lastId = static_cast<int32_t>(lastFitting);
                // The sheet was built with the stated last id and has to be corrected along with
                // the local copy, which feeds the highest id below.
                sheet->lastId = lastId;
            }
            g_spriteAppearances.addSpriteSheet(std::move(sheet));
            highestSpriteId = std::max<int64_t>(highestSpriteId, lastId);
        }
    }
    // The count is one more than the highest id, since ids count from 0: a highest id of 135 gives
    // 136. The sum is capped because the highest id may itself be the largest 32-bit number.
    g_spriteAppearances.setSpritesCount(
        static_cast<int32_t>(std::min<int64_t>(highestSpriteId + 1, std::numeric_limits<int32_t>::max())));
    g_spriteAppearances.setPath(assetDirectory);

    const appearances::Appearances parsed =
        parseAppearances(g_resources.resolvePath(assetDirectory + appearancesFile), "Couldn't parse appearances lib.");
    // The position in this array is the category number, which the loop below casts to
    // ThingCategory and uses as the index of m_thingTypes. The order must therefore match that
    // enumeration.
    const google::protobuf::RepeatedPtrField<appearances::Appearance>* lists[ThingCategoryInvalid] = {
        &parsed.object(), &parsed.outfit(), &parsed.effect(), &parsed.missile()};
    for (uint8_t category = 0; category < ThingCategoryInvalid; ++category) {
        // The list is sized by a first pass, as the appearances need not come in id order.
        uint32_t highest = 0;
        for (const appearances::Appearance& appearance : *lists[category])
            highest = std::max(highest, appearance.id());
        // Ids are 16 bits everywhere else: a larger one is no appearance.
        if (highest > std::numeric_limits<uint16_t>::max())
            throw stdext::exception("appearance id {} is out of range", highest);

        ThingTypeList& types = m_thingTypes[category];
        // Each slot starts as the null type, so ids absent from the file still have a type to
        // answer with. Ids 100 and 103 alone give 104 slots, and an empty category gives one, for
        // id 0.
        types.assign(highest + 1, m_nullThingType);
        for (const appearances::Appearance& appearance : *lists[category]) {
            auto type = std::make_shared<ThingType>();
            type->readAppearance(static_cast<uint16_t>(appearance.id()), static_cast<ThingCategory>(category),
                                 appearance, profile);
            // If an id appears twice, the later appearance replaces the earlier one.
            types[appearance.id()] = std::move(type);
        }
    }
    // Reached only when all four categories were read without an exception.
    m_datLoaded = true;
    m_proficiencyListDirty = true;
}
