// The font layer's per-frame costs: shaping a run (a cache hit and a miss), shaping a line that
// needs fallback fonts, rasterising a glyph, and drawing the custom glyphs of one cell.
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/GlyphRasterizer.h"
#include "Vorlith/render/fonts/RunShaper.h"
#include "Vorlith/render/glyphs/BlockElements.h"
#include "Vorlith/render/glyphs/BoxDrawing.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace vorlith;

namespace {

// The lookup runs once, on the first call, and its result is kept for the whole run. When DejaVu
// Sans Mono is not found the generic monospace name is tried. That can fail too, so the result may
// be null and each benchmark tests it before use.
FontPtr monoFont()
{
    static const FontPtr font = [] {
        FontPtr f = FontLookup::shared().fontNamed("DejaVu Sans Mono", 13);
        return f ? f : FontLookup::shared().fontNamed("monospace", 13);
    }();
    return font;
}

const QString line = QStringLiteral("drwxr-xr-x  12 user staff   384 Dec 17 20:41 Vorlith/render/fonts");

void shapeRunCacheHit(benchmark::State& state)
{
    RunShaper shaper(FontLookup::shared());
    const FontPtr font = monoFont();
    if (!font) {
        state.SkipWithError("no monospaced font");
        return;
    }
    (void)shaper.shapeText(line, font, 0);
    // The untimed call above has already shaped this line with the same arguments, so even the
    // first timed iteration finds it in the cache.
    for (auto _ : state) {
        benchmark::DoNotOptimize(shaper.shapeText(line, font, 0));
    }
}
BENCHMARK(shapeRunCacheHit);

void shapeRunUncached(benchmark::State& state)
{
    RunShaper shaper(FontLookup::shared());
    const FontPtr font = monoFont();
    if (!font) {
        state.SkipWithError("no monospaced font");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(shaper.shapeUncached(line, font));
    }
    // Counts UTF-16 code units, 65 for this ASCII line, so the reported rate is characters shaped
    // per second.
    state.SetItemsProcessed(state.iterations() * line.size());
}
BENCHMARK(shapeRunUncached);

void shapeRunWithFallbacks(benchmark::State& state)
{
    RunShaper shaper(FontLookup::shared());
    const FontPtr font = monoFont();
    if (!font) {
        state.SkipWithError("no monospaced font");
        return;
    }
    // The five CJK characters take one UTF-16 unit each; the emoji lies outside the basic plane
    // and takes two, a surrogate pair.
    const QString mixed = QStringLiteral(u"build 漢字テスト ok \U0001F600 done");
    for (auto _ : state) {
        benchmark::DoNotOptimize(shaper.shapeUncached(mixed, font));
    }
}
BENCHMARK(shapeRunWithFallbacks);

void rasterizeGlyph(benchmark::State& state)
{
    // The null test comes before withPointSize, which would otherwise be called through a null
    // pointer.
    const FontPtr font = monoFont() ? monoFont()->withPointSize(26) : nullptr;
    if (!font) {
        state.SkipWithError("no monospaced font");
        return;
    }
    GlyphRasterizer rasterizer;
    // Glyph and bounds are looked up before the loop, so that only the rasterising is timed.
    const auto glyph = static_cast<uint16_t>(font->glyphForCodePoint('g'));
    const QRectF box = font->glyphBounds(glyph);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rasterizer.rasterize(*font, glyph, box));
    }
}
BENCHMARK(rasterizeGlyph);

void rasterizeBoxDrawingCell(benchmark::State& state)
{
    for (auto _ : state) {
        // U+256C is the double-line cross. No font is involved, so there is nothing to check
        // first.
        benchmark::DoNotOptimize(BoxDrawing::rasterize(0x256C, 18, 36, 2, 2));
    }
}
BENCHMARK(rasterizeBoxDrawingCell);

void rasterizeBlockElementCell(benchmark::State& state)
{
    for (auto _ : state) {
        // U+259F fills three of the cell's four quadrants.
        benchmark::DoNotOptimize(rasterizeBlockElement(0x259F, 18, 36, 2, false));
    }
}
BENCHMARK(rasterizeBlockElementCell);

} // namespace
