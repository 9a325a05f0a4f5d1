/*
 * Encodes single protocol records (items, creatures, outfits, mapped things) the way a server
 * writes them and checks what the client's parser makes of the bytes. A test selects a profile, a
 * client version plus feature gates, then builds the bytes, wraps them with messageOf and passes
 * them to one of the protocol's getters. The profile comes first because the layout of a record
 * depends on it. Several tests also check that reading stops exactly at the record's end, since in
 * a longer message the next record would start there. Parsed creatures land in the global map,
 * where later records of the same test can find them, and logged errors are collected through
 * takeErrors.
 */
#include "WorldProtocolFixture.h"

#include "client/world/AttachedEffect.h"
#include "client/world/Creature.h"

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Wraps raw bytes as if they had just arrived. The read position is set to the header position, so
// the first read returns the first byte of the given string.
InputMessagePtr messageOf(const std::string& bytes)
{
    auto message = std::make_shared<InputMessage>();
    message->setBuffer(bytes);
    message->setReadPos(message->getHeaderPos());
    return message;
}

}

class WireRecords : public WorldProtocol
{
protected:
    void SetUp() override
    {
        // GoogleTest calls only the most derived SetUp, so the base fixture has to be started by
        // hand, before anything is loaded on top of it.
        WorldProtocol::SetUp();
        loadUpgradeClassification();
    }
};

TEST_F(WireRecords, AnItemRecordReadsTheFieldsOfItsTypeAndGates)
{
    // One row: the gates to use, the record to write, and after it the values the parsed item must
    // report. The expected values default to zero, empty or false, so a row names only what its
    // record should set and the rest is checked to be unset.
    struct Case
    {
        std::string name;
        Profile gates;
        ServerItem record;
        int count = 0;
        uint8_t tier = 0;
        uint32_t duration = 0;
        uint32_t charges = 0;
        std::string tooltip{};
        bool containerEffect = false;
    };
    // The trailing values are positional: count, tier, duration, charges, tooltip, container
    // effect. "expire" therefore ends in 0, 0, 600 to expect a duration of 600 and nothing else.
    // Rows come in pairs around a version or a gate where the layout changes, such as 1280 and
    // 1281 for the mark byte. The u16 stack uses 300 because that does not fit in one byte.
    const std::vector<Case> cases = {
        {"mark byte at 1280", profile(1280, {41}), {.id = ItemTable::Plain}},
        {"no mark byte at 1281", profile(1281, {41}), {.id = ItemTable::Plain}},
        {"stackable u8", profile(860), {.id = ItemTable::Stackable, .count = 7}, 7},
        {"stackable u16", profile(1100, {104}), {.id = ItemTable::Stackable, .count = 300}, 300},
        {"fluid", profile(860), {.id = ItemTable::Fluid, .count = 4}, 4},
        {"splash", profile(860), {.id = ItemTable::Splash, .count = 2}, 2},
        {"chargeable", profile(860), {.id = ItemTable::Chargeable, .count = 9}, 9},
        {"animated", profile(1100, {15}), {.id = ItemTable::Animated, .animationPhase = 2}},
        {"animated without 15", profile(1100), {.id = ItemTable::Animated}},
        {"container kind 1", profile(1300, {106}), {.id = ItemTable::Container, .containerKind = 1}},
        {"container kind 3", profile(1300, {106}), {.id = ItemTable::Container, .containerKind = 3}},
        {"container kind 9 at 1331", profile(1331, {106}), {.id = ItemTable::Container, .containerKind = 9}},
        {"container kind 9 at 1332", profile(1332, {106}), {.id = ItemTable::Container, .containerKind = 9}},
        {"container kind 11 at 1331", profile(1331, {106}), {.id = ItemTable::Container, .containerKind = 11}},
        {"container kind 11 at 1332", profile(1332, {106}), {.id = ItemTable::Container, .containerKind = 11}},
        {"container kind 7", profile(1300, {106}), {.id = ItemTable::Container, .containerKind = 7}},
        {"container kind 4", profile(1300, {106}), {.id = ItemTable::Container, .containerKind = 4}, 0, 0, 0, 0, "",
         true},
        {"container flags set", profile(1200, {83, 84}),
         {.id = ItemTable::Container, .quickLoot = 0x1234, .quiver = 0x5678}},
        {"container flags clear", profile(1200, {83, 84}), {.id = ItemTable::Container}},
        {"podium with a look", profile(1200, {85}), {.id = ItemTable::Podium, .podiumLook = 1, .podiumMount = 2}},
        {"podium without 89", profile(1200, {85}), {.id = ItemTable::Podium}},
        {"podium with 89", profile(1200, {85, 89}), {.id = ItemTable::Podium, .podiumLookItem = ItemTable::Plain}},
        {"classified", profile(1200, {86}), {.id = ItemTable::Classified, .tier = 3}, 0, 3},
        {"classified without 86", profile(1200), {.id = ItemTable::Classified}},
        {"expire", profile(1200, {88}), {.id = ItemTable::Expiring, .duration = 600}, 0, 0, 600},
        {"wear-out", profile(1200, {87}), {.id = ItemTable::WearingOut, .charges = 5}, 0, 0, 0, 5},
        {"deco kit", profile(1200, {112}), {.id = ItemTable::DecoKit, .decoKitValue = 77}},
        {"shader and tooltip", profile(1200, {101, 117}), {.id = ItemTable::Plain, .tooltip = "a sword"}, 0, 0, 0, 0,
         "a sword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own layout, so the switch precedes both the writing and the reading of
        // its record.
        use(c.gates);
        // The extra byte marks where the record ends. A reader that stops early finds a leftover
        // byte of the record in its place, and one that reads too far has already consumed it.
        const InputMessagePtr message = messageOf(item(c.record) + "\x7E");
        const ItemPtr made = protocol->getItem(message);
        // A null item ends the whole test here, because the checks below dereference it.
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getId(), c.record.id);
        EXPECT_EQ(message->getU8(), 0x7E) << "the record ends where the writer ended it";
        EXPECT_EQ(made->getCountOrSubType(), c.count);
        EXPECT_EQ(made->getTier(), c.tier);
        EXPECT_EQ(made->getDurationTime(), c.duration);
        EXPECT_EQ(made->getCharges(), c.charges);
        EXPECT_EQ(made->getTooltip(), c.tooltip);
        EXPECT_EQ(made->hasAttachedEffects(), c.containerEffect);
        // Only container kind 4 gets here; for the other rows the line above has already required
        // that no effect is attached.
        if (c.containerEffect) {
            const AttachedEffectPtr worn = made->getAttachedEffects().front();
            EXPECT_EQ(worn->getThingId(), 252);
            EXPECT_TRUE(worn->isPermanent());
            EXPECT_EQ(worn->getDrawOrder(), 4);
        }
    }
    // Checked once after the loop, so an error logged by any row fails the test, though without
    // the row's name.
    EXPECT_THAT(takeErrors(), ElementsAre());
}

TEST_F(WireRecords, ThingMarkersAndBadIdsEndTheMessage)
{
    use(profile(860));
    // An id of 0 stands for no thing at all, and getThing throws instead of returning null.
    EXPECT_THROW(protocol->getThing(messageOf(Bytes().u16(0).str())), stdext::exception);
    // 0x64 is an item id, not a marker.
    const ThingPtr ground = protocol->getThing(messageOf(Bytes().u16(0x64).str()));
    ASSERT_TRUE(ground && ground->isItem());
    EXPECT_EQ(ground->getId(), 0x64u);
    // One past the last id of the item table, the nearest value that must be refused.
    EXPECT_THROW(protocol->getItem(messageOf(Bytes().u16(ItemTable::Last + 1).str())), stdext::exception);
    // getCreature expects a creature marker such as 0x62 or 0x63, and 0x60 is not one.
    EXPECT_THROW(protocol->getCreature(messageOf(Bytes().u16(0x60).str())), stdext::exception);
    // A record cut short fails at its end.
    const std::string whole = item({.id = ItemTable::Stackable, .count = 3});
    EXPECT_THROW(protocol->getItem(messageOf(whole.substr(0, whole.size() - 1))), stdext::exception);
}

// With this profile the kind is derived from the numeric range of the id. The rows sit on the
// edges: 0x10000000 is already a player while 0x0FFFFFFF, one lower, is an NPC; 0x40000000 is a
// monster, and 0x80000000 is an NPC again.
TEST_F(WireRecords, CreatureKindsComeFromTheIdBelowClient910)
{
    const struct
    {
        uint32_t id;
        bool player, monster, npc;
    } cases[] = {
        {0x10000000, true, false, false},
        {0x40000000, false, true, false},
        {0x0FFFFFFF, false, false, true},
        {0x80000000, false, false, true},
    };
    use(profile(860));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const CreaturePtr made = protocol->getCreature(
            messageOf(creatureRecord({.id = c.id, .name = "someone", .outfit = {.lookType = Walker}})));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->isPlayer(), c.player);
        EXPECT_EQ(made->isMonster(), c.monster);
        EXPECT_EQ(made->isNpc(), c.npc);
        // Parsing also registers the creature, so the map must return the very same object for its
        // id.
        EXPECT_EQ(g_map.getCreatureById(c.id), made);
    }
}

TEST_F(WireRecords, ACreatureRecordSetsEveryPropertyInOrder)
{
    use(profile(1100, {14, 22, 41, 42, 44, 54}));
    auto known = being(500);
    // The record below can only reuse this object if the map finds it under id 500.
    g_map.addCreature(known);
    // 'onCreate' is listed although it is not expected: if the parser made a new creature or
    // announced this one again, the event would show up in the exact list compared below.
    record("known", known, "'onCreate', 'onChangeName', 'onHealthPercentChange', 'onSkullChange', "
                           "'onShieldChange', 'onEmblemChange', 'onTypeChange', 'onIconChange'");

    // A record that names its own id reuses the object: no creation.
    ServerCreature again{.removeId = 500, .id = 500, .type = 1, .name = "rat king", .health = 40,
                         .outfit = {.lookType = Horse, .head = 1}, .skull = 3, .shield = 2, .emblem = 1,
                         .bodyType = 1, .icon = 4};
    const CreaturePtr made = protocol->getCreature(messageOf(creatureRecord(again)));
    EXPECT_EQ(made, known);
    // The name arrives in lower case and is stored with each word capitalised; the change event
    // carries the stored form.
    EXPECT_EQ(made->getName(), "Rat King");
    EXPECT_EQ(made->getOutfit().getType(), Horse);
    // ElementsAre compares order as well as content, so moving one setter before another in the
    // parser fails here.
    EXPECT_THAT(events(), ElementsAre("onChangeName Rat King ", "onHealthPercentChange 40 101", "onSkullChange 3",
                                      "onShieldChange 2", "onEmblemChange 1", "onTypeChange 1", "onIconChange 4"));

    // Emblem, type and icon 0 leave what was set.
    again.marker = 0x62;
    again.emblem = again.bodyType = again.icon = 0;
    protocol->getCreature(messageOf(creatureRecord(again)));
    EXPECT_EQ(made->getEmblem(), 1);
    EXPECT_EQ(made->getType(), 1);
    EXPECT_EQ(made->getIcon(), 4);

    // A new creature is told of its creation before it has a name.
    const CreaturePtr other =
        protocol->getCreature(messageOf(creatureRecord({.removeId = 500, .id = 501, .name = "wolf",
                                                        .outfit = {.lookType = Walker}})));
    ASSERT_TRUE(other);
    EXPECT_EQ(g_map.getCreatureById(500), nullptr) << "the record removed the creature it replaces";
    EXPECT_EQ(g_map.getCreatureById(501), other);
    EXPECT_FALSE(other->isPassable());
}

TEST_F(WireRecords, TheLocalPlayerIsFoundByIdOrByNameWhileItHasNone)
{
    use(profile(1100));
    // An id of 0 means the player has not been identified yet, the only state in which a name may
    // match it. The three records below build on each other: the first gives the player its id,
    // and the later ones rely on it.
    player->setId(0);
    player->setName("Knight");
    const CreaturePtr byName = protocol->getCreature(
        messageOf(creatureRecord({.id = 0x10000009, .type = 0, .name = "Knight", .outfit = {.lookType = Walker}})));
    EXPECT_EQ(byName, player);
    EXPECT_EQ(player->getId(), 0x10000009u);
    EXPECT_TRUE(player->isKnown());
    // The name no longer matches "Knight", so only the id can lead to the player.
    const CreaturePtr byId = protocol->getCreature(
        messageOf(creatureRecord({.id = 0x10000009, .type = 0, .name = "Other", .outfit = {.lookType = Walker}})));
    EXPECT_EQ(byId, player);
    // Another player of that name once the player has its id is someone else.
    const CreaturePtr namesake = protocol->getCreature(
        messageOf(creatureRecord({.id = 0x10000010, .type = 0, .name = "Other", .outfit = {.lookType = Walker}})));
    EXPECT_NE(namesake, player);
}

// A record that yields no creature must still be consumed in full, or whatever follows it in the
// message would be misread.
TEST_F(WireRecords, UnresolvedCreaturesAreReadToTheirEnd)
{
    const struct
    {
        std::string name;
        ServerCreature record;
        std::string error;
    } cases[] = {
        {"type 6", {.id = 900, .type = 6, .name = "odd", .outfit = {.lookType = Walker}},
         "ProtocolGame::getCreature: creature type is invalid"},
        {"unknown 0x62", {.marker = 0x62, .id = 901, .outfit = {.lookType = Walker}, .icons = {{1, 2, 3}}},
         "ProtocolGame::getCreature: server said that a creature is known, but it's not"},
        {"unknown 0x63", {.marker = 0x63, .id = 902}, "ProtocolGame::getCreature: invalid creature"},
    };
    use(profile(1300, {41, 42, 44, 54, 102, 103, 128}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InputMessagePtr message = messageOf(creatureRecord(c.record) + "\x7E");
        EXPECT_EQ(protocol->getCreature(message), nullptr);
        EXPECT_EQ(message->getU8(), 0x7E);
        // Exactly one error per row. Taking the errors also empties the list, so the next row
        // starts clean.
        EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr(c.error)));
    }
}

// A summon of type 3 keeps that type when its master is the local player and becomes type 4 when
// the master is someone else, here id 99. Type and master are written twice, in the head of the
// record and in its body, and both places are filled consistently.
TEST_F(WireRecords, SummonsOfOthersAndTheirMasters)
{
    use(profile(1300, {41, 42}));
    const CreaturePtr own = protocol->getCreature(messageOf(creatureRecord(
        {.id = 700, .type = 3, .masterId = player->getId(), .name = "imp", .outfit = {.lookType = Walker},
         .bodyType = 3, .bodyMasterId = player->getId()})));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getType(), 3);
    EXPECT_EQ(own->getMasterId(), player->getId());
    const CreaturePtr foreign = protocol->getCreature(messageOf(creatureRecord(
        {.id = 701, .type = 3, .masterId = 99, .name = "imp", .outfit = {.lookType = Walker}, .bodyType = 3,
         .bodyMasterId = 99})));
    EXPECT_EQ(foreign->getType(), 4);
    // A player's body carries its vocation.
    const CreaturePtr knight = protocol->getCreature(messageOf(creatureRecord(
        {.id = 0x10000100, .type = 0, .name = "sir", .outfit = {.lookType = Walker}, .vocation = 4})));
    EXPECT_EQ(knight->getVocation(), 4);
}

// Ids that were never registered are read and dropped: of paperdolls 5 and 6 only 5 remains, and
// of effects 9, 9 and 10 a single 9. The registrations must therefore precede the record.
TEST_F(WireRecords, CreatureListsAttachWhatIsRegistered)
{
    use(profile(1300, {42, 102, 103, 128}));
    ASSERT_TRUE(g_paperdolls.registerPaperdoll(5, Walker));
    ASSERT_TRUE(g_attachedEffects.registerByThing(9, "spark", 1, ThingCategoryEffect));
    const CreaturePtr made = protocol->getCreature(messageOf(creatureRecord(
        {.id = 800, .name = "golem", .outfit = {.lookType = Walker}, .icons = {{1, 2, 300}, {4, 5, 6}},
         .paperdolls = {{.id = 5, .priority = 7, .head = 3}, {.id = 6}}, .attachedEffects = {9, 9, 10}})));
    ASSERT_TRUE(made);
    // Icons need no registration and keep their order. The value 300 shows that the third field is
    // wider than a byte.
    EXPECT_EQ(made->getIcons(), (std::vector<Creature::Icon>{{1, 2, 300}, {4, 5, 6}}));
    ASSERT_EQ(made->getPaperdolls().size(), 1u);
    EXPECT_EQ(made->getPaperdolls()[0]->getPriority(), 7);
    // The same effect is attached once, as a temporary clone.
    ASSERT_EQ(made->getAttachedEffects().size(), 1u);
    // Unlike the effect of a container of kind 4, which is permanent.
    EXPECT_FALSE(made->getAttachedEffects()[0]->isPermanent());
}

TEST_F(WireRecords, OutfitsLookTypesAndItemLooks)
{
    // Expected results per look. An item look leaves the type at 0 and puts the item id in the
    // auxiliary type. An unknown look keeps its category, falls back to 0 and logs one error,
    // while an outfit with no look becomes an effect without any error.
    const struct
    {
        std::string name;
        ServerOutfit outfit;
        uint8_t category;
        uint16_t type, aux;
        std::string error;
    } cases[] = {
        {"creature look", {.lookType = Walker, .head = 1, .body = 2, .legs = 3, .feet = 4, .addons = 3},
         ThingCategoryCreature, Walker, 0, ""},
        {"unknown creature look", {.lookType = 77}, ThingCategoryCreature, 0, 0, "invalid outfit looktype 77"},
        {"item look", {.lookItem = ItemTable::Plain}, ThingCategoryItem, 0, ItemTable::Plain, ""},
        {"unknown item look", {.lookItem = 5000}, ThingCategoryItem, 0, 0, "invalid outfit looktypeex 5000"},
        {"no look", {}, ThingCategoryEffect, 0, 13, ""},
    };
    use(profile(1300, {12, 42, 44, 118}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        writer.outfit(bytes, c.outfit);
        const InputMessagePtr message = messageOf(bytes.str() + "\x7E");
        const Outfit outfit = protocol->getOutfit(message, true);
        EXPECT_EQ(message->getU8(), 0x7E);
        EXPECT_EQ(outfit.getCategory(), c.category);
        EXPECT_EQ(outfit.getType(), c.type);
        EXPECT_EQ(outfit.getAuxType(), c.aux);
        // Kept in a variable because taking the errors clears them, and either branch below needs
        // the list.
        const std::vector<std::string> errors = takeErrors();
        if (c.error.empty())
            EXPECT_THAT(errors, ElementsAre());
        else
            EXPECT_THAT(errors, ElementsAre(HasSubstr(c.error)));
    }
    // A mount above client 1280 carries four colour bytes.
    Bytes mounted;
    writer.outfit(mounted, {.lookType = Walker, .mount = Horse, .wings = 1, .shader = "glow"});
    const InputMessagePtr message = messageOf(mounted.str());
    EXPECT_EQ(protocol->getOutfit(message, true).getMount(), Horse);
    // Takes the place of the end mark used above: bytes left unread, such as the mount's colours,
    // would keep this false.
    EXPECT_TRUE(message->eof());
}

// Both forms fill six bytes: two 16-bit coordinates, a floor byte and a stack byte, or a 16-bit
// mark and a 32-bit creature id.
TEST_F(WireRecords, MappedThingsAreSixBytesEitherWay)
{
    use(profile(860));
    ground({100, 100, 7}, ItemTable::Ground);
    auto someone = being(42);
    // Placing the creature on the tile serves lookups by position; adding it to the map's
    // creatures below serves lookups by id.
    g_map.addThing(someone, {100, 100, 7});
    g_map.addCreature(someone);
    const struct
    {
        std::string bytes;
        bool found;
    } cases[] = {
        {mappedCreature(42), true},
        {mappedCreature(43), false},
        {mappedAt(100, 100, 7, 0), true},
        {mappedAt(100, 100, 7, 5), false},
    };
    for (const auto& c : cases) {
        const InputMessagePtr message = messageOf(c.bytes);
        EXPECT_EQ(protocol->getMappedThing(message) != nullptr, c.found);
        // The reference is consumed even when nothing is found, so a failed lookup does not shift
        // what comes after it.
        EXPECT_TRUE(message->eof());
    }
    // Only the two failing rows log, one error each, in the order of the table.
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("no creature with id 43"), HasSubstr("stackpos:5")));
}
