/*
 * Checks paperdolls from three sides: the registry that hands out templates, the state of a single
 * paperdoll, and the way a creature orders, turns and notifies those attached to it. The first
 * fixture adds two looks to the creature world and empties the registry after each test. The
 * second builds on it and loads sprites, so that a paperdoll drawn through a pool leaves recorded
 * draws whose number, colour and place can be compared. The registry returns the shared template
 * itself, which is why several tests clone it before changing anything.
 */
#include "CreatureFixture.h"
#include "client/assets/SpriteManager.h"
#include "client/world/PaperdollManager.h"
#include "client/map/LightView.h"
#include "support/DrawRecorder.h"
#include "support/SpriteFileWriter.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

constexpr uint16_t Cape = 4;    // 4 directions, 3 rows, 2 z patterns, 2 layers
constexpr uint16_t Lantern = 5; // animates always, 4 phases

class Paperdolls : public CreatureFixture
{
protected:
    void describe(WorldTypes& world) override
    {
        // The base describes its looks first, and the two below join them in the same world.
        CreatureFixture::describe(world);
        DatFrameGroup cape = WorldTypes::patterns(4, 3, 2);
        // The second layer doubles the sprites from 4 x 3 x 2 = 24 to 48, so the numbering has to
        // follow this line.
        cape.layers = 2;
        cape.numberSprites();
        world.creature(Cape, cape).creature(Lantern, WorldTypes::patterns(4, 1, 1, 4), {{dat_code::AnimateAlways}});
    }
    void TearDown() override
    {
        // The registry is global and outlives the test. A template left behind would make the next
        // registration of its id fail.
        g_paperdolls.clear();
        CreatureFixture::TearDown();
    }

    // Registers a template and fetches it in one step. For an id already in use the registration
    // is refused and the earlier template comes back, whatever thing id was passed, so a test
    // needs a fresh id for each look.
    static PaperdollPtr doll(uint16_t id, uint16_t thingId = Cape)
    {
        g_paperdolls.registerPaperdoll(id, thingId);
        return g_paperdolls.getById(id);
    }
};

TEST_F(Paperdolls, TemplatesAreRegisteredOnceAndHandedOutShared)
{
    ASSERT_TRUE(g_paperdolls.registerPaperdoll(5, 100));
    // The refused second registration must not replace the first: the lookups below still complain
    // about thing 100, not about the Cape.
    EXPECT_EQ(g_paperdolls.registerPaperdoll(5, Cape), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "PaperdollManager::register(5, 4): has already been registered."), 1);

    // Thing 100 names no creature look: refused at every use, kept registered.
    EXPECT_EQ(g_paperdolls.getById(5), nullptr);
    EXPECT_EQ(g_paperdolls.getById(5), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "PaperdollManager::getById(5): invalid thing with id 100."), 2);
    EXPECT_EQ(g_paperdolls.getById(6), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "PaperdollManager::getById(6): not found."), 1);

    const PaperdollPtr first = doll(7);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getThingType(), g_things.getThingType(Cape, ThingCategoryCreature).get());
    EXPECT_EQ(g_paperdolls.getById(7), first) << "the template itself";
    first->setPriority(4);
    // Read through a new lookup, which shows that a change to a template reaches whoever asks for
    // it next.
    EXPECT_EQ(g_paperdolls.getById(7)->getPriority(), 4);

    // A clone keeps the id and the thing type but has its own priority and addons, so changing it
    // leaves the template alone.
    const PaperdollPtr copy = first->clone();
    copy->setPriority(9);
    copy->setAddon(2);
    EXPECT_EQ(first->getPriority(), 4);
    EXPECT_EQ(first->getAddons(), 0u);
    EXPECT_EQ(copy->getId(), 7);
    EXPECT_EQ(copy->getThingType(), first->getThingType());

    // A template of thing 0 has no type and draws nothing; remove and clear forget.
    g_paperdolls.registerPaperdoll(8, 0);
    // Thing 0 is let through where the unknown thing 100 was refused, so a caller can receive a
    // paperdoll whose type is null.
    ASSERT_TRUE(g_paperdolls.getById(8));
    EXPECT_EQ(g_paperdolls.getById(8)->getThingType(), nullptr);
    g_paperdolls.remove(7);
    EXPECT_EQ(g_paperdolls.getById(7), nullptr);
    g_paperdolls.clear();
    EXPECT_EQ(g_paperdolls.getById(8), nullptr);
}

TEST_F(Paperdolls, AddonsSpeedsColoursAndReset)
{
    Paperdoll paperdoll;
    // The argument is a bit mask, and the answer is 1 only if each of its bits is set. Mask 0 asks
    // for nothing and always holds; mask 3 fails while only bit 0 is on.
    EXPECT_EQ(paperdoll.hasAddon(0), 1u);
    paperdoll.setAddons(1);
    EXPECT_EQ(paperdoll.hasAddon(3), 0u);
    EXPECT_EQ(paperdoll.hasAddon(1), 1u);
    // Adds to the mask instead of replacing it: 1 with 2 gives 3, and removing 1 leaves 2.
    paperdoll.setAddon(2);
    EXPECT_EQ(paperdoll.getAddons(), 3u);
    paperdoll.removeAddon(1);
    EXPECT_EQ(paperdoll.getAddons(), 2u);

    // Speed and opacity keep whole hundredths from 0 to 255. The rest is cut, not rounded, so
    // 1.257 becomes 1.25; 3.0 stops at 2.55 and -1.0 at 0.
    const std::pair<float, float> speeds[] = {{0.999f, 0.99f}, {1.257f, 1.25f}, {3.0f, 2.55f}, {-1.0f, 0.0f}};
    for (const auto& [given, stored] : speeds) {
        paperdoll.setSpeed(given);
        paperdoll.setOpacity(given);
        EXPECT_FLOAT_EQ(paperdoll.getSpeed(), stored) << given;
        EXPECT_FLOAT_EQ(paperdoll.getOpacity(), stored) << given;
    }

    Outfit outfit;
    outfit.setHead(1);
    outfit.setBody(2);
    outfit.setLegs(3);
    outfit.setFeet(4);
    paperdoll.setColorByOutfit(outfit);
    EXPECT_EQ(paperdoll.getLegsColor(), 3);
    // Overwrites all four parts taken from the outfit, as the head and feet checks after the reset
    // show.
    paperdoll.setColor(10);
    paperdoll.setPriority(4);
    paperdoll.setSpeed(2.0f);
    paperdoll.setDirection(Zrc::West);
    paperdoll.setOnlyAddon(true);
    paperdoll.setCanDrawOnUI(false);
    paperdoll.setSizeFactor(2.0f);
    paperdoll.setOnTop(false);
    paperdoll.setMountDirOffset(Zrc::South, 5, 6, false);
    // Reset splits the state in two. Priority, colours, speed and direction survive, while addons,
    // the only-addon and interface flags, the size factor and the placements return to their
    // defaults.
    paperdoll.reset();
    EXPECT_EQ(paperdoll.getPriority(), 4);
    EXPECT_EQ(paperdoll.getHeadColor(), 10);
    EXPECT_EQ(paperdoll.getFeetColor(), 10);
    EXPECT_FLOAT_EQ(paperdoll.getSpeed(), 2.0f);
    EXPECT_EQ(paperdoll.getDirection(), Zrc::West);
    EXPECT_FALSE(paperdoll.isOnlyAddon());
    EXPECT_TRUE(paperdoll.canDrawOnUI());
    EXPECT_FLOAT_EQ(paperdoll.getSizeFactor(), 1.0f);
    EXPECT_EQ(paperdoll.getAddons(), 0u);
    EXPECT_TRUE(paperdoll.getPlacement(true, Zrc::South).onTop);
    EXPECT_EQ(paperdoll.getPlacement(true, Zrc::South).offset, Point(0, 0));
}

TEST_F(Paperdolls, DirectionsAboveThreeAreIgnored)
{
    Paperdoll paperdoll;
    paperdoll.setDirection(Zrc::East);
    // A diagonal is dropped here, not turned into a side, so the earlier direction stays. Mapping
    // a diagonal to a side is left to the creature.
    paperdoll.setDirection(Zrc::NorthWest);
    EXPECT_EQ(paperdoll.getDirection(), Zrc::East);
    paperdoll.setDirOffset(Zrc::NorthEast, 9, 9, false);
    paperdoll.setOnTopByDir(Zrc::SouthWest, false);
    paperdoll.setMountOnTopByDir(Zrc::InvalidDirection, false);
    // Goes through every valid direction to show that the out-of-range calls above did not land in
    // another direction's entry.
    for (uint8_t direction = 0; direction < Paperdoll::DirectionCount; ++direction) {
        EXPECT_TRUE(paperdoll.getPlacement(false, direction).onTop);
        EXPECT_TRUE(paperdoll.getPlacement(true, direction).onTop);
        EXPECT_EQ(paperdoll.getPlacement(false, direction).offset, Point(0, 0));
    }
}

TEST_F(Paperdolls, CreaturesKeepThemInPriorityOrderAndTellThemOfAttachAndDetach)
{
    const auto creature = being(1);
    // Set before anything is attached, so the directions checked below can only have been handed
    // over by the attaching itself.
    creature->setDirection(Zrc::SouthWest);
    const uint16_t priorities[] = {1, 3, 2, 3};
    for (uint16_t id = 1; id <= 4; ++id) {
        const PaperdollPtr paperdoll = doll(id)->clone();
        paperdoll->setPriority(static_cast<uint8_t>(priorities[id - 1]));
        record("p" + std::to_string(id), paperdoll, "'onAttach', 'onDetach'");
        creature->attachPaperdoll(paperdoll);
    }
    // A null paperdoll is ignored: the list below still has four entries.
    creature->attachPaperdoll(nullptr);
    std::vector<uint16_t> order;
    for (const PaperdollPtr& paperdoll : creature->getPaperdolls()) {
        order.push_back(paperdoll->getId());
        EXPECT_EQ(paperdoll->getDirection(), Zrc::West) << "the side of a diagonal";
    }
    // Ascending by priority, and equal priorities keep the order of attaching: ids 2 and 4 both
    // have 3, and 2 came first.
    EXPECT_THAT(order, ElementsAre(1, 3, 2, 4));
    EXPECT_TRUE(events().empty()) << "attach is raised from the dispatcher";
    // Runs the waiting attach callbacks. Code that relies on onAttach sees it only after the
    // dispatcher has been polled.
    g_dispatcher.poll();
    EXPECT_THAT(events(), ElementsAre("onAttach obj1", "onAttach obj1", "onAttach obj1", "onAttach obj1"));

    // A later turn is passed on to paperdolls that are already attached.
    creature->setDirection(Zrc::North);
    EXPECT_EQ(creature->getPaperdollById(2)->getDirection(), Zrc::North);
    EXPECT_TRUE(creature->detachPaperdollById(2));
    EXPECT_FALSE(creature->detachPaperdollById(2));
    EXPECT_FALSE(creature->hasPaperdoll(2));
    // Id 2 also had priority 3 but is gone by now, so this call removes id 4 alone.
    EXPECT_TRUE(creature->detachPaperdollsByPriority(3));
    EXPECT_FALSE(creature->detachPaperdollsByPriority(3));
    // No poll is needed here: unlike attaching, detaching notifies at once. The attach events are
    // missing because events() gives only what came since it was last read.
    EXPECT_THAT(events(), ElementsAre("onDetach obj1", "onDetach obj1")) << "ids 2 and 4";
    creature->clearPaperdolls();
    EXPECT_TRUE(creature->getPaperdolls().empty());
    // Clearing notifies too, once each for the remaining ids 1 and 3.
    EXPECT_THAT(events(), ElementsAre("onDetach obj1", "onDetach obj1"));
}

TEST_F(Paperdolls, AnAlwaysAnimatedLookStepsByItsSpeed)
{
    const PaperdollPtr paperdoll = doll(1, Lantern);
    // Four phases at speed 1 change every 250 ms of the clock, at 2 every 125 ms.
    const int64_t loop = (now / 1000 + 1) * 1000;
    advance(loop - now);
    EXPECT_EQ(paperdoll->getCurrentAnimationPhase(), 0);
    advance(260);
    EXPECT_EQ(paperdoll->getCurrentAnimationPhase(), 1);
    paperdoll->setSpeed(2.0f);
    // The clock has not moved, only the step has: 260 / 125 is phase 2 where 260 / 250 was phase
    // 1.
    EXPECT_EQ(paperdoll->getCurrentAnimationPhase(), 2);
    // Speed 0 has no step length to divide by and must rest on phase 0.
    paperdoll->setSpeed(0.0f);
    EXPECT_EQ(paperdoll->getCurrentAnimationPhase(), 0);
    EXPECT_EQ(doll(2, Cape)->getCurrentAnimationPhase(), 0) << "not animated always";
}

// Paperdolls drawn through the pools by opaque sprites.
class PaperdollDraws : public Paperdolls
{
protected:
    void SetUp() override
    {
        // The base has to run first, as it opens the resources and loads the things that the
        // sprites belong to.
        Paperdolls::SetUp();
        // Quadrants of the four mask colours, so every colour layer has pixels.
        std::string pixels;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Numbers the 16 x 16 quadrants row by row: x 20, y 5 gives 0 x 2 + 1 = 1, green,
                // and x 3, y 20 gives 1 x 2 + 0 = 2, blue.
                const int quadrant = (y / 16) * 2 + x / 16;
                const char rgb[4][3] = {{'\xff', 0, 0}, {0, '\xff', 0}, {0, 0, '\xff'}, {'\xff', '\xff', 0}};
                // The length is spelled out because the colours contain zero bytes and have no
                // terminator.
                pixels.append(rgb[quadrant], 3);
            }
        }
        std::vector<std::optional<std::string>> sprites;
        // 48 is the sprite count of the Cape: 4 directions x 3 rows x 2 z patterns x 2 layers.
        for (int i = 0; i < 48; ++i)
            sprites.emplace_back(sprite_file::run(0, 32 * 32, pixels));
        dir.write("things.spr", sprite_file::sprFile(1, sprites, false));
        g_sprites.init();
        ASSERT_TRUE(g_sprites.loadSpr("/things", g_game.getProfile()));
    }
    void TearDown() override
    {
        // Sprites go before the base takes down the things and the resources.
        g_sprites.terminate();
        Paperdolls::TearDown();
    }

    // The draws of one pass: under (onTop false), over (true).
    std::vector<RecordedDraw> pass(const PaperdollPtr& paperdoll, bool onTop, bool mounted = false,
                                   DrawPoolType pool = MAP)
    {
        // Cleared first, so the result holds the draws of this pass alone and the tests can count
        // them.
        recorder.clear();
        g_drawPool.preDraw(pool,
                           [&] { paperdoll->draw(Point(64, 64), 0, mounted, onTop, true, Color::white, nullptr); });
        return recorder.draws(pool);
    }

    DrawRecorder recorder;
};

TEST_F(PaperdollDraws, RowsAndColourLayersFallInThePassOfTheirPlacement)
{
    const PaperdollPtr paperdoll = doll(1)->clone();
    EXPECT_TRUE(pass(paperdoll, false).empty()) << "a fresh paperdoll draws over the body only";
    auto draws = pass(paperdoll, true);
    // Row 0, then its four colour masks in composition mode 1.
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[0].compositionMode, 0u);
    EXPECT_EQ(draws[0].dest.getTopLeft(), Point(64, 64));
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(draws[i].compositionMode, 1u) << i;

    // The order matters: setColor sets all four parts and would wipe out a head colour set before
    // it.
    paperdoll->setColor(0);
    paperdoll->setHeadColor(80);
    draws = pass(paperdoll, true);
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[1].color, getOutfitColor(80)) << "the head layer first";
    EXPECT_EQ(draws[2].color, getOutfitColor(0));

    // Addon rows: bit 0 draws row 1, bit 1 row 2; only-addon leaves row 0 out.
    paperdoll->setAddons(3);
    // Each row costs five draws, itself and four masks, so rows 0, 1 and 2 make 15.
    EXPECT_EQ(pass(paperdoll, true).size(), 15u);
    paperdoll->setOnlyAddon(true);
    paperdoll->setAddons(2);
    EXPECT_EQ(pass(paperdoll, true).size(), 5u);
    paperdoll->setAddons(0);
    // Without row 0 and without addon bits no row is left to draw.
    EXPECT_TRUE(pass(paperdoll, true).empty());

    // South placed under the body, moved by its offset at the pool's scale.
    paperdoll->setOnlyAddon(false);
    paperdoll->setDirection(Zrc::South);
    // The final false moves this direction to the pass under the body. The placement belongs to
    // South alone, so the paperdoll has to face that way for it to count.
    paperdoll->setDirOffset(Zrc::South, 5, -3, false);
    EXPECT_TRUE(pass(paperdoll, true).empty());
    draws = pass(paperdoll, false);
    ASSERT_EQ(draws.size(), 5u);
    // The offset is subtracted: 64 - 5 = 59 and 64 - (-3) = 67.
    EXPECT_EQ(draws[0].dest.getTopLeft(), Point(59, 67));
}

TEST_F(PaperdollDraws, MountedPlacementsPatternsAndTheLightPass)
{
    const PaperdollPtr paperdoll = doll(1)->clone();
    paperdoll->setMountOffset(4, 4);
    // Kept as the reference for the source rectangles of pattern z 0.
    auto unmounted = pass(paperdoll, true);
    auto mounted = pass(paperdoll, true, true);
    ASSERT_EQ(mounted.size(), 5u);
    EXPECT_EQ(mounted[0].dest.getTopLeft(), Point(60, 60)) << "the mounted placement";
    EXPECT_EQ(mounted[0].src, unmounted[0].src) << "pattern z 0 without the mount pattern";
    paperdoll->setUseMountPattern(true);
    mounted = pass(paperdoll, true, true);
    ASSERT_EQ(mounted.size(), 5u);
    EXPECT_NE(mounted[0].src, unmounted[0].src) << "pattern z 1";
    // Hides the paperdoll from the mounted passes only; on foot it still makes its five draws.
    paperdoll->setShowOnMount(false);
    EXPECT_TRUE(pass(paperdoll, true, true).empty());
    EXPECT_EQ(pass(paperdoll, true).size(), 5u);

    // Not on the interface pool when told so; a single-layer look has no masks.
    paperdoll->setCanDrawOnUI(false);
    EXPECT_TRUE(pass(paperdoll, true, false, FOREGROUND_UI).empty());
    EXPECT_EQ(pass(doll(2, Statue), true).size(), 1u);

    // The opacity reaches the first drawn row once; the size factor is put back.
    paperdoll->setOpacity(0.5f);
    // The size factor works by changing the pool's scale during the draw, so the scale is checked
    // right after it, inside the callback.
    paperdoll->setSizeFactor(2.0f);
    recorder.clear();
    g_drawPool.preDraw(MAP, [&] {
        paperdoll->draw(Point(64, 64), 0, false, true, true, Color::white, nullptr);
        EXPECT_FLOAT_EQ(g_drawPool.getScaleFactor(), 1.0f);
    });
    const auto draws = recorder.draws(MAP);
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_FLOAT_EQ(draws[0].opacity, 0.5f);
    // The first mask is already back at full opacity: the 0.5 is used up by the draw before it.
    EXPECT_FLOAT_EQ(draws[1].opacity, 1.0f);

    // The light pass draws nothing, whichever pass the paperdoll is in.
    recorder.clear();
    const auto view = std::make_shared<LightView>(Size(8, 8));
    g_drawPool.preDraw(LIGHT, [&] {
        paperdoll->drawLight(Point(32, 32), false, view.get());
        // A null view must be accepted as well.
        paperdoll->drawLight(Point(32, 32), false, nullptr);
    });
    EXPECT_TRUE(recorder.draws().empty());
}

}
