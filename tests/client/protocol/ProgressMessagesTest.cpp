/*
 * Server messages are built byte by byte for a chosen protocol profile and fed to the client, and
 * the script events that come out are compared as text. The profile is used twice, by the writer
 * and through use() by the client, and both must agree or the bytes are read under the wrong
 * layout. read() puts a marker message behind the body to prove that it was consumed exactly; the
 * wheel swallows what follows it, so it goes through readWheel(). Errors and events pile up in the
 * fixture until they are taken, so each step drains both before the next one feeds.
 */
#include "ProgressProtocolFixture.h"

#include "support/ProgressWire.h"

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The wheel window, weapon proficiency and highscores.
class ProgressMessages : public ProgressProtocol
{
protected:
    // Thirty-six slot points 1..36, as the recorder writes them.
    static std::string slotText()
    {
        std::string text = "{";
        for (int slot = 1; slot <= 36; ++slot)
            text += std::to_string(slot) + (slot < 36 ? ", " : "}");
        return text;
    }
    // An open wheel with its lists left empty, so that a test adds just the list it is about. The
    // values set here are spelled out again in head(), and the two must change together.
    static ServerWheel filledWheel()
    {
        ServerWheel wheel{.playerId = 0x10000001, .changeState = 2, .vocation = 4, .points = 700, .extraPoints = 9};
        // Each slot gets its own value, slots[0] = 1 up to slots[35] = 36, so a skipped or swapped
        // slot shows in the text.
        for (uint16_t slot = 0; slot < 36; ++slot)
            wheel.slots[slot] = slot + 1;
        return wheel;
    }
    // A wheel window drops whatever follows it in its message, so it is fed
    // alone: read to its end, without an error.
    std::vector<std::string> readWheel(const std::string& body)
    {
        EXPECT_EQ(feed(body), 0);
        EXPECT_THAT(takeErrors(), IsEmpty());
        return recorder->takeLines();
    }
    // The arguments before the slot points, in event order: id, canView, change state, vocation,
    // points and extra points. The 1 is canView, which filledWheel() leaves at its default. The
    // default id prints as 268435457.
    static std::string head(uint32_t id = 0x10000001) { return "onDestinyWheel(" + std::to_string(id) + ", 1, 2, 4, 700, 9, "; }
};

TEST_F(ProgressMessages, AClosedWheelIsFiveBytesAndEmptyArguments)
{
    use(profile(1500, {130, 134}));
    const std::string body = wheel(profile(1500, {130, 134}), {.playerId = 77, .canView = 0});
    // Opcode, four bytes of player id and the canView byte make six; the test's name does not
    // count the opcode. Features 130 and 134 are on to show that they add nothing to a closed
    // wheel.
    ASSERT_EQ(body.size(), 6u);
    EXPECT_THAT(read(body), ElementsAre("onDestinyWheel(77, 0, 0, 0, 0, 0, {}, {}, {}, {}, {}, {}, 0)"));
}

TEST_F(ProgressMessages, WheelScrollsGemsAndUpgradesFollowTheirGates)
{
    // The recorder writes keys in byte order, while the gems below are given as id, locked,
    // domain, type and then the three bonuses. So {501, 1, 3, 0, 5, ...} becomes gemDomain=3,
    // gemID=501, gemType=0, lesserBonus=5, locked=1.
    const std::string gemTypes = "{{gemDomain=3, gemID=501, gemType=0, lesserBonus=5, locked=1, regularBonus=0, "
                                 "supremeBonus=0}, {gemDomain=0, gemID=502, gemType=1, lesserBonus=6, locked=0, "
                                 "regularBonus=7, supremeBonus=0}, {gemDomain=1, gemID=503, gemType=2, lesserBonus=8, "
                                 "locked=0, regularBonus=9, supremeBonus=10}, {gemDomain=2, gemID=504, gemType=3, "
                                 "lesserBonus=1, locked=0, regularBonus=2, supremeBonus=3}}";
    ServerWheel gems = filledWheel();
    gems.activeGems = {3, 0xFFFF};
    // The type decides which bonuses count: type 0 has the lesser one, type 1 also the regular
    // one, types 2 and 3 all three. The 99s stand where the type has no such bonus and must come
    // out as 0.
    gems.gems = {{501, 1, 3, 0, 5, 99, 99}, {502, 0, 0, 1, 6, 7, 99}, {503, 0, 1, 2, 8, 9, 10}, {504, 0, 2, 3, 1, 2, 3}};
    ServerWheel scrolls = filledWheel();
    // Just the first number of each pair reaches the event, as {11, 12}. A wrong entry width would
    // still shift the second id and everything behind it.
    scrolls.scrolls = {{11, 200}, {12, 201}};
    ServerWheel upgrades = filledWheel();
    // Position 4 twice: the second value stays.
    upgrades.basicUpgrades = {{4, 1}, {9, 2}, {4, 3}};
    upgrades.supremeUpgrades = {{250, 255}};
    // The tail holds the arguments after the slot points: scrolls, active gems, gems, basic
    // upgrades, supreme upgrades and a closing 0.
    const struct
    {
        const char* name;
        Profile gates;
        ServerWheel sent;
        std::string tail;
    } cases[] = {
        {"scrolls are two bytes at 1499", profile(1499), scrolls, "{11, 12}, {}, {}, {}, {}, 0)"},
        {"scrolls are three bytes at 1500", profile(1500), scrolls, "{11, 12}, {}, {}, {}, {}, 0)"},
        {"revealed gems by type", profile(1100), gems, "{}, {3, 65535}, " + gemTypes + ", {}, {}, 0)"},
        {"the flag byte with feature 130", profile(1100, {130}), scrolls, "{11, 12}, {}, {}, {}, {}, 0)"},
        {"two bytes with feature 134, no flag byte", profile(1100, {134}), gems,
         "{}, {3, 65535}, " + gemTypes + ", {}, {}, 0)"},
        {"both features", profile(1500, {130, 134}, 1510), gems, "{}, {3, 65535}, " + gemTypes + ", {}, {}, 0)"},
        {"a repeated upgrade position", profile(1100), upgrades, "{}, {}, {}, {[4]=3, [9]=2}, {[250]=255}, 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.gates);
        EXPECT_THAT(readWheel(wheel(c.gates, c.sent)), ElementsAre(head() + slotText() + ", " + c.tail));
    }
}

TEST_F(ProgressMessages, BytesBehindTheWheelAreDroppedWithTwoWarnings)
{
    const Profile gates = profile(1500, {}, 1510);
    use(gates);
    ServerWheel sent = filledWheel();
    // One expected event serves all three parts: the trailing 5 is read as a count or discarded,
    // but the last argument stays 0 either way.
    const std::string event = head() + slotText() + ", {}, {}, {}, {}, {}, 0)";
    // From 1510 one byte more is the achievement count: no warning.
    sent.trailer = "\x05";
    EXPECT_THAT(readWheel(wheel(gates, sent)), ElementsAre(event));

    // A second byte is dropped, and the message after it with it.
    sent.trailer = "\x05\xAB";
    // Leftover bytes are no failure, so feed() still returns 0. The 05 is taken as the count,
    // which leaves ab and the three bytes of the supply tracker message, ce 03 00: four in all.
    EXPECT_EQ(feed(wheel(gates, sent) + supplyTracker(3)), 0);
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("4 bytes left over were discarded"),
                                          HasSubstr("discarded bytes: ab ce 03 00 ")));
    EXPECT_THAT(recorder->takeLines(), ElementsAre(event));

    // Before 1510 the achievement count is unknown: one trailing byte warns.
    use(profile(1500));
    sent.trailer = "\x05";
    EXPECT_EQ(feed(wheel(profile(1500), sent)), 0);
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("1 bytes left over"), HasSubstr("discarded bytes: 05 ")));
    EXPECT_THAT(recorder->takeLines(), ElementsAre(event));
}

// The last argument is the item's market category, and 32 when there is no named market entry. The
// fixture gives the unnamed item category 9, yet 32 is expected, so an entry without a name counts
// as none.
TEST_F(ProgressMessages, WeaponProficiencyNamesTheMarketCategory)
{
    use(profile(1500));
    const struct
    {
        const char* name;
        uint16_t itemId;
        std::vector<std::pair<uint8_t, uint8_t>> perks;
        std::string event;
    } cases[] = {
        {"a named market entry", NamedMarketItem, {{1, 2}, {3, 4}},
         "onWeaponProficiency(101, 123456, {{1, 2}, {3, 4}}, 20)"},
        {"an unnamed market entry", UnnamedMarketItem, {{5, 6}}, "onWeaponProficiency(102, 123456, {{5, 6}}, 32)"},
        {"no market entry", ItemTable::Ground, {}, "onWeaponProficiency(100, 123456, {}, 32)"},
        {"no such item", 60000, {}, "onWeaponProficiency(60000, 123456, {}, 32)"},
        {"item id 0", 0, {}, "onWeaponProficiency(0, 123456, {}, 32)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(read(weaponProficiency(c.itemId, 123456, c.perks)), ElementsAre(c.event));
    }
    // The largest 32-bit value must print unsigned, and a flag of 2 is true like any nonzero byte.
    // Two messages in one body also show that the first stops at its own end.
    EXPECT_THAT(read(weaponProficiencyExperience(7, 4294967295u, 0) + weaponProficiencyExperience(8, 1, 2)),
                ElementsAre("onWeaponProficiencyExperience(7, 4294967295, false)",
                            "onWeaponProficiencyExperience(8, 1, true)"));
}

TEST_F(ProgressMessages, HighscoresReachTheScriptsThroughTheGame)
{
    use(profile(1310));
    ServerHighscores page{.world = "Alpha",
                          .secondWorld = "Beta",
                          .worldByte = 1,
                          .secondWorldByte = 2,
                          .vocations = {{0xFFFFFFFF, "All"}, {1, "Knight"}, {1, "Knight"}},
                          .categories = {{0, "Experience"}, {9, "Magic"}},
                          .page = 3,
                          .pageCount = 40,
                          .entries = {{.rank = 1,
                                       .name = "Ana",
                                       .title = "Hero",
                                       .vocation = 4,
                                       .world = "Alpha",
                                       .level = 900,
                                       .flag = 1,
                                       .points = 123456789012ull}},
                          .updateTime = 1700000000};
    // The first vocation, "All", is left out and the rest are passed on as they came, the repeated
    // Knight included. Categories keep their first entry. The points are above 32 bits and must
    // not be cut.
    EXPECT_THAT(read(highscores(page)),
                ElementsAre("onProcessHighscores('Alpha', 'Beta', 1, 2, {{1, 'Knight'}, {1, 'Knight'}}, {{0, "
                            "'Experience'}, {9, 'Magic'}}, 3, 40, {{1, 'Ana', 'Hero', 4, 'Alpha', 900, 1, "
                            "123456789012}}, 1700000000)"));

    // One vocation is read and not passed on.
    page.vocations = {{7, "All"}};
    page.categories.clear();
    page.entries.clear();
    EXPECT_THAT(read(highscores(page)), ElementsAre("onProcessHighscores('Alpha', 'Beta', 1, 2, {}, {}, 3, 40, {}, "
                                                    "1700000000)"));

    // A first byte that is not 0: only that byte is read.
    EXPECT_THAT(read(highscores({.noData = 3})), IsEmpty());
}

TEST_F(ProgressMessages, OpcodesOfLaterVersionsReplaceTheRuleViolationOnes)
{
    // From 1200 0xAF is two signed numbers, read and dropped.
    use(profile(1200));
    EXPECT_THAT(read(twoSignedLongs(-1, INT64_MIN)), IsEmpty());
    use(profile(1309));
    // The same bytes are fed to both sides of the 1310 boundary. Here they go in without the
    // marker and the errors are thrown away unchecked, because the body is that of the newer
    // message; what counts is that the older event is raised.
    feed(highscores({.noData = 1}));
    EXPECT_THAT(recorder->takeLines(), ElementsAre("onRuleViolationLock()"));
    takeErrors();
    use(profile(1310));
    EXPECT_THAT(read(highscores({.noData = 1})), IsEmpty());
}

TEST_F(ProgressMessages, EveryCutMessageFailsAndRaisesNothing)
{
    const Profile gates = profile(1500, {130, 134});
    use(gates);
    ServerWheel sent = filledWheel();
    // Every list gets an entry, and the gem is of type 2 so that it carries all three bonuses.
    // That way cuts also fall inside list entries and not just between empty counts.
    sent.scrolls = {{1, 2}};
    sent.activeGems = {5};
    sent.gems = {{1, 0, 0, 2, 1, 2, 3}};
    sent.basicUpgrades = {{1, 2}};
    sent.supremeUpgrades = {{3, 4}};
    const std::vector<std::string> messages = {
        weaponProficiency(NamedMarketItem, 1, {{1, 2}}),
        weaponProficiencyExperience(1, 2, 1),
        highscores({.world = "a", .vocations = {{1, "b"}, {2, "c"}}, .categories = {{1, "d"}},
                    .entries = {{.name = "e", .title = "f", .world = "g"}}}),
    };
    // The wheel's scroll points and flag byte are optional at the end, so
    // cutting there still leaves required fields missing.
    for (const std::string& whole : {wheel(gates, sent), messages[0], messages[1], messages[2]}) {
        // Starts at 1 because the opcode must be there to pick a handler, and stops one byte short
        // of the whole message.
        for (size_t length = 1; length < whole.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "opcode " << int(uint8_t(whole[0])) << " cut to " << length);
            // No marker is added here: its bytes would stand in for the missing ones and hide the
            // cut.
            feed(whole.substr(0, length));
            EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("eof")));
            // No event at any length means that a handler must read all its fields before it tells
            // the scripts anything.
            EXPECT_THAT(recorder->takeLines(), IsEmpty());
        }
    }
}
