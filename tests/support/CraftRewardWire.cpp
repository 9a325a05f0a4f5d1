/*
 * Builds crafting, prey and reward messages byte by byte, with one public function for each
 * message, returned as a string. Apart from the one-byte forge closing, each message starts as a
 * fresh Bytes buffer that takes the opcode and then the fields in wire order. The helpers in the
 * unnamed namespace append to that same buffer, so they must be called exactly where their block
 * belongs. A Profile selects the layout where clients differ, by client number, protocol number or
 * feature. Order and width of the writes are the format itself: moving or resizing one shifts the
 * fields behind it.
 */
#include "support/CraftRewardWire.h"

#include "support/MarketStoreWire.h"

namespace worldwire {

namespace {

constexpr uint16_t TieredImbuements = 1510;
constexpr uint8_t ForgeGrades = 93;
constexpr uint8_t Convergence = 119;
constexpr uint8_t LookTypeU16 = 42;
constexpr uint8_t Addons = 44;

// Splits the value into two u32 halves, low half first: 0x0000000100000002 goes out as 2, then 1.
void u64(Bytes& out, uint64_t value)
{
    out.u32(value & 0xFFFFFFFF).u32(value >> 32);
}

void imbuement(const Profile& profile, Bytes& out, const ServerImbuement& entry)
{
    // The two layouts differ in three places. From 1510 the tier byte takes the place of the group
    // text, and the premium flag and the pair behind the cost disappear.
    const bool tiered = profile.client >= TieredImbuements;
    out.u32(entry.id).str(entry.name).str(entry.description);
    if (tiered)
        out.u8(entry.tier);
    else
        out.str(entry.group);
    out.u16(entry.imageId).u32(entry.duration);
    if (!tiered)
        out.u8(entry.premium ? 1 : 0);
    // The source count is a single byte, so at most 255 sources fit. An empty list still writes
    // its zero.
    out.u8(entry.sources.size());
    for (const ServerImbuementSource& source : entry.sources)
        out.u16(source.itemId).str(source.description).u16(source.count);
    out.u32(entry.cost);
    if (!tiered)
        out.u8(entry.successRate).u32(entry.protectionCost);
}

// Shared tail of window types 1 and 2. The two counts have different widths, u16 for the
// imbuements and u32 for the needed items.
void imbuementsAndNeeds(const Profile& profile, Bytes& out, const ServerImbuementWindow& window)
{
    out.u16(window.imbuements.size());
    for (const ServerImbuement& entry : window.imbuements)
        imbuement(profile, out, entry);
    out.u32(window.needed.size());
    for (const ServerNeededItem& item : window.needed)
        out.u16(item.id).u16(item.count);
}

// Used for the class prices and for both convergence price lists. Each entry takes nine bytes, a
// tier and a 64-bit price, behind a one-byte count.
void tierPrices(Bytes& out, const std::vector<ServerTierPrice>& prices)
{
    out.u8(prices.size());
    for (const ServerTierPrice& price : prices) {
        out.u8(price.tier);
        u64(out, price.price);
    }
}

// Takes five bytes with the tier and four without it. The tier sits between id and count, so a
// wrong flag misplaces the count and the entries behind it.
void forgeItem(Bytes& out, const ServerForgeItem& item, bool withTier = true)
{
    out.u16(item.id);
    if (withTier)
        out.u8(item.tier);
    out.u16(item.count);
}

// The outer count is a byte, while the donor and receiver counts are u16. A transfer with no
// donors or receivers still writes both counts.
void transfers(Bytes& out, const std::vector<ServerForgeTransfer>& list)
{
    out.u8(list.size());
    for (const ServerForgeTransfer& transfer : list) {
        out.u16(transfer.donors.size());
        for (const ServerForgeItem& donor : transfer.donors)
            forgeItem(out, donor);
        out.u16(transfer.receivers.size());
        for (const ServerForgeItem& receiver : transfer.receivers)
            forgeItem(out, receiver, false);
    }
}

// A look without its mount and extras.
void look(const Profile& profile, Bytes& out, const ServerOutfit& outfit)
{
    // Only the width of the type depends on this feature. Without it the type must fit in one
    // byte.
    if (profile.has(LookTypeU16))
        out.u16(outfit.lookType);
    else
        out.u8(outfit.lookType);
    // Type 0 means the look is an item: the four colours and the addons are left out and the item
    // id follows instead.
    if (outfit.lookType != 0) {
        out.u8(outfit.head).u8(outfit.body).u8(outfit.legs).u8(outfit.feet);
        if (profile.has(Addons))
            out.u8(outfit.addons);
    } else {
        out.u16(outfit.lookItem);
    }
}

// Closes a prey slot in states 0 to 6. It takes five bytes from client 1150 and two below, where
// the tail is not sent and the time must fit in a u16.
void preyTime(const Profile& profile, Bytes& out, const ServerPreySlot& slot)
{
    if (profile.client >= 1150)
        out.u32(slot.time).u8(slot.tail);
    else
        out.u16(slot.time);
}

void monsters(const Profile& profile, Bytes& out, const std::vector<ServerPreyMonster>& list)
{
    out.u8(list.size());
    for (const ServerPreyMonster& monster : list) {
        out.str(monster.name);
        look(profile, out, monster.outfit);
    }
}

// Race lists have a u16 count, unlike the one-byte count of the monster lists.
void races(Bytes& out, const std::vector<uint16_t>& list)
{
    out.u16(list.size());
    for (const uint16_t race : list)
        out.u16(race);
}

void rewardDay(Bytes& out, const ServerRewardDay& day)
{
    // The mode byte is written for every day, and a mode other than 1 or 2 ends the day there.
    out.u8(day.mode);
    if (day.mode == 1) {
        out.u8(day.toSelect).u8(day.items.size());
        for (const ServerRewardItem& item : day.items)
            out.u16(item.itemId).str(item.name).u32(item.weight);
    } else if (day.mode == 2) {
        out.u8(day.bundle.size());
        for (const ServerRewardBundle& entry : day.bundle) {
            // The type decides how much follows: type 1 an id, name and count, type 2 only a
            // count, type 3 only an id. Another type is a lone byte.
            out.u8(entry.type);
            if (entry.type == 1)
                out.u16(entry.itemId).str(entry.name).u8(entry.count);
            else if (entry.type == 2)
                out.u8(entry.count);
            else if (entry.type == 3)
                out.u16(entry.itemId);
        }
    }
}

}

std::string imbuementWindow(const Profile& profile, const ServerImbuementWindow& window)
{
    Bytes out;
    out.u8(0xEB);
    const bool tiered = profile.client >= TieredImbuements;
    if (tiered)
        out.u8(window.type);
    // Below 1510 the window's own type is ignored and the item layout is used, whatever the caller
    // set.
    switch (tiered ? window.type : 1) {
    case 0: out.u8(0).u16(window.first).u32(window.second); break;
    case 1:
        // This zero byte exists only in the layout that starts with a type, so older clients get
        // the item id right behind the opcode.
        if (tiered)
            out.u8(0);
        out.u16(window.itemId);
        if (isClassified(window.itemId))
            out.u8(window.tier);
        out.u8(window.slots.size());
        for (const ServerImbuementSlot& slot : window.slots) {
            out.u8(slot.flag);
            // A slot with another flag is that single byte; its imbuement and two values are not
            // sent even if they are filled in.
            if (slot.flag == 1) {
                imbuement(profile, out, slot.imbuement);
                out.u32(slot.first).u32(slot.second);
            }
        }
        imbuementsAndNeeds(profile, out, window);
        break;
    case 2:
        out.u8(0).u8(0).u8(0);
        imbuementsAndNeeds(profile, out, window);
        break;
    // An unknown type yields just the opcode and the type byte.
    default: break;
    }
    return out.str();
}

std::string forgeData(const Profile& profile, const ServerForgeData& data)
{
    Bytes out;
    out.u8(0x86).u8(data.classes.size());
    for (const ServerClassPrices& prices : data.classes) {
        out.u8(prices.classId);
        tierPrices(out, prices.tiers);
    }
    const bool convergence = profile.has(Convergence);
    const bool wide = profile.client >= 1316;
    if (!profile.has(ForgeGrades)) {
        // The filler matches the fixed settings written below: four dust bytes, two limits, two
        // normal dust values and three chances make 11. Limits as u16 add 2, and the two
        // convergence dust values add 2 more, so the largest filler is 15 bytes. Change both
        // places together.
        const size_t filler = (wide ? 13 : 11) + (convergence ? 2 : 0);
        out.raw(std::string(filler, '\x7F'));
        return out.str();
    }
    out.u8(data.grades.size());
    for (const auto& [tier, cores] : data.grades)
        out.u8(tier).u8(cores);
    // The convergence prices come before the fixed settings, while the convergence dust values are
    // interleaved, each behind its normal counterpart.
    if (convergence) {
        tierPrices(out, data.convergenceFusion);
        tierPrices(out, data.convergenceTransfer);
    }
    out.u8(data.dustPercent).u8(data.dustToSliver).u8(data.sliverToCore).u8(data.dustPercentUpgrade);
    if (wide)
        out.u16(data.maxDustLevel).u16(data.maxDustCap);
    else
        out.u8(data.maxDustLevel).u8(data.maxDustCap);
    out.u8(data.normalDustFusion);
    if (convergence)
        out.u8(data.convergenceDustFusion);
    out.u8(data.normalDustTransfer);
    if (convergence)
        out.u8(data.convergenceDustTransfer);
    out.u8(data.chanceBase).u8(data.chanceImproved).u8(data.reduceTierLoss);
    return out.str();
}

std::string openForge(const ServerOpenForge& data)
{
    Bytes out;
    out.u8(0x87).u16(data.fusionItems.size());
    for (const ServerForgeItem& item : data.fusionItems) {
        // Each single fusion item has a zero byte in front of it. The convergence groups below
        // have a one-byte item count there instead.
        out.u8(0);
        forgeItem(out, item);
    }
    out.u16(data.convergenceFusion.size());
    for (const auto& group : data.convergenceFusion) {
        out.u8(group.size());
        for (const ServerForgeItem& item : group)
            forgeItem(out, item);
    }
    transfers(out, data.transfers);
    transfers(out, data.convergenceTransfers);
    out.u16(data.dustLevel);
    return out.str();
}

std::string forgeHistory(uint16_t page, uint16_t lastPage, const std::vector<ServerForgeHistoryEntry>& entries)
{
    Bytes out;
    out.u8(0x88).u16(page).u16(lastPage).u8(entries.size());
    for (const ServerForgeHistoryEntry& entry : entries)
        out.u32(entry.createdAt).u8(entry.action).str(entry.description).u8(entry.bonus);
    return out.str();
}

std::string closeForge()
{
    // The whole message is its opcode; there is no body.
    return std::string(1, '\x89');
}

std::string forgeResult(const ServerForgeResult& result)
{
    Bytes out;
    out.u8(0x8A).u8(result.action).u8(result.convergence ? 1 : 0).u8(result.success ? 1 : 0);
    out.u16(result.leftId).u8(result.leftTier).u16(result.rightId).u8(result.rightTier);
    // Action 1 stops here with a zero byte where other actions carry the bonus, so any bonus
    // fields set in the result are ignored.
    if (result.action == 1) {
        out.u8(0);
        return out.str();
    }
    out.u8(result.bonus);
    // Bonus 5 with item 3000 at tier 2, for example, writes 5, then 3000 as u16, then 2. Bonuses
    // 0, 1, 3 and those above 8 add nothing.
    if (result.bonus == 2)
        out.u8(result.cores);
    else if (result.bonus >= 4 && result.bonus <= 8)
        out.u16(result.bonusId).u8(result.bonusTier);
    return out.str();
}

std::string preyData(const Profile& profile, const ServerPreySlot& slot)
{
    Bytes out;
    out.u8(0xE8).u8(slot.slot).u8(slot.state);
    switch (slot.state) {
    case 0:
        out.u8(slot.value);
        preyTime(profile, out, slot);
        break;
    case 1: preyTime(profile, out, slot); break;
    // An active slot takes its one monster from the front of the list. The caller must supply it,
    // since at(0) throws std::out_of_range on an empty list. No count is written.
    case 2:
        out.str(slot.monsters.at(0).name);
        look(profile, out, slot.monsters.at(0).outfit);
        out.u8(slot.first).u16(slot.second).u8(slot.third).u16(slot.fourth);
        preyTime(profile, out, slot);
        break;
    case 3:
        monsters(profile, out, slot.monsters);
        preyTime(profile, out, slot);
        break;
    case 4:
        out.u8(slot.first).u16(slot.second).u8(slot.third);
        monsters(profile, out, slot.monsters);
        preyTime(profile, out, slot);
        break;
    case 5:
        races(out, slot.races);
        preyTime(profile, out, slot);
        break;
    case 6:
        // Zeros stand where state 4 writes its three values, with the same widths; the slot's own
        // values are not used in this state.
        out.u8(0).u16(0).u8(0);
        races(out, slot.races);
        preyTime(profile, out, slot);
        break;
    // Any other state ends after the slot and state bytes, without a time.
    default: break;
    }
    return out.str();
}

std::string preyFreeRerolls(const Profile& profile, uint8_t slot, uint16_t time)
{
    Bytes out;
    out.u8(0xE6);
    // With this feature the slot and time arguments are ignored and a fixed number is sent.
    if (profile.has(97))
        out.u32(0x01020304);
    else
        out.u8(slot).u16(time);
    return out.str();
}

std::string preyTimeLeft(uint8_t slot, uint16_t time)
{
    Bytes out;
    out.u8(0xE7).u8(slot).u16(time);
    return out.str();
}

std::string preyRerollPrice(const Profile& profile, uint32_t price, uint8_t first, uint8_t second)
{
    Bytes out;
    out.u8(0xE9).u32(price);
    // This layout depends on the protocol number, not on the client number used elsewhere here.
    // Below 1230 the message ends after the price.
    if (profile.protocol >= 1230) {
        out.u8(first).u8(second);
        if (!profile.has(134))
            out.u32(0).u32(0).u8(0).u8(0);
    }
    return out.str();
}

std::string rewardWall(const ServerRewardWall& wall)
{
    Bytes out;
    out.u8(0xE2).u8(wall.a).u32(wall.b).u8(wall.c).u8(wall.state);
    // The value d has two homes: behind the flag in a non-zero state, where it may be absent, or
    // last of the three in state 0. The value g closes the message in both cases.
    if (wall.state != 0) {
        out.str(wall.message).u8(wall.hasD ? 1 : 0);
        if (wall.hasD)
            out.u16(wall.d);
    } else {
        out.u8(wall.f).u32(wall.e).u16(wall.d);
    }
    out.u16(wall.g);
    return out.str();
}

std::string dailyReward(const ServerDailyReward& reward)
{
    Bytes out;
    // The count is of free and premium pairs, so seven entries write 7 followed by fourteen reward
    // days, free first in each pair.
    out.u8(0xE4).u8(reward.days.size());
    for (const auto& [free, premium] : reward.days) {
        rewardDay(out, free);
        rewardDay(out, premium);
    }
    out.u8(reward.bonuses.size());
    for (const auto& [name, id] : reward.bonuses)
        out.str(name).u8(id);
    out.u8(reward.maxDragons);
    return out.str();
}

std::string rewardHistory(const std::vector<ServerRewardHistoryEntry>& entries)
{
    Bytes out;
    // The entry count is one byte, so a history of more than 255 entries does not fit.
    out.u8(0xE5).u8(entries.size());
    for (const ServerRewardHistoryEntry& entry : entries)
        out.u32(entry.time).u8(entry.flag).str(entry.description).u16(entry.value);
    return out.str();
}

std::string rewardCollectionState(uint8_t state)
{
    Bytes out;
    out.u8(0xDE).u8(state);
    return out.str();
}

}
