#include "client/game/GameValueCasts.h"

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
    g_lua.createTable(static_cast<int>(window.npcIds.size()), 0);
    int index = 0;
    for (const uint32_t id : window.npcIds) {
        luavalue_push(id);
        g_lua.rawSeti(++index);
    }
    g_lua.setField("npcIds");
    g_lua.createTable(static_cast<int>(window.buttons.size()), 0);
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
