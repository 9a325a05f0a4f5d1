#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/Texture.h"
#include "support/AlternatingRounds.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Uneven advances, as a real face has them, and a line spacing.
BitmapFontPtr benchFont()
{
    BitmapFont::Glyphs glyphs;
    for (int code = 32; code < BitmapFont::GlyphCount; ++code) {
        glyphs.sizes[code] = Size(4 + code % 6, 12);
        glyphs.advances[code] = 4 + code % 6;
    }
    auto font = std::make_shared<BitmapFont>("bench");
    font->fill(std::make_shared<Texture>(), 12, 32, 0, Size(1, 2), glyphs);
    return font;
}

// Words of printable bytes, a line break now and then.
std::string benchText(size_t length)
{
    std::string text;
    for (size_t i = 0; text.size() < length; ++i)
        text += (i % 97 == 96) ? '\n' : (i % 7 == 6) ? ' ' : static_cast<char>('a' + i * 13 % 26);
    text.resize(length);
    return text;
}

}

// Every widget and map text is measured whenever it changes: one pass of
// table look-ups over the bytes, against a plain loop adding the same bytes'
// advances.
static void BM_CalculateTextSize(benchmark::State& state)
{
    const BitmapFontPtr font = benchFont();
    const std::string text = benchText(1000);
    const auto& advances = font->getGlyphAdvances();
    font->calculateTextSize(text); // grows the thread's lists once
    bench::compareInRounds(
        state, "calculateTextSize of 1,000 bytes / a loop adding their advances", bench::NoLimit, 1,
        [&] { return font->calculateTextSize(text); },
        [&] {
            int width = 0;
            for (const char c : text)
                width += advances[static_cast<uint8_t>(c)];
            return width;
        });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CalculateTextSize);

// Wrapping a long text into lines, against measuring the same text.
static void BM_WrapText(benchmark::State& state)
{
    const BitmapFontPtr font = benchFont();
    const std::string text = benchText(100 * 1024);
    const TextWrapOptions options;
    bench::compareInRounds(
        state, "wrapping 100 KiB of text / measuring it", bench::NoLimit, 1,
        [&] { return font->wrapText(text, 200, options); }, [&] { return font->calculateTextSize(text); });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WrapText);
