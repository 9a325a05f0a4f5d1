/*
 * Checks what the game stores of the player's state as the server reports it, and which events the
 * scripts receive for it. The tests call the process functions directly, as if a message had been
 * parsed, and compare the recorder's text of each event with exact lines. Some values are kept
 * only in play, only with a feature on or only when they differ, so a test often checks both the
 * silence and the stored value. Since g_game outlives each test, its features and counts are reset
 * at the end.
 */
#include "CreatureFixture.h"

#include "client/world/AttachedEffect.h"
#include "client/world/AttachedEffectManager.h"
#include "support/GameEventRecorder.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// What the game keeps of the player's standing and hands the character
// windows: each operation's event as the scripts see it.
class GamePlayerEvents : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        field();
        player = goOnline(center);
        // Created after the player is online, so the events of going online are not among those
        // recorded.
        recorder = std::make_unique<GameEventRecorder>();
    }
    void TearDown() override
    {
        // Goes first, so that the restart below is not recorded.
        recorder.reset();
        // The count outlives sessions: the next test starts from 0.
        if (!g_game.isOnline()) {
            // A test may have ended the game, and offline a new count is ignored. The game is
            // therefore started again, with the player handed back, just so that the 0 below is
            // stored.
            g_game.setLocalPlayer(player);
            g_game.processGameStart();
        }
        g_game.processOpenPvpSituationsChange(0);
        g_attachedEffects.clear();
        player = nullptr;
        g_game.setFeature(12, false);
        g_game.setFeature(68, false);
        CreatureFixture::TearDown();
    }

    LocalPlayerPtr player;
    std::unique_ptr<GameEventRecorder> recorder;
};

// A count is announced when it changes and only while an action is
// possible; the game's end leaves it as it was.
TEST_F(GamePlayerEvents, OpenPvpSituationsAreAnnouncedOnChangeInPlay)
{
    // The second 2 equals the stored count and raises nothing, so three calls make two events.
    g_game.processOpenPvpSituationsChange(2);
    g_game.processOpenPvpSituationsChange(2);
    g_game.processOpenPvpSituationsChange(3);
    EXPECT_THAT(recorder->takeLines(),
                ElementsAre("onOpenPvpSituationsChange(2)", "onOpenPvpSituationsChange(3)"));

    g_game.processGameEnd();
    recorder->take();
    g_game.processOpenPvpSituationsChange(5);
    EXPECT_THAT(recorder->take(), IsEmpty());
    EXPECT_EQ(g_game.getOpenPvpSituations(), 3) << "kept across the game's end, nothing stored offline";
}

TEST_F(GamePlayerEvents, UnjustifiedPointsNeedTheirFeatureAndAChange)
{
    // The values go day, week, month, each with its remainder, and then the skull time. In the
    // expected text the keys are sorted by name, which is why month, with 5 and 6, stands before
    // week, with 3 and 4.
    const UnjustifiedPoints points{1, 2, 3, 4, 5, 6, 7};
    g_game.processUnjustifiedPointsChange(points);
    EXPECT_THAT(recorder->take(), IsEmpty());
    EXPECT_EQ(g_game.getUnjustifiedPoints(), UnjustifiedPoints{}) << "not stored without feature 68";

    g_game.enableFeature(68);
    g_game.processUnjustifiedPointsChange(points);
    g_game.processUnjustifiedPointsChange(points);
    // One differing field is enough to count as a change, and the whole set is then announced
    // again.
    UnjustifiedPoints later = points;
    later.skullTime = 8;
    g_game.processUnjustifiedPointsChange(later);
    EXPECT_THAT(recorder->takeLines(),
                ElementsAre("onUnjustifiedPointsChange({killsDay=1, killsDayRemaining=2, killsMonth=5, "
                            "killsMonthRemaining=6, killsWeek=3, killsWeekRemaining=4, skullTime=7})",
                            "onUnjustifiedPointsChange({killsDay=1, killsDayRemaining=2, killsMonth=5, "
                            "killsMonthRemaining=6, killsWeek=3, killsWeekRemaining=4, skullTime=8})"));

    g_game.processGameEnd();
    recorder->take();
    // Unlike the count of open PvP situations, the points return to their defaults when the game
    // ends, and offline they are not stored either.
    EXPECT_EQ(g_game.getUnjustifiedPoints(), UnjustifiedPoints{}) << "reset with the game";
    g_game.processUnjustifiedPointsChange(points);
    EXPECT_THAT(recorder->take(), IsEmpty()) << "offline";
    EXPECT_EQ(g_game.getUnjustifiedPoints(), UnjustifiedPoints{});
}

// A state for an id never added makes an entry; a known one keeps its
// other values; adding replaces the entry whole.
TEST_F(GamePlayerEvents, VipEntriesFollowTheServer)
{
    // Id 9 was never added, so its entry has the state 1 but an empty name, no icon and no groups.
    // Entry 5 shows the other case: its event still carries the groups 1 and 2 it was added with.
    g_game.processVipStateChange(9, 1);
    g_game.processAddVip(5, "Eve", 0, "friend", 3, true, {1, 2});
    g_game.processVipStateChange(5, 2);
    EXPECT_THAT(recorder->takeLines(), ElementsAre("onVipStateChange(9, 1, {})",
                                                   "onAddVip(5, 'Eve', 0, 'friend', 3, true, {1, 2})",
                                                   "onVipStateChange(5, 2, {1, 2})"));
    // Refers to the game's own list, so the checks after the second add see the replaced entry
    // without asking again.
    const auto& vips = g_game.getVips();
    ASSERT_EQ(vips.size(), 2u);
    const Game::Vip& stranger = vips.at(9);
    EXPECT_EQ(stranger.name, "");
    EXPECT_EQ(stranger.status, 1);
    EXPECT_EQ(stranger.iconId, 0u);
    EXPECT_FALSE(stranger.notifyLogin);
    EXPECT_EQ(vips.at(5).status, 2);
    EXPECT_EQ(vips.at(5).description, "friend");

    g_game.processAddVip(5, "Eve", 1, "", 0, false, {});
    EXPECT_EQ(vips.at(5).description, "") << "replaced whole";
    EXPECT_TRUE(vips.at(5).groups.empty());
}

// The preview wears the outfit, faces south and shows clones of the
// player's effects; with feature 12 a second creature shows the mount.
TEST_F(GamePlayerEvents, TheOutfitWindowGetsPreviewCreatures)
{
    g_attachedEffects.registerByThing(9, "spark", Invisible, ThingCategoryEffect);
    const AttachedEffectPtr worn = g_attachedEffects.getById(9);
    player->attachEffect(worn);
    // The recorder turns arguments into text, which is enough to compare the lists but hides the
    // outfit. The script keeps both creatures in globals, where eval() can fetch them.
    run("function g_game.onOpenOutfitWindow(creature, outfits, mount) preview = creature mountPreview = mount end");

    Outfit outfit;
    outfit.setCategory(ThingCategoryCreature);
    outfit.setType(Walker);
    outfit.setHead(5);
    outfit.setMount(Horse);
    const std::vector<OutfitEntry> outfits{{Walker, "Citizen", 3, 0}};
    const std::vector<MountEntry> mounts{{Horse, "Pony", 0}};
    const std::vector<AppearanceEntry> wings{{4, "Feathers"}};

    for (const bool mountsOn : {false, true}) {
        SCOPED_TRACE(mountsOn);
        g_game.setFeature(12, mountsOn);
        g_game.processOpenOutfitWindow(outfit, outfits, mountsOn ? mounts : std::vector<MountEntry>{}, {}, wings, {},
                                       {}, {});
        const std::vector<GameEventRecorder::Event> raised = recorder->take();
        ASSERT_EQ(raised.size(), 1u);
        // Two creatures and the seven lists make nine arguments. Both previews have the id 0, so
        // the text can't tell them apart; the checks on the outfits below do.
        EXPECT_THAT(raised[0].arguments,
                    ElementsAre("Creature(0)", "{{1, 'Citizen', 3, 0}}", mountsOn ? "Creature(0)" : "nil",
                                mountsOn ? "{{2, 'Pony', 0}}" : "{}", "{}", "{{4, 'Feathers'}}", "{}", "{}", "{}"));

        const auto preview = eval<CreaturePtr>("preview");
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->getDirection(), Zrc::South);
        EXPECT_EQ(preview->getOutfit().getType(), Walker);
        EXPECT_EQ(preview->getOutfit().getHead(), 5);
        ASSERT_EQ(preview->getAttachedEffects().size(), 1u);
        EXPECT_EQ(preview->getAttachedEffects()[0]->getId(), 9);
        // The same effect id on a different object. The player's own count stays at 1 in both
        // rounds, so opening the window neither moves nor adds an effect.
        EXPECT_NE(preview->getAttachedEffects()[0], worn) << "a clone, the player keeps its own";
        EXPECT_EQ(player->getAttachedEffects().size(), 1u);

        const auto mount = eval<CreaturePtr>("mountPreview");
        // The second creature exists only with feature 12 on. It shows the mount by having Horse
        // as its own outfit type, not by riding it.
        EXPECT_EQ(static_cast<bool>(mount), mountsOn);
        if (mount) {
            EXPECT_EQ(mount->getOutfit().getType(), Horse);
            EXPECT_EQ(mount->getOutfit().getCategory(), ThingCategoryCreature);
            EXPECT_EQ(mount->getDirection(), Zrc::South);
        }
    }
}

// The forwarders hand their values on as they got them.
TEST_F(GamePlayerEvents, ForwardersHandTheirValuesOn)
{
    // The id reaches the scripts as the full positive number: 0x10000001 is 268435457.
    g_game.processInspectionState(0x10000001, 1);
    g_game.processQuestLog({{1, "Rats", true}, {2, "Wolves", false}});
    g_game.processQuestLine(1, {{"Cellar", "Kill ten rats", 4}});
    g_game.processAddAutomapFlag({100, 200, 7}, 3, "shop");
    // This position, with every part at its largest value, stands for no position and arrives in
    // the script as nil.
    g_game.processRemoveAutomapFlag({65535, 65535, 255}, 3, "");
    g_game.processTutorialHint(12);
    g_game.processVipGroupChange({{1, "Friends", false}}, 4);
    // The missing item leaves no key in the table, while the empty lists are kept as {}. The keys
    // are sorted by name, so the leading 5 is found under inspectionType, behind the 7 of
    // creatureId.
    g_game.processParseItemDetail({5, 7, "stone", nullptr, {}, {}});
    EXPECT_THAT(recorder->takeLines(),
                ElementsAre("onInspectionState(268435457, 1)", "onQuestLog({{1, 'Rats', true}, {2, 'Wolves', false}})",
                            "onQuestLine(1, {{'Cellar', 'Kill ten rats', 4}})",
                            "onAddAutomapFlag({x=100, y=200, z=7}, 3, 'shop')", "onRemoveAutomapFlag(nil, 3, '')",
                            "onTutorialHint(12)", "onVipGroupChange({{1, 'Friends', false}}, 4)",
                            "onParseItemDetail({creatureId=7, descriptions={}, imbuements={}, inspectionType=5, "
                            "name='stone'})"));
}

}
