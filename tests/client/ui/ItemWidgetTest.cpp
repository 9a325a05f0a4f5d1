// The item widget: its count, duration and charges texts, the frame buffer
// its item is drawn into, the id it keeps on a shared item, its shader and
// its style keys.
#include "ThingWidgetFixture.h"

#include "client/ui/UIItem.h"

#include <functional>

namespace {

// Checks an item slot by the draws it records, not by pixels. A slot holds an item that the game
// may share, plus the id and colour it wants that item to show. A step before the frame writes
// these into the item, and drawing then only reads: the item goes into a bound frame buffer, which
// is released stretched into the slot, and the texts follow. frame() runs the step and the
// drawing, drawIn() only the drawing, and g_ui.runPreDrawSteps() only the step.
class ItemWidgetTest : public ThingWidgetFixture
{
};

TEST_F(ItemWidgetTest, TheCountTextFollowsTheCountTheDisplayCountAndTheSwitch)
{
    struct Case
    {
        uint16_t id;
        int count;
        int displayCount;
        bool showCount;
        std::string text;
    };
    // A count of 1 shows nothing, but a display count of 1 does, and a display count also makes
    // the crate show a number where its own count of 5 does not. Below 10000 the thousands are set
    // off with a comma and the rest is padded, 1005 giving 1,005; from 10000 on the value is cut,
    // not rounded, so 10999 is 10K.
    const Case cases[] = {
        {Coin, 100, 0, true, "100"},   {Coin, 1, 0, true, ""},        {Coin, 1, 1, true, "1"},
        {Coin, 1234, 0, true, "1,234"}, {Coin, 1500, 0, true, "1,500"}, {Coin, 9999, 0, true, "9,999"},
        {Coin, 10000, 0, true, "10K"},  {Coin, 65535, 0, true, "65K"},  {Coin, 100, 0, false, ""},
        {Coin, 0, 0, true, ""},         {Crate, 5, 0, true, ""},        {Crate, 5, 3, true, "3"},
        {Crate, 5, 1000, true, "1,000"}, {Coin, 1005, 0, true, "1,005"}, {Coin, 1050, 0, true, "1,050"},
        {Coin, 10999, 0, true, "10K"},
    };
    const auto slot = make<UIItem>(Rect(10, 10, 40, 40));
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("item {} count {} display {} shown {}", c.id, c.count, c.displayCount, c.showCount));
        // The id goes first because it creates the item: without one, setItemCount has nothing to
        // write to. One slot serves all cases, so each case sets all four values again.
        slot->setItemId(c.id);
        slot->setItemCount(c.count);
        slot->setDisplayCount(c.displayCount);
        slot->setShowCount(c.showCount);
        const auto drawn = texts(frame(slot));
        if (c.text.empty()) {
            EXPECT_TRUE(drawn.empty()) << drawn.front().text;
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].text, c.text);
        EXPECT_EQ(drawn[0].color, Color(191, 191, 191, 255));
        // Bottom-right in the widget rect.
        EXPECT_EQ(drawn[0].box.getBottomRight(), Point(49, 49));
        EXPECT_EQ(drawn[0].box.getWidth(), 6 * static_cast<int>(c.text.size()));
    }
}

TEST_F(ItemWidgetTest, DurationsAreWrittenInSecondsMinutesOrHoursBottomLeft)
{
    // Under a minute there are seconds alone, under an hour minutes and two-digit seconds, and
    // from 3600 on hours and two-digit minutes with the seconds dropped: 3725 is 1 hour, 2 minutes
    // and 5 seconds, written 1h02m. Hours do not roll over into days, so 90061 is 25h01m. Zero
    // writes nothing.
    const std::pair<uint32_t, std::string> cases[] = {
        {59, "59s"},      {60, "1m00"},     {75, "1m15"},  {3599, "59m59"}, {3600, "1h00m"},
        {3725, "1h02m"}, {90061, "25h01m"}, {1, "1s"}, {0, ""}, {65, "1m05"}, {36000, "10h00m"},
    };
    const auto slot = make<UIItem>(Rect(10, 10, 40, 40));
    slot->setItemId(Crate);
    slot->setShowDuration(true);
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        slot->getItem()->setDurationTime(seconds);
        const auto drawn = texts(frame(slot));
        if (text.empty()) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].text, text);
        EXPECT_EQ(drawn[0].color, Color::white);
        EXPECT_EQ(drawn[0].box.bottomLeft(), Point(10, 49));
    }
    slot->getItem()->setDurationTime(75);
    slot->setShowDuration(false);
    EXPECT_TRUE(texts(frame(slot)).empty()) << "the switch is off";
}

TEST_F(ItemWidgetTest, ChargesAreWrittenTwoPixelsInFromTheTopLeftCorner)
{
    const auto slot = make<UIItem>(Rect(10, 10, 40, 40));
    slot->setItemId(Crate);
    slot->getItem()->setCharges(5);
    EXPECT_TRUE(texts(frame(slot)).empty()) << "the switch is off";
    slot->setShowCharges(true);
    auto drawn = texts(frame(slot));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "5");
    EXPECT_EQ(drawn[0].color, Color::white);
    EXPECT_EQ(drawn[0].box, Rect(12, 12, 6, 10));
    slot->getItem()->setCharges(0);
    EXPECT_TRUE(texts(frame(slot)).empty());

    // All three at once, each in its corner; the count in grey.
    slot->setItemId(Coin);
    slot->setItemCount(100);
    slot->getItem()->setCharges(12);
    slot->getItem()->setDurationTime(3725);
    slot->setShowDuration(true);
    drawn = texts(frame(slot));
    // The texts are drawn in the order count, duration, charges, and the indexes below rely on it.
    // The charges switch is still on from above.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].text, "100");
    EXPECT_EQ(drawn[1].text, "1h02m");
    EXPECT_EQ(drawn[2].text, "12");
    EXPECT_EQ(drawn[2].box.getTopLeft(), Point(12, 12));
}

TEST_F(ItemWidgetTest, WithoutAnItemCountFontTheWidgetFontWritesTheTexts)
{
    // The scene of the game screen draws them in a loaded item-count font.
    const auto slot = make<UIItem>();
    slot->setItemId(Coin);
    slot->setItemCount(17);
    slot->setShowCharges(true);
    slot->getItem()->setCharges(3);
    EXPECT_EQ(g_gameConfig.getItemCountFont(), nullptr);
    const auto drawn = texts(frame(slot));
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].text, "17");
    EXPECT_EQ(drawn[1].text, "3");

    // Without any font there are no texts, and the item is still drawn.
    g_fonts.setDefaultWidgetFont(nullptr);
    const auto bare = make<UIItem>();
    bare->setItemId(Coin);
    bare->setItemCount(17);
    // The one draw is the item itself; the two buffer records are its bind and its release.
    EXPECT_EQ(frame(bare).size(), 1u);
    EXPECT_EQ(recorder.frameBuffers().size(), 2u);
}

TEST_F(ItemWidgetTest, TheItemIsDrawnIntoAFrameBufferStretchedIntoThePaddingRect)
{
    struct Case
    {
        uint16_t id;
        int side;
        Rect drawn;
    };
    // A 2 x 2 corpse needs a 64-pixel buffer; the lamp's displacement is
    // added to where it is drawn, which keeps it inside its buffer.
    const Case cases[] = {{Crate, 32, Rect(0, 0, 32, 32)}, {Corpse, 64, Rect(0, 0, 64, 64)}, {Lamp, 32, Rect(0, 0, 32, 32)}};
    const auto slot = make<UIItem>(Rect(10, 10, 40, 40));
    slot->setPadding(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        slot->setItemId(c.id);
        const auto draws = frame(slot);
        const auto& buffers = recorder.frameBuffers();
        // The recorder notes a buffer twice, when bound with its size and colour and when released
        // with its target rect. drawsBefore counts the draws recorded up to then: 0 at the bind
        // and 1 at the release put the item's single draw between the two.
        ASSERT_EQ(buffers.size(), 2u);
        EXPECT_TRUE(buffers[0].bind);
        EXPECT_EQ(buffers[0].size, Size(c.side, c.side));
        EXPECT_EQ(buffers[0].color, Color::white);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(buffers[0].drawsBefore, 0u);
        // A union equal to the buffer's rect means the draw lies wholly inside it; a part sticking
        // out would be cut off by the buffer.
        EXPECT_EQ(draws[0].dest.united(c.drawn), c.drawn) << draws[0].dest;
        EXPECT_FALSE(buffers[1].bind);
        EXPECT_EQ(buffers[1].drawsBefore, 1u);
        // A padding of 3 on each side of 40 pixels leaves 34, starting at 13. The target does not
        // depend on the buffer's size, so the 64-pixel corpse is shrunk to fit.
        EXPECT_EQ(buffers[1].dest, Rect(13, 13, 34, 34));
        EXPECT_EQ(buffers[1].flipMode, 0);
    }
    slot->setItemVisible(false);
    EXPECT_TRUE(frame(slot).empty());
    EXPECT_TRUE(recorder.frameBuffers().empty());
}

TEST_F(ItemWidgetTest, TheFlipDirectionOfTheStyleMirrorsTheBuffer)
{
    for (const int flip : {1, 2, 3, 0}) {
        SCOPED_TRACE(flip);
        const auto slot = make<UIItem>();
        slot->applyStyle(style(fmt::format("  item-id: {}\n  flip-direction: {}", Crate, flip)));
        EXPECT_EQ(slot->getFlipDirection(), flip);
        frame(slot);
        ASSERT_EQ(recorder.frameBuffers().size(), 2u);
        // The pool mirrors left-right for 1, top-bottom for 2, and draws any
        // other value as it is.
        EXPECT_EQ(recorder.frameBuffers()[1].flipMode, flip);
    }
}

TEST_F(ItemWidgetTest, BackgroundAndImageComeBeforeTheItemBorderIconAndTextAfter)
{
    const auto slot = make<UIItem>(Rect(10, 10, 40, 40));
    slot->setBackgroundColor(Color(0, 0, 255, 255));
    slot->setBorderWidth(1);
    slot->setBorderColor(Color(255, 0, 0, 255));
    slot->setText("ab");
    slot->setItemId(Crate);
    // With this off the two glyphs of the text count as one draw, which the total of seven and the
    // index 6 below rely on.
    recorder.listBufferQuads = false;
    const auto draws = frame(slot);
    ASSERT_EQ(recorder.frameBuffers().size(), 2u);
    // The widget's text goes as one draw of its glyphs.
    ASSERT_EQ(draws.size(), 1u + 1u + 4u + 1u);
    EXPECT_EQ(draws[0].color, Color(0, 0, 255, 255)) << "background";
    EXPECT_EQ(draws[0].dest, Rect(10, 10, 40, 40));
    // The one draw before the bind is the background; the two before the release are background
    // and item. Border and text must come after the release, or they would land in the item's
    // buffer.
    EXPECT_EQ(recorder.frameBuffers()[0].drawsBefore, 1u);
    EXPECT_NE(draws[1].texture, nullptr) << "the item";
    EXPECT_EQ(recorder.frameBuffers()[1].drawsBefore, 2u);
    for (size_t i = 2; i < 6; ++i)
        EXPECT_EQ(draws[i].color, Color(255, 0, 0, 255)) << "border " << i;
    EXPECT_EQ(draws[6].texture, font->getTexture().get()) << "the text";
}

TEST_F(ItemWidgetTest, TheWidgetColourReachesTheItemBeforeTheFrameNotWhileDrawing)
{
    const auto slot = make<UIItem>();
    slot->setColor(Color(255, 128, 0, 255));
    slot->setItemId(Crate);
    // Draws without the step before it, so the item must still have its default white. The colour
    // was set before there was an item, so the slot has to keep it itself until the step.
    drawIn(FOREGROUND_UI, [&] { slot->drawSelf(FOREGROUND_UI); });
    EXPECT_EQ(slot->getItem()->getColor(), Color::white) << "drawing writes nothing";
    frame(slot);
    EXPECT_EQ(slot->getItem()->getColor(), Color(255, 128, 0, 255));
}

TEST_F(ItemWidgetTest, ItemChangesRaiseTheEventAndASharedItemKeepsTheWidgetsId)
{
    const auto slot = make<UIItem>();
    record("slot", slot, "'onItemChange'");
    slot->setItemId(Crate);
    slot->setDisplayCount(5);
    EXPECT_EQ(slot->getItemId(), Crate);
    slot->setItemId(0);
    EXPECT_EQ(slot->getItem(), nullptr);
    EXPECT_EQ(slot->getItemId(), 0);
    EXPECT_EQ(slot->getDisplayCount(), 0);
    slot->setItemCount(3);
    slot->setItemSubType(4);
    EXPECT_EQ(slot->getItemCount(), 0);
    // The five setter calls above give four events. events() hands over only what came since it
    // was last read, which is why the next list starts again with one.
    EXPECT_EQ(events(), (std::vector<std::string>{"onItemChange", "onItemChange", "onItemChange", "onItemChange"}));

    // A shared item on a tile, given an id elsewhere, shows the widget's again
    // once the next frame begins.
    const ItemPtr shared = Item::create(Coin);
    shared->setCount(30);
    g_map.addThing(shared, center, -1);
    slot->setItem(shared);
    EXPECT_EQ(events(), (std::vector<std::string>{"onItemChange"}));
    EXPECT_EQ(slot->getItemCount(), 30);
    // Plays the game changing the shared item behind the slot's back. Until the next step the slot
    // reports the changed id, since it reads the item; the step then writes back Coin, the id the
    // item had when the slot took it.
    shared->setId(Crate);
    EXPECT_EQ(slot->getItemId(), Crate);
    frame(slot);
    EXPECT_EQ(shared->getId(), Coin);

    // The widget's own item takes a new id rather than being replaced.
    slot->setItemId(Barrel);
    // The pointer is the same, so the item on the tile becomes a barrel too.
    EXPECT_EQ(slot->getItem(), shared);
    EXPECT_EQ(shared->getId(), Barrel);
    slot->setItem(nullptr);
    EXPECT_EQ(slot->getItemId(), 0);
    EXPECT_EQ(events(), (std::vector<std::string>{"onItemChange", "onItemChange"}));

    // A hidden widget changes nothing the game shares.
    slot->setItem(shared);
    shared->setId(Crate);
    slot->setVisible(false);
    frame(slot);
    EXPECT_EQ(shared->getId(), Crate);
}

TEST_F(ItemWidgetTest, OnlyASlotTheInterfaceDrawsKeepsTheSharedItem)
{
    const auto slot = make<UIItem>();
    const ItemPtr shared = Item::create(Coin);
    slot->setItem(shared);
    const UIWidgetPtr root = g_ui.getRootWidget();
    const auto panel = make<UIWidget>();
    // A tree of its own, not the interface's: nothing draws it.
    const auto otherRoot = std::make_shared<UIWidget>();
    made.push_back(otherRoot);

    struct Case
    {
        const char* where;
        std::function<void()> place;
        bool kept;
    };
    // One move after another; adding a child takes it from its old parent.
    const Case moves[] = {
        {"under the root", [] {}, true},
        {"in a visible panel", [&] { panel->addChild(slot); }, true},
        {"in a hidden panel", [&] { panel->setVisible(false); }, false},
        {"in the panel shown again", [&] { panel->setVisible(true); }, true},
        {"taken out of the tree", [&] { panel->removeChild(slot); }, false},
        {"under another root", [&] { otherRoot->addChild(slot); }, false},
        {"in a panel moved under another root",
         [&] {
             panel->addChild(slot);
             otherRoot->addChild(panel);
         },
         false},
        {"with its panel back under the root", [&] { root->addChild(panel); }, true},
        {"hidden itself", [&] { slot->hide(); }, false},
        {"hidden in a panel hidden and shown again", [&] {
             // The slot was hidden itself in the case before; showing its panel must not bring it
             // back.
             panel->hide();
             panel->show();
         },
         false},
        {"shown again itself", [&] { slot->show(); }, true},
        {"hidden while out of the tree and put back", [&] {
             // Hiding has to be remembered while the slot is out of the tree and hold once it is
             // back; the next case asks the same of showing.
             panel->removeChild(slot);
             slot->hide();
             panel->addChild(slot);
         },
         false},
        {"shown while out of the tree and put back", [&] {
             panel->removeChild(slot);
             slot->show();
             panel->addChild(slot);
         },
         true},
        {"in a panel whose children were destroyed", [&] { panel->destroyChildren(); }, false},
    };
    // The cases form one chain, each starting from the tree the one before left, so they cannot be
    // reordered or run alone. After each move the shared item gets the crate's id and one step
    // runs: it reads Coin again only if the slot is still among those the interface draws.
    for (const Case& c : moves) {
        c.place();
        shared->setId(Crate);
        g_ui.runPreDrawSteps();
        EXPECT_EQ(shared->getId(), c.kept ? Coin : Crate) << c.where;
    }
}

TEST_F(ItemWidgetTest, TheStepWritesTheSlotsLatestIdAndColourOnItsLatestItem)
{
    const auto slot = make<UIItem>();
    const ItemPtr first = Item::create(Coin);
    const ItemPtr second = Item::create(Crate);
    slot->setItem(first);
    const Color red(255, 0, 0, 255);
    const Color green(0, 255, 0, 255);
    const Color blue(0, 0, 255, 255);

    struct Case
    {
        const char* change;
        std::function<void()> apply;
        // The item the step writes, null for none; the id and colour it gets.
        const Item* kept;
        uint32_t id;
        Color color;
    };
    // One change after another. Before each step the game gives both items
    // the lamp's id in black; an item the step leaves alone keeps that.
    const Case cases[] = {
        {"a colour set", [&] { slot->setColor(red); }, first.get(), Coin, red},
        {"a colour from a style", [&] { slot->applyStyle(style("  color: #00ff00")); }, first.get(), Coin, green},
        {"a colour from a state rule",
         [&] {
             // The state rule wins while the slot is on, and turning it off in the next case must
             // bring back the base green rather than leave blue behind.
             slot->setStyleFromNode(style("  color: #00ff00\n  $on:\n    color: #0000ff"));
             slot->setOn(true);
         },
         first.get(), Coin, blue},
        {"the state left", [&] { slot->setOn(false); }, first.get(), Coin, green},
        {"another item", [&] { slot->setItem(second); }, second.get(), Lamp, green},
        {"another id", [&] { slot->setItemId(Barrel); }, second.get(), Barrel, green},
        {"the item hidden", [&] { slot->setItemVisible(false); }, nullptr, 0, {}},
        {"the item shown again", [&] { slot->setItemVisible(true); }, second.get(), Barrel, green},
        {"the first item again", [&] { slot->setItem(first); }, first.get(), Lamp, green},
        {"no item", [&] { slot->setItemId(0); }, nullptr, 0, {}},
    };
    // An item handed to the slot brings its own id along: when second is set it is already a lamp
    // from the round before, so the slot keeps Lamp, not Crate. The same goes for first when it
    // returns. In those two rounds the id is the same either way, and the colour, green or black,
    // tells whether the step wrote.
    for (const Case& c : cases) {
        c.apply();
        for (const ItemPtr& item : {first, second}) {
            item->setId(Lamp);
            item->setColor(Color::black);
        }
        g_ui.runPreDrawSteps();
        for (const ItemPtr& item : {first, second}) {
            const bool kept = item.get() == c.kept;
            EXPECT_EQ(item->getId(), kept ? c.id : Lamp) << c.change << (item == first ? ": first" : ": second");
            EXPECT_EQ(item->getColor(), kept ? c.color : Color::black) << c.change;
        }
    }
}

TEST_F(ItemWidgetTest, AnIdThatIsNoItemLeavesTheItemAtZeroEveryFrame)
{
    const auto slot = make<UIItem>();
    slot->setItemId(Crate);
    // An id that no item has sets the id to 0 but keeps the item object, where setItemId(0) drops
    // it. The buffer is therefore still bound and released, with no draw in between.
    slot->setItemId(60000);
    ASSERT_NE(slot->getItem(), nullptr);
    EXPECT_EQ(slot->getItemId(), 0);
    EXPECT_TRUE(frame(slot).empty()) << "an item of id 0 draws nothing";
    ASSERT_EQ(recorder.frameBuffers().size(), 2u);
}

TEST_F(ItemWidgetTest, TheShaderNameStylesTheItemNotTheWidget)
{
    addGlowShader();
    const auto slot = make<UIItem>();
    slot->setShader("glow");
    // The slot keeps the shader's name and gives it to the item when setItemId runs. setItem does
    // not, so a shared item comes in as it is and gets the shader only with the next id.
    EXPECT_FALSE(slot->hasShader()) << "no item yet";
    slot->setItemId(Crate);
    EXPECT_TRUE(slot->hasShader());
    EXPECT_EQ(slot->getItem()->getShader(), glow);
    EXPECT_FALSE(slot->UIWidget::hasShader()) << "the widget's own shader is left";

    // A shared item keeps its own shader until the widget gives it an id.
    const ItemPtr shared = Item::create(Coin);
    slot->setItem(shared);
    EXPECT_FALSE(slot->hasShader());
    slot->setItemId(Crate);
    EXPECT_TRUE(slot->hasShader());
    slot->setShader("");
    EXPECT_FALSE(slot->hasShader());
}

TEST_F(ItemWidgetTest, OwnKeysComeBeforeTheGenericOnesAndABadValueStopsBoth)
{
    const auto slot = make<UIItem>(Rect(0, 0, 10, 10));
    // The handler sees the widget as it was before the generic keys.
    run("widths = {} function slot_changed(self) widths[#widths + 1] = self:getWidth() end");
    record("slot", slot, "");
    run("slot.onItemChange = slot_changed");
    // size stands first in the text but is applied after the item's keys: item-id and item-count
    // each raise the event while the width is still 10, which gives the two entries below.
    slot->applyStyle(style(fmt::format("  size: 30 30\n  item-id: {}\n  item-count: 25\n  virtual: true\n"
                                       "  item-visible: false\n  always-show-count: false\n  show-id: true",
                                       Coin)));
    EXPECT_EQ(eval<std::vector<int>>("widths"), (std::vector<int>{10, 10}));
    EXPECT_EQ(slot->getWidth(), 30);
    EXPECT_EQ(slot->getItemId(), Coin);
    EXPECT_EQ(slot->getItemCount(), 25);
    EXPECT_TRUE(slot->isVirtual());
    EXPECT_FALSE(slot->isItemVisible());
    EXPECT_FALSE(slot->isShowingCount());

    const auto broken = make<UIItem>();
    broken->setId("broken");
    // 'lots' does not convert to a number, and that ends the whole style: item-id is not applied,
    // so there is no item, and neither is the generic id, so the widget keeps its name.
    broken->applyStyle(style("  id: renamed\n  item-count: lots\n  item-id: 105"));
    EXPECT_EQ(broken->getId(), "broken") << "the generic keys are not reached";
    EXPECT_EQ(broken->getItem(), nullptr);
    EXPECT_EQ(log.count(Fw::LogError, "failed to apply style to widget 'broken': ZRML error in '/ui/things.zrui:"), 1);
    EXPECT_EQ(log.count(Fw::LogError, "failed to cast node value 'lots' to type 'int'"), 1);
}

}
