// Drawing a 200x50 frame on the CPU path (QPainter into a QImage): a full screen of coloured
// text, one changed line, and a scroll (the snapshot refreshed, then the whole frame drawn);
// in the same run, QPainter::drawText drawing the same rows run by run with the same colours
// (cpu-frame/<case>/<path>: time per frame).

#include "ColouredLine.h"
#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/pipeline/ViewTerminal.h"
#include "Vorlith/render/cpu/CoreGraphicsRenderer.h"
#include "Vorlith/render/fonts/FontLookup.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vorlith;

// The grid and cell size give a frame of 200 * 8 = 1600 by 50 * 17 = 850 pixels, used for the
// view, the image and the peer's rectangles alike.
constexpr int64_t cols = 200;
constexpr int64_t rows = 50;
constexpr double cellW = 8;
constexpr double cellH = 17;
constexpr double pointSize = 13;

// The trailing reset keeps one row's colours from running into the next text fed. The leading ::
// picks the shared two-argument function, which the name declared here would otherwise hide.
std::string colouredLine(int64_t r) { return ::colouredLine(r, cols) + "\x1b[0m"; }

// One run as the peer draws it.
struct PeerRun {
    QRectF background;
    bool hasBackground = false;
    QColor backgroundColor;
    QPointF origin;
    QString text;
    QColor color;
    bool bold = false;
};

// One terminal with its snapshot and render context, shared by the benchmarks through screen().
// What a scroll case feeds stays in it, and fed goes on counting, so a later call continues from
// the screen the earlier one left.
struct Screen {
    std::shared_ptr<ViewTerminal> terminal;
    TerminalSnapshot snapshot;
    SnapshotRenderContext context;
    CoreGraphicsFrameGeometry geometry;
    int64_t fed = 0;

    Screen()
    {
        TerminalOptions options;
        options.cols = cols;
        options.rows = rows;
        terminal = std::make_shared<ViewTerminal>(std::weak_ptr<TerminalDelegate>(), options);
        std::string text;
        // Each row is placed by cursor address, which counts from 1: r = 0 gives ESC[1;1H. No
        // newline is fed, so filling the last row doesn't scroll the first one away.
        for (int64_t r = 0; r < rows; ++r)
            text += "\x1b[" + std::to_string(r + 1) + ";1H" + colouredLine(r);
        feed(text);
        SnapshotNativeColors colors;
        colors.effectiveForegroundColor = {0.85, 0.85, 0.85, 1};
        colors.effectiveBackgroundColor = {0.08, 0.08, 0.1, 1};
        colors.selectedTextBackgroundColor = {0.2, 0.3, 0.8, 1};
        colors.selectedTextForegroundColor = {1, 1, 1, 1};
        // Copied from the terminal's own palette, so the terminal has to exist before the colours
        // are built.
        for (const Color& c : terminal->palette.ansiColors)
            colors.ansiColors.push_back(RenderColor::fromColor(c));
        std::array<FontPtr, 4> fonts;
        // The order matters: regular, bold, oblique, bold oblique. peerRows() recognises bold text
        // by comparing a run's font with entry 1.
        const char* const files[] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
                                     "DejaVuSansMono-BoldOblique.ttf"};
        for (size_t i = 0; i < 4; ++i)
            fonts[i] = FontLookup::shared().fontForFile(std::string("/usr/share/fonts/truetype/dejavu/") + files[i], 0,
                                                        pointSize);
        context = SnapshotRenderContext::make(fonts, colors, {}, {}, cols);
        context.fontLookup = &FontLookup::shared();
        // Computed after the font lookup has been set, so the context is filled in before its
        // identity is taken.
        context.identity = context.computeIdentity();
        geometry.viewSize = QSizeF(cols * cellW, rows * cellH);
        geometry.cellSize = QSizeF(cellW, cellH);
        // The default is to redraw the whole view; cpuPath() narrows this rectangle in a copy of
        // its own.
        geometry.dirty = QRectF(QPointF(0, 0), geometry.viewSize);
    }

    // Parsing and the snapshot refresh happen under one hold of the terminal's lock, so nothing
    // can change the terminal between them. The order is fixed: raise parseDepth, feed, end the
    // parse, then refresh. The drawing code reads only the snapshot.
    void feed(const std::string& text)
    {
        terminal->terminalLock.withLock([&] {
            ++terminal->parseDepth;
            terminal->feedText(text);
            terminal->endParse();
            snapshot.refresh(*terminal, FrameViewState{}, {});
        });
    }

    // The runs of the text builder's segments, laid out cell by cell as the peer draws them.
    std::vector<std::vector<PeerRun>> peerRows()
    {
        SnapshotTextBuilder builder(4096);
        std::vector<std::vector<PeerRun>> out;
        for (size_t r = 0; r < snapshot.rows.size(); ++r) {
            std::vector<PeerRun> runs;
            const AttributedRow row = builder.attributedSegments(*snapshot.rows[r], static_cast<int64_t>(r), context);
            for (const ViewLineSegment& segment : row.segments)
                for (const AttributeRun& run : segment.runs) {
                    PeerRun p;
                    // A run starts at a UTF-16 index, which the table turns into a cell ordinal
                    // within the segment. With column 10, columnWidth 2 and ordinal 3 the run
                    // starts at column 16, so x is 128.
                    const int64_t col = segment.column + segment.columnWidth * segment.utf16ToCellOrdinal[run.start];
                    // The width takes one cell position for each UTF-16 unit of the run: 6 units
                    // at columnWidth 1 make 48 pixels, at columnWidth 2 they make 96.
                    p.background = QRectF(col * cellW, r * cellH, run.length * cellW * segment.columnWidth, cellH);
                    p.hasBackground = run.attributes->explicitBackground;
                    p.backgroundColor = run.attributes->background.toQColor();
                    // drawText() takes the baseline, not the top edge, and it is put 4 pixels
                    // above the bottom of the cell: 13 for row 0, 47 for row 2.
                    p.origin = QPointF(col * cellW, (r + 1) * cellH - 4);
                    // The text is copied into a QString because the builder's row ends with this
                    // pass, while the runs are drawn much later.
                    p.text = QString::fromStdU16String(segment.text.substr(run.start, run.length));
                    p.color = run.attributes->foreground.toQColor();
                    p.bold = run.attributes->font == context.fonts[1];
                    runs.push_back(std::move(p));
                }
            out.push_back(std::move(runs));
        }
        return out;
    }
};

// Built on the first call and not at program start, so the Qt application made in main() already
// exists by then. Building it falls outside the timed loops.
Screen& screen()
{
    static Screen s;
    return s;
}

// One 1600 by 850 image serves both paths, so allocating its 5,440,000 bytes isn't part of a frame
// and both draw into the same pixel format.
QImage& target()
{
    static QImage image(static_cast<int>(cols * cellW), static_cast<int>(rows * cellH),
                        QImage::Format_ARGB32_Premultiplied);
    return image;
}

enum class Case { full, oneLine, scroll };

void cpuPath(benchmark::State& state, Case c)
{
    Screen& s = screen();
    CoreGraphicsRenderer renderer(FontLookup::shared());
    QImage& image = target();
    int64_t line = 0;
    for (auto _ : state) {
        // A copy, so that narrowing the dirty area for one line leaves the shared geometry
        // covering the full view.
        CoreGraphicsFrameGeometry g = s.geometry;
        if (c == Case::oneLine) {
            g.dirty = QRectF(0, line * cellH, cols * cellW, cellH);
            line = (line + 1) % rows;
        } else if (c == Case::scroll) {
            // The cursor stands on the last row, so the line feed moves the screen up by one and
            // the new line takes the free row. Parsing and refreshing are inside the timed loop.
            s.feed("\r\n" + colouredLine(++s.fed));
        }
        // Opening and ending the painter is part of each frame here and in the peer, so both carry
        // that cost.
        QPainter painter(&image);
        renderer.drawSnapshotRows(painter, s.snapshot, s.context, g);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows_per_frame"] = c == Case::oneLine ? 1 : static_cast<double>(rows);
}

void drawTextPeer(benchmark::State& state, Case c)
{
    Screen& s = screen();
    QImage& image = target();
    QFont regular("DejaVu Sans Mono");
    // Set in pixels, so 13 isn't converted through the screen's resolution.
    regular.setPixelSize(static_cast<int>(pointSize));
    QFont bold = regular;
    bold.setBold(true);
    // Laid out once before the loop, so the peer's time holds the drawing calls and not the work
    // of finding the runs.
    auto peer = s.peerRows();
    int64_t line = 0;
    for (auto _ : state) {
        if (c == Case::scroll) {
            // The same refresh as the CPU path; the rows move up by one, the new one drawn like the
            // one that left.
            s.feed("\r\n" + colouredLine(++s.fed));
            // Row 0 goes to the end and the others move up one place. The runs carry absolute
            // positions, so each gets a new y: what was row 1 goes from top 17 and baseline 30 to
            // 0 and 13.
            std::rotate(peer.begin(), peer.begin() + 1, peer.end());
            for (size_t r = 0; r < peer.size(); ++r)
                for (PeerRun& run : peer[r]) {
                    run.background.moveTop(static_cast<double>(r) * cellH);
                    run.origin.setY(static_cast<double>(r + 1) * cellH - 4);
                }
        }
        QPainter painter(&image);
        // Source mode replaces the pixels, so filling with transparent clears them. Under
        // SourceOver a transparent fill would change nothing and the old text would remain.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const size_t first = c == Case::oneLine ? static_cast<size_t>(line) : 0;
        const size_t end = c == Case::oneLine ? first + 1 : peer.size();
        painter.fillRect(
            QRectF(0, static_cast<double>(first) * cellH, cols * cellW, static_cast<double>(end - first) * cellH),
            Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (size_t r = first; r < end; ++r) {
            // All backgrounds of the row are filled before its text, so a later run's background
            // can't cover a glyph that reaches out of the run before it.
            for (const PeerRun& run : peer[r])
                if (run.hasBackground)
                    painter.fillRect(run.background, run.backgroundColor);
            for (const PeerRun& run : peer[r]) {
                painter.setFont(run.bold ? bold : regular);
                painter.setPen(run.color);
                painter.drawText(run.origin, run.text);
            }
        }
        painter.end();
        line = (line + 1) % rows;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows_per_frame"] = c == Case::oneLine ? 1 : static_cast<double>(rows);
}

} // namespace

// Each case registers the CPU path directly before its peer, so the two stand together in the
// results. The scroll pair comes last because it changes the shared screen; in this order the
// other cases draw the one the constructor made.
BENCHMARK_CAPTURE(cpuPath, full / cpu_path, Case::full)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(drawTextPeer, full / qpainter_drawtext, Case::full)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cpuPath, one_line / cpu_path, Case::oneLine)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(drawTextPeer, one_line / qpainter_drawtext, Case::oneLine)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cpuPath, scroll / cpu_path, Case::scroll)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(drawTextPeer, scroll / qpainter_drawtext, Case::scroll)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The peer's text needs a GUI application; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before the benchmarks run, because fonts and text drawing need it. Qt takes its own
    // options out of argv first, the benchmark library then takes its own, and whatever is left
    // over ends the program with 1.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
