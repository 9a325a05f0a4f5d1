#include "client/game/ImbuementValueCasts.h"

#include "client/game/RecordFields.h"
#include "client/things/Item.h"

int luavalue_push(const ImbuementSource& source)
{
    g_lua.createTable(0, 2);
    setRecordField("item", source.item);
    setRecordField("description", source.description);
    return 1;
}

int luavalue_push(const Imbuement& imbuement)
{
    g_lua.createTable(0, 11);
    setRecordField("id", imbuement.id);
    setRecordField("name", imbuement.name);
    setRecordField("description", imbuement.description);
    setRecordField("group", imbuement.group);
    setRecordField("imageId", imbuement.imageId);
    setRecordField("duration", imbuement.duration);
    setRecordField("premiumOnly", imbuement.premiumOnly);
    setRecordField("sources", imbuement.sources);
    setRecordField("cost", imbuement.cost);
    setRecordField("successRate", imbuement.successRate);
    setRecordField("protectionCost", imbuement.protectionCost);
    return 1;
}
