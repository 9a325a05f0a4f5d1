// Inventory and container screens show many item slots at once. A frame of
// 200 slots with count texts, against binding the same frame buffers and
// drawing the same items and texts directly; and the step before each frame
// that keeps the slots' ids and colours on their items, against a loop that
// reads each item's id and colour.
#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/core/ClientLuaFunctions.h"
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/ui/UIItem.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/RenderedText.h"
#include "framework/lua/LuaBindings.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "support/AlternatingRounds.h"
#include "support/BenchLuaState.h"
#include "support/FixedAdvanceFont.h"
#include "support/InterfacePool.h"
#include "support/SpriteFileWriter.h"
#include "support/TemporaryDirectory.h"
#include "support/WorldTypes.h"

#include <array>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

// Last: Xlib's macros would break the headers above.
#include "support/GraphicsSession.h"

namespace {

constexpr int Slots = 200;
constexpr uint16_t Coin = 100;

// 200 slots of 34 x 34 in rows of 20 under the root, each a stack of coins
// of its own count, on types and sprites written for the run.
struct SlotScreen
{
    SlotScreen()
    {
        WorldTypes types;
        types.item(Coin, {{dat_code::Stackable}}, WorldTypes::patterns(4, 2));
        dir.write("world.dat", types.datFile());
        std::vector<std::optional<std::string>> sprites;
        for (int i = 0; i < 8; ++i)
            sprites.emplace_back(sprite_file::run(0, 32 * 32, sprite_file::solid(200, 160, 20 * i, 32 * 32)));
        dir.write("things.spr", sprite_file::sprFile(1, sprites, false));

        g_resources.init("bench_item_slots");
        g_resources.addSearchPath(dir.slashed());
        g_gameConfig.setLastSupportedVersion(1500);
        g_things.init();
        g_game.setClientVersion(WorldTypes::DatVersion);
        g_things.loadDat("/world.dat", g_game.getProfile());
        g_sprites.loadSpr("/things", g_game.getProfile());
        g_lua.registerClass<UIWidget, LuaObject>();
        // Adding a slot hands it to the scripts, which need its class.
        bindings::registerUIItem();
        g_drawPool.init(0, -1, -1);
        UIDrawTarget::install(&target);
        previousFont = g_fonts.getDefaultWidgetFont();
        g_fonts.setDefaultWidgetFont(fixedAdvanceFont());
        g_ui.init();
        g_ui.resize(Size(800, 400));

        for (int i = 0; i < Slots; ++i) {
            auto slot = std::make_shared<UIItem>();
            g_ui.getRootWidget()->addChild(slot);
            slot->setRect(Rect(36 * (i % 20), 36 * (i / 20), 34, 34));
            slot->setPadding(1);
            slot->setItemId(Coin);
            slot->setItemCount(1 + i * 331 % 20000);
            slots.push_back(slot);
        }
    }
    ~SlotScreen()
    {
        for (const UIItemPtr& slot : slots)
            slot->destroy();
        slots.clear();
        g_ui.terminate();
        // The events the slots left run while their class is still known.
        g_dispatcher.poll();
        g_fonts.setDefaultWidgetFont(previousFont);
        UIDrawTarget::install(nullptr);
        g_drawPool.terminate();
        g_sprites.unload();
        g_things.terminate();
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        g_resources.terminate();
    }

    TemporaryDirectory dir{"zrc-bench-slots"};
    BenchState lua;
    UIPoolDrawTarget target;
    BitmapFontPtr previousFont;
    std::vector<UIItemPtr> slots;
};

void BM_ItemSlotsFrame(benchmark::State& state)
{
    // The items' sprites are textures: the frame needs the graphics.
    if (!haveDisplay(state))
        return;
    GraphicsSession session;
    SlotScreen screen;
    g_ui.runPreDrawSteps();
    const auto drawSlots = [&] {
        for (const UIItemPtr& slot : screen.slots)
            slot->drawSelf(FOREGROUND_UI);
    };

    // The reference: the same buffers, items and count texts, laid out once;
    // a stack of one shows no count.
    std::vector<RenderedText> counts(Slots);
    std::vector<bool> counted(Slots);
    for (int i = 0; i < Slots; ++i) {
        counted[i] = screen.slots[i]->getItemCount() > 1;
        std::array<char, 24> text{};
        counts[i].setFont(g_fonts.getDefaultWidgetFont());
        counts[i].setAlign(Fw::AlignBottomRight);
        counts[i].setText({text.data(), UIItem::formatCount(screen.slots[i]->getItemCount(), text.data())});
    }
    const int sprite = g_gameConfig.getSpriteSize();
    const auto drawDirectly = [&] {
        for (int i = 0; i < Slots; ++i) {
            const UIItemPtr& slot = screen.slots[i];
            const ItemPtr& item = slot->getItem();
            g_drawPool.bindFrameBuffer(Size(sprite, sprite), Color::white);
            item->draw(Point(0, 0), true, nullptr);
            g_drawPool.getCurrentPool()->releaseFrameBuffer(slot->getPaddingRect(), 0);
            if (counted[i])
                counts[i].draw(slot->getRect(), Color(191, 191, 191, 255));
        }
    };

    bench::prepareInterface(drawSlots);
    const int widgetVertices = bench::publishedVertices();
    bench::prepareInterface(drawDirectly);
    if (bench::publishedVertices() != widgetVertices || widgetVertices == 0) {
        state.SkipWithError("the two frames do not draw the same");
        return;
    }
    bench::compareInRounds(
        state, "a frame of 200 item slots with counts / the same buffers, items and texts drawn directly", 1.3, Slots,
        [&] { bench::prepareInterface(drawSlots); }, [&] { bench::prepareInterface(drawDirectly); });
}
BENCHMARK(BM_ItemSlotsFrame)->Unit(benchmark::kMicrosecond);

void BM_ItemSlotsBeforeFrame(benchmark::State& state)
{
    SlotScreen screen;
    std::vector<ItemPtr> items;
    std::vector<int> ids;
    std::vector<Color> colours;
    for (const UIItemPtr& slot : screen.slots) {
        items.push_back(slot->getItem());
        ids.push_back(slot->getItemId());
        colours.push_back(slot->getColor());
    }
    int differ = 0;
    bench::compareInRounds(
        state, "the step before the frame over 200 slots / reading each item's id and colour", 2.0, Slots,
        [] { g_ui.runPreDrawSteps(); },
        [&] {
            for (size_t i = 0; i < items.size(); ++i) {
                differ += static_cast<int>(items[i]->getId()) != ids[i];
                differ += items[i]->getColor() != colours[i];
            }
            benchmark::DoNotOptimize(differ);
        });
    // A slot's item given another id is put back by the step.
    items[7]->setId(0);
    g_ui.runPreDrawSteps();
    if (items[7]->getId() != Coin || differ != 0)
        state.SkipWithError("the step did not keep the slots' ids");
}
BENCHMARK(BM_ItemSlotsBeforeFrame)->Unit(benchmark::kMicrosecond);

}
