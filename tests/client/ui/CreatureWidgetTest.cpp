// The creature widget: the creature it makes or shares, the outfit it puts
// back before each frame, where its picture goes, and its style keys.
#include "ThingWidgetFixture.h"

#include "client/ui/UICreature.h"

namespace {

// An outfit of the creature category with the given type and head colour; the other colours keep
// their defaults.
Outfit look(uint16_t type, uint8_t head = 0)
{
    Outfit outfit;
    outfit.setCategory(ThingCategoryCreature);
    outfit.setType(type);
    outfit.setHead(head);
    return outfit;
}

class CreatureWidgetTest : public ThingWidgetFixture
{
};

TEST_F(CreatureWidgetTest, AFreshWidgetDrawsOnlyThePlainLook)
{
    const auto widget = make<UICreature>(Rect(0, 0, 40, 40));
    // Background and border give the frame something to draw: one fill and four edges make the
    // five draws. A creature's picture passes through a frame buffer, so an empty buffer list
    // shows that none was made.
    widget->setBackgroundColor(Color(0, 0, 255, 255));
    widget->setBorderWidth(1);
    const auto draws = frame(widget);
    EXPECT_EQ(draws.size(), 5u) << "the background and four border edges";
    EXPECT_TRUE(recorder.frameBuffers().empty());
    EXPECT_EQ(widget->getCreature(), nullptr);
    EXPECT_EQ(widget->getDirection(), Zrc::InvalidDirection);
    EXPECT_TRUE(widget->isCentered());
    EXPECT_FALSE(widget->isDraggable());
}

TEST_F(CreatureWidgetTest, AnOutfitMakesTheWidgetsOwnCreatureFacingSouth)
{
    const auto widget = make<UICreature>();
    widget->setOutfit(look(Walker, 10));
    const CreaturePtr creature = widget->getCreature();
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(widget->getDirection(), Zrc::South);
    EXPECT_EQ(creature->getOutfit().getType(), Walker);
    EXPECT_EQ(creature->getOutfit().getHead(), 10);

    // The next outfit goes to the same creature, turned to the widget's direction.
    widget->setDirection(Zrc::West);
    // Turned away behind the widget's back, so that facing West afterwards can only come from
    // setOutfit() applying the widget's direction again.
    creature->setDirection(Zrc::North);
    widget->setOutfit(look(Statue));
    EXPECT_EQ(widget->getCreature(), creature);
    EXPECT_EQ(creature->getDirection(), Zrc::West);
    EXPECT_EQ(creature->getOutfit().getType(), Statue);

    // None resets the outfit and keeps the direction for the next creature.
    widget->setCreature(nullptr);
    EXPECT_EQ(widget->getWidgetOutfit(), Outfit());
    // Without a creature the widget reports no direction, though it still remembers West, as the
    // creature made by the next outfit shows.
    EXPECT_EQ(widget->getDirection(), Zrc::InvalidDirection);
    widget->setOutfit(look(Walker));
    ASSERT_NE(widget->getCreature(), nullptr);
    // The old creature is still held by the local pointer, so the new one cannot have been given
    // the same address and the comparison is sound.
    EXPECT_NE(widget->getCreature(), creature);
    EXPECT_EQ(widget->getDirection(), Zrc::West);
}

TEST_F(CreatureWidgetTest, ASharedCreatureGetsTheWidgetsOutfitBackBeforeTheNextFrame)
{
    const auto walker = creature(7);
    walker->setDirection(Zrc::East);
    g_map.addThing(walker, center, -1);
    const auto widget = make<UICreature>();
    // Sharing works in this direction first: the widget takes over the facing and outfit the
    // creature already has. Only a later setOutfit() writes the other way.
    widget->setCreature(walker);
    EXPECT_EQ(widget->getDirection(), Zrc::East);
    EXPECT_EQ(widget->getWidgetOutfit(), walker->getOutfit());

    record("walker", walker, "'onOutfitChange'");
    // The widget's outfit reaches the game's creature, with its event.
    widget->setOutfit(look(Walker, 20));
    EXPECT_EQ(walker->getOutfit().getHead(), 20);
    // The event shows just the look type, old and new. Only the head colour changed, so both read
    // look1.
    EXPECT_EQ(events(), (std::vector<std::string>{"onOutfitChange look1 look1"}));

    // The game changes it; the widget's look comes back at the next frame,
    // without an event, and drawing alone changes nothing.
    walker->setOutfit(look(Statue));
    // Empties the list of the event the game's own change has just caused, so the check for no
    // events further down covers the frame alone.
    events();
    // Calls the drawing directly, without the preparation frame() brings. The outfit is put back
    // in that preparation, so here the creature stays a Statue.
    drawIn(FOREGROUND_UI, [&] { widget->drawSelf(FOREGROUND_UI); });
    EXPECT_EQ(walker->getOutfit().getType(), Statue);
    frame(widget);
    EXPECT_EQ(walker->getOutfit(), widget->getWidgetOutfit());
    EXPECT_TRUE(events().empty());

    // Hidden, the widget leaves the creature alone.
    walker->setOutfit(look(Statue));
    // The preparation passes over a hidden widget, so the Statue look set by the game survives the
    // frame.
    widget->setVisible(false);
    frame(widget);
    EXPECT_EQ(walker->getOutfit().getType(), Statue);
}

TEST_F(CreatureWidgetTest, TheImageColourMarksTheCreature)
{
    const auto widget = make<UICreature>(Rect(0, 0, 64, 64));
    widget->setOutfit(look(Walker));
    frame(widget);
    EXPECT_FALSE(widget->getCreature()->isMarked()) << "white marks nothing";
    // Counted on the unmarked frame, so the check below needs only the difference the colour makes
    // and not the creature's own number of draws.
    const size_t plain = recorder.draws().size();
    widget->setImageColor(Color(255, 0, 0, 255));
    const auto draws = frame(widget);
    EXPECT_TRUE(widget->getCreature()->isMarked());
    const Color marked = widget->getCreature()->getMarkedColor();
    EXPECT_EQ(marked.getRed(), 255);
    EXPECT_EQ(marked.getGreen(), 0);
    EXPECT_EQ(draws.size(), plain + 1) << "and its picture gains the marked silhouette";
}

TEST_F(CreatureWidgetTest, ThePictureGoesToThePaddingRectOrASquareOfTheCreatureSize)
{
    struct Case
    {
        uint8_t size;
        bool centre;
        Rect dest;
        Point drawnAt;
    };
    // Padding 4 inside the rect at 10, 10 leaves 32 x 32 at 14, 14; a creature size of 20 replaces
    // that extent but keeps the corner. Within the 64 x 64 buffer a centred 32 pixel sprite starts
    // at (64 - 32) / 2 = 16, and otherwise at 64 - 32 = 32, against the bottom right corner.
    const Case cases[] = {
        {0, true, Rect(14, 14, 32, 32), Point(16, 16)},
        {0, false, Rect(14, 14, 32, 32), Point(32, 32)},
        {20, true, Rect(14, 14, 20, 20), Point(16, 16)},
    };
    const auto widget = make<UICreature>(Rect(10, 10, 40, 40));
    widget->setPadding(4);
    widget->setOutfit(look(Walker));
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("size {} centre {}", c.size, c.centre));
        // The size resizes the widget; the rect is put back to see the padding.
        widget->setCreatureSize(c.size);
        // Size 0 really shrinks the widget to nothing, which is why the rect has to be set again
        // after this call and before the frame.
        EXPECT_EQ(widget->getSize(), Size(c.size, c.size));
        widget->setRect(Rect(10, 10, 40, 40));
        widget->setCenter(c.centre);
        const auto draws = frame(widget);
        const auto& buffers = recorder.frameBuffers();
        // The picture leaves two records: the first carries the buffer's size, the second the
        // place on the screen where the buffer is drawn.
        ASSERT_EQ(buffers.size(), 2u);
        EXPECT_EQ(buffers[0].size, Size(64, 64));
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].dest.getTopLeft(), c.drawnAt);
        EXPECT_EQ(buffers[1].dest, c.dest);
    }
}

// The widget keeps the outfit it was given even when the creature refuses it. The two then differ
// at each frame, so the widget offers type 77 again and every offer logs one more error: one from
// setOutfit() and two from the frames.
TEST_F(CreatureWidgetTest, ARefusedOutfitIsOfferedAgainAtEveryFrame)
{
    const auto widget = make<UICreature>();
    widget->setOutfit(look(Walker));
    widget->setOutfit(look(77));
    EXPECT_EQ(widget->getCreature()->getOutfit().getType(), Walker) << "the creature keeps its look";
    const int refused = log.count(Fw::LogError, "Creature::setOutfit - Invalid thing type for creature");
    EXPECT_EQ(refused, 1);
    frame(widget);
    frame(widget);
    EXPECT_EQ(log.count(Fw::LogError, "Creature::setOutfit - Invalid thing type for creature"), refused + 2);
    // A valid look replaces the refused one, so widget and creature agree again and the count
    // stays where it was.
    widget->setOutfit(look(Statue));
    frame(widget);
    EXPECT_EQ(log.count(Fw::LogError, "Creature::setOutfit - Invalid thing type for creature"), refused + 2);
}

TEST_F(CreatureWidgetTest, OutfitKeysBuildTheLookInTheirOrder)
{
    struct Case
    {
        std::string style;
        uint16_t type;
        uint8_t head;
        Zrc::Direction facing;
    };
    // The keys act in the order written. A direction before the id is there when the creature is
    // made, giving East; after the id it comes too late, and the creature keeps its first facing,
    // South.
    const Case cases[] = {
        {fmt::format("  outfit-direction: 1\n  outfit-id: {}", Walker), Walker, 0, Zrc::East},
        {fmt::format("  outfit-id: {}\n  outfit-direction: 1", Walker), Walker, 0, Zrc::South},
        {fmt::format("  outfit-id: {}\n  outfit-head: 12", Statue), Statue, 12, Zrc::South},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const auto widget = make<UICreature>();
        widget->applyStyle(style(c.style));
        ASSERT_NE(widget->getCreature(), nullptr);
        EXPECT_EQ(widget->getCreature()->getOutfit().getCategory(), ThingCategoryCreature);
        EXPECT_EQ(widget->getCreature()->getOutfit().getType(), c.type);
        EXPECT_EQ(widget->getCreature()->getOutfit().getHead(), c.head);
        EXPECT_EQ(widget->getDirection(), c.facing);
    }

    // The colours of the four parts, and the direction taken at the next outfit.
    const auto widget = make<UICreature>();
    widget->applyStyle(style(fmt::format("  outfit-id: {}\n  outfit-body: 1\n  outfit-legs: 2\n  outfit-feet: 3\n"
                                         "  outfit-direction: 3\n  creature-center: false",
                                         Walker)));
    const Outfit outfit = widget->getCreature()->getOutfit();
    EXPECT_EQ(outfit.getBody(), 1);
    EXPECT_EQ(outfit.getLegs(), 2);
    EXPECT_EQ(outfit.getFeet(), 3);
    EXPECT_FALSE(widget->isCentered());
    // The same outfit again is enough to apply the stored direction 3, West. The style key waits
    // for this call, unlike setDirection(), whose value the script test at the end reads back at
    // once.
    widget->setOutfit(outfit);
    EXPECT_EQ(widget->getDirection(), Zrc::West);
}

TEST_F(CreatureWidgetTest, TheCreatureSizeKeyComesBeforeTheGenericSize)
{
    const auto widget = make<UICreature>();
    // 300 - 256 = 44 is what remains in 8 bits. The creature size would make the widget 44 x 44,
    // but the generic size wins although it stands first in the style.
    widget->applyStyle(style("  size: 50 50\n  creature-size: 300"));
    EXPECT_EQ(widget->getCreatureSize(), 44) << "cut to 8 bits";
    EXPECT_EQ(widget->getSize(), Size(50, 50)) << "the generic size is applied after";

    widget->setId("look");
    // The creature's keys are read before the generic ones, so the bad head colour ends the style
    // before the new id is applied. The widget is still called look, and the error names it so.
    widget->applyStyle(style("  id: other\n  outfit-head: red"));
    EXPECT_EQ(widget->getId(), "look");
    EXPECT_EQ(log.count(Fw::LogError, "failed to apply style to widget 'look': ZRML error in '/ui/things.zrui:"), 1);
    EXPECT_EQ(log.count(Fw::LogError, "failed to cast node value 'red' to type 'int'"), 1);
}

TEST_F(CreatureWidgetTest, TheShaderGoesToTheCreatureAndToEveryLaterOne)
{
    addGlowShader();
    const auto widget = make<UICreature>();
    // There is no creature to carry the shader yet, so the widget only remembers its name;
    // hasShader() turns true once the outfit makes a creature.
    widget->setShader("glow");
    EXPECT_FALSE(widget->hasShader());
    widget->setOutfit(look(Walker));
    EXPECT_TRUE(widget->hasShader());
    EXPECT_EQ(widget->getCreature()->getShader(), glow);
    // The qualified call asks the base class, whose own shader stays unset: the effect belongs to
    // the creature, not to the widget's background.
    EXPECT_FALSE(widget->UIWidget::hasShader());
    const auto walker = creature(3);
    widget->setCreature(walker);
    EXPECT_FALSE(widget->hasShader()) << "a shared creature keeps its own until an outfit is set";
    // With a creature present the shader goes to it at once, here to the shared one, without
    // waiting for an outfit.
    widget->setShader("glow");
    EXPECT_EQ(walker->getShader(), glow);
}

TEST_F(CreatureWidgetTest, ScriptsDriveTheWidgetThroughItsClass)
{
    // Each value is stored in the result before the next call changes it: the facing is read as 3
    // first and again after the creature is removed.
    run("local w = UICreature.create()\n"
        "w:setOutfit({type = 1, head = 5})\n"
        "w:setCreatureSize(48)\n"
        "w:setDirection(3)\n"
        "result = {w:getCreatureSize(), w:getDirection(), w:getCreature():getOutfit().head, tostring(w:isCentered())}\n"
        "w:setCenter(false) result[5] = tostring(w:isCentered())\n"
        "w:setCreature(nil) result[6] = w:getDirection()\n"
        "w:destroy()");
    // The numbers arrive as strings, and the booleans go through tostring() to fit the same list.
    // The final 8 is the invalid direction of a widget without a creature.
    EXPECT_EQ(eval<std::vector<std::string>>("result"),
              (std::vector<std::string>{"48", "3", "5", "true", "false", "8"}));
}

}
