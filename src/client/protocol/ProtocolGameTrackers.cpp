// The tracker and analyser windows: loot, supply, impact, imbuements and the
// party; the bless dialog, resting areas, passive data, the cyclopedia
// tracker and store offer descriptions. Each message becomes one event; the
// party analyser is raised at most once a second.
#include "client/protocol/ProtocolGame.h"

#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/game/TrackerValueCasts.h"
#include "client/world/Item.h"
#include "framework/core/stdext/Time.h"
#include "framework/lua/LuaContainerCasts.h"
#include "framework/net/InputMessage.h"

#include <tuple>
#include <vector>

namespace {

// The kind byte of an impact message decides what follows its value: kind 1 adds one byte, kind 2
// adds one byte and then a text, and other kinds add nothing.
constexpr uint8_t ImpactWithByte = 1;
constexpr uint8_t ImpactWithText = 2;
constexpr uint8_t PassiveValues = 0;
constexpr uint8_t PassiveTwoBytes = 1;
// From client version 1320 on, the cyclopedia tracker message starts with one more byte, before
// the entry count.
constexpr uint16_t CyclopediaTrackerByteVersion = 1320;
// In milliseconds, as stdext::steadyMillis counts; a clock given to setSteadyClock has to use the
// same unit.
constexpr int64_t PartyAnalyzerInterval = 1000;
// A member's id, highlight and four totals.
constexpr size_t PartyMemberBytes = 4 + 1 + 4 * 8;

// A party analyser that comes too soon is still read whole and checked, but
// nothing is kept: the server may send them faster than the window is redrawn.
void skipPartyAnalyzer(InputMessage& message)
{
    // These reads mirror parsePartyAnalyzer field by field: two 32-bit values, a byte, the member
    // count, the members, then the optional names. A change to the layout there has to be made
    // here too, or a skipped message ends at the wrong byte.
    message.getU32();
    message.getU32();
    message.getU8();
    // One member takes 37 bytes (4 + 1 + 32), so a party of five is stepped over as 185 bytes.
    const uint8_t memberCount = message.getU8();
    // Every member takes the same bytes: the message holding them all, they
    // are stepped over at once; else they are read until the one it cuts off.
    if (!message.trySkip(size_t{memberCount} * PartyMemberBytes)) {
        for (uint8_t i = 0; i < memberCount; ++i) {
            message.getU32();
            message.getU8();
            for (int total = 0; total < 4; ++total)
                message.getU64();
        }
    }
    // The names come only when this byte is not zero. Their strings vary in length, so they cannot
    // be skipped as one block like the members.
    if (message.getU8() != 0) {
        const uint8_t nameCount = message.getU8();
        for (uint8_t i = 0; i < nameCount; ++i) {
            message.getU32();
            message.skipString();
        }
    }
}

}

void ProtocolGame::setSteadyClock(std::function<int64_t()> clock)
{
    // An empty function brings back the default, because parsePartyAnalyzer falls back to
    // stdext::steadyMillis when no clock is set.
    m_steadyClock = std::move(clock);
}

void ProtocolGame::parseLootStats(const InputMessagePtr& message)
{
    // The item and the name are read in statements of their own: C++ leaves the order in which
    // call arguments are evaluated open, so two reads inside the raiseGameEvent call could swap.
    const ItemPtr item = getItem(message);
    const std::string name = message->getString();
    raiseGameEvent("onLootStats", item, name);
}

void ProtocolGame::parseSupplyTracker(const InputMessagePtr& message)
{
    raiseGameEvent("onSupplyTracker", message->getU16());
}

void ProtocolGame::parseImpactTracker(const InputMessagePtr& message)
{
    const uint8_t kind = message->getU8();
    const uint32_t value = message->getU32();
    // The event gets four arguments whatever the kind; a part that the kind does not carry stays 0
    // or empty.
    uint8_t extra = 0;
    std::string text;
    if (kind == ImpactWithByte || kind == ImpactWithText)
        extra = message->getU8();
    // Kind 2 passes both tests, so its byte is read above before its text; kind 1 stops after the
    // byte.
    if (kind == ImpactWithText)
        text = message->getString();
    raiseGameEvent("onImpactTracker", kind, value, extra, text);
}

void ProtocolGame::parseRestingAreaState(const InputMessagePtr& message)
{
    const uint8_t first = message->getU8();
    const uint8_t second = message->getU8();
    const std::string text = message->getString();
    raiseGameEvent("onRestingAreaState", first, second, text);
}

void ProtocolGame::parseBlessDialog(const InputMessagePtr& message)
{
    BlessDialogData dialog;
    dialog.totalBless = message->getU8();
    // The total is both a field of the dialog and the number of records that follow, so at 0 the
    // loop is passed over and the premium byte comes next. The 8-bit counter is wide enough: at a
    // total of 255 it stops on reaching 255, before it could wrap.
    for (uint8_t i = 0; i < dialog.totalBless; ++i) {
        BlessData bless;
        bless.blessBitwise = message->getU16();
        bless.playerBlessCount = message->getU8();
        bless.store = message->getU8();
        dialog.blesses.push_back(bless);
    }
    dialog.premium = message->getU8();
    dialog.promotion = message->getU8();
    dialog.pvpMinXpLoss = message->getU8();
    dialog.pvpMaxXpLoss = message->getU8();
    dialog.pveExpLoss = message->getU8();
    dialog.equipPvpLoss = message->getU8();
    dialog.equipPveLoss = message->getU8();
    dialog.skull = message->getU8();
    dialog.aol = message->getU8();
    // The log has its own count, separate from the blesses, and is the last part of the message.
    const uint8_t logCount = message->getU8();
    for (uint8_t i = 0; i < logCount; ++i) {
        BlessLogEntry log;
        log.timestamp = message->getU32();
        log.colorMessage = message->getU8();
        log.historyMessage = message->getString();
        dialog.logs.push_back(std::move(log));
    }
    raiseGameEvent("onUpdateBlessDialog", dialog);
}

void ProtocolGame::parsePassiveData(const InputMessagePtr& message)
{
    // This byte is dropped, but it has to be read, since the kind stands behind it.
    message->getU8();
    const uint8_t kind = message->getU8();
    if (kind == PassiveValues) {
        const uint32_t first = message->getU32();
        const uint32_t second = message->getU32();
        const bool flag = message->getU8() != 0;
        raiseGameEvent("onPassiveData", first, second, flag);
    } else if (kind == PassiveTwoBytes) {
        // Kind 1 raises no event; its two bytes are read just to leave the message at its end. For
        // a kind other than 0 and 1 nothing more is read.
        message->getU8();
        message->getU8();
    }
}

void ProtocolGame::parseImbuementTracker(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<ImbuementTrackerEntry> entries;
    for (uint8_t i = 0; i < count; ++i) {
        ImbuementTrackerEntry entry;
        entry.slot = message->getU8();
        entry.item = getItem(message);
        entry.totalSlots = message->getU8();
        for (uint8_t index = 0; index < entry.totalSlots; ++index) {
            // An empty slot consists of this zero byte alone. Skipping it still advances the
            // index, so filled slots keep their position: with three slots flagged 1, 0, 1,
            // indices 0 and 2 are filled and 1 is left as it was created.
            if (message->getU8() == 0)
                continue;
            ImbuementTrackerSlot& slot = entry.slots[index];
            slot.name = message->getString();
            slot.iconId = message->getU16();
            slot.duration = message->getU32();
            slot.state = message->getU8() != 0;
        }
        entries.push_back(std::move(entry));
    }
    raiseGameEvent("onUpdateImbuementTracker", entries);
}

void ProtocolGame::parsePartyAnalyzer(const InputMessagePtr& message)
{
    // The time is taken once, so the value tested against the interval is also the one stored at
    // the end.
    const int64_t now = m_steadyClock ? m_steadyClock() : stdext::steadyMillis();
    // With the last event at 5000, a message at 5999 is skipped and one at 6000 is parsed. The
    // skipped one must still be consumed to its end.
    if (now - m_lastPartyAnalyzerTime < PartyAnalyzerInterval) {
        skipPartyAnalyzer(*message);
        return;
    }
    const uint32_t first = message->getU32();
    const uint32_t second = message->getU32();
    const uint8_t byte = message->getU8();
    const uint8_t memberCount = message->getU8();
    std::vector<PartyMemberData> members;
    for (uint8_t i = 0; i < memberCount; ++i) {
        PartyMemberData member;
        member.memberId = message->getU32();
        member.highlight = message->getU8();
        member.loot = message->getU64();
        member.supply = message->getU64();
        member.damage = message->getU64();
        member.healing = message->getU64();
        members.push_back(member);
    }
    // Names come in a list of their own, tied to members by id rather than by position. Without
    // the flag the event gets an empty list.
    std::vector<PartyMemberName> names;
    if (message->getU8() != 0) {
        const uint8_t nameCount = message->getU8();
        for (uint8_t i = 0; i < nameCount; ++i) {
            const uint32_t id = message->getU32();
            names.push_back({id, message->getString()});
        }
    }
    // Stored only after the whole message has been read, and not for skipped ones. If skipped
    // messages moved it too, a steady stream of them closer than the interval would hold the event
    // back for good.
    m_lastPartyAnalyzerTime = now;
    raiseGameEvent("onPartyAnalyzer", first, second, byte, members, names);
}

void ProtocolGame::parseCyclopediaTracker(const InputMessagePtr& message)
{
    // Older clients' messages lack this byte, and the event then carries 0 in its place; reading
    // it regardless would take the count for it.
    const uint8_t byte = g_game.getClientVersion() >= CyclopediaTrackerByteVersion ? message->getU8() : 0;
    const uint8_t count = message->getU8();
    std::vector<std::tuple<uint16_t, uint32_t, uint16_t, uint16_t, uint16_t, uint8_t>> entries;
    for (uint8_t i = 0; i < count; ++i) {
        const uint16_t a = message->getU16();
        const uint32_t b = message->getU32();
        const uint16_t c = message->getU16();
        const uint16_t d = message->getU16();
        const uint16_t e = message->getU16();
        // Only the last field may be read inside the call. The five before it are held in locals
        // because the evaluation order of arguments is not fixed, and several reads there could
        // mix up the fields.
        entries.emplace_back(a, b, c, d, e, message->getU8());
    }
    raiseGameEvent("onParseCyclopediaTracker", byte, entries);
}

void ProtocolGame::parseStoreOfferDescriptions(const InputMessagePtr& message)
{
    const uint32_t offerId = message->getU32();
    const std::string description = message->getString();
    raiseGameEvent("onParseStoreOfferDescriptions", offerId, description);
}
