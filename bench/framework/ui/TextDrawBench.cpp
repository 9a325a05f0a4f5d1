// An unchanged frame of 300 labels drawn into the interface's draw pool
// through the widgets' pool target, against adding the same quads, kept in
// coordinate buffers, to that pool directly. No label may rebuild its quads.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/EventDispatcher.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FontManager.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "framework/ui/UIWidget.h"
#include "support/AlternatingRounds.h"
#include "support/FixedAdvanceFont.h"
#include "support/InterfacePool.h"

namespace {

constexpr int LabelCount = 300;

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
    g_drawPool.init(0, -1, -1);
    UIPoolDrawTarget target;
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

    // The reference's cache: a copy of each label's quads.
    std::vector<CoordsBuffer> buffers;
    for (const auto& label : labels)
        buffers.push_back(label->getTextCoords());
    const TexturePtr& glyphs = g_fonts.getDefaultWidgetFont()->getTexture();

    const uint64_t rebuilds = UIWidget::textQuadRebuilds();
    const auto drawLabels = [&] {
        for (const auto& label : labels)
            label->drawText(label->getRect());
    };
    const auto addBuffers = [&] {
        for (size_t i = 0; i < labels.size(); ++i)
            g_drawPool.addTexturedCoordsBuffer(glyphs, nullptr, buffers[i], labels[i]->getColor());
    };
    bench::compareInRounds(
        state, "unchanged frame of 300 labels into the pool / their cached buffers added directly", 1.2,
        LabelCount, [&] { bench::prepareInterface(drawLabels); }, [&] { bench::prepareInterface(addBuffers); });
    bench::prepareInterface(drawLabels);
    const int drawn = bench::publishedVertices();
    bench::prepareInterface(addBuffers);
    if (drawn == 0 || drawn != bench::publishedVertices())
        state.SkipWithError("the labels did not record their quads");
    if (UIWidget::textQuadRebuilds() != rebuilds)
        state.SkipWithError("an unchanged frame rebuilt glyph quads");

    for (const auto& label : labels)
        label->destroy();
    labels.clear();
    // The geometry notifications the labels asked for: none may outlive this.
    g_dispatcher.poll();
    g_fonts.setDefaultWidgetFont(previousFont);
    UIDrawTarget::install(nullptr);
    g_drawPool.terminate();
    if (ownState)
        g_lua.terminate();
}

}

BENCHMARK(BM_UnchangedLabelFrame)->Unit(benchmark::kMicrosecond);
