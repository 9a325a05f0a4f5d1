/*
 * Checks the messages behind the character windows, such as quests, the VIP list, map flags,
 * outfits and item information, by comparing the script events they raise as text. Besides the
 * client version, numbered features decide which fields are on the wire, so a test gives the same
 * profile to use() and to the message builder. Objects in an event are turned into short texts by
 * a script function installed in SetUp(). Some tests build on state left by earlier messages,
 * above all the VIP test, so the order of their steps matters.
 */
#include "CharacterWindowFixture.h"

#include "support/CharacterWindowWire.h"

using namespace characterwire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class CharacterWindowMessages : public CharacterWindowProtocol
{
protected:
    void SetUp() override
    {
        // Must run first, because it creates the recorder used below. In the script 0 counts as
        // true, so a mount of 0 prints as "creature1+0", while a missing mount field prints as
        // "creature1"; the outfit tests tell the two cases apart this way.
        CharacterWindowProtocol::SetUp();
        // Creatures by their look and, with feature 12, mount; items by id and
    // count.
        recorder->describeObjects("function(o)\n"
                                  "  if o:isCreature() then\n"
                                  "    local t = o:getOutfit()\n"
                                  "    return 'creature' .. t.type .. (t.mount and ('+' .. t.mount) or '')\n"
                                  "  end\n"
                                  "  return 'item' .. o:getId() .. 'x' .. o:getCount()\n"
                                  "end");
    }
};

TEST_F(CharacterWindowMessages, QuestLogAndLinesFollowTheVersion)
{
    use(profile(1199));
    EXPECT_EQ(eventOf(questLog({{7, "First", 1}, {300, "Second", 0}})),
              "onQuestLog({{7, 'First', true}, {300, 'Second', false}})");
    EXPECT_EQ(eventOf(questLog({})), "onQuestLog({})");

    // The mission ids 5 and 6 are given to the builder for both clients, but the event has 0 in
    // their place until 1200.
    const std::vector<Mission> missions = {{5, "Find", "the key"}, {6, "Open", "the door"}};
    EXPECT_EQ(eventOf(questLine(profile(1199), 300, missions)),
              "onQuestLine(300, {{'Find', 'the key', 0}, {'Open', 'the door', 0}})");
    use(profile(1200));
    EXPECT_EQ(eventOf(questLine(profile(1200), 300, missions)),
              "onQuestLine(300, {{'Find', 'the key', 5}, {'Open', 'the door', 6}})");
}

TEST_F(CharacterWindowMessages, QuestTrackersCarryTheSecondIdFrom1410)
{
    // Two ids with different bytes: 0x1234 reads as 4660 and 0x5678 as 22136. The event puts the
    // second one first, and reports 0 when the client is too old to receive it.
    const std::vector<TrackedQuest> tracked = {{0x1234, 0x5678, "Quest", "Mission", "Text"}};
    const struct
    {
        uint16_t client;
        std::string list, update;
    } cases[] = {
        {1409, "onQuestTracker(3, {{0, 4660, 'Quest', 'Mission', 'Text'}})",
         "onUpdateQuestTracker(0, 4660, '', 'a', 'b')"},
        {1410, "onQuestTracker(3, {{22136, 4660, 'Quest', 'Mission', 'Text'}})",
         "onUpdateQuestTracker(9, 4660, 's', 'a', 'b')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        use(profile(c.client));
        EXPECT_EQ(eventOf(questTrackerList(profile(c.client), 3, tracked)), c.list);
        // The 9 and "s" are passed for both versions; at 1409 the event is expected to hold 0 and
        // an empty text instead.
        EXPECT_EQ(eventOf(questTrackerUpdate(profile(c.client), 9, 0x1234, "s", "a", "b")), c.update);
    }
    // Another kind reads its kind byte alone and raises nothing.
    feedWhole(questTrackerKind(2));
    // feedWhole() does not look at events, so the silence has to be checked separately.
    EXPECT_THAT(gameEvents(), IsEmpty());
}

TEST_F(CharacterWindowMessages, AKillTrackerGivesTheOutfitWithoutMountAndItsItems)
{
    const worldwire::Profile mounted = profile(1281, {12, 42, 44, 118});
    use(mounted);
    // The outfit reaches the script as a plain record with its mount at 0 even though the mount
    // feature is on. The items are objects and pass through the describer; the one given without a
    // count is shown as one piece.
    EXPECT_EQ(eventOf(killTracker(mounted, "Rat", {.lookType = Walker, .head = 1, .body = 2, .legs = 3, .feet = 4},
                                  {{.id = worldwire::ItemTable::Plain}, {.id = worldwire::ItemTable::Stackable,
                                                                         .count = 7}})),
              "onKillTracker('Rat', {addons=0, auras=0, auxType=0, body=2, effects=0, feet=4, head=1, legs=3, "
              "mount=0, shaders='', type=1, wings=0}, {item101x1, item102x7})");
}

TEST_F(CharacterWindowMessages, VipMessagesFollowTheirFeatures)
{
    // The values missing from an event show which feature brings them: 52 the description, icon 3
    // and notify flag, 96 the groups 4 and 5. Feature 22 changes only the capitals of the name.
    const Vip eve{10, "eve of town", "friend", 3, 1, 2, {4, 5}};
    const struct
    {
        std::vector<uint8_t> features;
        std::string event;
    } cases[] = {
        {{}, "onAddVip(10, 'eve of town', 2, '', 0, false, {})"},
        {{52}, "onAddVip(10, 'eve of town', 2, 'friend', 3, true, {})"},
        {{22}, "onAddVip(10, 'Eve Of Town', 2, '', 0, false, {})"},
        {{52, 96}, "onAddVip(10, 'eve of town', 2, 'friend', 3, true, {4, 5})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        use(profile(1100, c.features));
        // Adds the same id again in each case. The last case must stay the one with feature 96,
        // because the state changes below expect the groups {4, 5} it leaves behind.
        EXPECT_EQ(eventOf(addVip(profile(1100, c.features), eve)), c.event);
    }
    // The groups kept with the entry go with its state changes.
    use(profile(1100, {35}));
    EXPECT_EQ(eventOf(vipState(profile(1100, {35}), 10, 2)), "onVipStateChange(10, 2, {4, 5})");
    // The fixture keeps feature 35 on; without it the status is 1 (and the
    // first opcode past the login starts the game).
    g_game.disableFeature(35);
    // eventOf() would not do here, as starting the game raises further events. The status passed
    // is 0, yet 1 is expected, which shows that the byte is not on the wire.
    feedWhole(vipState(profile(1100), 10, 0));
    const std::vector<std::string> started = gameEvents();
    ASSERT_FALSE(started.empty());
    // Only the last event belongs to the message; those before it come from the game's start.
    EXPECT_EQ(started.back(), "onVipStateChange(10, 1, {4, 5})");

    use(profile(1100));
    EXPECT_EQ(eventOf(vipOffline(10)), "onVipStateChange(10, 0, {4, 5})");
    use(profile(1100, {96}));
    EXPECT_EQ(eventOf(vipGroups({{1, "Friends", 0}, {2, "Foes", 1}}, 7)),
              "onVipGroupChange({{1, 'Friends', false}, {2, 'Foes', true}}, 7)");
    // The group message must leave the entries alone: player 10 is still there with the status set
    // by going offline.
    EXPECT_EQ(g_game.getVips().at(10).status, 0);
}

TEST_F(CharacterWindowMessages, AutomapFlagsAndTutorialHints)
{
    EXPECT_EQ(eventOf(tutorialHint(9)), "onTutorialHint(9)");

    // The first value is the subtype and the last the remove mark; between them come x, y, z, the
    // icon and the text.
    const AutomapFlag flag{0, 100, 200, 7, 3, "Depot", 0};
    use(profile(1199));
    EXPECT_EQ(eventOf(automapFlag(profile(1199), flag)), "onAddAutomapFlag({x=100, y=200, z=7}, 3, 'Depot')");
    use(profile(1200));
    EXPECT_EQ(eventOf(automapFlag(profile(1200), flag)), "onAddAutomapFlag({x=100, y=200, z=7}, 3, 'Depot')");
    use(profile(1200, {38}));
    // With feature 38 the remove mark chooses between two events with the same arguments. Both
    // values are tried, so a reader that ignored the byte would fail on one of them.
    AutomapFlag removed = flag;
    removed.remove = 1;
    EXPECT_EQ(eventOf(automapFlag(profile(1200, {38}), removed)),
              "onRemoveAutomapFlag({x=100, y=200, z=7}, 3, 'Depot')");
    removed.remove = 0;
    EXPECT_EQ(eventOf(automapFlag(profile(1200, {38}), removed)),
              "onAddAutomapFlag({x=100, y=200, z=7}, 3, 'Depot')");

    AutomapFlag other = flag;
    other.subtype = 1;
    // Uses feed() instead of feedWhole(), since an error is expected here and feedWhole() demands
    // that there be none.
    feed(automapFlag(profile(1200), other));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("unhandled cyclopedia map data subtype 1")));
    EXPECT_THAT(gameEvents(), IsEmpty());
}

TEST_F(CharacterWindowMessages, TheOutfitWindowWithoutAListOffersTheRange)
{
    const struct
    {
        std::vector<uint8_t> features;
        // Both ends belong to the range: 128 to 134 gives seven outfits, 5 to 5 gives one. A first
        // above the last gives an empty list, not an endless or wrapped one.
        uint16_t first, last;
        std::string outfits;
    } cases[] = {
        {{42}, 128, 134,
         "{{128, '', 0, 0}, {129, '', 0, 0}, {130, '', 0, 0}, {131, '', 0, 0}, {132, '', 0, 0}, {133, '', 0, 0}, "
         "{134, '', 0, 0}}"},
        {{}, 5, 5, "{{5, '', 0, 0}}"},
        {{42}, 134, 128, "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outfits);
        use(profile(1100, c.features));
        OutfitWindow window{.current = {.lookType = Walker}, .first = c.first, .last = c.last};
        EXPECT_EQ(eventOf(outfitWindow(profile(1100, c.features), window)),
                  "onOpenOutfitWindow(creature1, " + c.outfits + ", nil, {}, {}, {}, {}, {}, {})");
    }
    // The whole range of u16 look types: 65,536 entries.
    use(profile(1100, {42}));
    // Replaces the describer with a constant and the handler with one that only counts, which
    // avoids writing out 65,536 entries as text.
    recorder->describeObjects("function(o) return 'o' end");
    run("g_game.onOpenOutfitWindow = function(_, outfits) count = #outfits end");
    // The last look type is also the largest 16-bit number. A 16-bit loop counter tested with <=
    // would wrap from 65535 to 0 and never stop.
    feedWhole(outfitWindow(profile(1100, {42}), {.current = {.lookType = Walker}, .first = 0, .last = 0xFFFF}));
    EXPECT_EQ(eval<int>("count"), 65536);
}

TEST_F(CharacterWindowMessages, TheOutfitWindowFrom1281SkipsWhatTheClientDoesNotUse)
{
    // The third number of a familiar is not in any expected event: it has to be read past. Effects
    // are left empty so that a list with no entries sits between filled ones.
    OutfitWindow window{.current = {.lookType = Walker, .mount = 0},
                        .outfits = {{Walker, "Citizen", 3, 0}, {Horse, "Rider", 1, 1}, {Statue, "Stone", 0, 2}},
                        .mounts = {{Horse, "Pony", 1}, {7, "Bear", 0}},
                        .familiars = {{20, "Imp", 1}, {21, "Cat", 0}},
                        .wings = {{1, "W"}},
                        .auras = {{2, "A"}},
                        .effects = {},
                        .shaders = {{4, "S"}}};
    const std::string lists = "{{1, 'Citizen', 3, 0}, {2, 'Rider', 1, 1}, {3, 'Stone', 0, 2}}";
    const std::string tail = "{{2, 'Pony', 1}, {7, 'Bear', 0}}, {{20, 'Imp'}, {21, 'Cat'}}, {{1, 'W'}}, {{2, 'A'}}, "
                             "{}, {{4, 'S'}})";
    // Feature 12 puts mounts into the window and 118 is needed for the familiars and the lists
    // after them; the last check drops both and expects nil and empty lists.
    const std::vector<uint8_t> features = {12, 42, 44, 49, 118, 123};
    // The four bytes the window's outfit brings come after its mount id when
    // there is a mount, after its shader when there is none.
    for (const uint16_t mount : {uint16_t{0}, uint16_t{Horse}}) {
        SCOPED_TRACE(mount);
        use(profile(1281, features));
        window.current.mount = mount;
        // The third argument is the mount as a creature of its own. It exists even without a
        // mount, as "creature0+0", because the feature is on.
        EXPECT_EQ(eventOf(outfitWindow(profile(1281, features), window)),
                  fmt::format("onOpenOutfitWindow(creature1+{}, {}, creature{}+0, {}", mount, lists, mount, tail));
    }
    // Below 1281 there are no types, no skipped bytes and u8 counts.
    use(profile(1280, features));
    window.current.mount = Horse;
    // The types 1 and 2 of the outfits and the 1 of the first mount turn into 0, while names and
    // addons stay the same.
    EXPECT_EQ(eventOf(outfitWindow(profile(1280, features), window)),
              "onOpenOutfitWindow(creature1+2, {{1, 'Citizen', 3, 0}, {2, 'Rider', 1, 0}, {3, 'Stone', 0, 0}}, "
              "creature2+0, {{2, 'Pony', 0}, {7, 'Bear', 0}}, {{20, 'Imp'}, {21, 'Cat'}}, {{1, 'W'}}, {{2, 'A'}}, {}, "
              "{{4, 'S'}})");
    // Without features 12 and 118 at 1281 the four bytes still come.
    use(profile(1281, {42, 44, 49}));
    // The window still has its mount and lists from above, so their absence from the event comes
    // from the features alone.
    EXPECT_EQ(eventOf(outfitWindow(profile(1281, {42, 44, 49}), window)),
              "onOpenOutfitWindow(creature1, " + lists + ", nil, {}, {}, {}, {}, {}, {})");
}

TEST_F(CharacterWindowMessages, ExivaOptionsAndItemInformation)
{
    // The options become booleans: 2 and 255 count as true just like 1. Two of the four name lists
    // are empty, so a list read into its neighbour's place would show.
    EXPECT_EQ(eventOf(exivaOptions({1, 0, 2, 0, 0, 255}, {{{"Eve", "Bob"}, {}, {"Rat"}, {}}})),
              "onReceiveExivaOptions(true, false, true, false, false, true, {'Eve', 'Bob'}, {}, {'Rat'}, {})");

    const std::vector<ItemInfoEntry> entries = {{worldwire::ItemTable::Stackable, 300, "Gold"},
                                                {worldwire::ItemTable::Plain, 1, "Sword"}};
    use(profile(1100));
    // A u8 count: 300 goes as 44.
    EXPECT_EQ(eventOf(itemInfo(profile(1100), entries)), "onItemInfo({{item102x44, 'Gold'}, {item101x1, 'Sword'}})");
    // Feature 104 widens the count, so 300 arrives whole; one byte holds only 300 - 256 = 44.
    use(profile(1100, {104}));
    EXPECT_EQ(eventOf(itemInfo(profile(1100, {104}), entries)),
              "onItemInfo({{item102x300, 'Gold'}, {item101x1, 'Sword'}})");
}

TEST_F(CharacterWindowMessages, CutMessagesFailCleanly)
{
    // Turns on the optional fields tested above in a single profile, and 1410 brings the second
    // quest id. The messages are therefore near their longest, and cuts reach the optional parts
    // too.
    const worldwire::Profile full = profile(1410, {12, 35, 38, 42, 44, 49, 52, 96, 104, 118, 123});
    use(full);
    // Lists that may be empty get an entry here, since a cut inside an entry fails at a different
    // read than a cut in a count.
    expectCutsFail({
        questLog({{1, "Q", 1}}),
        questLine(full, 1, {{2, "M", "D"}}),
        questTrackerList(full, 1, {{1, 2, "a", "b", "c"}}),
        questTrackerUpdate(full, 1, 2, "s", "a", "b"),
        killTracker(full, "Rat", {.lookType = Walker}, {{.id = worldwire::ItemTable::Plain}}),
        addVip(full, {1, "Eve", "d", 2, 1, 1, {3}}),
        vipState(full, 1, 1),
        vipGroups({{1, "G", 1}}, 2),
        tutorialHint(1),
        automapFlag(full, {0, 1, 2, 7, 1, "t", 1}),
        outfitWindow(full, {.current = {.lookType = Walker, .mount = Horse},
                            .outfits = {{Walker, "C", 1, 1}},
                            .mounts = {{Horse, "P", 1}},
                            .familiars = {{20, "I", 1}},
                            .wings = {{1, "W"}},
                            .auras = {{2, "A"}},
                            .effects = {{3, "E"}},
                            .shaders = {{4, "S"}}}),
        exivaOptions({1, 1, 1, 1, 1, 1}, {{{"a"}, {"b"}, {"c"}, {"d"}}}),
        itemInfo(full, {{worldwire::ItemTable::Plain, 1, "x"}}),
    });
}
