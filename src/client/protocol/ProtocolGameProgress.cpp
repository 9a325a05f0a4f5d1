// The character-progression windows: the wheel, weapon proficiency and a
// page of the highscores. Nothing is kept: each message becomes one event.
#include "client/protocol/ProtocolGame.h"

#include "client/assets/ThingCategory.h"
#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/game/TrackerValueCasts.h"
#include "framework/core/Logger.h"
#include "framework/lua/LuaContainerCasts.h"
#include "framework/net/InputMessage.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Scroll records in the wheel message can carry one more byte from this protocol version on;
// parseOpenWheelWindow tests it per scroll.
constexpr uint16_t ScrollExtraPointsVersion = 1500;
constexpr uint16_t AchievementPointsVersion = 1510;
constexpr size_t WheelSlots = 36;
// The category of an item without a named market entry.
constexpr uint16_t DefaultMarketCategory = 32;

// Guards the optional fields. When the message has already ended, such a field counts as absent
// and no read is tried.
bool hasUnread(const InputMessagePtr& message)
{
    return message->getUnreadSize() > 0;
}

// Reads a count byte, then that many pairs of position and value, so three pairs take 1 + 3 * 2 =
// 7 bytes. The count is at most 255, so the one-byte index ends the loop before it could wrap. A
// count of zero gives an empty map.
std::map<uint8_t, uint8_t> readUpgrades(const InputMessagePtr& message)
{
    std::map<uint8_t, uint8_t> upgrades;
    const uint8_t count = message->getU8();
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t position = message->getU8();
        // A position given twice keeps its last value.
        upgrades[position] = message->getU8();
    }
    return upgrades;
}

}

// Reads the fields strictly in wire order, since none of them carries a tag or a length. A field
// that is read too much or too little shifts all that follow, so values without a use here are
// still taken off the message.
void ProtocolGame::parseOpenWheelWindow(const InputMessagePtr& message)
{
    const uint32_t playerId = message->getU32();
    const uint8_t canView = message->getU8();
    // A refusal ends after this byte. The event is still raised, with the same thirteen arguments
    // in the same places as at the end of the method, so a handler needs one signature and can
    // tell the cases apart by the zero in second place.
    if (canView == 0) {
        g_logger.debug("[ProtocolGame::parseOpenWheelWindow] player {} cannot open the wheel", playerId);
        raiseGameEvent("onDestinyWheel", playerId, 0, 0, 0, 0, 0, std::vector<uint16_t>{}, std::vector<uint16_t>{},
                       std::vector<uint16_t>{}, std::vector<WheelGem>{}, std::map<uint8_t, uint8_t>{},
                       std::map<uint8_t, uint8_t>{}, 0);
        return;
    }

    const uint8_t changeState = message->getU8();
    const uint8_t vocation = message->getU8();
    const uint16_t points = message->getU16();
    const uint16_t extraPoints = message->getU16();
    std::vector<uint16_t> slots;
    // The slots come without a count: 36 values of two bytes, 72 bytes in all. Room can be set
    // aside because the size is a constant and not a number from the message.
    slots.reserve(WheelSlots);
    for (size_t slot = 0; slot < WheelSlots; ++slot)
        slots.push_back(message->getU16());

    const uint16_t protocol = g_game.getProtocolVersion();
    const uint16_t scrollCount = message->getU16();
    std::vector<uint16_t> scrolls;
    for (uint16_t i = 0; i < scrollCount; ++i) {
        scrolls.push_back(message->getU16());
        // The extra byte is logged and goes no further, but it must be read, or the next scroll id
        // would start one byte early. The version decides whether the byte belongs to the layout;
        // hasUnread stops the read at the end of the message.
        if (protocol >= ScrollExtraPointsVersion && hasUnread(message)) {
            const uint8_t extra = message->getU8();
            g_logger.debug("  [Scroll {}] id={} extraPoints={}", i, scrolls.back(), extra);
        }
    }
    if (g_game.getFeature(Zrc::GameFeatureHarmony) && hasUnread(message)) {
        const uint8_t flag = message->getU8();
        g_logger.debug("[ProtocolGame::parseOpenWheelWindow] flag={}", flag);
    }
    // Two bytes are taken and dropped so that the count of active gems is read from its own place.
    if (g_game.getFeature(Zrc::GameFeatureSoulseals))
        message->getU16();

    const uint8_t activeCount = message->getU8();
    std::vector<uint16_t> activeGems;
    for (uint8_t i = 0; i < activeCount; ++i)
        activeGems.push_back(message->getU16());

    const uint16_t revealedCount = message->getU16();
    std::vector<WheelGem> gems;
    for (uint16_t i = 0; i < revealedCount; ++i) {
        WheelGem gem;
        gem.gemId = message->getU16();
        gem.locked = message->getU8();
        gem.domain = message->getU8();
        gem.type = message->getU8();
        gem.lesserBonus = message->getU8();
        // The type sets the length of the record: six bytes for type 0, seven for type 1, eight
        // from type 2 up. A bonus that is not sent keeps the value a fresh WheelGem has.
        if (gem.type >= 1)
            gem.regularBonus = message->getU8();
        if (gem.type >= 2)
            gem.supremeBonus = message->getU8();
        gems.push_back(gem);
    }

    // Both maps have the same layout, so nothing but the order of these two calls tells basic from
    // supreme. Swapping them would still parse but exchange the meanings.
    const std::map<uint8_t, uint8_t> basicUpgrades = readUpgrades(message);
    const std::map<uint8_t, uint8_t> supremeUpgrades = readUpgrades(message);
    if (protocol >= AchievementPointsVersion && hasUnread(message)) {
        const uint8_t achievementPoints = message->getU8();
        g_logger.debug("[ProtocolGame::parseOpenWheelWindow] achievement points={}", achievementPoints);
    }

    if (hasUnread(message)) {
        // Their layout is unknown: whatever follows in this message is lost.
        const int left = message->getUnreadSize();
        std::string bytes;
        bytes.reserve(static_cast<size_t>(left) * 3);
        static constexpr char Digits[] = "0123456789abcdef";
        while (hasUnread(message)) {
            const uint8_t byte = message->getU8();
            // The high half of the byte comes first: 0x4F becomes "4f" and a space. That makes
            // three characters for each byte, the factor used in the reserve above.
            bytes += Digits[byte >> 4];
            bytes += Digits[byte & 0xF];
            bytes += ' ';
        }
        g_logger.warning("[ProtocolGame::parseOpenWheelWindow] {} bytes left over were discarded after the wheel "
                         "window was parsed",
                         left);
        g_logger.warning("[ProtocolGame::parseOpenWheelWindow] discarded bytes: {}", bytes);
    }

    raiseGameEvent("onDestinyWheel", playerId, canView, changeState, vocation, points, extraPoints, slots, scrolls,
                   activeGems, gems, basicUpgrades, supremeUpgrades, 0);
}

void ProtocolGame::parseWeaponProficiency(const InputMessagePtr& message)
{
    const uint16_t itemId = message->getU16();
    const uint32_t experience = message->getU32();
    const uint8_t count = message->getU8();
    std::vector<std::vector<uint8_t>> perks;
    // Each perk is two bytes on the wire and becomes an inner vector of two elements, in the order
    // read.
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t first = message->getU8();
        perks.push_back({first, message->getU8()});
    }
    // The default stands unless the id is valid, its type is not null and its market name is not
    // empty. The id is checked first, so an id the loaded assets do not have never reaches the
    // lookup.
    uint16_t category = DefaultMarketCategory;
    if (g_things.isValidThingTypeId(itemId, ThingCategoryItem)) {
        const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
        if (type && !type->isNull() && !type->getMarketData().name.empty())
            category = type->getMarketData().category;
    }
    raiseGameEvent("onWeaponProficiency", itemId, experience, perks, category);
}

void ProtocolGame::parseWeaponProficiencyExperience(const InputMessagePtr& message)
{
    const uint16_t itemId = message->getU16();
    const uint32_t experience = message->getU32();
    const bool flag = message->getU8() != 0;
    raiseGameEvent("onWeaponProficiencyExperience", itemId, experience, flag);
}

void ProtocolGame::parseHighscores(const InputMessagePtr& message)
{
    // A first byte other than zero ends the parsing: the rest is left unread and the game is told
    // nothing, so whatever page it had stays as it was.
    if (message->getU8() != 0)
        return;
    message->getU8();
    const std::string world = message->getString();
    const std::string secondWorld = message->getString();
    const uint8_t worldByte = message->getU8();
    const uint8_t secondWorldByte = message->getU8();

    const uint8_t vocationCount = message->getU8();
    std::vector<std::tuple<uint32_t, std::string>> vocations;
    // The skipped first entry must still be read in full, id and string, to reach the second. A
    // count of 5 thus gives four vocations, and a count of 0 or 1 gives an empty list.
    for (uint8_t i = 0; i < vocationCount; ++i) {
        const uint32_t id = message->getU32();
        std::string name = message->getString();
        // The first entry is not passed on.
        if (i > 0)
            vocations.emplace_back(id, std::move(name));
    }
    message->getU32();

    const uint8_t categoryCount = message->getU8();
    std::vector<std::tuple<uint8_t, std::string>> categories;
    for (uint8_t i = 0; i < categoryCount; ++i) {
        // The id is read in a statement of its own. As two arguments of one call, the reads could
        // run in either order and mix up the id and the string.
        const uint8_t id = message->getU8();
        categories.emplace_back(id, message->getString());
    }
    message->getU8();
    const uint16_t page = message->getU16();
    const uint16_t pageCount = message->getU16();

    const uint8_t entryCount = message->getU8();
    std::vector<HighscoreEntry> entries;
    for (uint8_t i = 0; i < entryCount; ++i) {
        // The fields go into locals before the entry is built, because C++ does not fix the order
        // in which arguments are evaluated. The strings are then moved, not copied.
        const uint32_t rank = message->getU32();
        std::string name = message->getString();
        std::string title = message->getString();
        const uint8_t vocation = message->getU8();
        std::string entryWorld = message->getString();
        const uint16_t level = message->getU16();
        const uint8_t flag = message->getU8();
        const uint64_t points = message->getU64();
        entries.emplace_back(rank, std::move(name), std::move(title), vocation, std::move(entryWorld), level, flag,
                             points);
    }
    for (int i = 0; i < 3; ++i)
        message->getU8();
    const uint32_t updateTime = message->getU32();
    // Called after the last field has been read, so the game gets the page in one piece and not
    // entry by entry.
    g_game.processProcessHighscores(world, secondWorld, worldByte, secondWorldByte, vocations, categories, page,
                                    pageCount, entries, updateTime);
}
