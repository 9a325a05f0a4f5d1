// A hover toggle on a widget whose style has 30 keys and 4 state rules,
// against the same final values put through the widget's own setters.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaBindings.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/ui/UIWidget.h"
#include "support/AlternatingRounds.h"
#include "support/BenchLuaState.h"

namespace {

// The loops on both sides run to this count and it is also handed to compareInRounds, so the two
// sides do equal work. A round is 200 setState calls against 1,200 setter calls.
constexpr int TogglesPerRound = 100;

// The hover rule overrides four of the base keys, and the benchmark repeats those four values and
// their base counterparts as constants; a change here has to be made there too. The widget is
// never disabled, so $!disabled holds in both states, while $pressed and $checked stay unmet.
constexpr const char* ButtonStyle = R"(Button
  color: #dfdfdf
  background-color: #202020
  opacity: 1
  border-width: 1
  border-color: #101010
  icon-color: white
  image-color: white
  padding: 2 4 2 4
  margin-top: 1
  margin-bottom: 1
  text-offset: 0 1
  text-align: center
  focusable: true
  phantom: false
  draggable: false
  image-clip: 0 0 22 23
  image-border: 3
  icon-align: left
  icon-offset: 2 0
  rotation: 0
  clipping: false
  background-offset: 0 0
  min-width: 20
  min-height: 16
  text-wrap: false
  text-overflow-length: 0
  border-draw-order: 0
  image-draw-order: 0
  icon-draw-order: 0
  text-draw-order: 0
  $hover:
    color: #ffffff
    background-color: #303030
    border-color: #808080
    image-clip: 0 23 22 23
  $pressed:
    color: #c0c0c0
    image-clip: 0 46 22 23
  $!disabled:
    icon-color: #ffffffff
    image-color: #ffffffff
  $checked:
    border-color: #ffff00
    text-offset: 1 2
)";

void BM_StyleHoverToggle(benchmark::State& state)
{
    // Declared first, so it is destroyed last, after the style node and both widgets.
    BenchState lua;
    g_lua.registerClass<UIWidget, LuaObject>();
    std::istringstream in(ButtonStyle);
    const ZRMLNodePtr style = ZRMLDocument::parse(in, "/bench/button.zrui", {})->getChildren().front();
    const auto styled = std::make_shared<UIWidget>();
    styled->setStyleFromNode(style);
    // Gets no style, so its side of the comparison has no rules to evaluate.
    const auto direct = std::make_shared<UIWidget>();

    // Built ahead of the rounds, so the setters' side does not pay for reading colour strings.
    const Color hoverColor("#ffffff");
    const Color hoverBackground("#303030");
    const Color hoverBorder("#808080");
    const Rect hoverClip(0, 23, 22, 23);
    const Color baseColor("#dfdfdf");
    const Color baseBackground("#202020");
    const Color baseBorder("#101010");
    const Rect baseClip(0, 0, 22, 23);
    const Color white("#ffffffff");

    // The ratio is held to 4.0: a styled toggle may cost four times the bare setters.
    bench::compareInRounds(
        state, "style hover toggle / the same values through the setters", 4.0, TogglesPerRound,
        [&] {
            // Leaving hover in the same pass makes every setState a real change and ends each
            // round in the state it began with.
            for (int i = 0; i < TogglesPerRound; ++i) {
                styled->setState(Fw::HoverState, true);
                styled->setState(Fw::HoverState, false);
            }
            benchmark::DoNotOptimize(styled->getColor().getRgba());
        },
        [&] {
            // What the two recomputations apply: the rule's keys and the
            // always-holding rule's, then the base values and that rule again.
            for (int i = 0; i < TogglesPerRound; ++i) {
                direct->setColor(hoverColor);
                direct->setBackgroundColor(hoverBackground);
                direct->setBorderColor(hoverBorder);
                direct->setImageClip(hoverClip);
                direct->setIconColor(white);
                direct->setImageColor(white);
                // The way back to the unhovered look: the four base values, then white again for
                // icon and image.
                direct->setColor(baseColor);
                direct->setBackgroundColor(baseBackground);
                direct->setBorderColor(baseBorder);
                direct->setImageClip(baseClip);
                direct->setIconColor(white);
                direct->setImageColor(white);
            }
            benchmark::DoNotOptimize(direct->getColor().getRgba());
        });
    styled->destroy();
    direct->destroy();
    // The geometry notifications the style asked for, when another benchmark
    // started the dispatcher: none may outlive this one.
    g_dispatcher.poll();
}

}

BENCHMARK(BM_StyleHoverToggle)->Unit(benchmark::kMicrosecond);
