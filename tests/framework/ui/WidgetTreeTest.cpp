/*
 * Checks the tree that a UIWidget forms with its children: inserting, moving, reordering, locking,
 * focusing, removing and destroying them, and the calls it must refuse. Tests that change the list
 * compare it through order(), which also asks the parent for the position of each child, so a list
 * and stored positions that drift apart show up together. Where scripts are concerned, the parent
 * is set as a global and a child is looked up as the field named by its id. Refusals are read from
 * the fixture's log, and work that is put off runs at poll(), so a test has to poll before it
 * looks at the result.
 */
#include "support/WidgetTest.h"

#include "framework/ui/layouts/UIAnchorLayout.h"

namespace {

class WidgetTreeTest : public WidgetTest
{
protected:
    // The children's ids in order, each with the position it reports.
    static Strings order(const UIWidgetPtr& parent)
    {
        Strings ids;
        for (const UIWidgetPtr& child : parent->getChildren())
            ids.push_back(fmt::format("{}{}", child->getId(), parent->getChildIndex(child)));
        return ids;
    }
};

}

TEST_F(WidgetTreeTest, InsertChildCountsPositionsFromOneAndFromTheEnd)
{
    struct Case
    {
        int32_t position;
        Strings expected;
    };
    // A positive position is the place the new child gets, and anything past the end appends, as 0
    // does. A negative one counts existing children from the end and inserts before the one it
    // names: with three children -1 puts w before c, at 3, and -3 puts it before a. Values further
    // down, such as -9, stop at the front.
    const Case cases[] = {
        {1, {"w1", "a2", "b3", "c4"}},
        {2, {"a1", "w2", "b3", "c4"}},
        {0, {"a1", "b2", "c3", "w4"}},
        {-1, {"a1", "b2", "w3", "c4"}},
        {-3, {"w1", "a2", "b3", "c4"}},
        {-9, {"w1", "a2", "b3", "c4"}},
        {99, {"a1", "b2", "c3", "w4"}},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
        const UIWidgetPtr inserted = make("w");
        parent->insertChild(c.position, inserted);
        EXPECT_EQ(order(parent), c.expected) << "position " << c.position;
        EXPECT_EQ(inserted->getParent(), parent);
        EXPECT_EQ(parent->getChildById("w"), inserted);
        EXPECT_TRUE(parent->getLayout() && parent->getLayout()->isUIAnchorLayout());
    }
}

TEST_F(WidgetTreeTest, TheFirstChildGivesTheParentAnAnchorLayout)
{
    const UIWidgetPtr parent = make("p");
    EXPECT_EQ(parent->getLayout(), nullptr);
    parent->addChild(make("a"));
    const UILayoutPtr layout = parent->getLayout();
    ASSERT_TRUE(layout && layout->isUIAnchorLayout());
    // The layout must know its widget as well as the widget its layout.
    EXPECT_EQ(layout->getParentWidget(), parent);
    parent->addChild(make("b"));
    EXPECT_EQ(parent->getLayout(), layout) << "made once";
}

TEST_F(WidgetTreeTest, MovingAChildToAnotherParentUpdatesBoth)
{
    const UIWidgetPtr a = makeParent("A", {"x", "moved", "y"});
    const UIWidgetPtr b = makeParent("B", {"z"});
    const UIWidgetPtr moved = child(a, "moved");
    setGlobal("A", a);
    setGlobal("B", b);
    ASSERT_TRUE(eval<bool>("A.moved ~= nil"));
    listen(a, "onChildFocusChange");
    // The child that is about to leave holds the focus, so the move also has to pass the focus on
    // inside A.
    a->focusChild(moved, Fw::ActiveFocusReason);
    // Drops the event of this first focusing, which leaves the events of the move alone for the
    // check at the end.
    clearEvents();

    // The child is still in A: adding it elsewhere has to detach it first. Whatever A holds on it
    // must go, namely the list entry, the id index, the script field and the focus.
    b->addChild(moved);

    EXPECT_EQ(order(a), (Strings{"x1", "y2"}));
    EXPECT_EQ(order(b), (Strings{"z1", "moved2"}));
    EXPECT_EQ(b->getChildIndex(moved), 2);
    EXPECT_EQ(moved->getChildIndex(), 2);
    EXPECT_EQ(a->getChildById("moved"), nullptr);
    EXPECT_EQ(a->getChildIndex(moved), -1);
    EXPECT_EQ(moved->getParent(), b);
    EXPECT_TRUE(eval<bool>("A.moved == nil and B.moved ~= nil"));
    EXPECT_EQ(a->getFocusedChild(), child(a, "y")) << "A focuses its previous focusable child";
    // The focus moves in two steps. First the leaving child loses it and nothing is focused, then
    // y gains it, both with the same reason. The arguments are the newly focused child, the one
    // before and the reason.
    EXPECT_EQ(events(), (Strings{"A.onChildFocusChange(nil moved 2)", "A.onChildFocusChange(y nil 2)"}));
}

TEST_F(WidgetTreeTest, SetParentDetachesAndAttaches)
{
    const UIWidgetPtr a = makeParent("A", {"c"});
    const UIWidgetPtr b = make("B");
    const UIWidgetPtr c = child(a, "c");
    c->setParent(b);
    EXPECT_EQ(order(b), Strings{"c1"});
    EXPECT_FALSE(a->hasChildren());
    // A null parent detaches without destroying, and a widget without a parent reports position
    // -1.
    c->setParent(nullptr);
    EXPECT_FALSE(b->hasChildren());
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_EQ(c->getChildIndex(), -1);
}

// Of two children with one id, the index names the one added last; removing
// the other leaves the entry in place, removing that one leaves no entry.
TEST_F(WidgetTreeTest, TheIdIndexBelongsToTheLastChildOfAnId)
{
    const UIWidgetPtr parent = make("p");
    const UIWidgetPtr first = make("same");
    const UIWidgetPtr second = make("same");
    parent->addChild(first);
    parent->addChild(second);
    EXPECT_EQ(parent->getChildById("same"), second);

    // Both children share the key, so a removal has to compare the widget in the entry before it
    // erases. Erasing by id alone would lose the second child here.
    parent->removeChild(first);
    EXPECT_EQ(parent->getChildById("same"), second);
    parent->removeChild(second);
    EXPECT_EQ(parent->getChildById("same"), nullptr);
}

TEST_F(WidgetTreeTest, ReorderChildrenTakesAPermutationAndRefreshesTheIndexStatesAtTheEndOfThePoll)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c", "d"});
    const UIWidgetPtr a = child(parent, "a");
    const UIWidgetPtr d = child(parent, "d");
    // Lets the refresh queued by adding the children run, so that the index states are set before
    // the reordering.
    poll();
    ASSERT_TRUE(a->isFirst());

    std::vector<UIWidgetPtr> reversed;
    for (const UIWidgetPtr& widget : parent->getReverseChildren())
        reversed.push_back(widget);
    parent->reorderChildren(reversed);

    EXPECT_EQ(order(parent), (Strings{"d1", "c2", "b3", "a4"}));
    EXPECT_TRUE(a->isFirst()) << "states change only when the deferred refresh ran";
    poll();
    // The alternate state belongs to odd positions: a went from 1 to 4 and loses it, d went from 4
    // to 1 and gains it. The child c, now at 2, is neither first nor last and so counts as middle.
    EXPECT_TRUE(a->isLast() && !a->isFirst() && !a->isAlternate());
    EXPECT_TRUE(d->isFirst() && d->isAlternate());
    EXPECT_TRUE(child(parent, "c")->isMiddle());
}

TEST_F(WidgetTreeTest, ReorderChildrenRefusesAnythingButAPermutation)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
    const UIWidgetPtr a = child(parent, "a");
    const UIWidgetPtr b = child(parent, "b");
    const UIWidgetPtr c = child(parent, "c");
    const UIWidgetPtr stranger = make("s");
    // The first two lists have the wrong length. The others have the right length and need a look
    // at their members: a stranger, a duplicate and a null. Were {a, a, c} let through, b would
    // drop out of the list while a stood in it twice.
    const std::vector<std::vector<UIWidgetPtr>> lists = {
        {},
        {a, b},
        {a, b, stranger},
        {a, a, c},
        {a, b, nullptr},
    };
    for (const auto& list : lists) {
        parent->reorderChildren(list);
        EXPECT_EQ(order(parent), (Strings{"a1", "b2", "c3"}));
    }
    EXPECT_EQ(log.count(Fw::LogError, "Invalid parameter for reorderChildren"), static_cast<int>(lists.size()));
    // The refusal must come before anything is adopted.
    EXPECT_EQ(stranger->getParent(), nullptr);
}

TEST_F(WidgetTreeTest, MoveChildToIndexRefusesPositionsOutsideTheChildren)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
    const UIWidgetPtr a = child(parent, "a");

    // Valid positions run from 1 to the number of children, here 3. Unlike insertChild, this
    // neither clamps nor counts from the end, so the values just outside are errors.
    parent->moveChildToIndex(a, 0);
    parent->moveChildToIndex(a, 4);
    EXPECT_EQ(order(parent), (Strings{"a1", "b2", "c3"}));
    EXPECT_EQ(log.count(Fw::LogError, "moving a to index 0 on p"), 1);
    EXPECT_EQ(log.count(Fw::LogError, "moving a to index 4 on p"), 1);

    parent->moveChildToIndex(a, 1);
    EXPECT_EQ(log.lines().size(), 2u) << "the current position changes nothing and logs nothing";

    // The index is the place the child has after the move, with the others closing up behind it: a
    // at 3 gives b, c, a, and then a at 2 gives b, a, c.
    parent->moveChildToIndex(a, 3);
    EXPECT_EQ(order(parent), (Strings{"b1", "c2", "a3"}));
    parent->moveChildToIndex(a, 2);
    EXPECT_EQ(order(parent), (Strings{"b1", "a2", "c3"}));
    parent->moveChildToIndex(make("stranger"), 1);
    EXPECT_EQ(log.count(Fw::LogError, "cannot find child"), 1);
}

TEST_F(WidgetTreeTest, RaiseAndLowerMoveAChildToTheEnds)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
    child(parent, "a")->raise();
    EXPECT_EQ(order(parent), (Strings{"b1", "c2", "a3"}));
    // Raising the last child again, like lowering the first one below, leaves the order as it is
    // and logs no error; the count at the end covers the two strangers alone.
    child(parent, "a")->raise();
    EXPECT_EQ(order(parent), (Strings{"b1", "c2", "a3"}));
    child(parent, "c")->lower();
    EXPECT_EQ(order(parent), (Strings{"c1", "b2", "a3"}));
    parent->lowerChild(child(parent, "c"));
    EXPECT_EQ(order(parent), (Strings{"c1", "b2", "a3"}));
    parent->raiseChild(make("stranger"));
    parent->lowerChild(make("stranger"));
    EXPECT_EQ(log.count(Fw::LogError, "cannot find child"), 2);
}

TEST_F(WidgetTreeTest, LocksStackAndUnlockingReturnsToThePreviousLock)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
    const UIWidgetPtr a = child(parent, "a");
    const UIWidgetPtr b = child(parent, "b");
    const UIWidgetPtr c = child(parent, "c");
    // Writes the three flags without a separator, so "truefalsefalse" means that a is enabled and
    // b and c are not.
    const auto enabled = [&] {
        return fmt::format("{}{}{}", a->isExplicitlyEnabled(), b->isExplicitlyEnabled(), c->isExplicitlyEnabled());
    };

    a->lock();
    EXPECT_EQ(enabled(), "truefalsefalse");
    // A second lock goes on top of the first: b takes over from a, which is disabled although its
    // own lock still stands.
    b->lock();
    EXPECT_EQ(enabled(), "falsetruefalse");
    EXPECT_EQ(parent->getFocusedChild(), b);
    // Asks for the focus to go to c in between, so that finding it on a afterwards is the work of
    // the unlock.
    parent->focusChild(c, Fw::ActiveFocusReason);

    // Taking the top lock off brings back the state of the one below: a alone enabled, focused and
    // still locked. Forgetting the older lock would enable all three children too early.
    b->unlock();
    EXPECT_EQ(enabled(), "truefalsefalse");
    EXPECT_EQ(parent->getFocusedChild(), a);
    EXPECT_FALSE(parent->isChildLocked(b));
    EXPECT_TRUE(parent->isChildLocked(a));

    // With the last lock gone all children are enabled again, also c, which was never locked
    // itself.
    a->unlock();
    EXPECT_EQ(enabled(), "truetruetrue");
    EXPECT_FALSE(parent->isChildLocked(a));
}

TEST_F(WidgetTreeTest, RemovingTheFocusedChildFocusesAnotherByThePolicy)
{
    struct Case
    {
        Fw::AutoFocusPolicy policy;
        std::string focused;
    };
    // With c gone, a and b are left to choose from, as d cannot take the focus. The first-focus
    // policy does not mean the first child in the list: it gives b as well, although a stands
    // before it. Without a policy nothing is focused.
    const Case cases[] = {
        {Fw::AutoFocusLast, "b"},
        {Fw::AutoFocusFirst, "b"},
        {Fw::AutoFocusNone, ""},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = makeParent("p", {"a", "b", "c", "d"});
        parent->setAutoFocusPolicy(c.policy);
        child(parent, "d")->setFocusable(false);
        parent->focusChild(child(parent, "c"), Fw::MouseFocusReason);
        parent->removeChild(child(parent, "c"));
        const UIWidgetPtr focused = parent->getFocusedChild();
        EXPECT_EQ(focused ? focused->getId() : "", c.focused) << "policy " << int(c.policy);
    }
}

TEST_F(WidgetTreeTest, RemovingAChildLeavesAFieldOfItsNameThatHoldsSomethingElse)
{
    const UIWidgetPtr parent = make("p");
    setGlobal("p", parent);
    // The script's function is in the field before a child of the same name arrives. Removing a
    // child may clear the field only if it holds that very child; clearing by name would delete
    // the function. The child named plain is the counterpart, whose field does go.
    run("p.onClick = function() return 'mine' end");
    const UIWidgetPtr named = make("onClick");
    const UIWidgetPtr plain = make("plain");
    parent->addChild(named);
    parent->addChild(plain);
    EXPECT_TRUE(eval<bool>("p.plain ~= nil"));

    parent->removeChild(named);
    parent->removeChild(plain);
    EXPECT_EQ(eval<std::string>("p:onClick()"), "mine");
    EXPECT_TRUE(eval<bool>("p.plain == nil"));
}

TEST_F(WidgetTreeTest, RefusedChildrenLeaveTheTreeUnchanged)
{
    const UIWidgetPtr root = makeParent("root", {"mid"});
    const UIWidgetPtr mid = child(root, "mid");
    const UIWidgetPtr leaf = make("leaf");
    mid->addChild(leaf);
    const UIWidgetPtr destroyed = make("gone");
    // The pointer keeps the object alive after destroy, so the call below receives a real but
    // destroyed widget, not a null one.
    destroyed->destroy();

    struct Case
    {
        std::function<void()> call;
        std::string warning;
    };
    // The tree is root, mid, leaf from the top. Adding a widget below itself would close a ring,
    // in which a walk up the parents finds no end. The direct case, mid into mid, and the distant
    // one, root under leaf, must both be caught, and addChild, insertChild and setParent name
    // themselves by different words in the warning.
    const Case cases[] = {
        {[&] { mid->addChild(nullptr); }, "attempt to add a null child into a UIWidget"},
        {[&] { mid->addChild(destroyed); }, "attempt to add a destroyed child into a UIWidget"},
        {[&] { mid->addChild(leaf); }, "attempt to add a child again into a UIWidget"},
        {[&] { mid->addChild(mid); }, "attempt to add a widget into itself or into one of its descendants"},
        {[&] { leaf->addChild(root); }, "attempt to add a widget into itself or into one of its descendants"},
        {[&] { mid->insertChild(1, nullptr); }, "attempt to insert a null child into a UIWidget"},
        {[&] { mid->insertChild(1, leaf); }, "attempt to insert a child again into a UIWidget"},
        {[&] { leaf->insertChild(0, mid); }, "attempt to insert a widget into itself or into one of its descendants"},
        {[&] { root->setParent(leaf); }, "attempt to move a widget into itself or into one of its descendants"},
        {[&] { mid->setParent(mid); }, "attempt to move a widget into itself or into one of its descendants"},
    };
    for (const Case& c : cases) {
        const size_t before = log.lines().size();
        c.call();
        // Exactly one new line per call: setParent must refuse on its own and not also pass the
        // widget on to a second refusal. The check is an ASSERT because back() needs a line to be
        // there.
        ASSERT_EQ(log.lines().size(), before + 1);
        EXPECT_EQ(log.lines().back().level, Fw::LogWarning);
        EXPECT_NE(log.lines().back().text.find(c.warning), std::string::npos) << log.lines().back().text;
        // The cases share one tree, so it is compared after each call; a change that slipped
        // through would spoil the cases after it.
        EXPECT_EQ(order(root), Strings{"mid1"});
        EXPECT_EQ(order(mid), Strings{"leaf1"});
        EXPECT_FALSE(leaf->hasChildren());
        EXPECT_EQ(root->getParent(), nullptr);
    }
    // Removing a widget that is no child is logged as an error, whereas the refused additions
    // above are warnings.
    mid->removeChild(make("x"));
    EXPECT_EQ(log.count(Fw::LogError, "attempt to remove an unknown child from a UIWidget"), 1);
}

TEST_F(WidgetTreeTest, LookupsAnswerNothingQuietly)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
    const UIWidgetPtr stranger = make("s");
    // Positions run from 1 to 3 or from -1 back to -3. For a lookup 0 is no position, although
    // insertChild takes it as the end.
    EXPECT_EQ(parent->getChildByIndex(0), nullptr);
    EXPECT_EQ(parent->getChildByIndex(4), nullptr);
    EXPECT_EQ(parent->getChildByIndex(-4), nullptr);
    EXPECT_EQ(parent->getChildByIndex(-1)->getId(), "c");
    EXPECT_EQ(parent->getChildByIndex(-3)->getId(), "a");
    EXPECT_EQ(parent->getFirstChild()->getId(), "a");
    EXPECT_EQ(parent->getLastChild()->getId(), "c");
    EXPECT_EQ(parent->getChildAfter(child(parent, "a"))->getId(), "b");
    EXPECT_EQ(parent->getChildBefore(child(parent, "b"))->getId(), "a");
    EXPECT_EQ(parent->getChildAfter(child(parent, "c")), nullptr);
    EXPECT_EQ(parent->getChildBefore(child(parent, "a")), nullptr);
    EXPECT_EQ(parent->getChildAfter(stranger), nullptr);
    EXPECT_EQ(child(parent, "b")->getNextWidget()->getId(), "c");
    EXPECT_EQ(child(parent, "b")->getPrevWidget()->getId(), "a");
    EXPECT_EQ(stranger->getNextWidget(), nullptr);
    EXPECT_EQ(parent->getChildIndex(stranger), -1);
    EXPECT_EQ(parent->getStyleName(), "");
    EXPECT_EQ(child(parent, "a")->getRootParent(), parent);
    // A widget without a parent is its own root, so the answer here is not null.
    EXPECT_EQ(parent->getRootParent(), parent);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(WidgetTreeTest, RemovingAndDestroyingAllChildrenEmptiesEveryList)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
    setGlobal("p", parent);
    // A copy of the list, not a view: the parent's own list is emptied below, and the copy keeps
    // the widgets alive and within reach.
    const UIWidgetList children = parent->getChildren();
    // Focus and lock are set up so that removeChildren has more than the plain list to clear.
    parent->focusChild(children[1], Fw::ActiveFocusReason);
    children[0]->lock();

    parent->removeChildren();
    EXPECT_FALSE(parent->hasChildren());
    EXPECT_EQ(parent->getFocusedChild(), nullptr);
    EXPECT_FALSE(parent->isChildLocked(children[0]));
    for (const UIWidgetPtr& removed : children) {
        EXPECT_EQ(removed->getParent(), nullptr);
        EXPECT_EQ(removed->getChildIndex(), -1);
        // Removed children are detached but whole, which is why they can go straight back into the
        // same parent. After destroyChildren they are destroyed for good.
        EXPECT_FALSE(removed->isDestroyed());
        parent->addChild(removed);
    }
    for (const UIWidgetPtr& widget : children)
        listen(widget, "onDestroy");

    parent->destroyChildren();
    EXPECT_FALSE(parent->hasChildren());
    EXPECT_EQ(parent->getChildById("a"), nullptr);
    EXPECT_TRUE(eval<bool>("p.a == nil and p.c == nil"));
    EXPECT_EQ(events(), (Strings{"a.onDestroy()", "b.onDestroy()", "c.onDestroy()"}));
    for (const UIWidgetPtr& destroyed : children)
        EXPECT_TRUE(destroyed->isDestroyed() && destroyed->getChildIndex() == -1);
}

TEST_F(WidgetTreeTest, ShowAndHideChildrenReachEveryChild)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b"});
    // Both children start out visible, and the calls set the flag on the children themselves, not
    // on the parent.
    parent->hideChildren();
    EXPECT_FALSE(child(parent, "a")->isExplicitlyVisible() || child(parent, "b")->isExplicitlyVisible());
    parent->showChildren();
    EXPECT_TRUE(child(parent, "a")->isExplicitlyVisible() && child(parent, "b")->isExplicitlyVisible());
}

// Positions are 32 bits wide inside: the children past 32,767 keep theirs.
TEST_F(WidgetTreeTest, ManyChildrenKeepTheirPositions)
{
    constexpr int32_t Count = 33000;
    const UIWidgetPtr parent = make("p");
    UIWidgetPtr last;
    for (int32_t i = 0; i < Count; ++i) {
        last = std::make_shared<UIWidget>();
        parent->addChild(last);
    }
    EXPECT_EQ(parent->getChildIndex(last), Count);
    EXPECT_EQ(parent->getChildByIndex(Count), last);
    EXPECT_EQ(last->getPrevWidget(), parent->getChildByIndex(Count - 1));
    // Removing the first child shifts all the others down by one. The last then reports 32,999,
    // still beyond what 16 signed bits can hold.
    parent->removeChild(parent->getFirstChild());
    EXPECT_EQ(last->getChildIndex(), Count - 1);
    parent->destroyChildren();
}
