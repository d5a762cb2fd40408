/*
 * Builds what a renderer needs to draw the active buffer, converting rows inside the dirty range.
 * buildRenderSnapshot compares the current metadata and cursor with those of the previous call,
 * widens the refresh ranges where they differ, and then reads the ranges to choose rows. That
 * order matters, because a change found after the ranges are read would be left out. The metadata,
 * cursor and per-row cell cache persist between calls. The ranges persist too, so a consumer calls
 * clearUpdateRange once it has taken a snapshot; until then the same rows are reported again.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

namespace vorlith {

namespace {

bool isBlinking(CursorStyle style) noexcept
{
    return style == CursorStyle::blinkBlock || style == CursorStyle::blinkUnderline || style == CursorStyle::blinkBar;
}

RenderSnapshotCell convertCell(PackedCell cell, const CellArena& arena)
{
    RenderSnapshotCell out;
    const uint8_t widthState = cell.widthState();
    const uint8_t kind = cell.kind();
    // The comparisons rely on numbering: kinds from paletteBlank upward carry no character, and
    // width states from spacerTail upward are spacers. A code point of 0 is blank too. Text stays
    // empty for all of these, but attributes are still copied, so a coloured blank keeps its
    // background.
    const bool blank = kind >= PackedCell::paletteBlank || (kind == PackedCell::codePoint && cell.value() == 0)
                       || widthState >= PackedCell::spacerTail;
    if (!blank)
        out.text = arena.text(cell);
    // The cast needs RenderSnapshotWidthState to list its values in the same order as the packed
    // cell's width states.
    out.widthState = static_cast<RenderSnapshotWidthState>(widthState);
    out.width = widthState == PackedCell::wide ? 2 : widthState == PackedCell::narrow ? 1 : 0;
    out.attribute = arena.cellAttribute(cell);
    out.isProtected = cell.isProtected();
    out.semanticContent = SemanticContent::fromCode(cell.semantic());
    if (const uint16_t payload = cell.payload(); payload != 0)
        out.payloadID = payload;
    return out;
}

} // namespace

// buildRenderSnapshot neither takes nor checks the lock, and it updates state kept between calls,
// so it runs entirely inside the locked section here.
TerminalRenderSnapshot Terminal::renderSnapshot(RenderSnapshotScope scope)
{
    terminalLock.lock();
    TerminalRenderSnapshot snapshot = buildRenderSnapshot(scope);
    terminalLock.unlock();
    return snapshot;
}

TerminalRenderSnapshot Terminal::buildRenderSnapshot(RenderSnapshotScope scope)
{
    Buffer& b = *_buffer;
    auto& ring = b.lines();
    const int64_t yDisp = b.yDisp();
    // The line at a screen row, made when inside the ring; null beyond it.
    const auto lineAt = [&](int64_t row) -> BufferLine* {
        const int64_t absolute = yDisp + row;
        if (absolute < 0 || absolute >= ring.count())
            return nullptr;
        return &b.ensureLine(absolute);
    };

    // 1. Metadata; any change makes everything dirty once.
    PortableRenderMetadata metadata;
    metadata.cols = _cols;
    metadata.rows = _rows;
    metadata.alternate = isAlternateBufferActive();
    metadata.yDisp = yDisp;
    metadata.linesTop = b.linesTop;
    metadata.foreground = foregroundColor();
    metadata.background = backgroundColor();
    metadata.cursorColor = cursorColor();
    metadata.palette = palette.ansiColors;
    metadata.reverse = modes.reverseColors;
    metadata.modes.reserve(static_cast<size_t>(_rows));
    for (int64_t r = 0; r < _rows; ++r) {
        const BufferLine* line = lineAt(r);
        metadata.modes.push_back(line ? line->renderMode() : BufferLine::RenderLineMode::single);
    }
    // The first call has no stored metadata and so also marks everything. yDisp is part of the
    // comparison, which means that scrolling the viewport redraws each row. The end written here
    // is _rows, one past the last row; step 3 cuts it to _rows - 1 and step 4 corrects the
    // scroll-invariant value.
    if (!portableRenderMetadata || !(*portableRenderMetadata == metadata)) {
        refreshRanges.refreshStart = 0;
        refreshRanges.refreshEnd = _rows;
        refreshRanges.scrollInvariantRefreshStart = yDisp;
        refreshRanges.scrollInvariantRefreshEnd = yDisp + _rows;
    }
    portableRenderMetadata = metadata;

    // 2. Cursor; a move marks the old and the new row.
    RenderSnapshotCursor cursor;
    // Converts the cursor from yBase-relative to viewport-relative. With yBase 100, y 5 and 24
    // rows, yDisp 90 gives row 15. yDisp 50 gives row 55, which is clamped to 23 and flagged
    // hidden, so y stays a valid row.
    const int64_t cursorRow = b.yBase() + b.y() - yDisp;
    cursor.x = std::clamp<int64_t>(b.x(), 0, _cols);
    cursor.y = std::clamp<int64_t>(cursorRow, 0, _rows - 1);
    cursor.hidden = modes.cursorHidden || cursorRow < 0 || cursorRow >= _rows;
    cursor.style = _options.cursorStyle;
    cursor.blink = isBlinking(cursor.style) || modes.cursorBlink;
    // The stored row may come from a taller screen: an old row 23 is skipped once only 12 rows
    // remain.
    if (portableRenderCursor && !(*portableRenderCursor == cursor) && portableRenderCursor->y >= 0
        && portableRenderCursor->y < _rows)
        markRowDirty(portableRenderCursor->y);
    // Tests the unclamped cursorRow, so a cursor scrolled out of view does not mark the edge row
    // it was clamped to.
    if ((!portableRenderCursor || !(*portableRenderCursor == cursor)) && cursorRow >= 0 && cursorRow < _rows)
        markRowDirty(cursorRow);
    portableRenderCursor = cursor;

    TerminalRenderSnapshot snapshot;
    snapshot.cols = _cols;
    snapshot.rows = _rows;
    snapshot.isAlternateScreen = metadata.alternate;
    snapshot.cursor = cursor;

    // 3. Dirty range.
    if (scope == RenderSnapshotScope::full) {
        snapshot.dirtyRange = RenderSnapshotRange{0, _rows - 1};
        snapshot.dirtyKind = RenderSnapshotDirtyKind::full;
    } else if (refreshRanges.refreshEnd >= 0 && refreshRanges.refreshStart < _rows) {
        const int64_t start = std::max<int64_t>(refreshRanges.refreshStart, 0);
        const int64_t end = std::min(refreshRanges.refreshEnd, _rows - 1);
        snapshot.dirtyRange = RenderSnapshotRange{start, end};
        snapshot.dirtyKind = start <= 0 && end == _rows - 1 ? RenderSnapshotDirtyKind::full
                                                            : RenderSnapshotDirtyKind::partial;
    }

    // 4. Scroll-invariant range; the whole-screen value of step 1 is inclusive here.
    if (const auto range = getScrollInvariantUpdateRange()) {
        // With yDisp 100 and 24 rows, step 1 stores 100 to 124, and the inclusive range becomes
        // 100 to 123. Other ranges pass through unchanged.
        int64_t end = range->second;
        if (range->first == yDisp && end == yDisp + _rows)
            --end;
        snapshot.scrollDirtyRange = RenderSnapshotRange{range->first, end};
    }

    // 5, 6. Rows, reusing the converted cells of unchanged lines.
    if (static_cast<int64_t>(portableRenderCells.size()) != _rows)
        portableRenderCells.assign(static_cast<size_t>(_rows), std::nullopt);
    if (snapshot.dirtyRange) {
        const CellArena& arena = *b.cellArena();
        for (int64_t y = snapshot.dirtyRange->startY; y <= snapshot.dirtyRange->endY; ++y) {
            BufferLine* line = lineAt(y);
            auto& cache = portableRenderCells[static_cast<size_t>(y)];
            // A full redraw can still reuse cells, because this check looks at the line and not at
            // the dirty kind. The size test is needed as a column change does not clear the cache.
            const bool reusable = line && cache && cache->identity == line->renderIdentity()
                                  && cache->generation == line->generation()
                                  && static_cast<int64_t>(cache->cells.size()) == _cols;
            if (!reusable) {
                // Starts with _cols default cells, so a line shorter than the screen is padded
                // with narrow blanks.
                std::vector<RenderSnapshotCell> cells(static_cast<size_t>(_cols));
                const int64_t available = line ? std::min(line->count(), _cols) : 0;
                for (int64_t c = 0; c < available; ++c)
                    cells[static_cast<size_t>(c)] = convertCell(line->packedCell(c), arena);
                cache = PortableRenderCellCache{line ? line->renderIdentity() : 0, line ? line->generation() : 0,
                                                std::move(cells)};
                if (!line)
                    cache.reset(); // nothing to key a row beyond the ring by
            }
            RenderSnapshotRow row;
            row.y = y;
            row.isWrapped = line && line->isWrapped();
            const BufferLine* next = y + 1 < _rows ? lineAt(y + 1) : nullptr;
            row.wrapsToNext = next && next->isWrapped();
            row.renderMode = metadata.modes[static_cast<size_t>(y)];
            // The cells are copied, so the cache keeps its own set for the next call. An empty
            // cache means the row lies beyond the ring and is drawn blank.
            row.cells = cache ? cache->cells : std::vector<RenderSnapshotCell>(static_cast<size_t>(_cols));
            snapshot.lines.push_back(std::move(row));
        }
    }

    // 7. Colours and state; the update ranges stay for the consumer to clear.
    snapshot.foregroundColor = foregroundColor();
    snapshot.backgroundColor = backgroundColor();
    snapshot.cursorColor = cursorColor();
    snapshot.palette = palette.ansiColors;
    snapshot.reverseVideo = modes.reverseColors;
    snapshot.synchronizedOutputActive = synchronizedOutput.synchronizedOutputActive;
    return snapshot;
}

std::optional<std::pair<int64_t, int64_t>> Terminal::getUpdateRange() const noexcept
{
    // INT64_MAX and -1 together mean that nothing is dirty. clearUpdateRange writes exactly this
    // pair, so the two places have to change together.
    if (refreshRanges.refreshStart == INT64_MAX && refreshRanges.refreshEnd == -1)
        return std::nullopt;
    return std::pair{refreshRanges.refreshStart, refreshRanges.refreshEnd};
}

std::optional<std::pair<int64_t, int64_t>> Terminal::getScrollInvariantUpdateRange() const noexcept
{
    if (refreshRanges.scrollInvariantRefreshStart == INT64_MAX && refreshRanges.scrollInvariantRefreshEnd == -1)
        return std::nullopt;
    return std::pair{refreshRanges.scrollInvariantRefreshStart, refreshRanges.scrollInvariantRefreshEnd};
}

void Terminal::clearUpdateRange() noexcept
{
    refreshRanges.refreshStart = INT64_MAX;
    refreshRanges.refreshEnd = -1;
    refreshRanges.scrollInvariantRefreshStart = INT64_MAX;
    refreshRanges.scrollInvariantRefreshEnd = -1;
}

// The row is relative to yBase, unlike the viewport-relative cursor in a render snapshot.
std::pair<int64_t, int64_t> Terminal::getCursorLocation() const noexcept { return {_buffer->x(), _buffer->y()}; }

int64_t Terminal::getTopVisibleRow() const noexcept { return _buffer->yDisp(); }

} // namespace vorlith
