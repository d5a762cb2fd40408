/*
 * Copies the visible part of a live terminal into render-side rows, then answers questions about
 * them. A refresh first updates the private cell arena and the frame-wide values, then fits the
 * row list to the viewport, copies the lines that changed and places the cursor. Bidi layouts are
 * either stored at once or queued until resolvePendingBidi fills them in, which also corrects the
 * cursor's visual column. Each row carries a revision that grows when its cells, layout, images or
 * the frame's appearance change. The text and blink readers work on the copied rows and the
 * private arena, so they need a completed refresh but no Terminal.
 */
#include "Vorlith/pipeline/TerminalSnapshot.h"

#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/unicode/Unicode.h"

#include <algorithm>

namespace vorlith {

namespace {

// Relies on the order of the kinds: paletteBlank and those after it hold no text. A code point of
// 0 is blank too, but a written space (32) is not.
bool isBlankCell(PackedCell cell) noexcept
{
    return cell.kind() >= PackedCell::paletteBlank || (cell.kind() == PackedCell::codePoint && cell.value() == 0);
}

// Surrogates are excluded: 0xD7FF and 0xE000 pass, 0xD800 does not.
bool isValidScalar(uint32_t scalar) noexcept { return scalar <= 0x10FFFF && (scalar < 0xD800 || scalar > 0xDFFF); }

std::string utf8Of(uint32_t scalar)
{
    std::string out;
    appendUtf8(out, isValidScalar(scalar) ? scalar : 0xFFFD);
    return out;
}

} // namespace

bool TerminalSnapshot::refresh(Terminal& terminal, const FrameViewState& viewState,
                               const SnapshotSelectionState& selection, bool deferBidi)
{
    terminal.terminalLock.assertHeld();
    // Returning before anything is touched keeps the previous style and colors, so the next full
    // refresh still compares against the last completed one.
    if (terminal.synchronizedOutput.synchronizedOutputActive)
        return true;
    // Queued entries address rows by index, and those indices may mean other lines after this
    // refresh.
    pendingBidi.clear();

    Buffer& buffer = terminal.buffer();
    const CellArena& arena = *buffer.cellArena();
    // The arena must be current before rows are copied, because updateRow reads grapheme text from
    // it using cells of the live lines. A full copy is made only when there is none yet or the
    // in-place update reports false.
    if (!cellArenaSnapshot || !cellArenaSnapshot->refreshSnapshot(arena))
        cellArenaSnapshot = arena.snapshotCopy();

    SnapshotStyle current;
    current.selectionActive = selection.active;
    current.selectionStart = selection.start;
    current.selectionEnd = selection.end;
    current.selectionIsBlock = selection.isBlock;
    current.linkHighlightRange = validLinkHighlight(terminal, viewState);
    current.linkHighlightMode = viewState.linkHighlightMode;
    current.commandActive = viewState.commandActive;
    current.textBlinkVisible = viewState.textBlinkVisible;
    current.enableOsc8Hyperlinks = terminal.options().enableOsc8Hyperlinks;
    // True on the first refresh, when there is no previous style. The palette is compared
    // separately because SnapshotStyle does not contain it. updateRow then raises the revision of
    // rows whose cells did not change.
    appearanceChanged = !previousStyle || !(*previousStyle == current)
                        || previousAnsiColors != terminal.palette.ansiColors;
    const bool bidiInputsChanged = previousBidiHostPolicy != viewState.bidiHostPolicy
                                   || previousBidiFont != viewState.bidiFont;

    firstRow = yDisp = buffer.yDisp();
    yBase = buffer.yBase();
    x = buffer.x();
    y = buffer.y();
    cols = buffer.cols();
    rowCount = buffer.rows();
    linesCount = buffer.lines().count();
    linesTop = totalLinesTrimmed = buffer.linesTop;
    hasAnyImages = buffer.linesWithImagesCount() > 0;
    kittyGraphics = terminal.kittyGraphicsRenderSnapshot();
    isAltBuffer = terminal.isAlternateBufferActive();
    cursorHidden = terminal.modes.cursorHidden;
    cursorStyle = terminal.options().cursorStyle;
    maximumBidiParagraphRows = terminal.options().maximumBidiParagraphRows;
    style = current;
    ansiColors = terminal.palette.ansiColors;

    // Near the end of the buffer fewer lines than screen rows may remain: 100 lines with firstRow
    // 90 and 24 screen rows give 10. The clamp to 0 keeps a negative difference from turning into
    // a huge size_t.
    const auto n = static_cast<size_t>(std::max<int64_t>(0, std::min(linesCount - firstRow, rowCount)));
    while (rows.size() > n) {
        // Surplus rows are parked with their line and source token, so a later growth reuses them
        // instead of allocating.
        rowPool.push_back(std::move(rows.back()));
        rows.pop_back();
    }
    while (rows.size() < n) {
        if (!rowPool.empty()) {
            rows.push_back(std::move(rowPool.back()));
            rowPool.pop_back();
        } else {
            // A new row has an empty source token and the maximum generation, so it does not pass
            // for a current copy and updateRow fills it.
            auto row = std::make_unique<Row>();
            const BufferLine& source = buffer.ensureLine(firstRow + static_cast<int64_t>(rows.size()));
            row->line = std::make_shared<BufferLine>(source.count(), std::nullopt, false, BidiPresentationState{},
                                                     cellArenaSnapshot);
            rows.push_back(std::move(row));
        }
    }
    rowsCopiedLastRefresh = 0;
    const RowContext context{terminal, buffer, viewState, bidiInputsChanged};
    for (size_t i = 0; i < n; ++i)
        updateRow(*rows[i], i, context);

    // Runs after the rows, since the visual column is read from the layout of the cursor's row.
    updateCursor(terminal);
    if (!deferBidi)
        resolvePendingBidi();
    previousStyle = current;
    previousAnsiColors = ansiColors;
    previousBidiHostPolicy = viewState.bidiHostPolicy;
    previousBidiFont = viewState.bidiFont;
    return false;
}

std::vector<LinkMatch::RowRange> TerminalSnapshot::validLinkHighlight(Terminal& terminal,
                                                                      const FrameViewState& viewState)
{
    const auto& ranges = viewState.linkHighlightRange;
    // With hyperlinks enabled the view's ranges are passed on unchecked.
    if (terminal.options().enableOsc8Hyperlinks || ranges.empty())
        return ranges;
    // Without hyperlinks the range came from the text, which may have changed since the
    // view looked: look the link up again at the range's first cell.
    Buffer& buffer = terminal.buffer();
    const LinkMatch::RowRange& first = ranges.front();
    const int64_t row = first.row;
    const int64_t col = first.range.lowerBound;
    // An empty column range or a row no longer in the buffer yields no highlight instead of a
    // lookup outside the lines.
    if (first.range.upperBound <= first.range.lowerBound || row < 0 || row >= buffer.lines().count() || col < 0)
        return {};
    const BufferLine& line = buffer.ensureLine(row);
    if (col >= line.count() || col >= terminal.cols())
        return {};
    // An explicit link takes precedence over one detected in the text. The ranges found now
    // replace the view's, so the highlight can grow, shrink or vanish.
    auto link = terminal.explicitLink(col, row, buffer);
    if (!link)
        link = terminal.implicitLink(col, row, buffer);
    if (!link)
        return {};
    return link->rowRanges;
}

void TerminalSnapshot::resolvePendingBidi()
{
    if (pendingBidi.empty())
        return;
    std::vector<std::shared_ptr<TerminalBidi::DeferredParagraph>> paragraphs;
    // Comparing with the last entry is enough to drop duplicates: rows are queued from top to
    // bottom, so rows of one paragraph are neighbours. A, A, B becomes A, B.
    for (const PendingBidi& pending : pendingBidi)
        if (paragraphs.empty() || paragraphs.back() != pending.deferred)
            paragraphs.push_back(pending.deferred);
    TerminalBidi::resolveDeferred(paragraphs);
    for (const PendingBidi& pending : pendingBidi) {
        if (pending.rowIndex >= rows.size())
            continue;
        Row& row = *rows[pending.rowIndex];
        // A paragraph without a result, or without an entry for this row, leaves the row in
        // logical order.
        row.bidiLayout.reset();
        if (const auto& result = pending.deferred->result)
            if (const auto it = result->rows.find(pending.absoluteRow); it != result->rows.end())
                row.bidiLayout = it->second;
    }
    pendingBidi.clear();
    // The cursor was placed while these layouts were still missing, so its visual column is
    // computed again.
    updateCursorVisualColumn();
}

void TerminalSnapshot::layoutRow(Row& row, size_t index, int64_t absolute, const RowContext& context)
{
    // Recorded even if the layout ends up queued, so that the next refresh does not take the row
    // for outdated.
    row.bidiParagraphRevision = TerminalBidi::paragraphRevision(absolute, context.buffer, maximumBidiParagraphRows);
    row.bidiLayout.reset();
    // Rows of one paragraph share its deferred resolution.
    for (const PendingBidi& pending : pendingBidi) {
        if (pending.deferred->firstRow <= absolute && absolute <= pending.deferred->lastRow) {
            const auto deferred = pending.deferred;
            // Adding to the vector can invalidate the loop's iterators and the reference, so the
            // return must follow directly.
            pendingBidi.push_back({index, absolute, deferred});
            return;
        }
    }
    TerminalBidi::LayoutOutcome outcome = TerminalBidi::rowLayout(
        absolute, context.buffer, cols, context.terminal, context.viewState.bidiFont, context.viewState.bidiHostPolicy);
    if (outcome.isPending())
        pendingBidi.push_back({index, absolute, std::move(outcome.pending)});
    else
        row.bidiLayout = std::move(outcome.layout);
}

void TerminalSnapshot::updateRow(Row& row, size_t index, const RowContext& context)
{
    const int64_t absolute = firstRow + static_cast<int64_t>(index);
    BufferLine& line = context.buffer.ensureLine(absolute);
    const bool current = row.sourceIdentityToken == line.renderIdentity() && row.sourceGeneration == line.generation();
    bool changed = true;
    if (current) {
        // Unchanged cells can still need a new layout, because an edit elsewhere in the same
        // paragraph can reorder them.
        changed = context.bidiInputsChanged
                  || TerminalBidi::paragraphRevision(absolute, context.buffer, maximumBidiParagraphRows)
                         != row.bidiParagraphRevision;
        if (changed)
            layoutRow(row, index, absolute, context);
    } else {
        row.line->copyForSnapshot(line, cellArenaSnapshot);
        row.sourceIdentityToken = line.renderIdentity();
        row.sourceGeneration = line.generation();
        // cellText looks here first, so an old entry would hide the new cell's text.
        row.resolvedText.clear();
        const int64_t limit = std::min(line.count(), cols);
        for (int64_t c = 0; c < limit;) {
            const PackedCell cell = line.packedCell(c);
            if (cell.kind() == PackedCell::grapheme)
                row.resolvedText[c] = cellArenaSnapshot->text(cell);
            // A wide cell covers two columns; after one at column 4 the scan goes on at 6, past
            // its spacer.
            c += cell.isWide() ? 2 : 1;
        }
        layoutRow(row, index, absolute, context);
        ++rowsCopiedLastRefresh;
    }

    // Only the view's own strips are drawn from rows; other images are listed elsewhere.
    std::vector<SnapshotImage> images;
    if (const TerminalImageList* list = line.images()) {
        for (const auto& image : *list)
            if (auto strip = std::dynamic_pointer_cast<const TerminalViewImage>(image))
                images.push_back({strip, strip->pixelWidth(), strip->pixelHeight(), strip->col});
    }
    // Images are compared even when the cells are current. Since col is copied, a strip moved from
    // column 3 to 5 counts as a change although the object is the same. Either branch raises the
    // revision at most once.
    if (images == row.images) {
        if (changed || appearanceChanged)
            ++row.revision;
    } else {
        row.images = std::move(images);
        ++row.revision;
    }
}

void TerminalSnapshot::updateCursor(Terminal& terminal)
{
    Buffer& buffer = terminal.buffer();
    const int64_t c = yBase + y;
    if (c < 0 || c >= linesCount || buffer.ensureLine(c).count() == 0) {
        cursor.reset();
        return;
    }
    const BufferLine& line = buffer.ensureLine(c);
    SnapshotCursor out;
    out.absoluteRow = c;
    out.screenRow = c - yDisp;
    // x can stand past the last cell; with 80 cells, x 80 becomes 79.
    out.logicalCol = std::max<int64_t>(0, std::min(x, line.count() - 1));
    out.visualCol = out.logicalCol;
    const PackedCell cell = line.packedCell(out.logicalCol);
    // The cell comes from the live line, so it is decoded with the live arena, which the terminal
    // lock protects here.
    const CellArena& arena = *buffer.cellArena();
    out.columnWidth = cell.isWide() ? 2 : 1;
    out.renderMode = line.renderMode();
    out.hidden = terminal.modes.cursorHidden;
    CaretRenderData& data = out.renderData;
    data.width = static_cast<int8_t>(cell.width());
    data.cellAttribute = arena.cellAttribute(cell);
    data.textBlinkVisible = style.textBlinkVisible;
    if (isBlankCell(cell)) {
        data.code = 0;
        data.character = " ";
    } else if (cell.kind() == PackedCell::grapheme) {
        const auto* scalars = arena.grapheme(cell.value());
        data.code = scalars && !scalars->empty() ? static_cast<int32_t>(scalars->front()) : 0;
        data.character = scalars ? arena.text(cell) : " ";
    } else {
        data.code = static_cast<int32_t>(cell.value());
        data.character = isValidScalar(cell.value()) ? utf8Of(cell.value()) : " ";
    }
    cursor = std::move(out);
    updateCursorVisualColumn();
}

// The logical column stays in use when the cursor's row is outside the snapshot, has no layout, or
// the map is too short.
void TerminalSnapshot::updateCursorVisualColumn()
{
    if (!cursor)
        return;
    cursor->visualCol = cursor->logicalCol;
    const Row* r = row(cursor->absoluteRow);
    if (!r || !r->bidiLayout)
        return;
    const auto& map = r->bidiLayout->logicalToVisualCol;
    if (cursor->logicalCol < static_cast<int64_t>(map.size()))
        cursor->visualCol = map[static_cast<size_t>(cursor->logicalCol)];
}

const TerminalSnapshot::Row* TerminalSnapshot::row(int64_t absoluteLine) const
{
    const int64_t index = absoluteLine - firstRow;
    if (index < 0 || index >= static_cast<int64_t>(rows.size()))
        return nullptr;
    return rows[static_cast<size_t>(index)].get();
}

std::string TerminalSnapshot::cellText(int64_t column, const Row& row) const
{
    if (const auto it = row.resolvedText.find(column); it != row.resolvedText.end())
        return it->second;
    const PackedCell cell = row.line->packedCell(column);
    // A grapheme's value is an arena key rather than a code point, so without a resolved text it
    // becomes a space instead of a wrong character.
    if (isBlankCell(cell) || cell.kind() == PackedCell::grapheme)
        return " ";
    return utf8Of(cell.value());
}

// An index outside the rows throws, through at(). kept holds the byte length up to the last
// non-blank cell: a, blank, b, blank builds "a b " and is cut to 3 bytes, so inner blanks survive.
std::string TerminalSnapshot::rowText(size_t index) const
{
    const Row& r = *rows.at(index);
    const int64_t limit = std::min(r.line->count(), cols);
    std::string text;
    size_t kept = 0;
    for (int64_t c = 0; c < limit; ++c) {
        const PackedCell cell = r.line->packedCell(c);
        // Spacers add nothing, so a wide character appears once without a gap behind it.
        if (cell.widthState() >= PackedCell::spacerTail)
            continue;
        const bool blank = isBlankCell(cell);
        text += cellText(c, r);
        if (!blank)
            kept = text.size();
    }
    text.resize(kept);
    return text;
}

std::vector<int64_t> TerminalSnapshot::blinkRows() const
{
    std::vector<int64_t> result;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = *rows[i];
        const int64_t limit = std::min(r.line->count(), cols);
        for (int64_t c = 0; c < limit; ++c) {
            const PackedCell cell = r.line->packedCell(c);
            // A blank cell has nothing to blink, even if its attribute says so.
            if (isBlankCell(cell))
                continue;
            if (cellArenaSnapshot->attribute(cell.attributeId()).style.contains(CharacterStyle::blink)) {
                result.push_back(firstRow + static_cast<int64_t>(i));
                break;
            }
        }
    }
    return result;
}

} // namespace vorlith
