// Frames as the application prepares them: the interface's pool on a
// thread of its own while this thread draws the map, with a creature and an
// item that are on the map and in widgets at once, changed by the game
// between frames. Run under the thread sanitizer: no drawing writes a game
// object.
#include "ThingWidgetFixture.h"

#include "client/ui/UICreature.h"
#include "client/ui/UIItem.h"
#include "client/ui/UIMap.h"

#include <atomic>
#include <thread>

namespace {

// Counts the interface's draws without the lock a shared recorder would need:
// a lock between the two threads would hide the very races this loop is for.
class DrawCounter : public DrawObserver
{
public:
    void onDraw(const DrawPool&, const DrawMethod&, const DrawState&) override
    {
        draws.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<int> draws{0};
};

class WidgetFrameLoopTest : public ThingWidgetFixture
{
protected:
    void TearDown() override
    {
        g_drawPool.get(FOREGROUND_UI)->setDrawObserver(&recorder);
        g_client.setGameMapWidget(nullptr);
        // The frame's own copy of the map widget goes at the next frame's first question.
        g_client.canDrawPool(FOREGROUND_UI);
        ThingWidgetFixture::TearDown();
    }
};

TEST_F(WidgetFrameLoopTest, SharedThingsAreWrittenOnlyBeforeTheInterfaceIsDrawn)
{
    for (int x = 95; x <= 105; ++x)
        for (int y = 96; y <= 104; ++y)
            put({x, y, 7}, Grass);
    goOnline(center.offsetBy(-2, 0, 0));
    const CreaturePtr walker = being(1, Walker);
    g_map.addThing(walker, center.offsetBy(1, 0, 0), -1);
    const ItemPtr coins = Item::create(Coin);
    coins->setCount(40);
    g_map.addThing(coins, center, -1);

    // The root spans the frame, so the interface draws the widgets below.
    g_ui.getRootWidget()->setRect(Rect(0, 0, 640, 480));
    const auto map = make<UIMap>(Rect(0, 0, 480, 352));
    map->setId("gameMapPanel");
    map->setCameraPosition(center);
    const auto figure = make<UICreature>(Rect(500, 0, 40, 40));
    figure->setCreature(walker);
    figure->setOutfit(being(2, Walker)->getOutfit());
    figure->setImageColor(Color(255, 0, 0, 255));
    const auto slot = make<UIItem>(Rect(500, 50, 40, 40));
    slot->setItem(coins);
    slot->setColor(Color(0, 255, 0, 255));

    DrawCounter counter;
    g_drawPool.get(FOREGROUND_UI)->setDrawObserver(&counter);
    for (int frame = 0; frame < 30; ++frame) {
        // The game changes both things between frames.
        Outfit other = walker->getOutfit();
        other.setType(frame % 2 == 0 ? Statue : Walker);
        other.setHead(static_cast<uint8_t>(frame));
        walker->setOutfit(other);
        coins->setId(frame % 2 == 0 ? Crate : Coin);

        g_client.preloadFrame();
        g_client.canDrawPool(FOREGROUND_UI);
        ASSERT_TRUE(g_client.canDrawPool(MAP));
        g_ui.runPreDrawSteps();
        std::thread interface([] { g_drawPool.preDraw(FOREGROUND_UI, [] { g_ui.render(FOREGROUND_UI); }); });
        g_client.drawPool(MAP);
        interface.join();

        EXPECT_EQ(walker->getOutfit(), figure->getWidgetOutfit());
        EXPECT_EQ(coins->getId(), Coin);
        g_drawPool.get(FOREGROUND_UI)->takePublished();
        g_drawPool.get(MAP)->takePublished();
    }
    // The interface drew both widgets' things in every frame.
    EXPECT_GE(counter.draws.load(), 2 * 30);
    EXPECT_TRUE(walker->isMarked());
    EXPECT_EQ(coins->getColor(), Color(0, 255, 0, 255));
}

}
