/*
 * Writes quest, VIP, outfit window and related messages as a server would send them, each function
 * returning one message that starts with its opcode. Two things decide the layout: the client
 * version, through from(), and the numbered features of the profile, through has(). Both can apply
 * to the same message, so a test has to set up the profile to match the form it wants to read.
 * Outfits and items are left to ThingWriter.
 */
#include "support/CharacterWindowWire.h"

namespace characterwire {

namespace {

bool from(const Profile& profile, uint16_t version)
{
    return profile.client >= version;
}

// Entries of type 1 carry four more bytes the client does not use.
void typeWithExtra(Bytes& out, uint8_t type)
{
    out.u8(type);
    if (type == 1)
        out.u32(0xA5A5A5A5);
}

void appearances(Bytes& out, const std::vector<Appearance>& entries)
{
    out.u8(entries.size());
    for (const Appearance& entry : entries)
        out.u16(entry.id).str(entry.name);
}

}

// The low half goes first: 0x0000000100000002 is written as the u32 values 2 and 1.
void u64(Bytes& out, uint64_t value)
{
    out.u32(value & 0xFFFFFFFFu).u32(value >> 32);
}

std::string questLog(const std::vector<Quest>& quests)
{
    Bytes out;
    out.u8(0xF0).u16(quests.size());
    for (const Quest& quest : quests)
        out.u16(quest.id).str(quest.name).u8(quest.completed);
    return out.str();
}

std::string questLine(const Profile& profile, uint16_t questId, const std::vector<Mission>& missions)
{
    Bytes out;
    out.u8(0xF1).u16(questId).u8(missions.size());
    for (const Mission& mission : missions) {
        // Below 1200 a mission is identified by its position and texts alone, and the id given in
        // the struct is dropped.
        if (from(profile, 1200))
            out.u16(mission.id);
        out.str(mission.name).str(mission.description);
    }
    return out.str();
}

std::string questTrackerList(const Profile& profile, uint8_t value, const std::vector<TrackedQuest>& entries)
{
    Bytes out;
    // The byte after the opcode tells the two tracker messages apart: 1 for this list, 0 for the
    // single update.
    out.u8(0xD0).u8(1).u8(value).u8(entries.size());
    for (const TrackedQuest& entry : entries) {
        out.u16(entry.a);
        if (from(profile, 1410))
            out.u16(entry.b);
        out.str(entry.name).str(entry.mission).str(entry.description);
    }
    return out.str();
}

std::string questTrackerUpdate(const Profile& profile, uint16_t b, uint16_t a, const std::string& s,
                               const std::string& first, const std::string& second)
{
    Bytes out;
    out.u8(0xD0).u8(0);
    // From 1410 the update has b before a, the reverse of the list entries above, and s follows
    // them.
    if (from(profile, 1410))
        out.u16(b);
    out.u16(a);
    if (from(profile, 1410))
        out.str(s);
    out.str(first).str(second);
    return out.str();
}

// Stops right after the kind byte, which lets a test send a kind other than 0 and 1, or one of
// those with its body cut off.
std::string questTrackerKind(uint8_t kind)
{
    Bytes out;
    out.u8(0xD0).u8(kind);
    return out.str();
}

std::string killTracker(const Profile& profile, const std::string& name, const worldwire::ServerOutfit& outfit,
                        const std::vector<worldwire::ServerItem>& items)
{
    // The outfit goes without the mount and the extras whatever the features.
    Profile plain = profile;
    std::erase_if(plain.features, [](uint8_t feature) { return feature == 12 || feature == 118; });
    // Items are written with the full profile; only the outfit uses the reduced copy, so removing
    // the two features cannot alter the item layout.
    const worldwire::ThingWriter writer(profile);
    Bytes out;
    out.u8(0xD1).str(name);
    worldwire::ThingWriter(plain).outfit(out, outfit);
    out.u8(items.size());
    for (const worldwire::ServerItem& item : items)
        writer.item(out, item);
    return out.str();
}

std::string addVip(const Profile& profile, const Vip& vip)
{
    Bytes out;
    out.u8(0xD2).u32(vip.id).str(vip.name);
    // Feature 52 puts its three fields between name and status, so they move the status byte; the
    // groups of feature 96 come after it.
    if (profile.has(52))
        out.str(vip.description).u32(vip.icon).u8(vip.notify);
    out.u8(vip.status);
    if (profile.has(96)) {
        out.u8(vip.groups.size());
        for (const uint8_t group : vip.groups)
            out.u8(group);
    }
    return out.str();
}

std::string vipState(const Profile& profile, uint32_t id, uint8_t status)
{
    Bytes out;
    out.u8(0xD3).u32(id);
    // Without feature 35 the message is just opcode and id.
    if (profile.has(35))
        out.u8(status);
    return out.str();
}

std::string vipGroups(const std::vector<VipGroupEntry>& groups, uint8_t value)
{
    Bytes out;
    out.u8(0xD4).u8(groups.size());
    for (const VipGroupEntry& group : groups)
        out.u8(group.id).str(group.name).u8(group.editable);
    out.u8(value);
    return out.str();
}

// Shares opcode 0xD4 with vipGroups, and nothing in the bytes distinguishes the two. The caller
// picks the one that suits its profile.
std::string vipOffline(uint32_t id)
{
    Bytes out;
    out.u8(0xD4).u32(id);
    return out.str();
}

std::string tutorialHint(uint8_t id)
{
    Bytes out;
    out.u8(0xDC).u8(id);
    return out.str();
}

std::string automapFlag(const Profile& profile, const AutomapFlag& flag)
{
    Bytes out;
    out.u8(0xDD);
    if (from(profile, 1200))
        out.u8(flag.subtype);
    out.position(flag.x, flag.y, flag.z).u8(flag.type).str(flag.text);
    if (profile.has(38))
        out.u8(flag.remove);
    return out.str();
}

std::string outfitWindow(const Profile& profile, const OutfitWindow& window)
{
    // Version 1281 changes several places below: list counts grow from one byte to two, outfits
    // and mounts gain a type, and fixed bytes appear in the middle and near the end.
    const bool typed = from(profile, 1281);
    Bytes out;
    out.u8(0xC8);
    worldwire::ThingWriter(profile).outfit(out, window.current);
    if (typed) {
        // The mount's colours come here when the outfit has no mount.
        if (!profile.has(12) || window.current.mount == 0)
            out.u8(1).u8(2).u8(3).u8(4);
        out.u16(0xBEEF);
    }
    // Three forms exclude each other: a list of outfits with feature 49, otherwise a first and
    // last look type, in 16 bits with feature 42 and in 8 without. Feature 49 wins when both are
    // set.
    if (profile.has(49)) {
        if (typed)
            out.u16(window.outfits.size());
        else
            out.u8(window.outfits.size());
        for (const WindowOutfit& outfit : window.outfits) {
            out.u16(outfit.lookType).str(outfit.name).u8(outfit.addons);
            if (typed)
                typeWithExtra(out, outfit.type);
        }
    } else if (profile.has(42)) {
        out.u16(window.first).u16(window.last);
    } else {
        out.u8(window.first).u8(window.last);
    }
    if (profile.has(12)) {
        if (typed)
            out.u16(window.mounts.size());
        else
            out.u8(window.mounts.size());
        for (const WindowMount& mount : window.mounts) {
            out.u16(mount.id).str(mount.name);
            if (typed)
                typeWithExtra(out, mount.type);
        }
    }
    // Unlike outfits and mounts, familiars have a 16-bit count and a type at every client version,
    // since only the feature is asked.
    if (profile.has(123)) {
        out.u16(window.familiars.size());
        for (const Familiar& familiar : window.familiars) {
            out.u16(familiar.id).str(familiar.name);
            typeWithExtra(out, familiar.type);
        }
    }
    if (typed)
        out.u8(7).u8(8).u8(9);
    // Four lists in fixed order, each with its own one-byte count. An empty list still writes its
    // zero, so the block is never shorter than four bytes.
    if (profile.has(118)) {
        appearances(out, window.wings);
        appearances(out, window.auras);
        appearances(out, window.effects);
        appearances(out, window.shaders);
    }
    return out.str();
}

std::string exivaOptions(const std::array<uint8_t, 6>& flags, const std::array<std::vector<std::string>, 4>& lists)
{
    Bytes out;
    out.u8(0xCA);
    // The flags have no count in front because their number is fixed at six; the four lists that
    // follow do, so with all of them empty the message is 15 bytes long.
    for (const uint8_t flag : flags)
        out.u8(flag);
    for (const std::vector<std::string>& list : lists) {
        out.u16(list.size());
        for (const std::string& name : list)
            out.str(name);
    }
    return out.str();
}

std::string itemInfo(const Profile& profile, const std::vector<ItemInfoEntry>& entries)
{
    Bytes out;
    out.u8(0xF4).u8(entries.size());
    for (const ItemInfoEntry& entry : entries) {
        out.u16(entry.id);
        // Feature 104 widens the amount to 16 bits; without it a test value should stay within
        // 255.
        if (profile.has(104))
            out.u16(entry.count);
        else
            out.u8(entry.count);
        out.str(entry.text);
    }
    return out.str();
}

}
