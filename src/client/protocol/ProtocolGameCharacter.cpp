// The character windows: the quest log and trackers, the kill tracker, the
// VIP list and its groups, tutorial hints, automap flags, the outfit window,
// exiva options and item information.
#include "client/protocol/ProtocolGame.h"

#include "client/protocol/ProtocolReading.h"

#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/world/Item.h"
#include "client/core/ThingValueCasts.h"
#include "framework/core/stdext/Exception.h"
#include "framework/lua/LuaContainerCasts.h"
#include "client/map/PositionValueCasts.h"
#include "framework/net/InputMessage.h"

using protocolreading::readIgnored;

namespace {

// The first two versions are equal but gate separate messages, the quest line and the automap
// flag, so either can change without the other.
constexpr uint16_t QuestMissionIdVersion = 1200;
constexpr uint16_t AutomapSubtypeVersion = 1200;
constexpr uint16_t OutfitWindowTypesVersion = 1281;
constexpr uint16_t TrackerSecondIdVersion = 1410;

// The first byte of a quest tracker message selects one of these two layouts. With any other value
// parseQuestTracker reads no further and raises no event.
constexpr uint8_t TrackerUpdate = 0;
constexpr uint8_t TrackerList = 1;
// An entry of this type carries a u32 the client has no use for.
constexpr uint8_t EntryWithExtra = 1;

bool isFrom(uint16_t version)
{
    return g_game.getClientVersion() >= version;
}

// Each list the outfit window ends with: a u8 count of (id, name).
std::vector<AppearanceEntry> readAppearances(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<AppearanceEntry> entries;
    entries.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        // The id is read into a local first because C++ does not fix the order in which arguments
        // are evaluated. With both reads inside the call, the string could be taken before the id.
        const uint16_t id = message->getU16();
        entries.emplace_back(id, message->getString());
    }
    return entries;
}

// The count is a u16 here, while readAppearances takes a u8, so the two helpers cannot stand in
// for each other.
std::vector<std::string> readStrings(const InputMessagePtr& message)
{
    const uint16_t count = message->getU16();
    std::vector<std::string> strings;
    strings.reserve(count);
    for (uint16_t i = 0; i < count; ++i)
        strings.push_back(message->getString());
    return strings;
}

}

void ProtocolGame::parseQuestLog(const InputMessagePtr& message)
{
    const uint16_t count = message->getU16();
    std::vector<QuestEntry> quests;
    quests.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t id = message->getU16();
        std::string name = message->getString();
        // Only one read is left among the arguments, so their order of evaluation does not matter.
        // The id and name were taken before it, as the message has them.
        quests.emplace_back(id, std::move(name), message->getU8() != 0);
    }
    g_game.processQuestLog(quests);
}

void ProtocolGame::parseQuestLine(const InputMessagePtr& message)
{
    const uint16_t questId = message->getU16();
    const uint8_t count = message->getU8();
    std::vector<QuestMission> missions;
    missions.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        // Clients before 1200 get no mission id, and the mission is stored with 0. In the message
        // the id comes first, though the entry takes it last.
        const uint16_t id = isFrom(QuestMissionIdVersion) ? message->getU16() : 0;
        std::string name = message->getString();
        missions.emplace_back(std::move(name), message->getString(), id);
    }
    g_game.processQuestLine(questId, missions);
}

void ProtocolGame::parseQuestTracker(const InputMessagePtr& message)
{
    const uint8_t kind = message->getU8();
    const bool secondId = isFrom(TrackerSecondIdVersion);
    if (kind == TrackerList) {
        const uint8_t value = message->getU8();
        const uint8_t count = message->getU8();
        std::vector<std::tuple<uint16_t, uint16_t, std::string, std::string, std::string>> entries;
        entries.reserve(count);
        for (uint8_t i = 0; i < count; ++i) {
            // In a list entry the u16 that each client gets comes first, and the one added with
            // client 1410 second. The tuple puts them the other way round, with 0 for the added
            // one on older clients.
            const uint16_t a = message->getU16();
            const uint16_t b = secondId ? message->getU16() : 0;
            std::string first = message->getString();
            std::string second = message->getString();
            entries.emplace_back(b, a, std::move(first), std::move(second), message->getString());
        }
        raiseGameEvent("onQuestTracker", value, entries);
    } else if (kind == TrackerUpdate) {
        // Here the added u16 comes before the other one, the reverse of a list entry, so the reads
        // of the two branches cannot be shared.
        const uint16_t b = secondId ? message->getU16() : 0;
        const uint16_t a = message->getU16();
        // Also present from client 1410 only. Older clients pass an empty string, so the event has
        // the same five arguments for each version.
        const std::string s = secondId ? message->getString() : std::string();
        const std::string first = message->getString();
        const std::string second = message->getString();
        raiseGameEvent("onUpdateQuestTracker", b, a, s, first, second);
    }
}

void ProtocolGame::parseKillTracker(const InputMessagePtr& message)
{
    const std::string name = message->getString();
    const Outfit outfit = getOutfit(message, false);
    const uint8_t count = message->getU8();
    std::vector<ItemPtr> items;
    items.reserve(count);
    // Each item is read by getItem, which moves the message on to the next one, so the items have
    // to be taken in sequence.
    for (uint8_t i = 0; i < count; ++i)
        items.push_back(getItem(message));
    raiseGameEvent("onKillTracker", name, outfit, items);
}

void ProtocolGame::parseAddVip(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const std::string name = g_game.capitalizeCreatureName(message->getStringView());
    // These defaults are what processAddVip receives when the client lacks the VIP details
    // feature, as the three fields are then missing from the message.
    std::string description;
    uint32_t icon = 0;
    bool notify = false;
    if (g_game.getFeature(Zrc::GameFeatureVipDetails)) {
        description = message->getString();
        icon = message->getU32();
        notify = message->getU8() != 0;
    }
    // The status sits between the optional details and the optional groups. It is read in any
    // case, and moving it would misread both.
    const uint8_t status = message->getU8();
    std::vector<uint8_t> groups;
    if (g_game.getFeature(Zrc::GameFeatureVipGroups)) {
        const uint8_t count = message->getU8();
        groups.reserve(count);
        for (uint8_t i = 0; i < count; ++i)
            groups.push_back(message->getU8());
    }
    g_game.processAddVip(id, name, status, description, icon, notify, groups);
}

void ProtocolGame::parseVipState(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    // Without this feature the message has no status byte, and its arrival alone stands for status
    // 1. Its counterpart is the first branch of parseVipGroupData, which reports status 0.
    const uint8_t status = g_game.getFeature(Zrc::GameFeaturePendingGame) ? message->getU8() : 1;
    g_game.processVipStateChange(id, status);
}

void ProtocolGame::parseVipGroupData(const InputMessagePtr& message)
{
    // Without groups the opcode tells that a VIP went offline.
    if (!g_game.getFeature(Zrc::GameFeatureVipGroups)) {
        // In this form the message is just the id of the VIP. The return keeps the group reading
        // below from running on past it.
        g_game.processVipStateChange(message->getU32(), 0);
        return;
    }
    const uint8_t count = message->getU8();
    std::vector<VipGroup> groups;
    groups.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t id = message->getU8();
        std::string name = message->getString();
        groups.emplace_back(id, std::move(name), message->getU8() != 0);
    }
    // One byte follows the last group. It is read as an argument here, which works because the
    // loop has already consumed all the groups.
    g_game.processVipGroupChange(groups, message->getU8());
}

void ProtocolGame::parseTutorialHint(const InputMessagePtr& message)
{
    g_game.processTutorialHint(message->getU8());
}

void ProtocolGame::parseAutomapFlag(const InputMessagePtr& message)
{
    // From client 1200 on a subtype byte comes first, and only subtype 0 has the layout read
    // below. Any other value throws before a position is read from data of another shape.
    if (isFrom(AutomapSubtypeVersion)) {
        const uint8_t subtype = message->getU8();
        if (subtype != 0)
            throw stdext::exception("ProtocolGame::parseAutomapFlag: unhandled cyclopedia map data subtype {}", subtype);
    }
    const Position position = getPosition(message);
    const uint8_t type = message->getU8();
    const std::string text = message->getString();
    // The && reads the last byte only when the feature is on. Without the feature a message can
    // only add a flag.
    const bool remove = g_game.getFeature(Zrc::GameFeatureAutomapRemove) && message->getU8() != 0;
    if (remove)
        g_game.processRemoveAutomapFlag(position, type, text);
    else
        g_game.processAddAutomapFlag(position, type, text);
}

// The parts come in a fixed order: current outfit, outfits, mounts, familiars, then the extra
// lists. Client version and features decide which are present and how wide their fields are. A
// part that is absent consumes nothing and is passed on as an empty list.
void ProtocolGame::parseOpenOutfitWindow(const InputMessagePtr& message)
{
    const bool typed = isFrom(OutfitWindowTypesVersion);
    // Has to be read before anything else, also because its mount decides whether four more bytes
    // must be skipped.
    const Outfit outfit = getOutfit(message, true);
    if (typed) {
        // Without a mount the four bytes a mount brings still come, later.
        if (outfit.getMount() == 0)
            readIgnored(message, 4);
        message->getU16();
    }

    std::vector<OutfitEntry> outfits;
    if (g_game.getFeature(Zrc::GameFeatureOutfitList)) {
        // Typed windows, from client 1281 on, count in a u16 and older ones in a u8. The mount
        // count below follows the same rule.
        const uint16_t count = typed ? message->getU16() : message->getU8();
        outfits.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t lookType = message->getU16();
            std::string name = message->getString();
            const uint8_t addons = message->getU8();
            uint8_t type = 0;
            if (typed) {
                type = message->getU8();
                // The type decides the length of the entry: type 1 brings four more bytes. Missing
                // them would make the next look type start in the wrong place.
                if (type == EntryWithExtra)
                    message->getU32();
            }
            outfits.emplace_back(lookType, std::move(name), addons, type);
        }
    } else {
        // Without the outfit list the message gives only the first and last look type, and the
        // entries are made up from that range with no name and no addons. A range from 128 to 134
        // gives 7 entries.
        const bool wide = g_game.getFeature(Zrc::GameFeatureWideLookType);
        // Held as int so that the loop below can step past the last value. A 16-bit counter would
        // wrap from 65535 to 0 and never end.
        const int first = wide ? message->getU16() : message->getU8();
        const int last = wide ? message->getU16() : message->getU8();
        // With a reversed range such as 5 to 3 the size would be -1, which turns into a huge
        // size_t and makes reserve throw. Skipping it leaves the loop to run zero times.
        if (first <= last)
            outfits.reserve(static_cast<size_t>(last - first + 1));
        for (int lookType = first; lookType <= last; ++lookType)
            outfits.emplace_back(static_cast<uint16_t>(lookType), std::string(), 0, 0);
    }

    std::vector<MountEntry> mounts;
    if (g_game.getFeature(Zrc::GameFeatureMounts)) {
        const uint16_t count = typed ? message->getU16() : message->getU8();
        mounts.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t id = message->getU16();
            std::string name = message->getString();
            uint8_t type = 0;
            if (typed) {
                type = message->getU8();
                if (type == EntryWithExtra)
                    message->getU32();
            }
            mounts.emplace_back(id, std::move(name), type);
        }
    }

    std::vector<AppearanceEntry> familiars;
    if (g_game.getFeature(Zrc::GameFeatureFamiliars)) {
        // This count is a u16 whether or not the window is typed, unlike those of outfits and
        // mounts.
        const uint16_t count = message->getU16();
        familiars.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t id = message->getU16();
            std::string name = message->getString();
            // The type byte is read for each familiar and not stored. It matters only for stepping
            // over the u32 that type 1 brings.
            if (message->getU8() == EntryWithExtra)
                message->getU32();
            familiars.emplace_back(id, std::move(name));
        }
    }

    // Typed windows have three more bytes at this point. They must be passed before the extra
    // lists, or the first count would be read from them.
    if (typed)
        readIgnored(message, 3);

    std::vector<AppearanceEntry> wings, auras, effects, shaders;
    if (g_game.getFeature(Zrc::GameFeatureOutfitExtras)) {
        // The four lists look alike in the message and only their order tells them apart, so these
        // calls must not be swapped.
        wings = readAppearances(message);
        auras = readAppearances(message);
        effects = readAppearances(message);
        shaders = readAppearances(message);
    }
    g_game.processOpenOutfitWindow(outfit, outfits, mounts, familiars, wings, auras, effects, shaders);
}

void ProtocolGame::parseExivaOptions(const InputMessagePtr& message)
{
    std::array<bool, 6> flags{};
    // Takes six bytes in order. The event below gets them as six separate arguments, so their
    // positions are part of what its handlers rely on.
    for (bool& flag : flags)
        flag = message->getU8() != 0;
    // Read into locals and not inside the event call, where the order of evaluation is not fixed
    // and the lists could change places.
    const std::vector<std::string> first = readStrings(message);
    const std::vector<std::string> second = readStrings(message);
    const std::vector<std::string> third = readStrings(message);
    const std::vector<std::string> fourth = readStrings(message);
    raiseGameEvent("onReceiveExivaOptions", flags[0], flags[1], flags[2], flags[3], flags[4], flags[5], first, second,
                   third, fourth);
}

void ProtocolGame::parseItemInfo(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    const bool wideCount = g_game.getFeature(Zrc::GameFeatureWideCounts);
    std::vector<std::tuple<ItemPtr, std::string>> entries;
    entries.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint16_t id = message->getU16();
        // The amount takes one or two bytes depending on the feature. The wrong width would shift
        // the text that follows and all later entries.
        const uint16_t amount = wideCount ? message->getU16() : message->getU8();
        ItemPtr item = Item::create(id);
        // Has to come before the move below, which leaves this pointer empty.
        item->setCount(amount);
        entries.emplace_back(std::move(item), message->getString());
    }
    raiseGameEvent("onItemInfo", entries);
}
