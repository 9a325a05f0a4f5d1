#include "support/WidgetTest.h"

#include "framework/modules/ModuleManager.h"
#include "support/FrameClock.h"
#include "support/LogCapture.h"

// Auto-reload cannot be switched off again, so this suite runs alone.
namespace {

class UIManagerReferenceCheckTest : public WidgetTest
{
protected:
    // Two widgets under the root, one also held by a script; both destroyed.
    void destroyPair()
    {
        const auto held = std::make_shared<UIWidget>();
        const auto dropped = std::make_shared<UIWidget>();
        held->setId("held");
        dropped->setId("dropped");
        g_ui.getRootWidget()->addChild(held);
        g_ui.getRootWidget()->addChild(dropped);
        setGlobal("keep", held);
        held->destroy();
        dropped->destroy();
    }

    // Lets the check's two steps come due.
    static void runChecks()
    {
        g_clock.update();
        const int64_t start = g_clock.millis();
        advanceFrameClockTo(start + 1000);
        poll();
        advanceFrameClockTo(start + 1001);
        poll();
    }
};

}

TEST_F(UIManagerReferenceCheckTest, DestroyedWidgetsStillReferencedAreReportedOnlyUnderAutoReload)
{
    {
        LogCapture log;
        destroyPair();
        runChecks();
        EXPECT_EQ(log.count("destroyed but still have"), 0);
    }

    g_modules.enableAutoReload();
    LogCapture log;
    destroyPair();
    runChecks();
    EXPECT_EQ(log.texts(), (Strings{"Widget 'held' destroyed but still have 1 reference(s) left"}));

    // A script that lets go in time is not reported.
    destroyPair();
    run("keep = nil");
    runChecks();
    EXPECT_EQ(log.count("destroyed but still have"), 1);
}
