/*
 * Paints a terminal snapshot with QPainter. The background is filled first, then each row is cut
 * into runs of cells with one attribute and one selection state, and each run gets its own
 * background and text. The caret and the bell flash come last and lie over the text. Attributes
 * are looked up in the snapshot's cell arena, so without one only the background appears.
 */
#include "Vorlith/view/TerminalViewDrawer.h"

#include "Vorlith/buffer/CellArena.h"
#include "Vorlith/pipeline/TerminalSnapshot.h"

#include <QPainter>

#include <string>

namespace vorlith {

namespace {

// The fallback serves default colours and palette codes past the end of the table: with 16
// entries, code 200 gives the fallback.
QColor resolve(const Attribute::Color& color, const TerminalSnapshot& snapshot, const QColor& fallback)
{
    using Kind = Attribute::Color::Kind;
    switch (color.kind) {
    case Kind::ansi256:
        if (color.code() < snapshot.ansiColors.size()) {
            const Color& c = snapshot.ansiColors[color.code()];
            // fromRgba64 takes 16-bit channels, while the true colour case below passes 8-bit
            // ones; the two must not be swapped.
            return QColor::fromRgba64(c.red, c.green, c.blue);
        }
        return fallback;
    case Kind::trueColor: return QColor(color.red, color.green, color.blue);
    default: return fallback;
    }
}

// The end column is exclusive. A selection from row 5, column 10 to row 7, column 3 covers row 5
// from column 10 on, all of row 6, and columns 0 to 2 of row 7.
bool selected(const TerminalSnapshot& snapshot, int64_t column, int64_t row)
{
    const SnapshotStyle& style = snapshot.style;
    if (!style.selectionActive)
        return false;
    Position start = style.selectionStart;
    Position end = style.selectionEnd;
    // A selection may have been made backwards; the row tests below need start to come first.
    if (end.row < start.row || (end.row == start.row && end.col < start.col))
        std::swap(start, end);
    if (style.selectionIsBlock) {
        // Ordering by row doesn't order the columns. From row 2, column 9 to row 4, column 3 the
        // block spans columns 3 to 8.
        const auto [left, right] = std::minmax(start.col, end.col);
        return row >= start.row && row <= end.row && column >= left && column < right;
    }
    if (row < start.row || row > end.row)
        return false;
    if (row == start.row && column < start.col)
        return false;
    return !(row == end.row && column >= end.col);
}

} // namespace

void PlainTerminalViewDrawer::draw(QPainter& painter, const TerminalSnapshot& snapshot,
                                   const TerminalDrawContext& context)
{
    const double w = context.cell.width();
    const double h = context.cell.height();
    painter.fillRect(painter.window(), context.background);
    if (!snapshot.cellArenaSnapshot)
        return;
    const CellArena& arena = *snapshot.cellArenaSnapshot;
    // Measured once per draw and indexed like the fonts, not rebuilt for every run.
    std::array<QFontMetricsF, 4> metrics{QFontMetricsF(context.fonts[0]), QFontMetricsF(context.fonts[1]),
                                         QFontMetricsF(context.fonts[2]), QFontMetricsF(context.fonts[3])};
    painter.setRenderHint(QPainter::TextAntialiasing, context.fontSmoothing);
    std::string run;
    for (size_t index = 0; index < snapshot.rows.size(); ++index) {
        const TerminalSnapshot::Row& row = *snapshot.rows[index];
        if (!row.line)
            continue;
        const BufferLine& line = *row.line;
        const double y = static_cast<double>(index) * h;
        // Selection rows count from the top of the buffer, not of the view: with yDisp 100, the
        // view's row 5 is tested as row 105.
        const int64_t absolute = snapshot.yDisp + static_cast<int64_t>(index);
        const int64_t count = std::min(line.count(), snapshot.cols);
        int64_t column = 0;
        while (column < count) {
            const PackedCell cell = line.packedCell(column);
            const Attribute attribute = arena.cellAttribute(cell);
            QColor fg = resolve(attribute.fg, snapshot, context.foreground);
            QColor bg = resolve(attribute.bg, snapshot, context.background);
            // Swapped before the selection is applied, so selected inverse text without a
            // selection foreground keeps its swapped colour.
            if (attribute.style.contains(CharacterStyle::inverse))
                std::swap(fg, bg);
            const bool isSelected = selected(snapshot, column, absolute);
            if (isSelected) {
                bg = context.selectionBackground;
                fg = context.selectionForeground.value_or(fg);
            }
            // Bold adds 1 and italic 2, which gives 0 to 3 in the order of the context's fonts.
            const int fontIndex = (attribute.style.contains(CharacterStyle::bold) ? 1 : 0)
                                  + (attribute.style.contains(CharacterStyle::italic) ? 2 : 0);
            // A run of narrow cells of the same attribute and selection state.
            int64_t end = column;
            run.clear();
            while (end < count) {
                const PackedCell next = line.packedCell(end);
                // The first cell skips both break tests, so each run takes at least one cell and
                // the outer loop moves on.
                if (end > column
                    && (!(arena.cellAttribute(next) == attribute) || selected(snapshot, end, absolute) != isSelected))
                    break;
                const int width = next.width();
                // A cell that isn't one column wide gets a run of its own, which keeps the text
                // after it on the grid. With a two-column cell at column 2, the runs cover columns
                // 0 to 1, then 2 to 3, then start again at 4.
                if (width != 1 && end > column)
                    break;
                run += snapshot.cellText(end, row);
                // A cell of width 0 still advances one column; otherwise the loop would never end.
                end += std::max(width, 1);
                if (width != 1)
                    break;
            }
            const QRectF area(static_cast<double>(column) * w, y, static_cast<double>(end - column) * w, h);
            if (bg != context.background)
                painter.fillRect(area, bg);
            if (!attribute.style.contains(CharacterStyle::invisible)
                && run.find_first_not_of(' ') != std::string::npos) {
                painter.setFont(context.fonts[static_cast<size_t>(fontIndex)]);
                painter.setPen(fg);
                const QFontMetricsF& m = metrics[static_cast<size_t>(fontIndex)];
                // Centres the font's height in the cell. With h 20, ascent 12 and descent 4, the
                // baseline lies 2 + 12 = 14 below the row's top.
                const double baseline = y + (h - (m.ascent() + m.descent())) / 2 + m.ascent();
                painter.drawText(QPointF(area.x(), baseline),
                                 QString::fromUtf8(run.data(), static_cast<qsizetype>(run.size())));
            }
            column = end;
        }
    }
    if (context.caretFrame)
        painter.fillRect(*context.caretFrame, context.caret);
    if (context.visualBell) {
        QColor flash = context.foreground;
        flash.setAlphaF(0.25f);
        painter.fillRect(painter.window(), flash);
    }
}

} // namespace vorlith
