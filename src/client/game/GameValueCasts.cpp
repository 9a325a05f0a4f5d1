/*
 * Builds Lua tables from game records on the stack of g_lua. Each nested value is pushed above its
 * parent and then attached with setField or rawSeti, which pops it, so the parent is on top again
 * for the next field. Breaking that pairing would put later fields into the wrong table. Each
 * luavalue_push returns 1 for the single table it leaves.
 */
#include "client/game/GameValueCasts.h"

#include "client/core/ThingValueCasts.h"
#include "client/world/Item.h"

namespace {

// Needs the target table on top of the stack and leaves it there.
void setStringField(std::string_view name, const std::string& value)
{
    g_lua.pushString(value);
    g_lua.setField(name);
}

// {{key, value}, ...}
void pushDescriptions(const std::vector<std::pair<std::string, std::string>>& descriptions)
{
    g_lua.createTable(static_cast<int>(descriptions.size()), 0);
    int index = 0;
    for (const auto& [key, value] : descriptions) {
        g_lua.createTable(0, 2);
        setStringField("key", key);
        setStringField("value", value);
        // Incremented before use because Lua arrays start at 1: the first pair is stored at key 1.
        g_lua.rawSeti(++index);
    }
}

// The parts an item inspection and an inventory entry share, after the
// first key of each.
void setItemParts(const ItemInspection& inspection)
{
    // Works on the table the caller has just created and adds four fields to it; the caller adds
    // its own keys first.
    setStringField("name", inspection.name);
    luavalue_push(inspection.item);
    g_lua.setField("item");
    luavalue_push(inspection.imbuements);
    g_lua.setField("imbuements");
    pushDescriptions(inspection.descriptions);
    g_lua.setField("descriptions");
}

}


int luavalue_push(const UnjustifiedPoints& points)
{
    g_lua.createTable(0, 7);
    setIntegerField("killsDay", points.killsDay);
    setIntegerField("killsDayRemaining", points.killsDayRemaining);
    setIntegerField("killsWeek", points.killsWeek);
    setIntegerField("killsWeekRemaining", points.killsWeekRemaining);
    setIntegerField("killsMonth", points.killsMonth);
    setIntegerField("killsMonthRemaining", points.killsMonthRemaining);
    setIntegerField("skullTime", points.skullTime);
    return 1;
}

int luavalue_push(const NpcChatWindowData& window)
{
    g_lua.createTable(0, 2);
    // Built while the outer table waits beneath it, until setField("npcIds") attaches it.
    g_lua.createTable(static_cast<int>(window.npcIds.size()), 0);
    int index = 0;
    for (const uint32_t id : window.npcIds) {
        luavalue_push(id);
        g_lua.rawSeti(++index);
    }
    g_lua.setField("npcIds");
    g_lua.createTable(static_cast<int>(window.buttons.size()), 0);
    // Restarted for the second array. Otherwise, after two NPC ids, the first button would land at
    // key 3.
    index = 0;
    for (const NpcChatButton& button : window.buttons) {
        g_lua.createTable(0, 2);
        setIntegerField("id", button.id);
        g_lua.pushString(button.text);
        g_lua.setField("text");
        g_lua.rawSeti(++index);
    }
    g_lua.setField("buttons");
    return 1;
}

int luavalue_push(const ItemInspection& inspection)
{
    g_lua.createTable(0, 5);
    setIntegerField("inspectionType", inspection.inspectionType);
    luavalue_push(inspection.creatureId);
    g_lua.setField("creatureId");
    setItemParts(inspection);
    return 1;
}

int luavalue_push(const CharacterInspection& inspection)
{
    g_lua.createTable(0, 7);
    setIntegerField("inspectionType", inspection.inspectionType);
    luavalue_push(inspection.creatureId);
    g_lua.setField("creatureId");
    g_lua.createTable(static_cast<int>(inspection.inventoryItems.size()), 0);
    int index = 0;
    for (const ItemInspection& entry : inspection.inventoryItems) {
        // Room for slot plus the four fields of setItemParts.
        g_lua.createTable(0, 5);
        // The entry's own creatureId is not written; only the outer table carries one.
        setIntegerField("slot", entry.inspectionType);
        setItemParts(entry);
        g_lua.rawSeti(++index);
    }
    g_lua.setField("inventoryItems");
    setStringField("playerName", inspection.playerName);
    luavalue_push(inspection.outfit);
    g_lua.setField("outfit");
    pushDescriptions(inspection.playerDescriptions);
    g_lua.setField("playerDescriptions");
    return 1;
}
