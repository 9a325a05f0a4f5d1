// The deferred layout queue: one entry a widget, size pass before position
// pass, and the limits that carry work over to a re-posted run.
#include "HtmlLayoutFixture.h"

#include <functional>

namespace {

// A widget whose size pass is recorded and may run a step of the test.
class ProbeWidget : public UIWidget
{
public:
    // The base computation is not called, so a size pass on a probe leaves behind just the count,
    // the anchor count and whatever the step does.
    void computeHtmlSize() override
    {
        // Raised before the step runs, so a step that reads the count sees the pass it is in: 1
        // during the first.
        ++sizePasses;
        anchorsAtSizePass = static_cast<int32_t>(getAnchors().size());
        if (onSizePass)
            onSizePass(*this);
    }

    int32_t sizePasses = 0;
    // -1 stands for no size pass yet, which keeps it apart from a pass that found 0 anchors.
    int32_t anchorsAtSizePass = -1;
    // May schedule more work from inside a running pass, which is how the tests feed the queue
    // while it is being emptied.
    std::function<void(ProbeWidget&)> onSizePass;
};
using ProbeWidgetPtr = std::shared_ptr<ProbeWidget>;

class HtmlLayoutQueueTest : public HtmlLayoutTest
{
protected:
    void SetUp() override
    {
        HtmlLayoutTest::SetUp();
        g_lua.registerClass<ProbeWidget, UIWidget>();
    }

    // Sets a widget up as element() does, but as a probe and without a size, and keeps a pointer
    // to it so that TearDown can destroy it.
    ProbeWidgetPtr probe(const std::string& id, const UIWidgetPtr& parent = nullptr)
    {
        auto widget = std::make_shared<ProbeWidget>();
        widget->setId(id);
        widget->setHtmlNode(HtmlNode::createElement("div"));
        widget->setDisplay(DisplayType::Block);
        if (parent)
            parent->addChild(widget);
        probes.push_back(widget);
        return widget;
    }

    void TearDown() override
    {
        for (const ProbeWidgetPtr& widget : probes) {
            // The step may hold references to locals of the test body, which are gone by now, so
            // it is dropped before anything else can run it.
            widget->onSizePass = nullptr;
            // Some tests destroy probes themselves; those are passed over here.
            if (!widget->isDestroyed())
                widget->destroy();
        }
        probes.clear();
        HtmlLayoutTest::TearDown();
    }

    static constexpr uint64_t DirtyFlags = PropHtmlSizeDirty | PropHtmlPositionDirty;
    std::vector<ProbeWidgetPtr> probes;
};

}

TEST_F(HtmlLayoutQueueTest, AWidgetIsQueuedOnceAndSizedBeforeItIsPlaced)
{
    const UIWidgetPtr parent = element("parent", DisplayType::Block);
    const ProbeWidgetPtr widget = probe("w", parent);
    // Building the tree can queue work of its own. Clearing the queue makes the entry counted
    // below the result of the three calls that follow.
    clearHtmlLayoutQueue();

    widget->scheduleHtmlUpdate(PropHtmlSizeDirty);
    widget->scheduleHtmlUpdate(PropHtmlSizeDirty);
    widget->scheduleHtmlUpdate(PropHtmlPositionDirty);
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_TRUE(htmlLayoutQueue().htmlLayoutPosted);
    EXPECT_TRUE(widget->hasPropertyFlag(PropHtmlSizeDirty));
    EXPECT_TRUE(widget->hasPropertyFlag(PropHtmlPositionDirty));

    // The epoch counts runs, not passes: sizing and placing the widget in one run moves it on by
    // 1.
    const int32_t epoch = htmlLayoutEpoch();
    poll();
    EXPECT_EQ(widget->sizePasses, 1);
    EXPECT_EQ(widget->anchorsAtSizePass, 0) << "the size pass runs before the position pass";
    EXPECT_EQ(anchorsOf(widget), "left>parent.left top>parent.top");
    EXPECT_FALSE(widget->hasPropertyFlag(DirtyFlags));
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(htmlLayoutQueue().htmlLayoutPosted);
    EXPECT_EQ(htmlLayoutEpoch(), epoch + 1);
}

TEST_F(HtmlLayoutQueueTest, OnlyWidgetsOnHtmlAndOnlyTheTwoDirtyFlagsQueue)
{
    // This widget has no HTML node, so the request leaves no flag behind, let alone an entry.
    const UIWidgetPtr plain = make("plain");
    plain->scheduleHtmlUpdate(PropHtmlSizeDirty);
    EXPECT_FALSE(plain->hasPropertyFlag(PropHtmlSizeDirty));

    const ProbeWidgetPtr widget = probe("w");
    clearHtmlLayoutQueue();
    // A real property flag, but not one of the two layout flags. If it were stored like them, the
    // widget would become draggable.
    widget->scheduleHtmlUpdate(PropDraggable);
    EXPECT_FALSE(widget->isDraggable());
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(htmlLayoutQueue().htmlLayoutPosted);
}

TEST_F(HtmlLayoutQueueTest, ARunHandlesAtMost2048EntriesAndPostsItselfForTheRest)
{
    std::vector<ProbeWidgetPtr> widgets;
    for (int i = 0; i < 3000; ++i) {
        widgets.push_back(probe(fmt::format("w{}", i)));
        widgets.back()->scheduleHtmlUpdate(PropHtmlSizeDirty);
    }
    // Destroyed entries are skipped, and still count against the limit.
    for (int i = 0; i < 100; ++i)
        widgets[i * 20]->destroy();
    // Destroying a widget leaves its entry in the queue; the run itself has to step over it.
    ASSERT_EQ(queued().size(), 3000u);

    const int32_t epoch = htmlLayoutEpoch();
    // Run directly and not through poll(), which would go on with the re-posted run and hide the
    // state between the two. 3000 entries less 2048 leave 952.
    updateHtmlLayoutQueue();
    EXPECT_EQ(queued().size(), 952u);
    EXPECT_EQ(queued().front(), widgets[2048]) << "the rest keeps its order";
    EXPECT_EQ(htmlLayoutEpoch(), epoch + 1);
    EXPECT_TRUE(htmlLayoutQueue().htmlLayoutPosted);
    int32_t sized = 0;
    for (const ProbeWidgetPtr& widget : widgets)
        sized += widget->sizePasses;
    // The destroyed widgets are numbers 0, 20 and so on up to 1980, all among the first 2048. That
    // leaves 1948 size passes, with no later entries taken in to make up for the 100.
    EXPECT_EQ(sized, 2048 - 100);
    // An entry carried over keeps its flag, so the next run still knows what it is due.
    EXPECT_TRUE(widgets[2048]->hasPropertyFlag(PropHtmlSizeDirty));

    updateHtmlLayoutQueue();
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(htmlLayoutEpoch(), epoch + 2);
    EXPECT_FALSE(htmlLayoutQueue().htmlLayoutPosted);
    EXPECT_EQ(widgets[2999]->sizePasses, 1);
    EXPECT_FALSE(widgets[2999]->hasPropertyFlag(PropHtmlSizeDirty));
}

TEST_F(HtmlLayoutQueueTest, WorkQueuedByAPassRunsInTheNextPassOfTheSameRun)
{
    const UIWidgetPtr parent = element("parent", DisplayType::Block);
    const ProbeWidgetPtr first = probe("first", parent);
    const ProbeWidgetPtr second = probe("second", parent);
    clearHtmlLayoutQueue();
    // The second widget is not queued at the start; its position pass comes solely from this step,
    // while the run is already under way.
    first->onSizePass = [&](ProbeWidget&) { second->scheduleHtmlUpdate(PropHtmlPositionDirty); };
    first->scheduleHtmlUpdate(PropHtmlSizeDirty);

    const int32_t epoch = htmlLayoutEpoch();
    updateHtmlLayoutQueue();
    EXPECT_EQ(anchorsOf(second), "left>parent.left top>first.bottom");
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(htmlLayoutQueue().htmlLayoutPosted);
    // One step of the epoch shows that the added work was done in the same run and not in a
    // re-posted one.
    EXPECT_EQ(htmlLayoutEpoch(), epoch + 1);
}

TEST_F(HtmlLayoutQueueTest, APassThatQueuesItselfStopsAfter48PassesAndGoesOnInTheNextRun)
{
    const ProbeWidgetPtr widget = probe("w");
    widget->onSizePass = [](ProbeWidget& self) {
        // Passes 1 to 59 queue the widget again and pass 60 does not, so the layout settles after
        // 60: 48 in the first run and 12 in the second.
        if (self.sizePasses < 60)
            self.scheduleHtmlUpdate(PropHtmlSizeDirty);
    };
    widget->scheduleHtmlUpdate(PropHtmlSizeDirty);

    updateHtmlLayoutQueue();
    EXPECT_EQ(widget->sizePasses, 48);
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_TRUE(htmlLayoutQueue().htmlLayoutPosted);

    // The re-posted run belongs to the same poll.
    poll();
    EXPECT_EQ(widget->sizePasses, 60);
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(htmlLayoutQueue().htmlLayoutPosted);
}

TEST_F(HtmlLayoutQueueTest, ALayoutThatNeverSettlesTakesSixteenRunsAPollAndLetsThePollEnd)
{
    const ProbeWidgetPtr widget = probe("w");
    // Without a condition the widget is queued again by each of its size passes, so only the
    // limits can stop the work.
    widget->onSizePass = [](ProbeWidget& self) { self.scheduleHtmlUpdate(PropHtmlSizeDirty); };
    widget->scheduleHtmlUpdate(PropHtmlSizeDirty);

    // 16 runs of 48 passes make 768 size passes a poll.
    constexpr int32_t PerPoll = HtmlLayoutQueue::MaxRunsPerPoll * HtmlLayoutQueue::MaxPasses;
    poll();
    EXPECT_EQ(widget->sizePasses, PerPoll);
    EXPECT_TRUE(htmlLayoutQueue().htmlLayoutPosted);
    poll();
    EXPECT_EQ(widget->sizePasses, 2 * PerPoll) << "the next poll goes on with it";

    // Once it settles, a new layout gets the whole allowance again.
    widget->onSizePass = nullptr;
    // The entry left by the second poll is still queued. It runs once, finds no step to queue it
    // again and brings the count to 1537.
    poll();
    EXPECT_EQ(widget->sizePasses, 2 * PerPoll + 1);
    EXPECT_FALSE(htmlLayoutQueue().htmlLayoutPosted);
    widget->onSizePass = [](ProbeWidget& self) {
        // The bound lies beyond what this poll can reach: 1537 + 768 = 2305, so it is the
        // allowance that ends the poll and not the step.
        if (self.sizePasses < 3000)
            self.scheduleHtmlUpdate(PropHtmlSizeDirty);
    };
    widget->scheduleHtmlUpdate(PropHtmlSizeDirty);
    poll();
    EXPECT_EQ(widget->sizePasses, 2 * PerPoll + 1 + PerPoll);
}

TEST_F(HtmlLayoutQueueTest, SiblingsResizedInARowQueueTheirParentOnceAndAllOfThemArePlacedAgain)
{
    const UIWidgetPtr parent = element("parent", DisplayType::Block, nullptr, Size(200, 400));
    std::vector<UIWidgetPtr> children;
    for (int i = 0; i < 200; ++i)
        children.push_back(element(fmt::format("c{}", i), DisplayType::Block, parent, Size(200, 10)));
    poll();
    // 200 children of 10 px stack to 2000, well past the parent's 400, and the last one starts at
    // 199 * 10 = 1990.
    ASSERT_EQ(rectOf(children[199]), "0,1990 200x10");

    // The first child loses its anchors: only its position pass gives them back.
    children[0]->clearAnchors();
    clearHtmlLayoutQueue();
    for (const UIWidgetPtr& child : children)
        child->setCssSize(false, "5px");
    EXPECT_TRUE(queued().empty()) << "the siblings are marked through their parent, once";
    ASSERT_EQ(htmlLayoutQueue().dueChildren.size(), 1u);
    EXPECT_EQ(htmlLayoutQueue().dueChildren.front(), parent);
    EXPECT_TRUE(htmlLayoutQueue().htmlLayoutPosted);

    poll();
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(htmlLayoutQueue().dueChildren.empty());
    EXPECT_FALSE(htmlLayoutQueue().htmlLayoutPosted);
    // Being resized is enough for a child to be placed again, even the first one, which has no
    // sibling before it that moved.
    EXPECT_EQ(anchorsOf(children[0]), "left>parent.left top>parent.top");
    // All 199 children before it shrank to 5 px, so the last one starts at 995.
    EXPECT_EQ(rectOf(children[199]), "0,995 200x5");
}
