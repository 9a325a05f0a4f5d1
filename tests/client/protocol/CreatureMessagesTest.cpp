/*
 * Feeds creature messages built as raw bytes through the protocol and checks what they change on
 * creature 42, on the map's views and in the script events. The fixture puts that creature on the
 * map; a test then picks a client version and features with use(), builds a body and mostly sends
 * it through feedWhole(), which also checks how many bytes were read. Messages expected to break
 * off go through feed() instead, because reading stops at the error. State set by one message
 * carries into the next within a test, so the order of the calls matters.
 */
#include "WorldProtocolFixture.h"

#include "client/map/MapView.h"
#include "client/world/AttachedEffect.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ShaderManager.h"

#include <fmt/format.h>

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;

class CreatureMessages : public WorldProtocol
{
protected:
    void SetUp() override
    {
        WorldProtocol::SetUp();
        ground({100, 100, 7});
        someone = being(42);
        g_map.addThing(someone, {100, 100, 7});
        g_map.addCreature(someone);
    }

    // The message, then a light message: the light shows the message was
    // read exactly to its end.
    void feedWhole(const std::string& body)
    {
        // Raised before use, so the expected light differs from the one the previous call left and
        // a stale light cannot pass. The changed light also raises onWorldLightChange, which tests
        // comparing a full event list have to expect.
        ++lightMark;
        EXPECT_EQ(feed(body + worldLight(lightMark, 1)), 0);
        EXPECT_EQ(g_map.getAmbientLight(), Light(lightMark, 1)) << "read past or short of its end";
    }

    // Starts an empty body, so a case can chain its fields in wire order within one expression.
    static Bytes fields() { return {}; }

    CreaturePtr someone;
    uint8_t lightMark = 0;
};

TEST_F(CreatureMessages, EachMessageSetsItsProperty)
{
    // The 42 in braces is a feature handed to profile(), not the creature's id, though the numbers
    // are the same.
    use(profile(1300, {42}));
    // Each body holds the bytes its opcode expects after the creature id. In the icons case 14
    // picks the data kind, 1 is the count, and 9, 8 and the 16-bit 700 make up the one icon
    // expected.
    const struct
    {
        std::string name;
        std::string body;
        std::function<bool()> check;
    } cases[] = {
        {"health", creatureMessage(0x8C, 42, fields().u8(30)), [&] { return someone->getHealthPercent() == 30; }},
        {"light", creatureMessage(0x8D, 42, fields().u8(5).u8(200)),
         [&] { return someone->getLight() == Light(5, 200); }},
        {"skull", creatureMessage(0x90, 42, fields().u8(4)), [&] { return someone->getSkull() == 4; }},
        {"shield", creatureMessage(0x91, 42, fields().u8(3)), [&] { return someone->getShield() == 3; }},
        {"unpassable", creatureMessage(0x92, 42, fields().u8(1)), [&] { return !someone->isPassable(); }},
        {"passable", creatureMessage(0x92, 42, fields().u8(0)), [&] { return someone->isPassable(); }},
        {"type", creatureMessage(0x95, 42, fields().u8(2)), [&] { return someone->getType() == 2; }},
        {"typing", creatureMessage(0x38, 42, fields().u8(1)), [&] { return someone->getTyping(); }},
        {"shader", creatureMessage(0x36, 42, fields().str("")), [] { return true; }},
        {"map shader", mapShader("outline"), [] { return true; }},
        {"outfit", creatureMessage(0x8E, 42, fields().u16(Statue).u8(1).u8(2).u8(3).u8(4)),
         [&] { return someone->getOutfit().getType() == Statue; }},
        {"vocation", creatureMessage(0x8B, 42, fields().u8(12).u8(6)), [&] { return someone->getVocation() == 6; }},
        {"data kind 15", creatureMessage(0x8B, 42, fields().u8(15)), [] { return true; }},
        {"icons", creatureMessage(0x8B, 42, fields().u8(14).u8(1).u8(9).u8(8).u16(700)),
         [&] { return someone->getIcons() == std::vector<Creature::Icon>{{9, 8, 700}}; }},
        {"static mark", creatureMessage(0x93, 42, fields().u8(2).u8(0)),
         [&] {
             // The colour byte sent is 0, yet the square is expected in the colour of cube index
             // 1.
             return someone->isStaticSquareVisible() &&
                 someone->getStaticSquareColor() == Color::fromCubeIndex(1, 1.0f);
         }},
        {"hidden marks", creatureMessage(0x93, 42, fields().u8(0).u8(0)),
         [&] { return !someone->isStaticSquareVisible() && !someone->isTimedSquareVisible(); }},
        {"timed mark", creatureMessage(0x93, 42, fields().u8(1).u8(30)),
         [&] { return someone->isTimedSquareVisible(); }},
    };
    // The cases share one creature and run in order, each check straight after its message. A
    // later case may undo an earlier one: passable follows unpassable, and hidden marks needs the
    // static mark before it to have something to hide. Cases whose check just returns true rest on
    // feedWhole() alone, that is on the length read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feedWhole(c.body);
        EXPECT_TRUE(c.check());
    }
    EXPECT_THAT(takeErrors(), ElementsAre());
}

// The map shader goes to the view registered first; without a view the
// message is read and changes nothing.
TEST_F(CreatureMessages, TheMapShaderSwitchesTheFirstView)
{
    g_mainDispatcher.init();
    // The program is built without a GL context, so creation and deletion are stubbed and the
    // whole table is kept for restoring. The stub returns 1 because OpenGL uses 0 for a program
    // that could not be created.
    const GLFunctions saved = g_gl;
    g_gl.createProgram = [] { return GLuint{1}; };
    g_gl.deleteProgram = [](GLuint) {};
    auto outline = std::make_shared<PainterShaderProgram>();
    g_shaders.registerShader("outline", outline);
    const auto first = std::make_shared<MapView>();
    const auto second = std::make_shared<MapView>();
    g_map.registerView(first);
    g_map.registerView(second);

    feedWhole(mapShader("outline"));
    // The views are compared only after the dispatcher has run its queue.
    g_mainDispatcher.poll();
    EXPECT_EQ(first->getShader(), outline);
    EXPECT_EQ(second->getShader(), nullptr);

    g_map.unregisterView(first);
    g_map.unregisterView(second);
    feedWhole(mapShader("outline"));
    EXPECT_THAT(takeErrors(), ElementsAre());

    // The queue is run and both references are dropped while the stubs are still in place. The
    // table is restored last, so a program released here meets the stubbed deleteProgram.
    g_mainDispatcher.poll();
    outline = nullptr;
    g_shaders.clear();
    g_gl = saved;
}

TEST_F(CreatureMessages, VersionsChooseTheFieldsOfSpeedAndMarks)
{
    record("someone", someone, "'onSpeedChange', 'onBaseSpeedChange'");
    // At 1058 the message holds the speed alone; at 1059 a base speed comes first, so 0 and 310
    // leave the base alone and set the speed to 310. The events carry the new value and then the
    // old one, and events() returns just what came since the previous call.
    use(profile(1058));
    feedWhole(creatureMessage(0x8F, 42, fields().u16(300)));
    EXPECT_THAT(events(), ElementsAre("onSpeedChange 300 0", HasSubstr("onWorldLightChange")));
    use(profile(1059));
    feedWhole(creatureMessage(0x8F, 42, fields().u16(0).u16(310)));
    EXPECT_THAT(events(), ElementsAre("onSpeedChange 310 300", HasSubstr("onWorldLightChange")))
        << "a base speed of 0 changes nothing";
    feedWhole(creatureMessage(0x8F, 42, fields().u16(250).u16(320)));
    EXPECT_THAT(events(),
                ElementsAre("onSpeedChange 320 310", "onBaseSpeedChange 250 0", HasSubstr("onWorldLightChange")));

    use(profile(1075));
    feedWhole(creatureMessage(0x93, 42, fields().u8(40)));
    EXPECT_TRUE(someone->isTimedSquareVisible());
    EXPECT_EQ(someone->getTimedSquareColor(), Color::fromCubeIndex(40, 1.0f));
    // At 1075 the single byte 40 was the colour; at 1076 a kind byte precedes it. Kind 0 hides the
    // square, and the colour behind it still has to be read.
    use(profile(1076));
    feedWhole(creatureMessage(0x93, 42, fields().u8(0).u8(40)));
    EXPECT_FALSE(someone->isTimedSquareVisible());

    // The old single mark exists below 1281 only; from 1281 the opcode
    // carries the forge's data, which these bytes cut short.
    use(profile(1280));
    feedWhole(creatureMessage(0x86, 42, fields().u8(0)));
    EXPECT_EQ(someone->getTimedSquareColor(), Color::fromCubeIndex(1, 1.0f));
    use(profile(1281));
    feed(creatureMessage(0x86, 42, fields().u8(40)));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("last opcode: 0x86")));
    EXPECT_EQ(someone->getTimedSquareColor(), Color::fromCubeIndex(1, 1.0f));
}

TEST_F(CreatureMessages, PaperdollsAreWornOnceAndTakenOffByIdOrPriority)
{
    use(profile(1300));
    for (uint16_t id : {5, 6, 0x0105})
        ASSERT_TRUE(g_paperdolls.registerPaperdoll(id, Walker));
    const auto wear = [&](uint16_t id, uint8_t priority) {
        Bytes record;
        writer.paperdoll(record, {.id = id, .priority = priority});
        feedWhole(creatureMessage(0x3C, 42, record));
    };
    // Ids 5 and 6 share priority 5 while 0x0105 has 9, so removal by priority and removal by id
    // pick different paperdolls. The second wear of id 5 brings priority 1 and must leave the
    // count at three.
    wear(5, 5);
    wear(6, 5);
    wear(0x0105, 9);
    wear(5, 1);
    ASSERT_EQ(someone->getPaperdolls().size(), 3u);
    EXPECT_EQ(someone->getPaperdollById(5)->getPriority(), 5) << "a worn paperdoll is not replaced";
    // 0x0105 by priority means priority 5.
    feedWhole(creatureMessage(0x3D, 42, fields().u8(1).u16(0x0105)));
    // Priority 5 took off ids 5 and 6. Removal by id must now compare all 16 bits: cut to its low
    // byte, 0x0105 would be 5, which is no longer worn, and the last paperdoll would stay.
    ASSERT_EQ(someone->getPaperdolls().size(), 1u);
    feedWhole(creatureMessage(0x3D, 42, fields().u8(0).u16(0x0105)));
    EXPECT_TRUE(someone->getPaperdolls().empty());
    EXPECT_THAT(takeErrors(), ElementsAre());
}

TEST_F(CreatureMessages, AttachedEffectsAreClonesOfTheRegisteredOnes)
{
    use(profile(1300));
    const AttachedEffectPtr spark = g_attachedEffects.registerByThing(9, "spark", 1, ThingCategoryEffect);
    ASSERT_TRUE(spark);
    // Set before attaching, so a clone that has the flag shows it was taken from the registered
    // effect.
    spark->setPermanent(true);
    feedWhole(creatureMessage(0x34, 42, fields().u16(9)));
    feedWhole(creatureMessage(0x34, 42, fields().u16(9)));
    ASSERT_EQ(someone->getAttachedEffects().size(), 2u);
    EXPECT_NE(someone->getAttachedEffects()[0], spark);
    EXPECT_TRUE(someone->getAttachedEffects()[0]->isPermanent());
    // Effect 9 is attached twice, and one removal takes off just one of them.
    feedWhole(creatureMessage(0x35, 42, fields().u16(9)));
    EXPECT_EQ(someone->getAttachedEffects().size(), 1u);
    feedWhole(creatureMessage(0x34, 42, fields().u16(10)));
    EXPECT_EQ(someone->getAttachedEffects().size(), 1u);
    takeErrors();
}

TEST_F(CreatureMessages, MessagesForUnknownCreaturesAreReadAndDropped)
{
    use(profile(1300, {42}));
    g_paperdolls.registerPaperdoll(5, Walker);
    Bytes paperdoll;
    writer.paperdoll(paperdoll, {.id = 5});
    // No creature 99 exists, so these bodies must be read to their ends with nothing to apply them
    // to. The icons body carries two entries of four bytes each, so the count has to be followed
    // even when the icons are dropped.
    const std::string quiet[] = {
        creatureMessage(0x8C, 99, fields().u8(30)),
        creatureMessage(0x8E, 99, fields().u16(Statue).u8(1).u8(2).u8(3).u8(4)),
        creatureMessage(0x8B, 99, fields().u8(11).u8(6)),
        creatureMessage(0x8B, 99, fields().u8(14).u8(2).u8(1).u8(1).u16(1).u8(2).u8(2).u16(2)),
        creatureMessage(0x93, 99, fields().u8(2).u8(7)),
        creatureMessage(0x94, 99, fields().u16(3)),
        creatureMessage(0x34, 99, fields().u16(9)),
    };
    for (const std::string& body : quiet)
        feedWhole(body);
    EXPECT_THAT(takeErrors(), ElementsAre());
    // The lights from feedWhole() raise events of their own, so the list is not empty and only the
    // helpers event is ruled out. The same message for creature 42 at the end shows that it does
    // raise that event.
    EXPECT_THAT(events(), testing::Not(testing::Contains(HasSubstr("onPlayerHelpersUpdate"))));

    feedWhole(creatureMessage(0x3C, 99, paperdoll));
    feedWhole(creatureMessage(0x3D, 99, fields().u8(0).u16(5)));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("could not get creature with id 99"),
                                          HasSubstr("could not get creature with id 99")));

    feedWhole(creatureMessage(0x94, 42, fields().u16(3)));
    EXPECT_THAT(events(), testing::Contains("onPlayerHelpersUpdate 3"));
}

TEST_F(CreatureMessages, AFullRecordInCreatureDataRegistersTheCreature)
{
    use(profile(1300, {42}));
    Bytes record;
    writer.creature(record, {.id = 600, .name = "bat", .outfit = {.lookType = Walker}, .speed = 400});
    // Data kind 0 embeds a full creature record. Id 600 was not put on the map by the test, so
    // finding it afterwards shows that the message registered it.
    feedWhole(creatureMessage(0x8B, 600, fields().u8(0).raw(record.str())));
    const CreaturePtr bat = g_map.getCreatureById(600);
    ASSERT_TRUE(bat);
    EXPECT_EQ(bat->getSpeed(), 400);
    // A bad marker inside ends the message.
    feed(creatureMessage(0x8B, 600, fields().u8(0).u16(0x70)));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("invalid creature opcode")));
}

TEST_F(CreatureMessages, TrappersAreCountedAndRead)
{
    use(profile(1280));
    feedWhole(trappers({42, 43}));
    EXPECT_THAT(takeErrors(), ElementsAre());
    // Nine ids are too many and log an error, yet feedWhole() still expects the list to be
    // consumed to its end, so that the next message starts at the right byte.
    feedWhole(trappers({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("ProtocolGame::parseTrappers: too many trappers")));
}
