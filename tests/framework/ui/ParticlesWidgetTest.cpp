// Particle effects drawn inside a widget: clipped to its padding rectangle,
// their origin at the reference position; the effects shared with the
// particle manager.
#include "framework/graphics/particles/ParticleDrawTarget.h"
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/ui/UIParticles.h"
#include "support/FrameClock.h"
#include "support/LogCapture.h"
#include "support/WidgetTest.h"

#include <sstream>

namespace {

// Draws a particle widget into a recording target and compares the ordered calls, then follows
// effects as they enter and leave both the widget's list and the manager's. The fixture loads one
// effect, "dot", into the shared manager for each test and destroys the widgets before terminating
// that manager. An effect is added first, then the clock moves and the manager is polled, and only
// then is anything drawn. Style text is parsed under an added "S" line, so its body must be
// indented to become that node's children.
ZRMLNodePtr style(const std::string& body)
{
    std::istringstream in("S\n" + body);
    return ZRMLDocument::parse(in, "/ui/particles.zrui", {})->getChildren().front();
}

// Records the widget's state calls and the particles' draws in one list.
class ParticleRecorder : public DrawRecorder, public ParticleDrawTarget
{
public:
    // Only one recorder may live at a time: the destructor installs null whatever is current, so
    // an older one going away would disconnect a newer one.
    ParticleRecorder() { ParticleDrawTarget::install(this); }
    ~ParticleRecorder() override { ParticleDrawTarget::install(nullptr); }
    ParticleRecorder(const ParticleRecorder&) = delete;
    ParticleRecorder& operator=(const ParticleRecorder&) = delete;

    void translate(float x, float y) override { calls.push_back(fmt::format("translate {},{}", x, y)); }
    // Receives the widget's background as well as untextured particles, so only the position in
    // the list tells them apart.
    void addFilledRect(const Rect& rect, const Color& color) override
    {
        DrawRecorder::addFilledRect(rect, color);
        calls.push_back("fill " + text(rect));
    }
    void addTexture(const Rect& rect, const TexturePtr&, const Color&) override
    {
        calls.push_back("particle " + text(rect));
    }
};

class ParticlesWidgetTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        g_lua.registerClass<UIParticles, UIWidget>();
        // Without velocity, acceleration or radius the single particle stays at 0,0, so its 4x4
        // square runs from -2,-2.
        std::istringstream in("Particle\n  name: dot\n  colors: #dc1e14\n  size: 4 4\n  velocity: 0\n"
                              "  acceleration: 0\n  position-radius: 0\n  duration: 100\n"
                              "Effect\n  name: dot\n  System\n    Emitter\n      position: 0 0\n"
                              "      burst-count: 1\n      particle-type: dot\n");
        g_particles.loadDocument(ZRMLDocument::parse(in, "/fx.zrps", {}));
    }
    void TearDown() override
    {
        for (const auto& widget : m_widgets)
            widget->destroy();
        m_widgets.clear();
        g_particles.terminate();
        WidgetTest::TearDown();
    }
    std::shared_ptr<UIParticles> particles()
    {
        auto widget = std::make_shared<UIParticles>();
        widget->setRect(Rect(10, 20, 100, 50));
        // Kept here so that TearDown destroys the widget even when an assertion ends the test
        // early.
        m_widgets.push_back(widget);
        return widget;
    }

private:
    std::vector<UIWidgetPtr> m_widgets;
};

}

TEST_F(ParticlesWidgetTest, EffectsAreDrawnClippedAtTheReferencePosition)
{
    const auto widget = particles();
    widget->setPaddingLeft(5);
    widget->setBackgroundColor(Color(0, 0, 255, 255));
    widget->addEffect("dot");
    ASSERT_EQ(widget->getEffects().size(), 1u);
    // Polled once before the loop, so every case draws the same particle state.
    advanceFrameClockTo(g_clock.millis() + 20);
    g_particles.poll();

    struct Case
    {
        PointF reference;
        std::string translation;
    };
    // Points scale the whole rectangle, not the padded one: 1,1 gives 10+100, 20+50. Both at -1
    // means the centre, in whole pixels; with only x at -1 it is an ordinary factor, 10-100 = -90.
    const Case cases[] = {
        {{-1.0f, -1.0f}, "translate 59,44"},
        {{0.0f, 0.0f}, "translate 10,20"},
        {{1.0f, 1.0f}, "translate 110,70"},
        {{-1.0f, 0.5f}, "translate -90,45"},
    };
    for (const Case& c : cases) {
        ParticleRecorder recorder;
        // A known clip beforehand shows in the last call that drawing restores it.
        recorder.clip = Rect(0, 0, 500, 500);
        widget->setReferencePos(c.reference);
        widget->drawSelf(FOREGROUND_UI);
        ASSERT_EQ(recorder.calls.size(), 7u);
        EXPECT_EQ(recorder.calls[0], "fill 10,20 100x50") << "the widget itself first";
        EXPECT_EQ(recorder.calls[1], "clip 15,20 95x50");
        EXPECT_EQ(recorder.calls[2], "push");
        EXPECT_EQ(recorder.calls[3], c.translation);
        EXPECT_EQ(recorder.calls[4], "fill -2,-2 4x4") << "the particle, around the origin";
        EXPECT_EQ(recorder.calls[5], "pop");
        EXPECT_EQ(recorder.calls[6], "clip 0,0 500x500");
    }
    ParticleRecorder recorder;
    widget->drawSelf(FOREGROUND_UI);
    widget->drawSelf(MAP);
    EXPECT_EQ(recorder.calls.size(), 7u) << "other pools draw nothing";
}

TEST_F(ParticlesWidgetTest, EffectsComeFromTheManagerAndLeaveIt)
{
    LogCapture log;
    const auto widget = particles();
    widget->addEffect("none");
    EXPECT_TRUE(widget->getEffects().empty());
    EXPECT_EQ(log.count(Fw::LogError, "Failed to create effect 'none': effect type not found"), 1);

    // The same name twice makes two separate effects.
    widget->addEffect("dot");
    widget->addEffect("dot");
    EXPECT_EQ(g_particles.getEffects().size(), 2u);
    // The old effects go even though the new name cannot be created.
    widget->setEffect("none");
    EXPECT_TRUE(widget->getEffects().empty());
    EXPECT_TRUE(g_particles.getEffects().empty()) << "cleared effects leave the manager";

    widget->applyStyle(style("  effect: dot\n  reference-pos: 0.25 0.5\n"));
    // Unlike setEffect, a style adds to what is there, and leaving out reference-pos keeps the
    // earlier value.
    widget->applyStyle(style("  effect: dot\n"));
    EXPECT_EQ(widget->getEffects().size(), 2u) << "each application adds one";
    EXPECT_EQ(widget->getReferencePos(), PointF(0.25f, 0.5f));
    widget->clearEffects();
    EXPECT_TRUE(g_particles.getEffects().empty());
}
