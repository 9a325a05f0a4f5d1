/*
 * Builds tracker, analyzer, stash, bless and similar server messages, along with several whose
 * contents are mostly fixed filler. Each function starts a new Bytes with the opcode and appends
 * fields in wire order, with no state kept between calls. Optional fields depend on a kind or
 * subtype argument or on the profile, where some checks use the client version and others the
 * protocol version, so the two must not be swapped.
 */
#include "support/TrackerWire.h"

#include "support/ProgressWire.h"

namespace worldwire {

std::string lootStats(const ThingWriter& writer, const ServerItem& item, const std::string& name)
{
    Bytes out;
    out.u8(0xCF);
    writer.item(out, item);
    out.str(name);
    return out.str();
}

std::string supplyTracker(uint16_t id)
{
    return Bytes().u8(0xCE).u16(id).str();
}

// The kind sets the length: 0 ends after the value, 1 adds the extra byte, 2 adds the extra byte
// and the text. Arguments that a kind doesn't use are silently left out.
std::string impactTracker(uint8_t kind, uint32_t value, uint8_t extra, const std::string& text)
{
    Bytes out;
    out.u8(0xCC).u8(kind).u32(value);
    if (kind == 1 || kind == 2)
        out.u8(extra);
    if (kind == 2)
        out.str(text);
    return out.str();
}

std::string restingAreaState(uint8_t first, uint8_t second, const std::string& text)
{
    return Bytes().u8(0xA9).u8(first).u8(second).str(text).str();
}

std::string blessDialog(const ServerBlessDialog& dialog)
{
    Bytes out;
    out.u8(0x9B).u8(dialog.blesses.size());
    for (const ServerBless& bless : dialog.blesses)
        out.u16(bless.bits).u8(bless.count).u8(bless.store);
    // No count goes before these values, unlike the two lists around them, so their number is part
    // of the layout.
    for (const uint8_t value : dialog.values)
        out.u8(value);
    out.u8(dialog.logs.size());
    for (const ServerBlessLog& log : dialog.logs)
        out.u32(log.timestamp).u8(log.color).str(log.text);
    return out.str();
}

// Only kind 0 uses the other arguments. Kind 1 has two zero bytes instead, and any further kind
// ends after the kind byte.
std::string passiveData(uint8_t kind, uint32_t first, uint32_t second, uint8_t flag)
{
    Bytes out;
    out.u8(0x5E).u8(0).u8(kind);
    if (kind == 0)
        out.u32(first).u32(second).u8(flag);
    else if (kind == 1)
        out.u8(0).u8(0);
    return out.str();
}

std::string imbuementTracker(const ThingWriter& writer, const std::vector<ServerTrackedItem>& items)
{
    Bytes out;
    out.u8(0x5D).u8(items.size());
    for (const ServerTrackedItem& tracked : items) {
        out.u8(tracked.slot);
        writer.item(out, tracked.item);
        // Counts inactive slots too.
        out.u8(tracked.slots.size());
        for (const ServerTrackerSlot& slot : tracked.slots) {
            // An inactive slot is this single 0 byte; its name, icon, duration and state are not
            // sent.
            out.u8(slot.active ? 1 : 0);
            if (slot.active)
                out.str(slot.name).u16(slot.icon).u32(slot.duration).u8(slot.state);
        }
    }
    return out.str();
}

std::string partyAnalyzer(const ServerPartyAnalyzer& analyzer)
{
    Bytes out;
    out.u8(0x2B).u32(analyzer.first).u32(analyzer.second).u8(analyzer.byte).u8(analyzer.members.size());
    for (const ServerPartyMember& member : analyzer.members) {
        out.u32(member.id).u8(member.highlight);
        u64(out, member.loot);
        u64(out, member.supply);
        u64(out, member.damage);
        u64(out, member.healing);
    }
    // The flag is always written, and the name list with its own count only when it is set. Names
    // given while withNames is false are dropped.
    out.u8(analyzer.withNames ? 1 : 0);
    if (analyzer.withNames) {
        out.u8(analyzer.names.size());
        for (const auto& [id, name] : analyzer.names)
            out.u32(id).str(name);
    }
    return out.str();
}

std::string supplyStash(const Profile& profile, const std::vector<std::pair<uint16_t, uint32_t>>& entries)
{
    Bytes out;
    out.u8(0x29).u16(entries.size());
    for (const auto& [id, count] : entries)
        out.u16(id).u32(count);
    // Before protocol 1410 a u16 closes the message; from 1410 on it ends with the last entry.
    if (profile.protocol < 1410)
        out.u16(0xBEEF);
    return out.str();
}

std::string supplyStashAvailable(const Profile& profile, uint8_t available)
{
    Bytes out;
    out.u8(0x2A).u8(available);
    if (profile.protocol >= 1220)
        out.u8(0x77);
    return out.str();
}

// Subtypes 0 and 1 carry the value, subtype 2 the counted virtues. Any other subtype is sent
// without a body.
std::string harmony(uint8_t subtype, uint8_t value, const std::vector<uint16_t>& virtues)
{
    Bytes out;
    out.u8(0xC1).u8(subtype);
    if (subtype == 0 || subtype == 1)
        out.u8(value);
    else if (subtype == 2) {
        out.u8(virtues.size());
        for (const uint16_t virtue : virtues)
            out.u16(virtue);
    }
    return out.str();
}

std::string quickLootContainers(const Profile& profile, uint8_t flag, const std::vector<ServerQuickLoot>& entries)
{
    Bytes out;
    out.u8(0xC0).u8(flag).u8(entries.size());
    for (const ServerQuickLoot& entry : entries) {
        out.u8(entry.category).u16(entry.itemId);
        // From client 1332 each entry is one u16 longer, so this check must stay inside the loop.
        if (profile.client >= 1332)
            out.u16(entry.secondId);
    }
    return out.str();
}

// Has the same opcode as soulsealsOld but a different body: here a plain list of u16 ids, there an
// extra byte per id and a second list.
std::string soulseals(const Profile&, const std::vector<uint16_t>& raceIds)
{
    Bytes out;
    out.u8(0xBA).u16(raceIds.size());
    for (const uint16_t id : raceIds)
        out.u16(id);
    return out.str();
}

std::string soulsealsOld(const std::vector<std::pair<uint16_t, uint8_t>>& first, uint8_t secondCount)
{
    Bytes out;
    out.u8(0xBA).u16(first.size());
    for (const auto& [id, byte] : first)
        out.u16(id).u8(byte);
    out.u8(secondCount);
    // The caller gives only the number of records; their contents are made up from the index. A
    // secondCount of 2 gives 0, 0, 1, 2, 3, 4 and then 1, 1, 1, 2, 3, 4.
    for (uint8_t i = 0; i < secondCount; ++i)
        out.u8(i).u8(i).u16(1).u16(2).u16(3).u16(4);
    return out.str();
}

std::string cyclopediaTracker(const Profile& profile, uint8_t byte, const std::vector<ServerCyclopediaEntry>& entries)
{
    Bytes out;
    out.u8(0xB9);
    // The extra byte comes before the entry count, so a reader that gets the version wrong would
    // take it for the count.
    if (profile.client >= 1320)
        out.u8(byte);
    out.u8(entries.size());
    for (const ServerCyclopediaEntry& e : entries)
        out.u16(e.a).u32(e.b).u16(e.c).u16(e.d).u16(e.e).u8(e.f);
    return out.str();
}

std::string storeOfferDescription(uint32_t offerId, const std::string& text)
{
    return Bytes().u8(0xEA).u32(offerId).str(text).str();
}

std::string skippedD9(uint16_t value)
{
    return Bytes().u8(0xD9).u16(value).str();
}

std::string itemPrices(const Profile& profile, const std::vector<std::pair<uint16_t, bool>>& items)
{
    Bytes out;
    out.u8(0xCD).u16(items.size());
    for (const auto& [id, classified] : items) {
        out.u16(id);
        // Older clients get a u32 price straight after the id, and the classified flag has no
        // effect for them.
        if (profile.client < 1281) {
            out.u32(1000);
            continue;
        }
        if (classified)
            out.u8(2);
        // Needs more than 32 bits (its high half is 28), so a reader that keeps only the low half
        // ends up with a different price.
        u64(out, 123456789012ull);
    }
    return out.str();
}

std::string skipped9A()
{
    return Bytes().u8(0x9A).str();
}

std::string skipped98(uint32_t value, uint8_t byte)
{
    return Bytes().u8(0x98).u32(value).u8(byte).str();
}

std::string byteList(const std::vector<uint8_t>& bytes)
{
    return byteListClaiming(static_cast<uint32_t>(bytes.size()), bytes);
}

// Writes the count as given, without comparing it to the bytes. A test can thus announce more than
// follows, for example a count of 5 with 2 bytes; byteList is the variant whose count matches.
std::string byteListClaiming(uint32_t count, const std::vector<uint8_t>& bytes)
{
    Bytes out;
    out.u8(0x63).u32(count);
    for (const uint8_t byte : bytes)
        out.u8(byte);
    return out.str();
}

// Only the last list varies. The fields before it are fixed, including seven bytes counting from 0
// to 6.
std::string skippedC6(const std::vector<uint32_t>& values)
{
    Bytes out;
    out.u8(0xC6).u32(1);
    for (int i = 0; i < 7; ++i)
        out.u8(i);
    out.u32(2).u16(values.size());
    for (const uint32_t value : values)
        out.u32(value);
    return out.str();
}

std::string skippedC3(uint8_t kind)
{
    Bytes out;
    out.u8(0xC3).u32(5).u8(kind);
    if (kind == 1)
        out.u8(1);
    // The closing byte comes with every kind.
    return out.u8(2).str();
}

// The casts keep the two's complement bits, so -1 is sent as eight 0xFF bytes. ruleViolationRemove
// starts with the same 0xAF opcode but continues with a string.
std::string twoSignedLongs(int64_t first, int64_t second)
{
    Bytes out;
    out.u8(0xAF);
    u64(out, static_cast<uint64_t>(first));
    u64(out, static_cast<uint64_t>(second));
    return out.str();
}

// The subtype selects the middle part; subtypes without a case, such as 1, have none. The u32 at
// the end follows every subtype, so a reader that skips the wrong number of bytes will not find
// 0xCAFE there.
std::string skippedBB(const Profile& profile, uint8_t subtype)
{
    Bytes out;
    out.u8(0xBB).u8(9).u8(subtype);
    switch (subtype) {
        case 0: out.u8(1); break;
        case 2:
        // The leading 2 equals the number of u16 and u8 pairs after it: 10 with 1, and 11 with 2.
        case 3: out.u16(2).u16(10).u8(1).u16(11).u8(2); break;
        case 4: out.u16(1).u8(2).u16(3).u16(4).u8(5); break;
        // Same fields as subtype 4, except that the last byte exists only from client 1285.
        case 5:
            out.u16(1).u8(2).u16(3).u16(4);
            if (profile.client >= 1285)
                out.u8(5);
            break;
        default: break;
    }
    out.u32(0xCAFE);
    return out.str();
}

// Writes one entry per element, in the order given, so a test can mix kinds and see whether the
// reader stays in step from one to the next. Each entry has a common head of u32, u8 and the kind;
// a kind without a case, such as 1, consists of that head alone.
std::string skippedC7(const std::vector<uint8_t>& kinds)
{
    Bytes out;
    out.u8(0xC7).u16(kinds.size());
    for (const uint8_t kind : kinds) {
        out.u32(7).u8(1).u8(kind);
        switch (kind) {
            case 0:
                // A named entry with its flag set: both u64 follow.
                out.str("boss").u8(1).u8(3).u32(4);
                u64(out, 5);
                u64(out, 6);
                break;
            case 2: out.str("a").u32(1).u8(1).u8(2).u8(3); break;
            // The longest entry: it begins with the same fields as kind 2 and then goes on with a
            // second string, a u64 and single bytes.
            case 3:
                out.str("b").u32(1).u8(1).u8(2).u8(3);
                out.u32(4).str("c").u8(5);
                u64(out, 6);
                out.u8(1).u8(7).u8(8);
                out.u8(9);
                break;
            case 4: out.str("d").u32(1).u8(1).u8(2).u8(3).u32(4).u8(5); break;
            default: break;
        }
    }
    return out.str();
}

}
