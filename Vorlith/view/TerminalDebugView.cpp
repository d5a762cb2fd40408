/*
 * Draws the terminal's line buffer as rows of text, each showing a storage slot's content followed
 * by the logical line of the same number. A refresh copies indexes and text into a snapshot under
 * the terminal lock, and painting works from that copy, so the lock is not held while drawing. The
 * first paint takes a snapshot itself if no refresh has come before; after that the rows change
 * only on refresh.
 */
#include "Vorlith/view/TerminalDebugView.h"

#include "Vorlith/view/TerminalView.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cstdio>

namespace vorlith {

namespace {

QFont debugFont()
{
    for (const char* family : {"Lucida Sans Typewriter", "Courier"}) {
        QFont font(family);
        font.setPointSizeF(8);
        // QFont accepts a family that is not installed and substitutes another, so the resolved
        // family is compared with the one requested.
        if (QFontInfo(font).family().compare(QString::fromLatin1(family), Qt::CaseInsensitive) == 0)
            return font;
    }
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(8);
    return fixed;
}

// Empty and NUL cells become one space each, so they still take up a column. At most cols cells
// are read, and a null line gives a visible marker.
std::string lineText(const BufferLine* line, int64_t cols)
{
    if (!line)
        return "<empty>";
    std::string out;
    const int64_t n = std::min(line->count(), cols);
    for (int64_t i = 0; i < n; ++i) {
        std::string cell = line->text(i, i + 1);
        out += cell.empty() || cell[0] == '\0' ? std::string(" ") : cell;
    }
    return out;
}

} // namespace

TerminalDebugView::TerminalDebugView(const QRect& frame, TerminalView* terminalView)
    : QWidget(terminalView), terminalView_(terminalView), font_(debugFont())
{
    setGeometry(frame);
    dbg_ = new QLabel(QStringLiteral("WAITING"), this);
    dbg_->setGeometry(0, 8, frame.width(), 14);
    dbg_->setFont(font_);
    terminalView->setDebugView(this);
    // The tight height of a capital letter is smaller than the font's line height, which packs
    // more rows into the widget.
    height_ = QFontMetricsF(font_).tightBoundingRect(QStringLiteral("W")).height();
    // Lets clicks and drags through to the terminal view underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TerminalDebugView::DebugSnapshot TerminalDebugView::copyDebugSnapshot()
{
    DebugSnapshot out;
    ViewTerminal& terminal = terminalView_->terminal();
    // The buffer and line references are valid for this use only under the lock, so the rows take
    // copies of the text.
    terminal.terminalLock.withLock([&] {
        Buffer& buffer = terminal.buffer();
        CircularBufferLineList& lines = buffer.lines();
        const int64_t slotTotal = lines.slotCount();
        const int64_t start = lines.startIndex();
        const int64_t cols = terminal.cols();
        // Runs to the buffer's capacity, not its current slot count, so slots not yet in existence
        // are listed with the empty marker as their physical text.
        for (int64_t i = 0; i < lines.maxLength(); ++i) {
            DebugRow row;
            row.logicalIndex = i;
            row.cyclicIndex = slotTotal > 0 ? (i + start) % slotTotal : 0;
            row.isDisplayRow = i == buffer.yDisp();
            row.isBaseRow = i == buffer.yBase();
            // The start index is subtracted to address a slot by its storage position, so the
            // argument is negative for slots before the start: slot 10 with start 30 passes -20.
            row.physicalText = i < slotTotal ? lineText(lines.peek(i - start).get(), cols) : lineText(nullptr, cols);
            row.logicalText = slotTotal > 0 ? lineText(lines.line(i).get(), cols) : lineText(nullptr, cols);
            out.rows.push_back(std::move(row));
        }
        out.status = "x: " + std::to_string(buffer.x()) + " y: " + std::to_string(buffer.y())
                     + " yDisp: " + std::to_string(buffer.yDisp()) + " yBase: " + std::to_string(buffer.yBase())
                     + " clc: " + std::to_string(slotTotal) + " startIndex: " + std::to_string(start);
    });
    return out;
}

void TerminalDebugView::refresh()
{
    latestSnapshot_ = copyDebugSnapshot();
    update();
    dbg_->setText(QString::fromStdString(latestSnapshot_->status));
}

std::string TerminalDebugView::physicalLine(const DebugRow& row)
{
    char head[64];
    std::snprintf(head, sizeof head, "[%03lld:%03lld]%c%c", static_cast<long long>(row.logicalIndex),
                  static_cast<long long>(row.cyclicIndex), row.isDisplayRow ? 'D' : ' ', row.isBaseRow ? 'B' : ' ');
    return head + row.physicalText;
}

std::string TerminalDebugView::logicalLine(const DebugRow& row)
{
    char head[48];
    std::snprintf(head, sizeof head, "[%03lld]%c%c", static_cast<long long>(row.logicalIndex),
                  row.isDisplayRow ? 'D' : ' ', row.isBaseRow ? 'B' : ' ');
    return head + row.logicalText;
}

void TerminalDebugView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!terminalView_)
        return;
    if (!latestSnapshot_)
        latestSnapshot_ = copyDebugSnapshot();
    painter.setPen(Qt::black);
    painter.setFont(font_);
    const QFontMetricsF metrics(font_);
    // Falls back to the font's full line height when the measured letter height is zero, which
    // would otherwise put all rows at the same place.
    const double h = height_ > 0 ? height_ : metrics.height();
    for (const DebugRow& row : latestSnapshot_->rows) {
        // Rows from the top, one line height each.
        const double y = (static_cast<double>(row.logicalIndex) * h + h);
        // y is the text baseline and grows with each row, so the first row more than one line
        // below the widget ends the drawing.
        if (y > height() + h)
            break;
        const QString physical = QString::fromStdString(physicalLine(row));
        painter.drawText(QPointF(0, y), physical);
        // Starts where this row's physical text ends, so the logical texts do not line up between
        // rows.
        painter.drawText(QPointF(metrics.horizontalAdvance(physical), y), QString::fromStdString(logicalLine(row)));
    }
}

} // namespace vorlith
