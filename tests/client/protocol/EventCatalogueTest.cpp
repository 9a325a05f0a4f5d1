#include "ProgressProtocolFixture.h"

#include "client/map/Map.h"
#include "support/GameSessionWire.h"
#include "support/PlayerStatusWire.h"
#include "support/ProgressWire.h"
#include "support/TalkWire.h"

#include <lua.hpp>

using namespace worldwire;
using testing::ElementsAre;
using testing::IsEmpty;

// The game protocol's script events, each raised from its real message
// through the server's writers: every handler receives exactly its argument
// list, each argument with its Lua type and value.
class EventCatalogue : public ProgressProtocol
{
protected:
    void SetUp() override
    {
        ProgressProtocol::SetUp();
        g_map.setAwareArea({8, 6, 9, 7});
        // Each handler notes the Lua types of its arguments, trailing nils
        // counted.
        run("function watchTypes(name)\n"
            "  g_game[name] = function(...)\n"
            "    local types = {}\n"
            "    for i = 1, select('#', ...) do types[i] = type((select(i, ...))) end\n"
            "    events[#events + 1] = name .. '(' .. table.concat(types, ', ') .. ')'\n"
            "  end\n"
            "end");
    }
    void TearDown() override
    {
        g_map.clean();
        ProgressProtocol::TearDown();
    }

    static Profile sessionGates(const sessionwire::Profile& session)
    {
        return {session.name, session.client, session.protocol, session.features};
    }
};

TEST_F(EventCatalogue, EveryEventReachesItsHandlerWithItsArguments)
{
    const Profile modern = profile(1500, {130, 134}, 1510);
    const sessionwire::Profile& login = sessionwire::profile("1300");
    ServerWorld world;
    ServerWheel wheelSent{.playerId = 5, .changeState = 1, .vocation = 2, .points = 3, .extraPoints = 4};
    wheelSent.gems = {{1, 0, 0, 0, 0}};
    // Position 1 falls in the table's array part.
    wheelSent.basicUpgrades = {{1, 2}};
    const std::string zeros = "{" + [] {
        std::string text;
        for (int i = 0; i < 36; ++i)
            text += i ? ", 0" : "0";
        return text;
    }() + "}";
    const std::string number = "number";
    const struct
    {
        const char* event;
        Profile gates;
        std::string sent;
        std::vector<std::string> types;
        std::string values;
    } rows[] = {
        {"onStoreInit", sessionGates(login), sessionwire::encode(sessionwire::loginAnswer(login)),
         {"string", number}, "('https://store.test/', 25)"},
        {"onParseStoreOfferDescriptions", modern, storeOfferDescription(4294967295u, "x"), {number, "string"},
         "(4294967295, 'x')"},
        {"onUpdateImbuementTracker", modern, imbuementTracker(ThingWriter(modern), {{.slot = 2}}), {"table"},
         "({{item=Item(101), slot=2, slots={}, totalSlots=0}})"},
        {"onWeeklyTaskData", modern, weeklyBoard({}), {"table", "table", "table"}, ""},
        {"onBountyTaskData", modern, bountyBoard({}), {"table", "table", "table"}, ""},
        {"onBountyPreferredData", modern, bountyBoard({}), {"table", number, "table"}, "({}, 0, {20, 35, 36, 300})"},
        {"onTaskHuntingShopData", modern, huntingShop({}), {"table"}, "({})"},
        {"onSoulsealsData", profile(1400, {134}), soulseals(modern, {}), {"table"}, ""},
        {"onParseCyclopediaTracker", modern, cyclopediaTracker(modern, 1, {{1, 2, 3, 4, 5, 6}}), {number, "table"},
         "(1, {{1, 2, 3, 4, 5, 6}})"},
        {"onImpactTracker", modern, impactTracker(2, 1, 2, "t"), {number, number, number, "string"},
         "(2, 1, 2, 't')"},
        {"onLootStats", modern, lootStats(ThingWriter(modern), {.id = ItemTable::Plain}, "n"), {"userdata", "string"},
         "(Item(101), 'n')"},
        {"onPartyAnalyzer", modern, partyAnalyzer({.first = 1, .second = 2, .byte = 3}),
         {number, number, number, "table", "table"}, "(1, 2, 3, {}, {})"},
        {"onSupplyStashEnter", modern, supplyStash(modern, {{1, 2}}), {"table"}, "({{1, 2}})"},
        {"onDestinyWheel", modern, wheel(modern, wheelSent),
         {number, number, number, number, number, number, "table", "table", "table", "table", "table", "table", number},
         "(5, 1, 1, 2, 3, 4, " + zeros +
             ", {}, {}, {{gemDomain=0, gemID=1, gemType=0, lesserBonus=0, locked=0, regularBonus=0, "
             "supremeBonus=0}}, {2}, {}, 0)"},
        {"onDestinyWheel", modern, wheel(modern, {.playerId = 6, .canView = 0}),
         {number, number, number, number, number, number, "table", "table", "table", "table", "table", "table", number},
         "(6, 0, 0, 0, 0, 0, {}, {}, {}, {}, {}, {}, 0)"},
        {"onWeaponProficiency", modern, weaponProficiency(1, 2, {{3, 4}}), {number, number, "table", number},
         "(1, 2, {{3, 4}}, 32)"},
        {"onWeaponProficiencyExperience", modern, weaponProficiencyExperience(1, 2, 1), {number, number, "boolean"},
         "(1, 2, true)"},
        {"onPassiveData", modern, passiveData(0, 1, 2, 0), {number, number, "boolean"}, "(1, 2, false)"},
        {"onUpdateBlessDialog", modern, blessDialog({}), {"table"}, ""},
        {"onSpellCooldown", modern, playerwire::spellCooldown(modern, 7, 4000000000u), {number, number},
         "(7, 4000000000)"},
        {"onSpellGroupCooldown", modern, playerwire::spellGroupCooldown(2, 1000), {number, number}, "(2, 1000)"},
        {"onMultiUseCooldown", modern, playerwire::multiUseCooldown(500), {number}, "(500)"},
        // The first description places the player: the old position is invalid and arrives as nil.
        {"onTeleport", profile(860), AreaWriter(ThingWriter(profile(860)), world).mapDescription(100, 100, 7),
         {"userdata", "table", "nil"}, "(LocalPlayer(268435457), {x=100, y=100, z=7}, nil)"},
        {"onTeleport", profile(860), AreaWriter(ThingWriter(profile(860)), world).mapDescription(105, 100, 7),
         {"userdata", "table", "table"}, "(LocalPlayer(268435457), {x=105, y=100, z=7}, {x=100, y=100, z=7})"},
        {"onWorldLightChange", modern, worldLight(40, 215), {"table", "table"}, ""},
        {"onNpcChatWindow", sessionGates(sessionwire::profile("1100 bare")),
         sessionwire::encode(sessionwire::npcChatWindow({7}, {{1, "Yes"}})), {"table"}, ""},
        {"onChannelEvent", modern, channelEvent(7, "ana", 3), {number, "string", number}, "(7, 'ana', 3)"},
        {"onQuickLootContainers", modern, quickLootContainers(modern, 1, {{1, 2, 3}}), {"boolean", "table"},
         "(true, {{1, 2, 3}})"},
        {"onRestingAreaState", modern, restingAreaState(1, 0, "r"), {number, number, "string"}, "(1, 0, 'r')"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        use(row.gates);
        run(std::string("watchTypes('") + row.event + "')");
        feed(row.sent);
        std::string types;
        for (const std::string& type : row.types)
            types += (types.empty() ? "" : ", ") + type;
        std::vector<std::string> noted;
        for (const std::string& line : events())
            if (line.starts_with(std::string(row.event) + "("))
                noted.push_back(line);
        EXPECT_THAT(noted, ElementsAre(std::string(row.event) + "(" + types + ")"));
        std::vector<std::string> values;
        for (const std::string& line : recorder->takeLines())
            if (line.starts_with(std::string(row.event) + "("))
                values.push_back(line.substr(std::string(row.event).size()));
        ASSERT_EQ(values.size(), 1u);
        if (!row.values.empty()) {
            EXPECT_EQ(values[0], row.values);
        }
        run(std::string("g_game['") + row.event + "'] = nil");
        takeErrors();
        g_game.cancelLogin();
    }
}

TEST_F(EventCatalogue, AMissingHandlerConvertsNothing)
{
    use(profile(1410));
    // No recorder and no handler: the event is one lookup.
    recorder.reset();
    std::vector<std::pair<uint16_t, uint32_t>> entries;
    for (uint16_t id = 0; id < 10000; ++id)
        entries.emplace_back(id, id);
    const std::string stash = supplyStash(profile(1410), entries);
    lua_State* L = g_lua.getCurrentState();
    lua_gc(L, LUA_GCCOLLECT, 0);
    const int before = lua_gc(L, LUA_GCCOUNT, 0);
    EXPECT_EQ(feed(stash), 0);
    EXPECT_EQ(lua_gc(L, LUA_GCCOUNT, 0), before);

    // With a handler the same message does fill the heap.
    run("g_game.onSupplyStashEnter = function(list) stashed = #list end");
    feed(stash);
    EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0), before + 100);
    EXPECT_EQ(eval<int>("stashed"), 10000);
    run("g_game.onSupplyStashEnter = nil stashed = nil");
}
