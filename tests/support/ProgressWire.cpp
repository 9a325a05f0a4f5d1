/*
 * Builds server messages as byte strings, which the caller gets back whole. Each builder fills a
 * local Bytes buffer in wire order, so the order of the calls is the layout itself, and a field
 * moved or left out shifts what follows it. Lists go out behind their count, except those whose
 * length is fixed. The three board builders write only a body and hand it to taskBoard, which puts
 * the opcode and subtype in front.
 */
#include "support/ProgressWire.h"

#include "client/core/GameFeature.h"

namespace worldwire {

namespace {

// The count goes out through u8, so a list must stay within 255 entries for it to match the pairs
// that follow.
void upgrades(Bytes& out, const std::vector<std::pair<uint8_t, uint8_t>>& list)
{
    out.u8(list.size());
    for (const auto& [position, value] : list)
        out.u8(position).u8(value);
}

}

// Low half first: 0x100000002 goes out as u32 2, then u32 1.
void u64(Bytes& out, uint64_t value)
{
    out.u32(value & 0xFFFFFFFF).u32(value >> 32);
}

std::string wheel(const Profile& profile, const ServerWheel& wheel)
{
    Bytes out;
    out.u8(0x5F).u32(wheel.playerId).u8(wheel.canView);
    if (wheel.canView == 0)
        return out.str();
    out.u8(wheel.changeState).u8(wheel.vocation).u16(wheel.points).u16(wheel.extraPoints);
    // No count precedes the slots, so the vector's size sets the layout: with the default 36
    // entries, a changed size would move the scroll count and everything behind it.
    for (const uint16_t points : wheel.slots)
        out.u16(points);
    out.u16(wheel.scrolls.size());
    for (const auto& [id, extra] : wheel.scrolls) {
        out.u16(id);
        if (profile.protocol >= 1500)
            out.u8(extra);
    }
    if (profile.has(Zrc::GameFeatureHarmony))
        out.u8(wheel.flag);
    if (profile.has(Zrc::GameFeatureSoulseals))
        out.u16(wheel.gemsValue);
    out.u8(wheel.activeGems.size());
    for (const uint16_t index : wheel.activeGems)
        out.u16(index);
    out.u16(wheel.gems.size());
    for (const ServerWheelGem& gem : wheel.gems) {
        out.u16(gem.id).u8(gem.locked).u8(gem.domain).u8(gem.type).u8(gem.lesser);
        // The tiers add up: type 0 ends after the lesser byte, type 1 adds the regular one, type 2
        // or higher adds both.
        if (gem.type >= 1)
            out.u8(gem.regular);
        if (gem.type >= 2)
            out.u8(gem.supreme);
    }
    upgrades(out, wheel.basicUpgrades);
    upgrades(out, wheel.supremeUpgrades);
    // Goes out without a length, so a test can append any bytes here.
    out.raw(wheel.trailer);
    return out.str();
}

std::string weaponProficiency(uint16_t itemId, uint32_t experience,
                              const std::vector<std::pair<uint8_t, uint8_t>>& perks)
{
    Bytes out;
    out.u8(0xC4).u16(itemId).u32(experience).u8(perks.size());
    for (const auto& [first, second] : perks)
        out.u8(first).u8(second);
    return out.str();
}

std::string weaponProficiencyExperience(uint16_t itemId, uint32_t experience, uint8_t flag)
{
    Bytes out;
    out.u8(0x5C).u16(itemId).u32(experience).u8(flag);
    return out.str();
}

std::string highscores(const ServerHighscores& page)
{
    Bytes out;
    out.u8(0xB1).u8(page.noData);
    if (page.noData != 0)
        return out.str();
    out.u8(0).str(page.world).str(page.secondWorld).u8(page.worldByte).u8(page.secondWorldByte);
    out.u8(page.vocations.size());
    for (const auto& [id, name] : page.vocations)
        out.u32(id).str(name);
    // The fixed u32 0 stands between the last vocation and the category count; category ids are
    // then one byte, where vocation ids took four.
    out.u32(0).u8(page.categories.size());
    for (const auto& [id, name] : page.categories)
        out.u8(id).str(name);
    out.u8(0).u16(page.page).u16(page.pageCount).u8(page.entries.size());
    for (const ServerHighscoreEntry& entry : page.entries) {
        out.u32(entry.rank).str(entry.name).str(entry.title).u8(entry.vocation).str(entry.world).u16(entry.level);
        out.u8(entry.flag);
        // This helper returns nothing, so it can't join the chain above and must come last in the
        // entry.
        u64(out, entry.points);
    }
    out.u8(0).u8(0).u8(0).u32(page.updateTime);
    return out.str();
}

std::string taskBoard(uint8_t subtype, const std::string& body)
{
    Bytes out;
    out.u8(0x5B).u8(subtype).raw(body);
    return out.str();
}

std::string bountyBoard(const ServerBountyBoard& board)
{
    Bytes out;
    out.u8(board.tasks.size());
    for (const ServerBountyTask& task : board.tasks) {
        out.u8(task.index).u16(task.raceId).u16(task.totalKills).u32(task.rewardXp).u8(task.rewardPoints);
        out.u16(task.currentKills).u8(task.state).u8(task.rarity);
    }
    out.u8(board.rerollPoints).u8(board.daily).u8(board.difficulty);
    // Always four upgrades, from the fixed array, hence no count ahead of them, unlike the tasks
    // and preferred slots.
    for (const ServerBountyUpgrade& upgrade : board.upgrades)
        out.u8(upgrade.level).u8(upgrade.ignored).u8(upgrade.active).u16(upgrade.cost);
    out.u8(board.preferred.size());
    for (const ServerPreferredSlot& slot : board.preferred)
        out.u8(slot.state).u16(slot.preferred).u16(slot.unwanted);
    return taskBoard(0, out.str());
}

std::string weeklyBoard(const ServerWeeklyBoard& board)
{
    Bytes out;
    out.u16(board.anyTotal).u16(board.anyCurrent).u8(board.kills.size());
    for (const ServerKillTask& task : board.kills)
        out.u16(task.raceId).u16(task.total).u16(task.current);
    out.u8(board.deliveries.size());
    // Two fixed zero bytes separate the item id from the total.
    for (const ServerDeliveryTask& task : board.deliveries)
        out.u8(task.slot).u16(task.itemId).u8(0).u8(0).u32(task.total).u32(task.current).u8(task.claimed);
    out.u8(board.difficulty).u32(board.maxExperience).u32(board.maxDeliveryExperience);
    out.u8(board.completedKills).u8(board.completedDeliveries).u8(board.finished).u8(board.unlocked);
    out.u32(board.endTime).u8(board.extraSlot).u32(board.points).u32(board.soulseals);
    return taskBoard(1, out.str());
}

std::string huntingShop(const std::vector<ServerShopOffer>& offers)
{
    Bytes out;
    out.u8(offers.size());
    for (const ServerShopOffer& offer : offers) {
        out.u8(offer.type);
        // Type 4 has a short form without texts or price; the continue keeps the common fields
        // below from being added to it.
        if (offer.type == 4) {
            out.u16(offer.count).u32(offer.nextCost).u8(offer.status);
            continue;
        }
        out.str(offer.title).str(offer.description).u32(offer.value);
        // Only types 2 and 3 put something between value and price: one byte for type 2, a u32 for
        // type 3. A type 1 offer goes straight from value to price.
        if (offer.type == 2)
            out.u8(offer.addons);
        if (offer.type == 3)
            out.u32(offer.extra);
        out.u32(offer.price).u8(offer.status);
    }
    return taskBoard(2, out.str());
}

}
