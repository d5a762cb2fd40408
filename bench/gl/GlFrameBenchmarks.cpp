// Frame time of the GL renderer at 200x50 cells (1600x800 pixels) on whatever GL the machine has
// (llvmpipe here), waiting for the GPU each frame: a full change, a one-line change and a
// scroll by one line. Beside it in the same run: the CPU half alone (draw data built into memory
// buffers) and a QPainter peer that fills the same backgrounds and draws each row's text with
// drawText. Then the atlas memory after 10,000 distinct CJK glyphs (gl-atlas/cjk10k), and the
// full change again with rows of printable ASCII drawn from the fonts' glyph tables and, in the
// same run, shaped like any other row (gl-plain/...).

#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/pipeline/ViewTerminal.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/tests/TestFonts.h"
#include "Vorlith/render/gl/GlTerminalRenderer.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

namespace {

using namespace vorlith;

// With the 8x16 pixel cells set in geometry() this grid gives the 1600x800 view. The escape
// sequences in change() name rows 25 and 50 outright, so they must follow if the row count
// changes.
constexpr int64_t cols = 200;
constexpr int64_t rows = 50;

// Fills every cell of the grid: 25 words of 8 cells a row, whose number k picks both the text and
// one of four styles. Row 0, word 0 is a coloured "w0......" in variant 0, and a plain "w7......"
// in variant 7, where k is 7 and 7 % 4 = 3.
std::string screen(int variant)
{
    std::string out;
    for (int64_t r = 0; r < rows; ++r) {
        // Each row is addressed by itself, counted from 1 as the terminal does, so the text needs
        // no line breaks and cannot scroll the screen.
        out += "\x1b[" + std::to_string(r + 1) + ";1H";
        for (int64_t word = 0; word < cols / 8; ++word) {
            const int64_t k = r * 31 + word + variant;
            switch (k % 4) {
            case 0: out += "\x1b[0;38;2;" + std::to_string(k * 7 % 256) + ";200;120m"; break;
            case 1: out += "\x1b[0;1;48;2;40;40;" + std::to_string(k * 3 % 256) + "m"; break;
            case 2: out += "\x1b[0;4m"; break;
            default: out += "\x1b[0m"; break;
            }
            std::string text = "w" + std::to_string(k);
            // The largest k is 49 * 31 + 24 + 7 = 1550, five characters with the "w", so this pads
            // and never cuts off digits.
            text.resize(8, '.');
            out += text;
        }
    }
    return out + "\x1b[0m";
}

// A terminal together with the snapshot the renderers draw from. Every feed refreshes the
// snapshot, so the two agree whenever a frame is drawn.
struct Screen {
    std::shared_ptr<ViewTerminal> terminal;
    TerminalSnapshot snapshot;
    explicit Screen(const std::string& text)
    {
        TerminalOptions options;
        options.cols = cols;
        options.rows = rows;
        terminal = std::make_shared<ViewTerminal>(std::weak_ptr<TerminalDelegate>(), options);
        feed(text);
    }
    // Parsing and the snapshot refresh each take the terminal lock in turn. The raised parseDepth
    // is paired with endParse, which has to come before the refresh.
    void feed(const std::string& text)
    {
        terminal->terminalLock.withLock([&] {
            ++terminal->parseDepth;
            terminal->feedText(text);
            terminal->endParse();
        });
        terminal->terminalLock.withLock([&] { snapshot.refresh(*terminal, FrameViewState{}, {}); });
    }
};

// DejaVu Sans Mono without its layout tables, so that its rows qualify for the glyph tables.
FontPtr plainFont()
{
    static const FontPtr font = FontLookup::shared().fontForFile(
        testfonts::fontWithout("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", {"GPOS", "GSUB", "GDEF"},
                               "bench-plain-mono.ttf"),
        0, 12);
    return font;
}

// The cell size is fixed here and not taken from the font, so the view has the same pixels with
// either font. All four font slots hold the same face, so bold words do not bring in a second one.
FrameGeometry geometry(bool plainFonts = false)
{
    FrameGeometry g;
    g.cellWidth = 8;
    g.cellHeight = 16;
    g.viewWidth = cols * 8;
    g.viewHeight = rows * 16;
    auto font = plainFonts ? plainFont() : FontLookup::shared().fontNamed("DejaVu Sans Mono", 12);
    g.fonts = {font, font, font, font};
    return g;
}

// The palette is a plain ramp, red rising from 0 to 1 over the 256 entries. The fonts come from
// geometry() with the same flag, so context and geometry have to be made with equal flags to agree
// on the font.
SnapshotRenderContext context(bool plainFonts = false)
{
    SnapshotNativeColors colors;
    colors.effectiveForegroundColor = {0.9, 0.9, 0.9, 1};
    colors.effectiveBackgroundColor = {0, 0, 0, 1};
    colors.caretColor = {1, 1, 1, 1};
    colors.caretTextColor = {0, 0, 0, 1};
    for (int i = 0; i < 256; ++i) {
        colors.ansiColors.push_back({i / 255.0, 0.5, 0.5, 1});
    }
    return SnapshotRenderContext::make(geometry(plainFonts).fonts, colors, {{}, cols}, {}, cols);
}

// The change each iteration makes before its frame (not timed).
enum class Change { full, oneLine, scroll };

// Only a full change moves the current pointer, and it feeds nothing. The other two feed screen a,
// which is the one drawn because frames() starts with it. The counter i makes the text differ from
// one iteration to the next, so there is something new to draw.
void change(Change kind, Screen& a, Screen& b, Screen*& current, int64_t i)
{
    switch (kind) {
    case Change::full: current = current == &a ? &b : &a; break; // every row a different line
    case Change::oneLine: a.feed("\x1b[25;1H\x1b[0;32mline " + std::to_string(i) + "   "); break;
    // The cursor goes to the last row first, so the line feed there scrolls the screen by one line
    // before the new text is written at the bottom.
    case Change::scroll: a.feed("\x1b[50;1H\r\n\x1b[0mscrolled in " + std::to_string(i)); break;
    }
}

// plainFonts: frames in a font whose rows may be drawn from its glyph table, with that way on
// or off (plainText).
void frames(benchmark::State& state, Change kind, int path, bool plainFonts = false, bool plainText = true)
{
    // The variants are 7 apart, so at every position the word has another number and, as 7 % 4 is
    // 3, another style too.
    Screen a(screen(0));
    Screen b(screen(7));
    Screen* current = &a;
    const auto g = geometry(plainFonts);
    const auto ctx = context(plainFonts);
    std::string error;
    std::unique_ptr<GlTerminalRenderer> gl;
    // Declared before the builder that is made with it, so that it is destroyed after the builder.
    MemoryGpuDevice memory;
    std::unique_ptr<RowDrawDataBuilder> builder;
    QImage image(static_cast<int>(g.viewWidth), static_cast<int>(g.viewHeight), QImage::Format_ARGB32_Premultiplied);
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(12);
    // Path 0 draws through GL, path 1 only builds the draw data, and path 2 is the QPainter peer.
    // The last two share a builder on memory buffers, since the peer takes its background cells
    // from the draw data.
    if (path == 0) {
        gl = GlTerminalRenderer::make(GlContext::makeSurfaceless(&error), FontLookup::shared(), &error);
        if (!gl) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Without the wait a frame would end once its commands were handed over, and the GPU's
        // share would be left out of the time.
        gl->waitForCompletionAfterCommit = true;
    } else {
        builder = RowDrawDataBuilder::make(memory, FontLookup::shared(), false, &error);
    }
    if (gl)
        gl->builder().plainTextEnabled = plainText;
    if (builder)
        builder->plainTextEnabled = plainText;
    auto frame = [&] {
        if (path == 0) {
            gl->draw(current->snapshot, ctx, g);
        } else if (path == 1) {
            benchmark::DoNotOptimize(builder->buildDrawData(current->snapshot, ctx, g));
        } else {
            QPainter p(&image);
            p.fillRect(image.rect(), Qt::black);
            p.setFont(font);
            p.setPen(QColor(230, 230, 230));
            // This is the same build that path 1 times, so the peer's frame time includes it.
            const auto data = builder->buildDrawData(current->snapshot, ctx, g);
            for (const auto& c : data.frame->backgroundCells) {
                // The builder's y runs up from the bottom and QPainter's runs down from the top. A
                // top-row cell at y 784, 16 high, in the 800-pixel view gives 800 - 784 - 16 = 0.
                p.fillRect(QRectF(c.position.x, g.viewHeight - c.position.y - c.size.y, c.size.x, c.size.y),
                           QColor::fromRgbF(c.color.r, c.color.g, c.color.b, c.color.a));
            }
            for (size_t r = 0; r < current->snapshot.rows.size(); ++r) {
                // The baseline sits 4 pixels above the bottom of the row: 12 for the first row, 28
                // for the second.
                p.drawText(QPointF(0, static_cast<double>(r + 1) * 16 - 4),
                           QString::fromStdString(current->snapshot.rowText(r)));
            }
        }
    };
    frame(); // warm caches
    if (plainFonts) {
        // The count is for the last build, so the check has to follow a frame. All 50 rows are
        // expected with the fast path on and none with it off; otherwise the result would be
        // reported under the wrong name.
        const int64_t plainRows = gl ? gl->builder().plainRowsLastBuild() : builder->plainRowsLastBuild();
        if (plainRows != (plainText ? rows : 0)) {
            state.SkipWithError("the rows did not take the expected way");
            return;
        }
    }
    int64_t i = 0;
    for (auto _ : state) {
        // Feeding the terminal and refreshing the snapshot happen while the clock is stopped, so
        // only the drawing is measured.
        state.PauseTiming();
        change(kind, a, b, current, ++i);
        state.ResumeTiming();
        frame();
    }
}

// QGuiApplication keeps references to argc and argv, so they must live as long as the application
// does; locals of app() would not.
int argc0 = 1;
char name0[] = "bench-gl";
char* argv0[] = {name0, nullptr};
// QFont needs a GUI application; the offscreen platform serves.
QGuiApplication& app()
{
    // Created once and never deleted, so it outlasts everything that uses fonts. The platform
    // variable is set first because the constructor reads it.
    static QGuiApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc0, argv0);
    }();
    return *a;
}

// Registers nine benchmarks, three changes by three paths. A path's place in the name array is the
// number frames() tests, so the order matters. The lambdas run after this function has returned
// and therefore hold copies.
void registerFrames()
{
    const std::pair<const char*, Change> cases[] = {
        {"full", Change::full}, {"oneLine", Change::oneLine}, {"scroll", Change::scroll}};
    const char* paths[] = {"gl", "cpu-draw-data", "qpainter-peer"};
    for (const auto& [name, kind] : cases) {
        for (int path = 0; path < 3; ++path) {
            benchmark::RegisterBenchmark((std::string("gl-frame/") + name + "/" + paths[path]).c_str(),
                                         [kind = kind, path](benchmark::State& s) { frames(s, kind, path); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

// Both variants use the font without layout tables, and only the switch differs, so each on/off
// pair compares the two ways of drawing the same rows.
void registerPlainText()
{
    const char* paths[] = {"gl", "cpu-draw-data"};
    for (int path = 0; path < 2; ++path) {
        for (const bool plain : {true, false}) {
            benchmark::RegisterBenchmark(
                (std::string("gl-plain/full/") + paths[path] + (plain ? "/fast-path-on" : "/fast-path-off")).c_str(),
                [path, plain](benchmark::State& s) { frames(s, Change::full, path, true, plain); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

// The result here is the counters read after the loop, not the time. One renderer draws both
// screens, so its atlases gather the glyphs of both.
void atlasAfterCjk(benchmark::State& state)
{
    std::string error;
    auto gl = GlTerminalRenderer::make(GlContext::makeSurfaceless(&error), FontLookup::shared(), &error);
    if (!gl) {
        state.SkipWithError(error.c_str());
        return;
    }
    gl->waitForCompletionAfterCommit = true;
    const auto g = geometry();
    const auto ctx = context();
    for (auto _ : state) {
        // 10,000 distinct ideographs, 100 wide cells a row: two full screens.
        for (int screenIndex = 0; screenIndex < 2; ++screenIndex) {
            // The text starts at the top left and has no line breaks: 5,000 wide characters wrap
            // at 100 a row and fill the 50 rows exactly.
            std::string text = "\x1b[H";
            for (int k = 0; k < 5000; ++k) {
                const char32_t c = U'\u4E00' + static_cast<char32_t>(screenIndex * 5000 + k);
                // The code points run from U+4E00 to U+750F, which all take three bytes in UTF-8.
                // U+4E00 becomes E4 B8 80.
                text += static_cast<char>(0xE0 | (c >> 12));
                text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (c & 0x3F));
            }
            Screen s(text);
            gl->draw(s.snapshot, ctx, g);
        }
    }
    auto& gray = gl->builder().grayscaleAtlas();
    auto& color = gl->builder().colorAtlas();
    state.counters["grayAtlasEdge"] = static_cast<double>(gray.size());
    state.counters["colorAtlasEdge"] = static_cast<double>(color.size());
    // The atlases are square, so memory is the edge squared times the bytes per pixel: an edge of
    // 2048 at one byte is 4 MiB.
    state.counters["atlasMiB"] = static_cast<double>(gray.size() * gray.size() * gray.bytesPerPixel()
                                                     + color.size() * color.size() * color.bytesPerPixel())
                                 / (1024.0 * 1024.0);
    state.counters["glyphEntries"] = static_cast<double>(gl->builder().glyphEntryCount());
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first because the benchmarks use QFont and need the application in place.
    app();
    registerFrames();
    registerPlainText();
    // One iteration is enough: another would draw the same 10,000 glyphs again.
    benchmark::RegisterBenchmark("gl-atlas/cjk10k", atlasAfterCjk)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
