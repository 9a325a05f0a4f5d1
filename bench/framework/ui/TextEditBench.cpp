// Typing into a large multi-line text edit: one key text at the end of
// 100 kB, from the key to the end of the layout, against placing the glyphs
// of the same text once; a plain string insert is reported beside it. An
// unchanged edit's draws are counted for selection rebuilds.
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Texture.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UITextEdit.h"
#include "support/AlternatingRounds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

BitmapFontPtr editFont()
{
    BitmapFont::Glyphs glyphs;
    for (int code = 32; code < BitmapFont::GlyphCount; ++code) {
        glyphs.sizes[code] = Size(4 + code % 6, 12);
        glyphs.advances[code] = 4 + code % 6;
        glyphs.textureCoords[code] = Rect((code % 16) * 10, (code / 16) * 12, 4 + code % 6, 12);
    }
    auto font = std::make_shared<BitmapFont>("edit-bench");
    font->fill(std::make_shared<Texture>(), 12, 32, 0, Size(1, 2), glyphs);
    return font;
}

// Lines of 80 bytes of words.
std::string editText(size_t length)
{
    std::string text;
    for (size_t i = 0; text.size() < length; ++i)
        text += (i % 81 == 80) ? '\n' : (i % 7 == 6) ? ' ' : static_cast<char>('a' + i * 13 % 26);
    text.resize(length);
    return text;
}

double nanosOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Sets up the font and the script class the edit needs, and takes them down.
struct EditBench
{
    EditBench()
    {
        if (ownState)
            g_lua.init();
        g_lua.registerClass<UIWidget, LuaObject>();
        g_lua.registerClass<UITextEdit, UIWidget>();
        g_fonts.setDefaultWidgetFont(font);
        edit = std::make_shared<UITextEdit>();
        edit->setMultiline(true);
        edit->setRect(Rect(0, 0, 600, 400));
        edit->setText(text);
        edit->setCursorPos(-1);
    }
    ~EditBench()
    {
        edit->destroy();
        g_fonts.setDefaultWidgetFont(savedFont);
        if (ownState)
            g_lua.terminate();
    }
    EditBench(const EditBench&) = delete;
    EditBench& operator=(const EditBench&) = delete;

    const bool ownState = !g_lua.hasState();
    const BitmapFontPtr savedFont = g_fonts.getDefaultWidgetFont();
    const BitmapFontPtr font = editFont();
    const std::string text = editText(100 * 1024);
    std::shared_ptr<UITextEdit> edit;
};

void BM_TextEditTypeAtEnd(benchmark::State& state)
{
    EditBench bench;
    std::vector<Point> positions;
    Size textSize;
    // The typed byte goes again outside the clock, so every round types into the same text.
    bench::compareTimedRounds(
        state, "text edit: a key at the end of 100 kB vs placeGlyphs of it", 6.0, 1,
        [&] {
            const double nanos = nanosOf([&] { bench.edit->onKeyText("x"); });
            bench.edit->removeCharacter(false);
            return nanos;
        },
        // With the text's box, as every layout needs it.
        [&] {
            return nanosOf([&] { bench.font->placeGlyphs(bench.text, Fw::AlignTopLeft, positions, &textSize); });
        });
}
BENCHMARK(BM_TextEditTypeAtEnd)->Unit(benchmark::kMicrosecond);

void BM_TextEditTypeAtEndBesideStringInsert(benchmark::State& state)
{
    EditBench bench;
    std::string copy = bench.text;
    bench::compareTimedRounds(
        state, "text edit: a key at the end of 100 kB vs a std::string insert", bench::NoLimit, 1,
        [&] {
            const double nanos = nanosOf([&] { bench.edit->onKeyText("x"); });
            bench.edit->removeCharacter(false);
            return nanos;
        },
        [&] {
            const double nanos = nanosOf([&] { copy.insert(copy.size(), 1, 'x'); });
            copy.pop_back();
            return nanos;
        });
}
BENCHMARK(BM_TextEditTypeAtEndBesideStringInsert)->Unit(benchmark::kMicrosecond);

void BM_TextEditUnchangedDraws(benchmark::State& state)
{
    EditBench bench;
    bench.edit->setSelection(10, 5000);
    bench.edit->drawSelf(FOREGROUND_UI);
    const uint64_t before = bench.edit->getSelectionRebuilds();
    int64_t draws = 0;
    for (auto _ : state) {
        bench.edit->drawSelf(FOREGROUND_UI);
        ++draws;
    }
    const uint64_t rebuilds = bench.edit->getSelectionRebuilds() - before;
    state.counters["rebuilds"] = static_cast<double>(rebuilds);
    // Any rebuild at all breaks the limit.
    bench::recordRatio("text edit: selection rebuilds per unchanged draw", static_cast<double>(rebuilds),
                       static_cast<double>(draws), 1e-9);
}
BENCHMARK(BM_TextEditUnchangedDraws)->Unit(benchmark::kMicrosecond);

}
