/*
 * Copies cell text, widths and attributes of a chosen row range out of a terminal, along with its
 * input modes, and turns rows into strings. contentSnapshot works in ring indices, resolves packed
 * cells through the buffer's arena and adds linesTop to give absolute rows. It calls
 * inputStateSnapshot under the same hold of the lock, so both parts describe one moment. Both
 * assert that terminalLock is held; the TakingLock variants acquire it first. rowText reads packed
 * cells directly and has to keep the same trimming and spacer rules as
 * TerminalContentRowSnapshot::text.
 */
#include "Vorlith/terminal/snapshot/TerminalContentSnapshot.h"

#include "common/Log.h"

#include "Vorlith/unicode/Unicode.h"

#include <algorithm>
#include <cstdlib>

namespace vorlith {

namespace {

bool isBlank(const TerminalCellSnapshot& cell) { return cell.text.empty() || cell.text[0] == '\0'; }

// Signed overflow is undefined behaviour in C++, and a wrapped sum would name a different row, so
// an overflow goes to fatalError.
int64_t checkedAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        corvane::fatalError("Vorlith: content snapshot row index overflow");
    }
    return sum;
}

} // namespace

std::string TerminalContentRowSnapshot::text() const
{
    const auto count = static_cast<int64_t>(cells.size());
    int64_t last = count - 1;
    while (last >= 0 && isBlank(cells[static_cast<size_t>(last)]))
        --last;
    if (last < 0)
        return {};
    // The end covers the full width of the last character, cut to the cells present. For "a", a
    // wide character, its spacer and a blank, last is 1 and end is 1 + 2 = 3. A wide character in
    // the final column is clamped to one cell.
    const int64_t end = last + std::clamp<int64_t>(cells[static_cast<size_t>(last)].width, 0, count - last);
    std::string out;
    for (int64_t i = 0; i < end; ++i) {
        const TerminalCellSnapshot& cell = cells[static_cast<size_t>(i)];
        if (i > 0 && isBlank(cell) && cells[static_cast<size_t>(i - 1)].width == 2)
            continue; // the spacer of a wide character
        out += cell.text.empty() ? std::string(1, '\0') : cell.text;
        if (cell.width == 2 && i + 1 < end && isBlank(cells[static_cast<size_t>(i + 1)]))
            ++i;
    }
    // One NUL was written for each empty cell inside the row, so replacing them one for one keeps
    // the columns aligned.
    std::replace(out.begin(), out.end(), '\0', ' ');
    return out;
}

std::string rowText(Buffer& buffer, int64_t index, int64_t limit)
{
    const BufferLine& line = buffer.ensureLine(index);
    const CellArena& arena = *buffer.cellArena();
    // A negative limit yields an empty string, and one past the line's end stops at its last cell.
    limit = std::clamp<int64_t>(limit, 0, line.count());
    const auto blank = [&](PackedCell cell) {
        switch (cell.kind()) {
        case PackedCell::codePoint: return cell.value() == 0;
        case PackedCell::grapheme: {
            const auto* cluster = arena.grapheme(cell.value());
            return !cluster || cluster->empty() || (*cluster)[0] == 0;
        }
        default: return true;
        }
    };
    int64_t last = limit - 1;
    while (last >= 0 && blank(line.packedCell(last)))
        --last;
    if (last < 0)
        return {};
    const PackedCell lastCell = line.packedCell(last);
    // With limit 5 and a wide character in column 4, min(5, 4 + 2) gives 5: the character is kept
    // and its spacer is not read.
    const int64_t end = std::min(limit, last + (lastCell.isWide() ? 2 : lastCell.width() == 0 ? 0 : 1));
    std::string out;
    for (int64_t i = 0; i < end; ++i) {
        const PackedCell cell = line.packedCell(i);
        if (i > 0 && blank(cell) && line.packedCell(i - 1).isWide())
            continue; // the spacer of a wide character
        out += arena.text(cell);
        if (cell.isWide() && i + 1 < end && blank(line.packedCell(i + 1)))
            ++i;
    }
    std::replace(out.begin(), out.end(), '\0', ' ');
    return out;
}

TerminalInputStateSnapshot Terminal::inputStateSnapshot()
{
    terminalLock.assertHeld();
    TerminalInputStateSnapshot snapshot;
    snapshot.dimensions = {_cols, _rows};
    snapshot.isAlternateBuffer = _buffer == altBuffer;
    snapshot.applicationCursor = modes.applicationCursor;
    snapshot.applicationKeypad = modes.applicationKeypad;
    snapshot.bracketedPasteMode = modes.bracketedPasteMode;
    snapshot.mouseMode = mouse.mouseMode;
    switch (mouse.mouseProtocol) {
    case MouseProtocolEncoding::x10: snapshot.mouseProtocolEncoding = TerminalMouseProtocolEncoding::x10; break;
    case MouseProtocolEncoding::utf8: snapshot.mouseProtocolEncoding = TerminalMouseProtocolEncoding::utf8; break;
    case MouseProtocolEncoding::sgr: snapshot.mouseProtocolEncoding = TerminalMouseProtocolEncoding::sgr; break;
    case MouseProtocolEncoding::urxvt: snapshot.mouseProtocolEncoding = TerminalMouseProtocolEncoding::urxvt; break;
    case MouseProtocolEncoding::sgrPixel:
        snapshot.mouseProtocolEncoding = TerminalMouseProtocolEncoding::sgrPixel;
        break;
    }
    snapshot.keyboardEnhancementFlags = KittyKeyboardFlags{kittyKeyboardFlags()};
    snapshot.focusReportingEnabled = modes.sendFocus;
    return snapshot;
}

// With 1000 lines and 24 rows, liveTop is 976. A history of 100 rows starts at 876 and yields 124
// rows; a request above 976 starts at 0. A viewport with yDisp 990 is cut to the 10 lines left,
// and yDisp equal to the line count gives no rows.
TerminalContentSnapshot Terminal::contentSnapshot(TerminalContentRegion region, BufferKind kind)
{
    terminalLock.assertHeld();
    Buffer& b = kind == BufferKind::active ? *_buffer : kind == BufferKind::normal ? *normalBuffer : *altBuffer;
    const int64_t count = b.lines().count();
    const int64_t visible = std::clamp<int64_t>(_rows, 0, count);
    const int64_t liveTop = count - visible;
    int64_t start = 0;
    int64_t end = 0;
    if (region.kind == TerminalContentRegion::Kind::viewport) {
        start = std::clamp<int64_t>(b.yDisp(), 0, count);
        end = start + std::min(visible, count - start);
    } else {
        start = liveTop - std::clamp<int64_t>(region.maximumScrollbackRows, 0, liveTop);
        end = count;
    }

    TerminalContentSnapshot snapshot;
    const CellArena& arena = *b.cellArena();
    snapshot.rows.reserve(static_cast<size_t>(end - start));
    for (int64_t i = start; i < end; ++i) {
        BufferLine& line = b.ensureLine(i); // an unused slot becomes a blank line here
        TerminalContentRowSnapshot row;
        row.absoluteRow = checkedAdd(b.linesTop, i);
        row.isWrapped = line.isWrapped();
        // _cols belongs to the terminal, while a hidden buffer may still have its old width, so
        // the shorter of the two bounds the reads.
        const int64_t columns = std::min(line.count(), _cols);
        row.cells.reserve(static_cast<size_t>(std::max<int64_t>(columns, 0)));
        for (int64_t c = 0; c < columns; ++c) {
            const PackedCell cell = line.packedCell(c);
            row.cells.push_back({arena.text(cell), cell.width(), arena.cellAttribute(cell)});
        }
        snapshot.rows.push_back(std::move(row));
    }
    // This describes the active buffer even when kind selected the other one, so isAlternateBuffer
    // does not tell which buffer the rows came from.
    snapshot.inputState = inputStateSnapshot();
    snapshot.capturedRange = {checkedAdd(b.linesTop, start), checkedAdd(b.linesTop, end)};
    snapshot.liveTopRow = checkedAdd(b.linesTop, liveTop);
    // y counts from yBase, not from the scrolled viewport: linesTop 50, yBase 976 and y 3 give
    // absolute row 1029.
    snapshot.cursorRow = checkedAdd(checkedAdd(b.linesTop, b.yBase()), b.y());
    snapshot.cursorColumn = b.x();
    return snapshot;
}

TerminalInputStateSnapshot Terminal::inputStateSnapshotTakingLock()
{
    return terminalLock.withLock([&] { return inputStateSnapshot(); });
}

TerminalContentSnapshot Terminal::contentSnapshotTakingLock(TerminalContentRegion region, BufferKind kind)
{
    return terminalLock.withLock([&] { return contentSnapshot(region, kind); });
}

} // namespace vorlith
