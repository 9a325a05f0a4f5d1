/*
 * Turns imbuement records into Lua tables for scripts. Each conversion leaves one new table on top
 * of the stack and returns 1, the number of values pushed; the field helper relies on that table
 * staying on top.
 */
#include "client/game/ImbuementValueCasts.h"

#include "client/game/RecordFields.h"
#include "client/world/Item.h"

int luavalue_push(const ImbuementSource& source)
{
    g_lua.createTable(0, 2);
    recordfields::set("item", source.item);
    recordfields::set("description", source.description);
    return 1;
}

int luavalue_push(const Imbuement& imbuement)
{
    g_lua.createTable(0, 11);
    recordfields::set("id", imbuement.id);
    recordfields::set("name", imbuement.name);
    recordfields::set("description", imbuement.description);
    recordfields::set("group", imbuement.group);
    recordfields::set("imageId", imbuement.imageId);
    recordfields::set("duration", imbuement.duration);
    recordfields::set("premiumOnly", imbuement.premiumOnly);
    // The list's elements are ImbuementSource records, so each becomes a table with its own item
    // and description.
    recordfields::set("sources", imbuement.sources);
    recordfields::set("cost", imbuement.cost);
    recordfields::set("successRate", imbuement.successRate);
    recordfields::set("protectionCost", imbuement.protectionCost);
    return 1;
}
