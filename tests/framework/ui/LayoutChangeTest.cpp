// Every change to the children of a layout must leave them where a layout
// placing every child again after the change would put them. Two parents get
// the same changes, drawn at random: in the tested one each change places what
// it places; the reference is placed whole after every change, and after the
// poll, with the sizes its passes ask the parent for. The trees stay free of
// anchor cycles, whose placement depends on the order of the pass.
#include "support/WidgetTest.h"

#include "framework/html/HtmlNode.h"
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "framework/ui/layouts/UIAnchorLayout.h"
#include "framework/ui/layouts/UIGridLayout.h"
#include "framework/ui/layouts/UIHorizontalLayout.h"
#include "framework/ui/layouts/UIVerticalLayout.h"

#include <functional>
#include <random>

namespace {

// Counts the widgets the anchor layout places.
class CountingAnchorLayout : public UIAnchorLayout
{
public:
    using UIAnchorLayout::UIAnchorLayout;
    bool updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, UIWidgetPtr first) override
    {
        ++placements;
        return UIAnchorLayout::updateWidget(widget, group, std::move(first));
    }
    int64_t placements = 0;
};

// Sets its own height from its layout's update handler, as a script's
// onLayoutUpdate sizing the widget to its content would; it has a layout of
// its own for that.
class SelfSizingWidget : public UIWidget
{
public:
    // Negative: the handler leaves the height alone.
    int32_t wantedHeight = -1;

protected:
    void onLayoutUpdate() override
    {
        if (wantedHeight >= 0 && getHeight() != wantedHeight)
            setHeight(wantedHeight);
    }
};

// The rectangles of the parent and its children, in order.
std::vector<Rect> rectsOf(const UIWidgetPtr& parent)
{
    std::vector<Rect> rects{parent->getRect()};
    for (const UIWidgetPtr& child : parent->getChildrenList())
        rects.push_back(child->getRect());
    return rects;
}

// What a whole pass of the parent's layout leaves the children at.
std::vector<Rect> rectsAfterAWholePass(const UIWidgetPtr& parent)
{
    parent->getLayout()->update();
    return rectsOf(parent);
}

constexpr Fw::AnchorEdge Edges[] = {Fw::AnchorTop,   Fw::AnchorBottom,         Fw::AnchorLeft,
                                    Fw::AnchorRight, Fw::AnchorVerticalCenter, Fw::AnchorHorizontalCenter};

bool isHorizontal(Fw::AnchorEdge edge)
{
    return edge == Fw::AnchorLeft || edge == Fw::AnchorRight || edge == Fw::AnchorHorizontalCenter;
}

class LayoutChangeTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        g_lua.registerClass<SelfSizingWidget, UIWidget>();
    }

    // The two parents, 300 x 200 at (10, 20) with paddings, under the same layout kind.
    void makeTwins(const std::function<UILayoutPtr()>& layout, bool onHtml)
    {
        for (UIWidgetPtr* parent : {&tested, &reference}) {
            *parent = make(parent == &tested ? "tested" : "reference");
            (*parent)->setRect({10, 20, 300, 200});
            (*parent)->setPadding(3);
            if (onHtml) {
                (*parent)->setHtmlNode(HtmlNode::createElement("div"));
                (*parent)->setDisplay(DisplayType::Block);
            }
            if (UILayoutPtr own = layout())
                (*parent)->setLayout(own);
        }
        html = onHtml;
    }

    // Applies the change to both parents (each finds its own widgets by id),
    // places the reference whole, and compares; a change that asks for its
    // placement at the end of the poll (deferred) is compared after it only.
    // After the poll the tested parent is compared as the poll left it with
    // the reference placed whole again and given the sizes those passes ask
    // for in the polls after it.
    void change(const std::string& what, const std::function<void(const UIWidgetPtr& parent)>& act,
                bool deferred = false)
    {
        act(tested);
        act(reference);
        // The children's own passes, which would replace the anchors under test.
        if (html)
            clearHtmlLayoutQueue();
        if (!deferred) {
            placeReference();
            expectSame(placedOf(tested), what);
        }
        poll();
        const std::vector<Placed> afterThePoll = placedOf(tested);
        for (int round = 0; round < 3; ++round) {
            placeReference();
            poll();
        }
        placeReference();
        expectSame(afterThePoll, what + ", after the poll");
    }

    void placeReference()
    {
        if (const UILayoutPtr layout = reference->getLayout())
            layout->update();
    }

    struct Placed
    {
        std::string id;
        Rect rect;
        bool operator==(const Placed&) const = default;
    };
    // The parent first, then its children in order.
    static std::vector<Placed> placedOf(const UIWidgetPtr& parent)
    {
        std::vector<Placed> placed{{"", parent->getRect()}};
        for (const UIWidgetPtr& child : parent->getChildrenList())
            placed.push_back({child->getId(), child->getRect()});
        return placed;
    }
    void expectSame(const std::vector<Placed>& testedPlaced, const std::string& what)
    {
        const std::vector<Placed> referencePlaced = placedOf(reference);
        ASSERT_EQ(testedPlaced.front().rect, referencePlaced.front().rect) << what << ": the parent";
        ASSERT_EQ(testedPlaced.size(), referencePlaced.size()) << what;
        for (size_t i = 1; i < testedPlaced.size(); ++i) {
            ASSERT_EQ(testedPlaced[i].id, referencePlaced[i].id) << what;
            ASSERT_EQ(testedPlaced[i].rect, referencePlaced[i].rect) << what << ": child " << testedPlaced[i].id;
        }
    }

    // A child of random size and margins (the same for both parents: the
    // random numbers are drawn once per change); one that wants a height
    // sets it from its own layout's update handler.
    UIWidgetPtr newChild(const std::string& id, const Rect& rect, const std::array<int32_t, 4>& margins,
                         DisplayType display, int32_t wantedHeight = -1)
    {
        UIWidgetPtr widget;
        if (wantedHeight >= 0) {
            const auto sizing = std::make_shared<SelfSizingWidget>();
            sizing->wantedHeight = wantedHeight;
            sizing->setId(id);
            sizing->setLayout(std::make_shared<UIAnchorLayout>(nullptr));
            selfSizing.push_back(sizing);
            widget = sizing;
        } else {
            widget = make(id);
        }
        widget->setRect(rect);
        widget->setMarginTop(margins[0]);
        widget->setMarginRight(margins[1]);
        widget->setMarginBottom(margins[2]);
        widget->setMarginLeft(margins[3]);
        if (html) {
            widget->setHtmlNode(HtmlNode::createElement("span"));
            widget->setDisplay(display);
        }
        return widget;
    }

    int random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(generator); }

    // Whether the anchors would run round in a cycle with the children in
    // this order and, when an edge is given, that edge of the widget anchored
    // to the target instead of what it is anchored to now; with a renamed
    // widget, under its new id.
    bool cyclic(const std::vector<UIWidgetPtr>& order, const UIWidgetPtr& widget = nullptr,
                Fw::AnchorEdge edge = Fw::AnchorNone, const std::string& target = {},
                const UIWidgetPtr& renamed = nullptr, const std::string& newId = {}) const
    {
        const auto layout = std::dynamic_pointer_cast<UIAnchorLayout>(tested->getLayout());
        const auto position = [&](const UIWidget* child) {
            return static_cast<size_t>(std::find_if(order.begin(), order.end(),
                                                    [child](const UIWidgetPtr& listed) { return listed.get() == child; }) -
                                       order.begin());
        };
        const auto resolve = [&](const UIWidget* from, const std::string& id) -> const UIWidget* {
            const size_t at = position(from);
            if (id == "next")
                return at + 1 < order.size() ? order[at + 1].get() : nullptr;
            if (id == "prev")
                return at > 0 && at < order.size() ? order[at - 1].get() : nullptr;
            for (const UIWidgetPtr& child : order) {
                if ((child == renamed ? newId : child->getId()) == id)
                    return child.get();
            }
            return nullptr;
        };
        const auto targetsOf = [&](const UIWidget* from) {
            std::vector<const UIWidget*> targets;
            const UIAnchorGroupPtr group = layout ? layout->getAnchorGroup(from) : nullptr;
            if (group) {
                for (const UIAnchorPtr& anchor : group->getAnchors()) {
                    if ((from != widget.get() || anchor->getAnchoredEdge() != edge) &&
                        anchor->getTargetEdge() != Fw::AnchorNone)
                        targets.push_back(resolve(from, anchor->getTargetId()));
                }
            }
            if (from == widget.get() && edge != Fw::AnchorNone)
                targets.push_back(resolve(from, target));
            return targets;
        };
        // Depth first from each child: reaching it again closes a cycle.
        for (const UIWidgetPtr& start : order) {
            std::vector<const UIWidget*> pending = targetsOf(start.get());
            std::vector<const UIWidget*> seen;
            while (!pending.empty()) {
                const UIWidget* next = pending.back();
                pending.pop_back();
                if (!next || std::find(seen.begin(), seen.end(), next) != seen.end())
                    continue;
                if (next == start.get())
                    return true;
                seen.push_back(next);
                for (const UIWidget* further : targetsOf(next))
                    pending.push_back(further);
            }
        }
        return false;
    }

    std::vector<UIWidgetPtr> order() const
    {
        return {tested->getChildrenList().begin(), tested->getChildrenList().end()};
    }

    // Adds or inserts a child of random geometry to both parents, unless the
    // neighbours' anchors to "prev" and "next" would then run round.
    void addRandomChild(int serial)
    {
        const std::string id = fmt::format("w{}", serial);
        const Rect rect(random(0, 200), random(0, 150), random(4, 40), random(4, 30));
        const std::array<int32_t, 4> margins{random(-2, 6), random(-2, 6), random(-2, 6), random(-2, 6)};
        const DisplayType display = std::array{DisplayType::Inline, DisplayType::InlineBlock,
                                               DisplayType::Block}[static_cast<size_t>(random(0, 2))];
        const int32_t wantedHeight = !html && random(0, 2) == 0 ? random(4, 40) : -1;
        const int count = static_cast<int>(tested->getChildCount());
        const int index = random(0, 3) == 0 && count > 0 ? random(1, count) : 0;
        std::vector<UIWidgetPtr> after = order();
        const UIWidgetPtr probe = std::make_shared<UIWidget>();
        after.insert(index > 0 ? after.begin() + (index - 1) : after.end(), probe);
        if (cyclic(after))
            return;
        change(fmt::format("{} {} at {}{}", index > 0 ? "insert" : "add", id, index,
                           wantedHeight >= 0 ? fmt::format(", sizing itself to {}", wantedHeight) : ""),
               [&](const UIWidgetPtr& parent) {
                   const UIWidgetPtr widget = newChild(id, rect, margins, display, wantedHeight);
                   if (index > 0)
                       parent->insertChild(index, widget);
                   else
                       parent->addChild(widget);
               });
    }

    // Anchors one edge of a random child to a random target: the parent, a
    // neighbour, a sibling by id, an id no child has yet, or none. HTML
    // widgets keep at most one anchor per axis: stretched, their size would
    // feed the line rules of siblings placed before them, which only a second
    // pass sees.
    void addRandomAnchor()
    {
        if (tested->getChildCount() == 0)
            return;
        const size_t index = static_cast<size_t>(random(0, static_cast<int>(tested->getChildCount()) - 1));
        const UIWidgetPtr widget = tested->getChildrenList()[index];
        const Fw::AnchorEdge edge = Edges[random(0, 5)];
        Fw::AnchorEdge targetEdge = Edges[random(0, 5)];
        std::string target;
        switch (random(0, 6)) {
            case 0: target = "parent"; break;
            case 1: target = "prev"; break;
            case 2: target = "next"; break;
            case 3: target = "none"; break;
            case 4: target = fmt::format("g{}", random(0, 2)); break;
            default: {
                const size_t other = static_cast<size_t>(random(0, static_cast<int>(tested->getChildCount()) - 1));
                target = tested->getChildrenList()[other]->getId();
                break;
            }
        }
        if (target == "none")
            targetEdge = Fw::AnchorNone;
        if (html) {
            // Centred on the sibling before: the inline runs' rule reads those.
            if (edge == Fw::AnchorVerticalCenter && random(0, 1) == 0 && index > 0) {
                target = tested->getChildrenList()[index - 1]->getId();
                targetEdge = Fw::AnchorVerticalCenter;
            }
            for (const Fw::AnchorEdge other : widget->getAnchors()) {
                if (other != edge && isHorizontal(other) == isHorizontal(edge) &&
                    widget->getAnchorType(other) != Fw::AnchorNone)
                    return;
            }
        }
        // A centre and an edge on one axis stretch the widget from the size it
        // had, which every pass changes again: no two passes agree on it.
        const bool centre = edge == Fw::AnchorVerticalCenter || edge == Fw::AnchorHorizontalCenter;
        for (const Fw::AnchorEdge other : widget->getAnchors()) {
            const bool otherCentre = other == Fw::AnchorVerticalCenter || other == Fw::AnchorHorizontalCenter;
            if (other != edge && isHorizontal(other) == isHorizontal(edge) && (centre || otherCentre) &&
                widget->getAnchorType(other) != Fw::AnchorNone)
                return;
        }
        // A widget that sizes itself keeps one vertical anchor: stretched, it
        // would be resized by the pass and by its handler in turn.
        if (std::dynamic_pointer_cast<SelfSizingWidget>(widget) && !isHorizontal(edge)) {
            for (const Fw::AnchorEdge other : widget->getAnchors()) {
                if (other != edge && !isHorizontal(other) && widget->getAnchorType(other) != Fw::AnchorNone)
                    return;
            }
        }
        if (cyclic(order(), widget, edge, target))
            return;
        change(fmt::format("anchor {} edge {} to {}.{}", widget->getId(), static_cast<int>(edge), target,
                           static_cast<int>(targetEdge)),
               [&](const UIWidgetPtr& parent) {
                   parent->getChildrenList()[index]->addAnchor(edge, target, targetEdge);
               });
    }

    void changeRandomChild(int serial)
    {
        if (tested->getChildCount() == 0)
            return;
        const size_t index = static_cast<size_t>(random(0, static_cast<int>(tested->getChildCount()) - 1));
        const UIWidgetPtr picked = tested->getChildrenList()[index];
        const std::string id = picked->getId();
        const Size size(random(4, 40), random(4, 30));
        std::vector<UIWidgetPtr> after = order();
        after.erase(after.begin() + static_cast<std::ptrdiff_t>(index));
        switch (random(0, 8)) {
            case 0:
                // Its anchors leave with it, and no anchor finds it any more.
                if (!cyclic(after))
                    change("remove " + id,
                           [&](const UIWidgetPtr& parent) { parent->removeChild(parent->getChildById(id)); });
                break;
            case 1:
                change("break the anchors of " + id,
                       [&](const UIWidgetPtr& parent) { parent->getChildById(id)->breakAnchors(); });
                break;
            case 2:
                change(
                    "resize " + id,
                    [&](const UIWidgetPtr& parent) { parent->getChildById(id)->resize(size.width(), size.height()); },
                    true);
                break;
            case 3: {
                const int32_t margin = random(-2, 8);
                const int side = random(0, 3);
                change(fmt::format("margin {} of {} to {}", side, id, margin), [&](const UIWidgetPtr& parent) {
                    const UIWidgetPtr widget = parent->getChildById(id);
                    switch (side) {
                        case 0: widget->setMarginTop(margin); break;
                        case 1: widget->setMarginRight(margin); break;
                        case 2: widget->setMarginBottom(margin); break;
                        default: widget->setMarginLeft(margin); break;
                    }
                });
                break;
            }
            case 4:
                change("show or hide " + id, [&](const UIWidgetPtr& parent) {
                    const UIWidgetPtr widget = parent->getChildById(id);
                    widget->setVisible(!widget->isExplicitlyVisible());
                });
                break;
            case 5: {
                // To an id some anchors may name already, or to one of its own;
                // never to one another child has.
                const std::string newId =
                    random(0, 1) == 0 ? fmt::format("g{}", random(0, 2)) : fmt::format("r{}", serial);
                if (tested->getChildById(newId) || cyclic(order(), nullptr, Fw::AnchorNone, {}, picked, newId))
                    break;
                change("rename " + id + " to " + newId,
                       [&](const UIWidgetPtr& parent) { parent->getChildById(id)->setId(newId); });
                break;
            }
            case 6: {
                // A child that sizes itself wants another height, and meets
                // its handler as the parent's new height moves it.
                std::vector<std::string> sizing;
                for (const UIWidgetPtr& child : tested->getChildrenList()) {
                    if (std::dynamic_pointer_cast<SelfSizingWidget>(child))
                        sizing.push_back(child->getId());
                }
                if (sizing.empty())
                    break;
                const std::string sized = sizing[static_cast<size_t>(random(0, static_cast<int>(sizing.size()) - 1))];
                const int32_t wanted = random(4, 40);
                const int32_t height = random(150, 250);
                change(fmt::format("{} wants a height of {}, the parent's is {}", sized, wanted, height),
                       [&](const UIWidgetPtr& parent) {
                           std::static_pointer_cast<SelfSizingWidget>(parent->getChildById(sized))->wantedHeight =
                               wanted;
                           parent->setHeight(height);
                       });
                break;
            }
            default:
                after.push_back(picked);
                if (!cyclic(after))
                    change("move " + id + " to the end", [&](const UIWidgetPtr& parent) {
                        parent->moveChildToIndex(parent->getChildById(id), static_cast<int32_t>(parent->getChildCount()));
                    });
                break;
        }
    }

    void runAnchorChanges(uint32_t seed, int steps)
    {
        generator.seed(seed);
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE(fmt::format("seed {} step {}", seed, step));
            const int kind = random(0, 9);
            if (kind < 3)
                addRandomChild(step);
            else if (kind < 7)
                addRandomAnchor();
            else
                changeRandomChild(step);
            if (HasFatalFailure())
                return;
        }
    }

    void destroyTwins()
    {
        tested->destroy();
        reference->destroy();
        for (const UIWidgetPtr& widget : selfSizing) {
            if (!widget->isDestroyed())
                widget->destroy();
        }
        selfSizing.clear();
    }

    UIWidgetPtr tested;
    UIWidgetPtr reference;
    bool html = false;
    std::mt19937 generator;
    std::vector<UIWidgetPtr> selfSizing;
};

}

// Plain widgets, and widgets built from HTML, whose line rules read their siblings.
TEST_F(LayoutChangeTest, AnchoredChildrenSitWhereAWholePassPutsThem)
{
    for (const bool onHtml : {false, true}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(onHtml ? "HTML" : "plain");
            makeTwins([] { return nullptr; }, onHtml);
            runAnchorChanges(seed, 120);
            if (HasFatalFailure())
                return;
            destroyTwins();
        }
    }
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

// Boxes, some fitting the parent to their children: children added one by
// one, and many at once by work of the poll (past the fits a layout may ask
// for in a poll), inserted, removed, shown and hidden, given margins, resized
// by the test and by their own handlers.
TEST_F(LayoutChangeTest, BoxChildrenSitWhereAWholePassPutsThem)
{
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        generator.seed(seed);
        const bool vertical = seed % 2 == 0;
        const bool fromEnd = seed % 4 >= 2;
        const bool fit = seed % 3 != 1;
        const int spacing = random(-2, 5);
        makeTwins(
            [&]() -> UILayoutPtr {
                std::shared_ptr<UIBoxLayout> box;
                if (vertical) {
                    const auto layout = std::make_shared<UIVerticalLayout>(nullptr);
                    layout->setAlignBottom(fromEnd);
                    box = layout;
                } else {
                    const auto layout = std::make_shared<UIHorizontalLayout>(nullptr);
                    layout->setAlignRight(fromEnd);
                    box = layout;
                }
                box->setSpacing(static_cast<int8_t>(spacing));
                box->setFitChildren(fit);
                return box;
            },
            false);
        for (int step = 0; step < 120; ++step) {
            SCOPED_TRACE(fmt::format("seed {} step {}", seed, step));
            const int kind = random(0, 12);
            const int count = static_cast<int>(tested->getChildCount());
            const std::string id = fmt::format("c{}", step);
            const Rect rect(random(0, 50), random(0, 50), random(2, 30), random(2, 30));
            const std::array<int32_t, 4> margins{random(-2, 5), random(-2, 5), random(-2, 5), random(-2, 5)};
            const bool fixed = random(0, 2) == 0;
            const bool hidden = random(0, 5) == 0;
            // Only a child of fixed size sizes itself: the box sets the others' height.
            const int32_t wantedHeight = fixed && random(0, 2) == 0 ? random(2, 30) : -1;
            const int index = count > 0 ? random(1, count) : 1;
            const std::string picked = count > 0 ? tested->getChildrenList()[static_cast<size_t>(index - 1)]->getId() : "";
            const auto add = [&](const UIWidgetPtr& parent, const std::string& childId) {
                const UIWidgetPtr widget = newChild(childId, rect, margins, DisplayType::Inline, wantedHeight);
                widget->setFixedSize(fixed);
                widget->setVisible(!hidden);
                parent->addChild(widget);
            };
            if (kind < 4 || count == 0) {
                change("add " + id, [&](const UIWidgetPtr& parent) { add(parent, id); });
            } else if (kind < 5 && count < 60) {
                const int many = random(17, 40);
                change(
                    fmt::format("add {} children from {} by work of the poll", many, id),
                    [&](const UIWidgetPtr& parent) {
                        g_dispatcher.addEvent([&add, parent, id, many] {
                            for (int i = 0; i < many; ++i)
                                add(parent, fmt::format("{}.{}", id, i));
                        });
                    },
                    true);
            } else if (kind < 6) {
                change(fmt::format("insert {} at {}", id, index), [&](const UIWidgetPtr& parent) {
                    parent->insertChild(index, newChild(id, rect, margins, DisplayType::Inline));
                });
            } else if (kind < 8) {
                change("remove " + picked,
                       [&](const UIWidgetPtr& parent) { parent->removeChild(parent->getChildById(picked)); });
            } else if (kind < 9) {
                change("show or hide " + picked, [&](const UIWidgetPtr& parent) {
                    const UIWidgetPtr widget = parent->getChildById(picked);
                    widget->setVisible(!widget->isExplicitlyVisible());
                });
            } else if (kind < 10) {
                change(fmt::format("margins of {}", picked), [&](const UIWidgetPtr& parent) {
                    const UIWidgetPtr widget = parent->getChildById(picked);
                    widget->setMarginTop(margins[0]);
                    widget->setMarginRight(margins[1]);
                    widget->setMarginBottom(margins[2]);
                    widget->setMarginLeft(margins[3]);
                });
            } else {
                change(
                    "resize " + picked,
                    [&](const UIWidgetPtr& parent) {
                        parent->getChildById(picked)->resize(rect.getWidth(), rect.getHeight());
                    },
                    true);
            }
            if (HasFatalFailure())
                return;
        }
        destroyTwins();
    }
}

// Adding n anchored widgets one by one places each a few times, not once for
// every anchor added after it.
TEST_F(LayoutChangeTest, AddingAnchoredWidgetsPlacesEachAFewTimes)
{
    constexpr int Count = 300;
    const struct
    {
        const char* name;
        std::function<void(const UIWidgetPtr& widget, int i)> anchor;
        int32_t lastX;
    } cases[] = {
        {"on the parent",
         [](const UIWidgetPtr& widget, int i) {
             widget->setMarginLeft(i % 20);
             widget->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
             widget->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
         },
         (Count - 1) % 20},
        {"in a chain",
         [](const UIWidgetPtr& widget, int i) {
             widget->addAnchor(Fw::AnchorTop, i == 0 ? "parent" : "prev", i == 0 ? Fw::AnchorTop : Fw::AnchorBottom);
             widget->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
             widget->addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
         },
         0},
        {"each on the one before by id",
         [](const UIWidgetPtr& widget, int i) {
             widget->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
             if (i > 0)
                 widget->addAnchor(Fw::AnchorTop, fmt::format("n{}", i - 1), Fw::AnchorBottom);
         },
         0},
    };
    for (const auto& c : cases) {
        const UIWidgetPtr parent = make("p");
        parent->setRect({0, 0, 100, 10000});
        const auto layout = std::make_shared<CountingAnchorLayout>(nullptr);
        parent->setLayout(layout);
        for (int i = 0; i < Count; ++i) {
            const UIWidgetPtr widget = make(fmt::format("n{}", i));
            widget->resize(10, 5);
            parent->addChild(widget);
            c.anchor(widget, i);
        }
        EXPECT_LE(layout->placements, 3 * Count) << c.name;
        poll();
        EXPECT_LE(layout->placements, 4 * Count) << c.name << ", with the pass at the end of the poll";
        EXPECT_EQ(parent->getLastChild()->getX(), c.lastX) << c.name;
        parent->destroy();
    }
}

// A child whose layout handler sets its own height as it is placed sits where
// a whole pass puts it, and so does the sibling anchored to it: placed by a
// whole pass (the parent grew) or by a partial one (its margin changed).
TEST_F(LayoutChangeTest, AChildThatResizesItselfAsItIsPlacedSitsWhereAWholePassPutsIt)
{
    const struct
    {
        const char* name;
        Fw::AnchorEdge edge;
        std::function<void(const UIWidgetPtr& parent, const UIWidgetPtr& sizing)> change;
        Rect placed;
    } cases[] = {
        {"on the parent's bottom, the parent grown", Fw::AnchorBottom,
         [](const UIWidgetPtr& parent, const UIWidgetPtr&) { parent->setHeight(200); }, Rect(0, 160, 10, 40)},
        {"on the parent's centre, the parent grown", Fw::AnchorVerticalCenter,
         [](const UIWidgetPtr& parent, const UIWidgetPtr&) { parent->setHeight(200); }, Rect(0, 80, 10, 40)},
        {"on the parent's bottom, its margin changed", Fw::AnchorBottom,
         [](const UIWidgetPtr&, const UIWidgetPtr& sizing) { sizing->setMarginBottom(5); }, Rect(0, 55, 10, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr parent = make("p");
        parent->setRect({0, 0, 100, 100});
        const auto sizing = std::make_shared<SelfSizingWidget>();
        sizing->setId("s");
        sizing->setLayout(std::make_shared<UIAnchorLayout>(nullptr));
        sizing->resize(10, 10);
        parent->addChild(sizing);
        sizing->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        sizing->addAnchor(c.edge, "parent", c.edge);
        const UIWidgetPtr follower = make("f");
        follower->resize(10, 10);
        parent->addChild(follower);
        follower->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        follower->addAnchor(Fw::AnchorBottom, "s", Fw::AnchorTop);

        sizing->wantedHeight = 40;
        c.change(parent, sizing);
        EXPECT_EQ(sizing->getRect(), c.placed);
        EXPECT_EQ(follower->getRect(), Rect(0, c.placed.y1 - 9, 10, 10)) << "its bottom on the top";
        const std::vector<Rect> placed = rectsOf(parent);
        EXPECT_EQ(rectsAfterAWholePass(parent), placed);
        poll();
        EXPECT_EQ(rectsOf(parent), placed);
        parent->destroy();
    }
}

// Renaming a child places the siblings anchored to its new id and to its old
// one, as a whole pass would.
TEST_F(LayoutChangeTest, RenamingAChildPlacesTheSiblingsAnchoredToEitherId)
{
    const UIWidgetPtr parent = make("p");
    parent->setRect({0, 0, 100, 100});
    const auto add = [&](const std::string& id, const std::string& topTarget, Fw::AnchorEdge topEdge, int32_t margin) {
        const UIWidgetPtr widget = make(id);
        widget->resize(10, 10);
        widget->setMarginTop(margin);
        parent->addChild(widget);
        widget->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        widget->addAnchor(Fw::AnchorTop, topTarget, topEdge);
        return widget;
    };
    const UIWidgetPtr x = add("x", "parent", Fw::AnchorTop, 30);
    const UIWidgetPtr y = add("y", "parent", Fw::AnchorTop, 70);
    const UIWidgetPtr toNew = add("toNew", "n", Fw::AnchorBottom, 0);
    const UIWidgetPtr toX = add("toX", "x", Fw::AnchorBottom, 0);
    ASSERT_EQ(toNew->getY(), 0) << "no sibling is named n yet";
    ASSERT_EQ(toX->getY(), 39);

    const struct
    {
        const char* name;
        std::function<void()> change;
        int32_t toNewY;
        int32_t toXY;
    } steps[] = {
        {"x renamed n", [&] { x->setId("n"); }, 39, 39},
        {"n moved", [&] { x->setMarginTop(50); }, 59, 39},
        {"y renamed x", [&] { y->setId("x"); }, 59, 79},
        {"n renamed back to x",
         [&] {
             y->setId("y");
             x->setId("x");
         },
         59, 59},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(toNew->getY(), step.toNewY);
        EXPECT_EQ(toX->getY(), step.toXY);
        const std::vector<Rect> placed = rectsOf(parent);
        EXPECT_EQ(rectsAfterAWholePass(parent), placed);
    }
}

// A fit-children layout that gains more children in one poll than it may ask
// the parent for sizes in a poll ends at the size that fits them all.
TEST_F(LayoutChangeTest, AFitThatGainsManyChildrenInOnePollFitsThemAll)
{
    const struct
    {
        const char* name;
        std::function<UILayoutPtr()> layout;
        bool vertical;
    } cases[] = {
        {"vertical box",
         [] {
             const auto box = std::make_shared<UIVerticalLayout>(nullptr);
             box->setFitChildren(true);
             return box;
         },
         true},
        {"horizontal box",
         [] {
             const auto box = std::make_shared<UIHorizontalLayout>(nullptr);
             box->setFitChildren(true);
             return box;
         },
         false},
        {"grid of one column",
         [] {
             const auto grid = std::make_shared<UIGridLayout>(nullptr);
             grid->setCellSize({10, 10});
             grid->setNumColumns(1);
             grid->setFitChildren(true);
             return grid;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr parent = make("p");
        parent->setRect({0, 0, 10, 10});
        parent->setLayout(c.layout());
        poll();
        // Added by work of the poll, as by a script's handler.
        g_dispatcher.addEvent([&] {
            for (int i = 0; i < 40; ++i) {
                const UIWidgetPtr widget = make(fmt::format("c{}", i));
                widget->resize(10, 10);
                parent->addChild(widget);
            }
        });
        poll();
        EXPECT_EQ(c.vertical ? parent->getHeight() : parent->getWidth(), 400);
        const std::vector<Rect> placed = rectsOf(parent);
        rectsAfterAWholePass(parent);
        poll();
        EXPECT_EQ(rectsOf(parent), placed);
        parent->destroy();
    }
}
