// An unchanged frame of 300 labels: each hands its cached glyph quads to the
// draw target, against appending the same quads to that target's buffer
// directly. No label may rebuild its quads.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/EventDispatcher.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/FontManager.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIWidget.h"
#include "support/AlternatingRounds.h"
#include "support/FixedAdvanceFont.h"

namespace {

constexpr int LabelCount = 300;

// Stands in for the interface's pool: every quad goes into one buffer.
class AppendingTarget : public UIDrawTarget
{
public:
    void addTexturedQuads(const TexturePtr&, const std::vector<TexturedQuad>& quads, const Color&) override
    {
        for (const TexturedQuad& quad : quads)
            buffer.addRect(quad.dest, quad.src);
    }
    CoordsBuffer buffer{1 << 16};
};

class Label : public UIWidget
{
public:
    using UIWidget::drawText;
};

void BM_UnchangedLabelFrame(benchmark::State& state)
{
    // Widgets reach their script class when they change; other benchmarks in
    // this run may have left a state open without it.
    const bool ownState = !g_lua.hasState();
    if (ownState)
        g_lua.init();
    g_lua.registerClass<UIWidget, LuaObject>();
    g_lua.registerClass<Label, UIWidget>();
    AppendingTarget target;
    UIDrawTarget::install(&target);
    const BitmapFontPtr previousFont = g_fonts.getDefaultWidgetFont();
    g_fonts.setDefaultWidgetFont(fixedAdvanceFont());

    std::vector<std::shared_ptr<Label>> labels;
    for (int i = 0; i < LabelCount; ++i) {
        auto label = std::make_shared<Label>();
        label->setRect(Rect(0, 12 * i, 200, 12));
        label->setText("Label number " + std::to_string(i));
        label->drawText(label->getRect()); // the quads are built once, here
        labels.push_back(std::move(label));
    }

    const uint64_t rebuilds = UIWidget::textQuadRebuilds();
    bench::compareInRounds(
        state, "unchanged frame of 300 labels / their cached quads added directly", 1.2, LabelCount,
        [&] {
            target.buffer.clear();
            for (const auto& label : labels)
                label->drawText(label->getRect());
            benchmark::DoNotOptimize(target.buffer.size());
        },
        [&] {
            target.buffer.clear();
            for (const auto& label : labels)
                target.addTexturedQuads(nullptr, label->getTextQuads(), Color::white);
            benchmark::DoNotOptimize(target.buffer.size());
        });
    if (UIWidget::textQuadRebuilds() != rebuilds)
        state.SkipWithError("an unchanged frame rebuilt glyph quads");

    for (const auto& label : labels)
        label->destroy();
    labels.clear();
    // The geometry notifications the labels asked for: none may outlive this.
    g_dispatcher.poll();
    g_fonts.setDefaultWidgetFont(previousFont);
    UIDrawTarget::install(nullptr);
    if (ownState)
        g_lua.terminate();
}

}

BENCHMARK(BM_UnchangedLabelFrame)->Unit(benchmark::kMicrosecond);
