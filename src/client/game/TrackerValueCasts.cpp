/*
 * Turns progression and tracker records into Lua tables by building them on the Lua stack. Each
 * push creates its table first, then adds one field at a time: a value goes on top and is stored
 * under its name in the table below. Nested lists follow the same pattern one level deeper, so
 * every inner table must be stored in its parent before the next field is written. The returned 1
 * is the number of values left for the caller.
 */
#include "client/game/TrackerValueCasts.h"

#include "client/core/ThingValueCasts.h"
#include "client/world/Item.h"

namespace {

// Any value by its own rule, under the key.
template <typename T>
void setField(std::string_view name, const T& value)
{
    // The value must be pushed before the field is set, because the set takes whatever is on top
    // of the stack and stores it in the table beneath.
    luavalue_push(value);
    g_lua.setField(name);
}

}

int luavalue_push(const WheelGem& gem)
{
    g_lua.createTable(0, 7);
    setIntegerField("gemID", gem.gemId);
    setIntegerField("locked", gem.locked);
    setIntegerField("gemDomain", gem.domain);
    setIntegerField("gemType", gem.type);
    setIntegerField("lesserBonus", gem.lesserBonus);
    setIntegerField("regularBonus", gem.regularBonus);
    setIntegerField("supremeBonus", gem.supremeBonus);
    return 1;
}

int luavalue_push(const BlessDialogData& dialog)
{
    // Room for twelve named fields: ten integers and the two lists.
    g_lua.createTable(0, 12);
    setIntegerField("totalBless", dialog.totalBless);
    g_lua.createTable(static_cast<int>(dialog.blesses.size()), 0);
    int index = 0;
    for (const BlessData& bless : dialog.blesses) {
        g_lua.createTable(0, 3);
        setIntegerField("blessBitwise", bless.blessBitwise);
        setIntegerField("playerBlessCount", bless.playerBlessCount);
        setIntegerField("store", bless.store);
        // The increment comes first, so the list starts at Lua's index 1 and keeps the vector's
        // order.
        g_lua.rawSeti(++index);
    }
    g_lua.setField("blesses");
    setIntegerField("premium", dialog.premium);
    setIntegerField("promotion", dialog.promotion);
    setIntegerField("pvpMinXpLoss", dialog.pvpMinXpLoss);
    setIntegerField("pvpMaxXpLoss", dialog.pvpMaxXpLoss);
    setIntegerField("pveExpLoss", dialog.pveExpLoss);
    setIntegerField("equipPvpLoss", dialog.equipPvpLoss);
    setIntegerField("equipPveLoss", dialog.equipPveLoss);
    setIntegerField("skull", dialog.skull);
    setIntegerField("aol", dialog.aol);
    g_lua.createTable(static_cast<int>(dialog.logs.size()), 0);
    // The counter is shared with the blessings, so without this reset the logs would start after
    // the last blessing's index.
    index = 0;
    for (const BlessLogEntry& log : dialog.logs) {
        g_lua.createTable(0, 3);
        setField("timestamp", log.timestamp);
        setIntegerField("colorMessage", log.colorMessage);
        setField("historyMessage", log.historyMessage);
        g_lua.rawSeti(++index);
    }
    g_lua.setField("logs");
    return 1;
}

int luavalue_push(const ImbuementTrackerEntry& entry)
{
    g_lua.createTable(0, 4);
    setIntegerField("slot", entry.slot);
    setIntegerField("totalSlots", entry.totalSlots);
    setField("item", entry.item);
    // The size is only a preallocation hint: active slots 0 and 2 reserve two places but land at
    // keys 1 and 3.
    g_lua.createTable(static_cast<int>(entry.slots.size()), 0);
    for (const auto& [index, slot] : entry.slots) {
        g_lua.createTable(0, 5);
        setIntegerField("id", index);
        setField("name", slot.name);
        setIntegerField("iconId", slot.iconId);
        setField("duration", slot.duration);
        setField("state", slot.state);
        // The sum is an int, so even index 255 becomes key 256 rather than wrapping to 0.
        g_lua.rawSeti(index + 1);
    }
    g_lua.setField("slots");
    return 1;
}

int luavalue_push(const PartyMemberData& member)
{
    g_lua.createTable(0, 6);
    setField("memberID", member.memberId);
    setIntegerField("highlight", member.highlight);
    setField("loot", member.loot);
    setField("supply", member.supply);
    setField("damage", member.damage);
    setField("healing", member.healing);
    return 1;
}

int luavalue_push(const PartyMemberName& name)
{
    g_lua.createTable(0, 2);
    setField("memberID", name.memberId);
    setField("memberName", name.memberName);
    return 1;
}

int luavalue_push(const SoulsealData& entry)
{
    g_lua.createTable(0, 6);
    setField("name", entry.name);
    setIntegerField("raceId", entry.raceId);
    setIntegerField("soulsealPoints", entry.soulsealPoints);
    setIntegerField("category", entry.category);
    setField("done", entry.done);
    setField("outfit", entry.outfit);
    return 1;
}
