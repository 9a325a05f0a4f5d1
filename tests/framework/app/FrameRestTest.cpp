// The main loop's frame at rest: an unchanged screen is neither drawn nor
// swapped, and whatever changes it is drawn in the next frame. Both loops'
// shares of a frame are stepped by hand on the frame clock the test moves. The
// application starts once per process, so the scenario runs in a fresh copy of
// this test program and reports a broken expectation through its exit status.
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Image.h"
#include "framework/lua/LuaInterface.h"
#include "framework/platform/InputEvent.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIDrawTarget.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UITextEdit.h"
#include "framework/ui/UIWidget.h"
#include "support/FrameClock.h"
#include "support/InterfaceOnlyDrawEvents.h"

#include "ScenarioExpect.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One frame of both loops, in the order they meet: the main poll, the logic
// poll and its preparation, the main thread's draw. True when it drew.
bool stepFrame()
{
    g_app.mainPoll();
    g_app.poll();
    g_app.prepareFrame();
    return g_app.drawFrame();
}

// Steps until a frame draws nothing; false when the screen never settles.
bool settle()
{
    for (int i = 0; i < 20; ++i) {
        if (!stepFrame())
            return true;
    }
    return false;
}

// Shows a picture once it has landed, as a widget does with a texture built
// elsewhere: nothing repaints it, the landing only asks for a recheck.
class LandingPicture final : public UIWidget
{
public:
    void drawSelf(DrawPoolType pane) override
    {
        UIWidget::drawSelf(pane);
        if (landed)
            UIDrawTarget::get().addFilledRect(Rect(getRect().getTopLeft(), Size(8, 8)), Color(20, 200, 20, 255));
    }
    bool landed = false;
};

std::shared_ptr<AnimatedTexture> twoFrameAnimation(uint16_t delay)
{
    std::vector<ImagePtr> frames;
    for (const uint8_t red : {200, 40}) {
        const std::vector<uint8_t> pixels = {red, 10, 10, 255, red, 10, 10, 255, red, 10, 10, 255, red, 10, 10, 255};
        frames.push_back(std::make_shared<Image>(Size(2, 2), 4, pixels.data()));
    }
    return std::make_shared<AnimatedTexture>(Size(2, 2), frames, std::vector<uint16_t>{delay, delay}, 0);
}

int restScenario()
{
    g_resources.init("prog");
    g_app.init({"prog"}, std::make_unique<GraphicalApplicationContext>(32, std::make_shared<InterfaceOnlyDrawEvents>()));
    g_window.show();

    const UIWidgetPtr& root = g_ui.getRootWidget();
    auto panel = std::make_shared<UIWidget>();
    root->addChild(panel);
    panel->setRect(Rect(10, 10, 100, 40));
    panel->setBackgroundColor(Color(40, 40, 40, 255));
    auto field = std::make_shared<UITextEdit>();
    root->addChild(field);
    field->setRect(Rect(10, 60, 200, 20));
    field->setCursorVisible(false);
    root->focusChild(field, Fw::ActiveFocusReason);
    g_lua.registerClass<LandingPicture, UIWidget>();
    auto picture = std::make_shared<LandingPicture>();
    root->addChild(picture);
    picture->setRect(Rect(120, 10, 20, 20));

    expect(stepFrame(), "the first frame is drawn");
    expect(settle(), "an unchanged screen comes to rest");
    expect(!stepFrame() && !stepFrame(), "at rest no frame is drawn");
    // Its refresh delay over, the unchanged interface is prepared again and
    // still not drawn.
    advanceFrameClockTo(g_clock.millis() + 1000);
    expect(g_drawPool.get(FOREGROUND_UI)->canRepaint(), "the refresh delay is over");
    expect(!stepFrame() && !stepFrame(), "an unchanged interface prepared again is not drawn");

    // Far beyond the time the steps take on the wall clock, which the polls
    // sample too: only the test's own moves of the frame clock reach them.
    constexpr int Delay = 60000;
    const auto advance = [] { advanceFrameClockTo(g_clock.millis() + Delay); };
    std::shared_ptr<AnimatedTexture> animation;
    struct Change
    {
        const char* name;
        std::function<void()> before; // at rest; nothing drawn after it yet
        std::function<void()> cause;  // the next frame draws what it changed
    };
    const Change changes[] = {
        {"input", nullptr,
         [&] {
             InputEvent event;
             event.reset(Fw::KeyTextInputEvent);
             event.keyText = "a";
             g_app.inputEvent(event);
         }},
        {"a scheduled event",
         [&] { g_dispatcher.scheduleEvent([&] { panel->setBackgroundColor(Color(200, 40, 40, 255)); }, Delay); },
         advance},
        {"a texture landing", nullptr,
         [&] {
             picture->landed = true;
             g_drawPool.recheck(FOREGROUND_UI);
         }},
        // The texture manager's poll steps every animation it holds.
        {"an animation phase",
         [&] {
             animation = twoFrameAnimation(Delay);
             animation->upload();
             animation->updateAnimation();
         },
         [&] {
             advance();
             animation->updateAnimation();
         }},
    };
    for (const Change& change : changes) {
        const std::string name = change.name;
        if (change.before) {
            change.before();
            expect(settle(), name + ": the screen comes to rest before the change");
        }
        change.cause();
        expect(stepFrame(), name + ": drawn in the next frame");
        expect(settle(), name + ": the screen comes to rest after it");
    }
    expect(field->getText() == "a", "the input reached the focused field");

    g_app.terminate();
    g_app.shutdown();
    std::fprintf(stderr, "scenario passed\n");
    return 0;
}

TEST(FrameRest, AnUnchangedScreenIsNotDrawnAndEveryChangeIsDrawnInTheNextFrame)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "needs a display (Xvfb)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(restScenario()), testing::ExitedWithCode(0), "scenario passed");
}

}
