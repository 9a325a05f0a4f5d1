/*
 * Checks when a layout runs its passes, how disables add up, how layouts move between widgets, and
 * how style keys and fitted sizes take effect. The scheduling and hand-over tests attach a
 * ProbeLayout, ask for updates, and read its pass count or notices before and after poll(), since
 * deferred passes run only there. The style and fit tests use real box and grid layouts and judge
 * them by the parent's size or its onLayoutUpdate events.
 */
#include "support/WidgetTest.h"

#include "framework/core/stdext/Exception.h"
#include "framework/markup/ZRMLException.h"
#include "framework/ui/layouts/UIGridLayout.h"
#include "framework/ui/layouts/UIHorizontalLayout.h"
#include "framework/ui/layouts/UIVerticalLayout.h"

namespace {

class LayoutTest : public WidgetTest
{};

// Counts its passes, records the children it is told of with the disable
// state at that moment, and can ask for updates from inside a pass.
class ProbeLayout : public UILayout
{
public:
    using UILayout::UILayout;
    int passes = 0;
    // Countdown of update() calls made from inside the next pass. That pass brings it to 0, so the
    // deferred pass that follows asks for nothing and the chain ends.
    int requestsDuringNextPass = 0;
    Strings notices;

    // Both hooks only record, so the order of notices is the order in which the widget hands its
    // children over.
    void addWidget(const UIWidgetPtr& widget) override { notice("add", widget); }
    void removeWidget(const UIWidgetPtr& widget) override { notice("remove", widget); }

protected:
    bool internalUpdate() override
    {
        ++passes;
        EXPECT_TRUE(isUpdating());
        // These calls arrive while isUpdating() is true. If one of them nested another pass,
        // passes would already exceed 1 when the outer update() returns.
        for (; requestsDuringNextPass > 0; --requestsDuringNextPass)
            update();
        return false;
    }

private:
    void notice(const std::string& what, const UIWidgetPtr& widget)
    {
        // A child "a" added while updates are off gives "add a (disabled)", so one string checks
        // the event, the child and the disable state together.
        notices.push_back(what + " " + widget->getId() + (isUpdateDisabled() ? " (disabled)" : ""));
    }
};

// Takes a list of pairs, not a map, because the order of keys matters: tests rely on the keys
// before a failing one having been applied.
ZRMLNodePtr style(const std::vector<std::pair<std::string, std::string>>& entries)
{
    ZRMLNodePtr node = ZRMLNode::create("layout");
    for (const auto& [key, value] : entries)
        node->addChild(ZRMLNode::create(key, value));
    return node;
}

}

TEST_F(LayoutTest, AnUpdateAskedForDuringAnUpdateRunsOnceAtTheEndOfThePoll)
{
    const UIWidgetPtr parent = make("p");
    const auto layout = std::make_shared<ProbeLayout>(parent);
    parent->setLayout(layout);
    listen(parent, "onLayoutUpdate");

    layout->requestsDuringNextPass = 5;
    // The first pass runs inside this call, with no poll needed; only the requests made during it
    // are put off.
    layout->update();
    EXPECT_EQ(layout->passes, 1);
    EXPECT_FALSE(layout->isUpdating());
    poll();
    EXPECT_EQ(layout->passes, 2) << "five requests, one deferred update";
    // A second poll finds nothing queued, which shows that the deferred pass did not schedule
    // another.
    poll();
    EXPECT_EQ(layout->passes, 2);
    EXPECT_EQ(events(), (Strings{"p.onLayoutUpdate()", "p.onLayoutUpdate()"})) << "one event after every pass";
}

TEST_F(LayoutTest, RequestsOfOnePollCollapseIntoOneUpdate)
{
    const UIWidgetPtr parent = make("p");
    const auto layout = std::make_shared<ProbeLayout>(parent);
    parent->setLayout(layout);
    for (int i = 0; i < 1000; ++i)
        layout->updateLater();
    // updateLater() never places at once, so the count stays 0 until the poll, however many
    // requests are queued.
    EXPECT_EQ(layout->passes, 0);
    poll();
    EXPECT_EQ(layout->passes, 1);
}

TEST_F(LayoutTest, ALayoutWithoutParentDoesNothing)
{
    const auto layout = std::make_shared<ProbeLayout>(nullptr);
    layout->update();
    layout->updateLater();
    poll();
    EXPECT_EQ(layout->passes, 0);

    // Queued while attached, run after the detach: finds no parent.
    const UIWidgetPtr parent = make("p");
    // The parent has to be looked up when the queued update runs. A check made only at the time of
    // the request would pass here and lead to a pass on a detached layout.
    layout->setParent(parent);
    layout->updateLater();
    layout->setParent(nullptr);
    poll();
    EXPECT_EQ(layout->passes, 0);
}

TEST_F(LayoutTest, TheDisableCounterNestsNeverGoesBelowZeroAndSaturates)
{
    struct Case
    {
        const char* name;
        int disables;
        int enables;
        bool disabled;
    };
    // The count stops at 255. After 300 disables, 255 enables bring it to 0, while 254 leave 1 and
    // the layout stays disabled. A count that wrapped at 256 would stand at 44 after 300 and be
    // cleared by 254 enables. At the lower end, 1 disable and 4 enables leave 0, not a debt that
    // swallows later disables.
    const Case cases[] = {
        {"balanced", 2, 2, false},
        {"one enable short", 2, 1, true},
        {"enabled more often than disabled", 1, 4, false},
        {"enabled before any disable", 0, 3, false},
        {"256 disables do not wrap to 0", 256, 0, true},
        {"past the top, 255 enables reach 0", 300, 255, false},
        {"past the top, 254 enables do not", 300, 254, true},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = make();
        // Each case needs its own layout, so that its counter starts from zero.
        const auto layout = std::make_shared<ProbeLayout>(parent);
        for (int i = 0; i < c.disables; ++i)
            layout->disableUpdates();
        for (int i = 0; i < c.enables; ++i)
            layout->enableUpdates();
        EXPECT_EQ(layout->isUpdateDisabled(), c.disabled) << c.name;
        layout->update();
        layout->updateLater();
        poll();
        // An enabled layout makes two passes: one at once from update() and one in the poll from
        // updateLater(). A disabled one drops both.
        EXPECT_EQ(layout->passes, c.disabled ? 0 : 2) << c.name;
    }
}

// Updates are enabled again before the poll, yet the updateLater() request still does not run:
// requests made while disabled are dropped, not kept. Code that re-enables a layout has to ask for
// an update itself.
TEST_F(LayoutTest, ReEnablingRunsNoMissedUpdate)
{
    const UIWidgetPtr parent = make();
    const auto layout = std::make_shared<ProbeLayout>(parent);
    layout->disableUpdates();
    layout->update();
    layout->updateLater();
    layout->enableUpdates();
    poll();
    EXPECT_EQ(layout->passes, 0);
}

TEST_F(LayoutTest, SetLayoutMovesTheChildrenOverWithoutPlacingThem)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b"});
    const auto first = std::make_shared<ProbeLayout>(nullptr);
    const auto second = std::make_shared<ProbeLayout>(nullptr);
    parent->setLayout(first);
    // The widget disables updates around the hand-over, so adding children one by one starts no
    // pass on a half-filled layout.
    EXPECT_EQ(first->notices, (Strings{"add a (disabled)", "add b (disabled)"}));
    EXPECT_EQ(first->getParentWidget(), parent);

    // The same layout again: nothing is told, nothing moves.
    first->notices.clear();
    parent->setLayout(first);
    EXPECT_TRUE(first->notices.empty());

    parent->setLayout(second);
    EXPECT_EQ(parent->getLayout(), second);
    EXPECT_EQ(first->notices, (Strings{"remove a (disabled)", "remove b (disabled)"}));
    EXPECT_EQ(second->notices, (Strings{"add a (disabled)", "add b (disabled)"}));
    EXPECT_EQ(first->getParentWidget(), nullptr) << "the old layout is inert";
    // The hand-over has to undo its own disables on both layouts. A count left above zero would
    // keep a layout from ever placing its children.
    EXPECT_FALSE(first->isUpdateDisabled());
    EXPECT_FALSE(second->isUpdateDisabled());
    poll();
    EXPECT_EQ(second->passes, 0) << "placed at the next change only";
    EXPECT_EQ(first->passes, 0);
}

// The two refusals differ: nil throws, while a layout in use elsewhere is only logged. After
// either one, both widgets keep the layouts they had.
TEST_F(LayoutTest, SetLayoutRefusesNilAndALayoutThatServesAnotherWidget)
{
    const UIWidgetPtr a = make("a");
    const UIWidgetPtr b = make("b");
    const auto layoutOfA = std::make_shared<ProbeLayout>(nullptr);
    const auto layoutOfB = std::make_shared<ProbeLayout>(nullptr);
    a->setLayout(layoutOfA);
    b->setLayout(layoutOfB);

    try {
        a->setLayout(nullptr);
        ADD_FAILURE() << "a nil layout was taken";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "attempt to set a nil layout to a widget");
    }
    EXPECT_EQ(a->getLayout(), layoutOfA);

    b->setLayout(layoutOfA);
    EXPECT_EQ(log.count(Fw::LogError, "attempt to set a layout of widget 'a' to widget 'b'"), 1);
    EXPECT_EQ(a->getLayout(), layoutOfA);
    EXPECT_EQ(b->getLayout(), layoutOfB);
    EXPECT_EQ(layoutOfA->getParentWidget(), a);

    // Made for a widget that never took it: any widget may.
    const auto spare = std::make_shared<ProbeLayout>(a);
    // The spare layout names a as its parent, but a uses layoutOfA. What counts as serving a
    // widget is being that widget's layout, not the parent pointer alone.
    b->setLayout(spare);
    EXPECT_EQ(b->getLayout(), spare);
    EXPECT_EQ(spare->getParentWidget(), b);
    EXPECT_EQ(a->getLayout(), layoutOfA);
}

TEST_F(LayoutTest, AStyleValueThatDoesNotConvertEndsTheStyleWithTheCastError)
{
    struct Case
    {
        const char* name;
        std::function<UILayoutPtr(const UIWidgetPtr&)> create;
        std::vector<std::pair<std::string, std::string>> entries;
        // Text that must occur in the exception's message. The cell-size cases leave out the
        // target type and check only the quoted value.
        std::string error;
    };
    const Case cases[] = {
        {"spacing with a fraction",
         [](const UIWidgetPtr& w) { return std::make_shared<UIHorizontalLayout>(w); },
         {{"fit-children", "true"}, {"spacing", "3.5"}},
         "failed to cast node value '3.5' to type 'int'"},
        {"spacing as a word",
         [](const UIWidgetPtr& w) { return std::make_shared<UIVerticalLayout>(w); },
         {{"fit-children", "true"}, {"spacing", "wide"}},
         "failed to cast node value 'wide' to type 'int'"},
        {"fit-children not a boolean",
         [](const UIWidgetPtr& w) { return std::make_shared<UIVerticalLayout>(w); },
         {{"fit-children", "yes"}},
         "failed to cast node value 'yes' to type 'bool'"},
        {"cell-size of one number",
         [](const UIWidgetPtr& w) { return std::make_shared<UIGridLayout>(w); },
         {{"fit-children", "true"}, {"cell-size", "10"}},
         "failed to cast node value '10'"},
        {"cell-size with a word",
         [](const UIWidgetPtr& w) { return std::make_shared<UIGridLayout>(w); },
         {{"fit-children", "true"}, {"cell-size", "10 x"}},
         "failed to cast node value '10 x'"},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = make();
        // Starts at a size other than the empty fit, so that a fit-children applied before the
        // error shows up as a change.
        parent->setRect({0, 0, 50, 50});
        const UILayoutPtr layout = c.create(parent);
        parent->setLayout(layout);
        try {
            layout->applyStyle(style(c.entries));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ZRMLException& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.error)) << c.name;
        }
        // Cases with a single key have nothing applied before the failure, so there is no resize
        // to look for.
        if (c.entries.size() > 1) {
            // The key before the failing one was applied: the parent shrinks
            // to its (empty) content at the end of the poll.
            poll();
            EXPECT_NE(parent->getSize(), Size(50, 50)) << c.name;
        }
    }
}

TEST_F(LayoutTest, EveryStyleKeyUpdatesAsItIsRead)
{
    const UIWidgetPtr parent = make("p");
    const auto layout = std::make_shared<UIHorizontalLayout>(parent);
    parent->setLayout(layout);
    listen(parent, "onLayoutUpdate");
    layout->applyStyle(style({{"spacing", "0"}, {"fit-children", "false"}, {"align-right", "false"}, {"other", "1"}}));
    // The events are counted without a poll, so the updates ran inside applyStyle(). The unknown
    // key "other" adds none, which leaves three for four entries.
    EXPECT_EQ(events().size(), 3u) << "three keys, three updates, though no value changed";
}

// A fit-children layout whose parent's size something else holds (here the
// parent's own layout handler, which puts it back): asking for the fit again
// after every put-back would resize the parent without end inside one poll.
// The layout gives up for the rest of the poll and fits again in a later one.
TEST_F(LayoutTest, AFitThatTheParentDoesNotKeepIsNotAskedForAgainInThatPoll)
{
    struct Case
    {
        const char* name;
        const char* layout;
        bool vertical; // the fitted side
        int32_t grown; // what the child needs after growing to 20 x 20
    };
    // A box needs the child's own 20 after it grows, but the grid needs one row of its 10 pixel
    // cells whatever the child's size, so its expected side stays 10.
    const Case cases[] = {
        {"horizontal box", "    type: horizontalBox\n    fit-children: true\n", false, 20},
        {"vertical box", "    type: verticalBox\n    fit-children: true\n", true, 20},
        {"grid", "    type: grid\n    cell-size: 10 10\n    fit-children: true\n", true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr parent = g_ui.loadUIFromString(
            fmt::format("UIWidget\n  size: 40 40\n  layout:\n{}  UIWidget\n    id: c\n    size: 10 10\n", c.layout),
            g_ui.getRootWidget());
        ASSERT_TRUE(parent);
        poll();
        const auto side = [&] { return c.vertical ? parent->getHeight() : parent->getWidth(); };
        // The parent starts at 40 x 40 and holds one 10 x 10 child, so the fit takes the side from
        // 40 to 10.
        EXPECT_EQ(side(), 10) << "fitted while nothing holds the size";

        int passes = 0;
        bool holding = true;
        g_lua.bindGlobalFunction("hold", [&] {
            // Stops a runaway loop: at the limit the layout is disabled, so the poll can end and
            // the check on passes fails instead of the test hanging.
            if (++passes == LayoutPassGuard)
                parent->getLayout()->disableUpdates();
            // Held at 16, which differs from both fitted sizes, 10 and 20. The side is set only
            // when it differs, so the handler causes no resize once the size is back.
            if (holding && side() != 16) {
                if (c.vertical)
                    parent->setHeight(16);
                else
                    parent->setWidth(16);
            }
        });
        setGlobal("held", parent);
        run("held.onLayoutUpdate = function() hold() end");
        parent->getLayout()->update();
        poll();
        EXPECT_LT(passes, LayoutPassGuard);
        EXPECT_EQ(side(), 16) << "the held size stays";
        passes = 0;
        poll();
        EXPECT_EQ(passes, 0) << "settled: nothing placed again";

        holding = false;
        // Growing the child is a new change in a new poll, so the layout must try the fit again
        // although it gave up earlier.
        parent->getChildById("c")->setSize({20, 20});
        poll();
        EXPECT_EQ(side(), c.grown) << "fitted again in a later poll";
        // The bound function refers to this round's locals, so the handler is taken off before
        // they go out of scope.
        run("held.onLayoutUpdate = nil");
        parent->destroy();
    }
}
