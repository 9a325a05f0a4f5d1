/*
 * Feeds hand-built server messages to the protocol parser and checks what they leave behind:
 * effects and missiles on the map, animated texts, recorded sounds, world light, script events and
 * logged errors. A test first selects a profile with use(), because client version and features
 * decide how the same opcode is read, then calls feed() and looks at the global map. The map,
 * client, application and text dispatcher are process-wide, so the fixture prepares them before a
 * test and puts the changed settings back after it.
 */
#include "WorldProtocolFixture.h"

#include "client/game/Client.h"
#include "framework/app/GraphicalApplication.h"
#include "client/map/Tile.h"
#include "client/world/AnimatedText.h"
#include "client/world/Effect.h"
#include "client/world/Missile.h"

#include <fmt/format.h>

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

namespace {

// Notes the sounds the effect messages name instead of playing them.
class RecordingSounds : public ProtocolSoundSink
{
public:
    void playSound(uint8_t source, uint16_t id, const Position& position) override
    {
        // The number order here is what the expected strings rely on: source, id, then position,
        // so source 4 with id 1001 gives "sound 4 1001 100,100,7".
        played.push_back(fmt::format("sound {} {} {}", source, id, position.toString()));
    }
    void playSecondarySound(uint8_t first, uint8_t source, uint16_t id, const Position& position) override
    {
        played.push_back(fmt::format("secondary {} {} {} {}", first, source, id, position.toString()));
    }
    std::vector<std::string> played;
};

}

class EffectMessages : public WorldProtocol
{
protected:
    static void SetUpTestSuite()
    {
        WorldProtocol::SetUpTestSuite();
        // Started once for the process and never shut down: a shut-down
        // dispatcher refuses a later init, so a repeat or a later suite of this
        // program would see no text at all.
        g_textDispatcher.init();
    }

    // The ground goes in last, on the map the base fixture has prepared: effectIds() dereferences
    // the tile at this position without a null check.
    void SetUp() override
    {
        WorldProtocol::SetUp();
        ProtocolGame::setSoundSink(sounds);
        // A test's frame rate would have effects of one square wait for each
        // other; effects of the same id still do.
        g_app.optimize(false);
        g_app.forceEffectOptimization(false);
        ground(at);
    }
    // Restores fixed defaults, not saved values. Doing it here, and not at the end of a test, also
    // covers a test that a failed ASSERT leaves early, such as one that had lowered the spell
    // alphas.
    void TearDown() override
    {
        g_app.forceEffectOptimization(true);
        g_app.optimize(true);
        g_client.setOwnSpellEffectAlpha(1.0f);
        g_client.setCreatureSpellEffectAlpha(1.0f);
        g_map.cleanTexts();
        WorldProtocol::TearDown();
    }

    // Drops the effects of the previous case, which would otherwise show up in the next list of
    // ids, and lays the ground again because cleaning the map takes the tile with it.
    void freshSquare()
    {
        g_map.clean();
        ground(at);
    }

    std::vector<uint16_t> effectIds() const
    {
        std::vector<uint16_t> ids;
        for (const EffectPtr& effect : g_map.getTile(at)->getEffects())
            ids.push_back(static_cast<uint16_t>(effect->getId()));
        return ids;
    }

    const Position at{100, 100, 7};
    // Googletest builds a new fixture object for each test, so the recorder handed over in SetUp()
    // starts with an empty list.
    std::shared_ptr<RecordingSounds> sounds = std::make_shared<RecordingSounds>();
};

TEST_F(EffectMessages, OneEffectIdBeforeTheListVersion)
{
    // The same wire id 5 is shown as 6 at client 750 and as 5 at 751. The first three cases send
    // the single-id form under 1202; the last sends the list form under 1203.
    const struct
    {
        Profile gates;
        std::string body;
        std::vector<uint16_t> ids;
    } cases[] = {
        {profile(750, {}, 1202), magicEffect(profile(750), 100, 100, 7, 5), {6}},
        {profile(751, {}, 1202), magicEffect(profile(751), 100, 100, 7, 5), {5}},
        {profile(1100, {16}, 1202), magicEffect(profile(1100, {16}), 100, 100, 7, 20), {20}},
        {profile(1100, {}, 1203), magicEffectList(profile(1100), 100, 100, 7, {{.kind = 3, .id = 10}}), {10}},
    };
    for (const auto& c : cases) {
        freshSquare();
        use(c.gates);
        EXPECT_EQ(feed(c.body), 0);
        EXPECT_EQ(effectIds(), c.ids);
    }
    // The list form under 1203's rule: 03 0A 00.
    use(profile(1100, {}, 1203));
    freshSquare();
    // Written byte by byte, so this check does not lean on magicEffectList(), which built the last
    // case above.
    EXPECT_EQ(feed(Bytes().u8(0x83).position(100, 100, 7).u8(3).u8(10).u8(0).str()), 0);
    EXPECT_EQ(effectIds(), std::vector<uint16_t>{10});
    // Id 0 must pass without an error, while 253 below is reported.
    feed(magicEffect(profile(1100), 100, 100, 7, 0));
    EXPECT_THAT(takeErrors(), ElementsAre());
    use(profile(1100, {}, 1202));
    feed(magicEffect(profile(1100), 100, 100, 7, 253));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("invalid effect id 253")));
}

TEST_F(EffectMessages, TheListCarriesEffectsMissilesAndSounds)
{
    const Profile gates = profile(1300, {105, 132}, 1300);
    use(gates);
    g_client.setOwnSpellEffectAlpha(0.5f);
    g_client.setCreatureSpellEffectAlpha(0.25f);
    // Bad and unusual entries stand between good ones on purpose: the final kind 3 with id 7 can
    // appear only if the parser kept its place through all the entries before it.
    const std::vector<EffectEntry> entries = {
        {.kind = 1, .first = 9},
        {.kind = 3, .id = 12, .alphaSlot = 1},
        {.kind = 3, .id = 300},
        {.kind = 4, .id = 2, .dx = -1, .dy = 1, .alphaSlot = 3},
        {.kind = 5, .id = 400, .dx = 2, .dy = 0},
        {.kind = 5, .id = 3, .dx = 2, .dy = 0},
        {.kind = 6, .first = 4, .soundId = 1001},
        {.kind = 7, .first = 1, .second = 2, .soundId = 1002},
        {.kind = 9},
        {.kind = 3, .id = 7, .alphaSlot = 7},
    };
    EXPECT_EQ(feed(magicEffectList(gates, 100, 100, 7, entries)), 0);

    // Of the three kind 3 entries, id 300 is refused, which leaves 12 and 7.
    ASSERT_THAT(effectIds(), UnorderedElementsAre(12, 7));
    for (const EffectPtr& effect : g_map.getTile(at)->getEffects()) {
        if (effect->getId() == 12)
            EXPECT_FLOAT_EQ(g_client.getAlphaBySlot(effect->getAlphaSlot()), 0.5f);
        else
            EXPECT_FLOAT_EQ(g_client.getAlphaBySlot(effect->getAlphaSlot()), 1.0f) << "slot 7 is past the last";
    }

    const std::vector<MissilePtr>& missiles = g_map.getFloorMissiles(7);
    ASSERT_EQ(missiles.size(), 2u);
    EXPECT_EQ(missiles[0]->getId(), 2u);
    // Deltas are in pixels, 32 to a square: dx -1 and dy 1 give (-32, 32). Kind 5 below flies the
    // other way, from x 102 to x 100, hence -64.
    EXPECT_EQ(missiles[0]->getDelta(), Point(-32, 32)) << "from the position to x - 1, y + 1";
    EXPECT_FLOAT_EQ(g_client.getAlphaBySlot(missiles[0]->getAlphaSlot()), 0.25f);
    EXPECT_EQ(missiles[1]->getId(), 3u);
    EXPECT_EQ(missiles[1]->getDelta(), Point(-64, 0)) << "from x + 2 to the position";

    EXPECT_THAT(sounds->played, ElementsAre("sound 4 1001 100,100,7", "secondary 1 2 1002 100,100,7"));
    // An invalid missile drops its own sub-record and the list goes on.
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("invalid effect id 300"), HasSubstr("invalid missile id 400")));
}

TEST_F(EffectMessages, RemovingAnEffectTakesItsIdOffTheSquare)
{
    const Profile gates = profile(1320, {}, 1320);
    use(gates);
    feed(magicEffectList(gates, 100, 100, 7, {{.kind = 3, .id = 4}, {.kind = 3, .id = 5}, {.kind = 3, .id = 6}}));
    ASSERT_THAT(effectIds(), UnorderedElementsAre(4, 5, 6));
    EXPECT_EQ(feed(removeMagicEffect(gates, 100, 100, 7, 5)), 0);
    EXPECT_THAT(effectIds(), UnorderedElementsAre(4, 6));
    // Neither an id that is not on the square nor a position elsewhere is an error; both leave 4
    // and 6 in place.
    EXPECT_EQ(feed(removeMagicEffect(gates, 100, 100, 7, 9)), 0);
    EXPECT_EQ(feed(removeMagicEffect(gates, 130, 100, 7, 4)), 0);
    EXPECT_THAT(effectIds(), UnorderedElementsAre(4, 6));
    EXPECT_THAT(takeErrors(), ElementsAre());
    feed(removeMagicEffect(gates, 100, 100, 7, 253));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("Invalid effectId type 253")));
}

TEST_F(EffectMessages, BeforeClient1320TheSameOpcodeShowsAText)
{
    use(profile(1319));
    EXPECT_EQ(feed(animatedText(100, 100, 7, 180, "+15")), 0);
    // The text reaches the map through the dispatcher, so it must be polled before the list is
    // read.
    g_textDispatcher.poll();
    const std::vector<AnimatedTextPtr> texts = g_map.listAnimatedTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->getText(), "+15");
    EXPECT_EQ(texts[0]->getColor(), Color::fromCubeIndex(180, 1.0f));
}

TEST_F(EffectMessages, DistanceMissilesAndTheirNotices)
{
    use(profile(1100, {77}));
    EXPECT_EQ(feed(distanceMissile(profile(1100, {77}), {100, 100, 7}, {103, 98, 7}, 4)), 0);
    ASSERT_EQ(g_map.getFloorMissiles(7).size(), 1u);
    // Three squares right and two up: 3 * 32 = 96 and -2 * 32 = -64.
    EXPECT_EQ(g_map.getFloorMissiles(7)[0]->getDelta(), Point(96, -64));
    feed(distanceMissile(profile(1100, {77}), {100, 100, 7}, {103, 98, 7}, 99));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("invalid missile id 99")));

    // With feature 95 the opcode is a notice: kind 3 has no more bytes, kind 2 a u16.
    use(profile(1100, {95}));
    // The light message behind the notice proves its length: had the parser taken too few or too
    // many bytes, the light would be misread. The next check uses 4/4 so that it cannot pass on
    // the 3/3 left here.
    EXPECT_EQ(feed(Bytes().u8(0x85).u8(3).raw(worldLight(3, 3)).str()), 0);
    EXPECT_EQ(g_map.getAmbientLight(), Light(3, 3));
    EXPECT_EQ(feed(Bytes().u8(0x85).u8(2).u16(0x8282).raw(worldLight(4, 4)).str()), 0);
    EXPECT_EQ(g_map.getAmbientLight(), Light(4, 4));
    // Still the one missile from the start: neither the refused id 99 nor the two notices added
    // another.
    EXPECT_EQ(g_map.getFloorMissiles(7).size(), 1u);
}

TEST_F(EffectMessages, WorldLightRaisesItsEventOnlyWhenItChanges)
{
    // Sets the starting light directly on the map, so the first message repeats the current value
    // and must stay silent. The event of the second carries the new light first, then the old one.
    g_map.setAmbientLight(Light(10, 215));
    feed(worldLight(10, 215));
    EXPECT_THAT(events(), ElementsAre());
    feed(worldLight(60, 100));
    EXPECT_EQ(g_map.getAmbientLight(), Light(60, 100));
    EXPECT_THAT(events(), ElementsAre("onWorldLightChange light60/100 light10/215"));
}
