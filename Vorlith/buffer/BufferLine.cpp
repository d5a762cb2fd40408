/*
 * Holds one row of packed cells with its wrap flag, bidirectional state, marks and images, and
 * edits them in place. Cells refer to attributes and clusters by id, so they have a meaning only
 * together with the arena they were packed for. Edits raise generation_, by contentStep or by the
 * separate decorationStep, so that a reader can notice a change by comparing numbers. Cells from
 * usedLength_ on equal tailBlankCell_; code that writes cells has to keep this true, because
 * contentLength, resize and recycle skip work by relying on it.
 */
#include "Vorlith/buffer/BufferLine.h"

#include "common/Log.h"

#include "Vorlith/buffer/Buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace vorlith {

namespace {

// Lets semanticMarks return a reference even when the line has no vector of its own.
const std::vector<SemanticMark>& noMarks()
{
    static const std::vector<SemanticMark> empty;
    return empty;
}

// The code of a cell for text extraction: kind 0 value, a known cluster's first scalar, else 0.
uint32_t cellCode(const CellArena& arena, PackedCell cell)
{
    if (cell.kind() == PackedCell::codePoint)
        return cell.value();
    // The first scalar is enough, since the callers only test the code against 0. A cluster
    // unknown to the arena counts as no character.
    if (cell.kind() == PackedCell::grapheme) {
        const auto* cluster = arena.grapheme(cell.value());
        return cluster && !cluster->empty() ? (*cluster)[0] : 0;
    }
    return 0;
}

bool isPlainBlank(PackedCell cell)
{
    // The order of the kinds matters: those from paletteBlank upward hold no character.
    const bool empty = cell.kind() >= PackedCell::paletteBlank
                       || (cell.kind() == PackedCell::codePoint && cell.value() == 0);
    return empty && cell.widthState() == PackedCell::narrow && !cell.isProtected() && cell.payload() == 0
           && cell.semantic() == 0;
}

// Stable, so marks in the same column keep the order in which they were added.
void stableSortByColumn(std::vector<SemanticMark>& marks)
{
    std::stable_sort(marks.begin(), marks.end(),
                     [](const SemanticMark& a, const SemanticMark& b) { return a.column < b.column; });
}

} // namespace

uint64_t BufferLine::nextRenderIdentity() noexcept
{
    // Relaxed order is enough because only the uniqueness of the number matters, not its order
    // relative to other memory. Counting starts at 1, so 0 is not handed out first.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

BufferLine::BufferLine(int64_t count, const std::optional<CharData>& fill, bool isWrapped,
                       BidiPresentationState bidiState, std::shared_ptr<CellArena> arena)
    : renderIdentity_(nextRenderIdentity()), bidiState_(bidiState), isWrapped_(isWrapped)
{
    // Packing the fill needs an arena, so one has to exist before the next step.
    if (!arena)
        arena = CellArena::make();
    const PackedCell packed = fill ? arena->pack(*fill).value_or(PackedCell{}) : PackedCell{};
    storage_ = CellStoragePage(count, packed, std::move(arena));
    // A plain blank can serve as the tail, so none of the row counts as used. With any other fill
    // the whole row counts as used and the tail is the zero cell.
    if (isPlainBlank(packed)) {
        usedLength_ = 0;
        tailBlankCell_ = packed;
    } else {
        usedLength_ = storage_.count();
        tailBlankCell_ = PackedCell{};
    }
}

// The fill is stored as given, so its ids must come from this arena. It also becomes the tail
// without a test; contentLength allows for a tail that holds a character.
BufferLine::BufferLine(int64_t count, PackedCell fill, bool isWrapped, BidiPresentationState bidiState,
                       std::shared_ptr<CellArena> arena)
    : renderIdentity_(nextRenderIdentity()), storage_(count, fill, std::move(arena)), tailBlankCell_(fill),
      bidiState_(bidiState), isWrapped_(isWrapped)
{}

// The copy gets its own render identity and its own mark and image lists, so later edits of either
// line do not reach the other. The link to the owning buffer is not copied.
BufferLinePtr BufferLine::copying(const BufferLine& other)
{
    BufferLinePtr line(new BufferLine());
    line->renderIdentity_ = nextRenderIdentity();
    line->storage_ = other.storage_.clone();
    line->isWrapped_ = other.isWrapped_;
    line->bidiState_ = other.bidiState_;
    line->renderMode_ = other.renderMode_;
    if (other.marks_)
        line->marks_ = std::make_unique<std::vector<SemanticMark>>(*other.marks_);
    line->group_ = other.group_;
    line->hasGroup_ = other.hasGroup_;
    if (other.images_)
        line->images_ = std::make_unique<TerminalImageList>(*other.images_);
    line->usedLength_ = other.usedLength_;
    line->tailBlankCell_ = other.tailBlankCell_;
    return line;
}

// Like the setters below, raises the generation only on a real change, so repeating a value does
// not look like an edit.
void BufferLine::setWrapped(bool wrapped) noexcept
{
    if (wrapped != isWrapped_) {
        isWrapped_ = wrapped;
        generation_ += contentStep;
    }
}

void BufferLine::setBidiState(BidiPresentationState state) noexcept
{
    if (!(state == bidiState_)) {
        bidiState_ = state;
        generation_ += contentStep;
    }
}

void BufferLine::setRenderMode(RenderLineMode mode) noexcept
{
    if (mode != renderMode_) {
        renderMode_ = mode;
        generation_ += decorationStep;
    }
}

const std::vector<SemanticMark>& BufferLine::semanticMarks() const noexcept { return marks_ ? *marks_ : noMarks(); }

void BufferLine::setSemanticMarks(std::vector<SemanticMark> marks) { setMarksIfChanged(std::move(marks)); }

void BufferLine::setMarksIfChanged(std::vector<SemanticMark> marks)
{
    if (marks == semanticMarks())
        return;
    // An empty list frees the vector, so a non-null marks_ means that there is at least one mark.
    if (marks.empty())
        marks_.reset();
    else if (marks_)
        *marks_ = std::move(marks);
    else
        marks_ = std::make_unique<std::vector<SemanticMark>>(std::move(marks));
    generation_ += decorationStep;
}

// hasGroup_ tells group 0 from no group; group_ alone is 0 in both cases.
void BufferLine::setSemanticHardContinuationGroup(std::optional<uint64_t> group) noexcept
{
    if (group != semanticHardContinuationGroup()) {
        hasGroup_ = group.has_value();
        group_ = group.value_or(0);
        generation_ += decorationStep;
    }
}

// Absent on both sides or equal lists leave the generation alone.
void BufferLine::setImages(std::optional<TerminalImageList> images)
{
    if (!images && !images_)
        return;
    if (images && images_ && *images == *images_)
        return;
    images_ = images ? std::make_unique<TerminalImageList>(std::move(*images)) : nullptr;
    generation_ += decorationStep;
}

// Does not touch the buffer's count of lines with images; Buffer::attachImage does both.
void BufferLine::appendImage(std::shared_ptr<TerminalImage> image)
{
    if (!images_)
        images_ = std::make_unique<TerminalImageList>();
    images_->push_back(std::move(image));
    generation_ += decorationStep;
}

PackedCell BufferLine::packedCell(int64_t column) const noexcept
{
    const int64_t n = count();
    if (n == 0 || column < 0)
        return PackedCell{};
    // A column past the end reads the last cell, so column 90 of 80 gives column 79.
    return storage_[column < n ? column : n - 1];
}

CharData BufferLine::cell(int64_t column) const
{
    if (count() == 0 || column < 0)
        return CharData::blank();
    return arena().unpack(packedCell(column));
}

void BufferLine::setCell(int64_t column, const CharData& data)
{
    const int64_t n = count();
    if (n == 0)
        return;
    // Data that the arena cannot pack is stored as the zero cell.
    const PackedCell packed = arena().pack(data).value_or(PackedCell{});
    if (column >= 0 && column < n) {
        storage_[column] = packed;
        raiseUsedLength(column + 1);
    } else {
        corvane::systemLog(
            "BufferLine: You passed an index out of range, adjusting to prevent crash, but you should debug");
        // Of 80 columns, column 85 writes cell 79 and column -1 writes cell 0. Counting the whole
        // row as used covers both cases.
        storage_[column < 0 ? 0 : n - 1] = packed;
        usedLength_ = n;
    }
    generation_ += contentStep;
}

std::vector<CharData> BufferLine::allCells() const
{
    std::vector<CharData> out;
    out.reserve(static_cast<size_t>(count()));
    for (int64_t i = 0; i < count(); ++i)
        out.push_back(arena().unpack(storage_[i]));
    return out;
}

// Broader than contentLength: a coloured blank or an attribute other than the default counts as
// content here although it has no character.
bool BufferLine::hasContent(int64_t column) const noexcept
{
    if (count() == 0 || column < 0)
        return false;
    const PackedCell c = packedCell(column);
    // Id 0 is the default attribute; any other id is an attribute that differs from it.
    return c.kind() >= PackedCell::paletteBlank || c.attributeId() != 0 || cellCode(arena(), c) != 0;
}

bool BufferLine::hasAnyContent() const noexcept
{
    for (int64_t i = 0; i < count(); ++i)
        if (hasContent(i))
            return true;
    return false;
}

int64_t BufferLine::contentLength() const noexcept
{
    // Cells from usedLength on equal the tail; a tail without a character has no content.
    const int64_t from = cellCode(arena(), tailBlankCell_) == 0 ? std::min(usedLength_, count()) : count();
    // Searches from the right; the first cell with a character decides the length.
    for (int64_t i = from - 1; i >= 0; --i) {
        const PackedCell c = storage_[i];
        // Settles the common empty cells from their bits alone, without asking the arena.
        if ((c.rawValue & (PackedCell::kindMask | PackedCell::valueMask)) == 0 || c.kind() >= PackedCell::paletteBlank)
            continue;
        if (cellCode(arena(), c) == 0)
            continue;
        // The width is added so that the second column of a wide character counts too: one at
        // column 10 gives 12.
        return i + c.width();
    }
    return 0;
}

// Fills from `from` up to but not including `to`, cut to the line. The generation rises even when
// the range is empty.
void BufferLine::fill(PackedCell cell, int64_t from, int64_t to) noexcept
{
    from = std::max<int64_t>(from, 0);
    to = std::min(to, count());
    if (from < to)
        storage_.fill(from, to, cell);
    raiseUsedLength(to);
    generation_ += contentStep;
}

void BufferLine::fill(const CharData& data, int64_t from, int64_t to)
{
    fill(arena().pack(data).value_or(PackedCell{}), from, to);
}

void BufferLine::fillRange(PackedCell cell, int64_t column, int64_t n) noexcept
{
    const int64_t from = std::clamp<int64_t>(column, 0, count());
    // The end is computed from the unclamped column, so a part left of column 0 is cut off, not
    // shifted: column -2 with n 5 fills 0 to 2. An n of 0 or less fills nothing.
    const int64_t to = std::clamp<int64_t>(n > 0 ? column + n : column, from, count());
    storage_.fill(from, to, cell);
    raiseUsedLength(to);
    generation_ += contentStep;
}

void BufferLine::fillRange(const CharData& data, int64_t column, int64_t n)
{
    fillRange(arena().pack(data).value_or(PackedCell{}), column, n);
}

void BufferLine::fillAll(PackedCell cell) noexcept
{
    storage_.fill(0, count(), cell);
    // The tail cell keeps its old value, which may differ from the new fill, so no cell may be
    // left to it.
    usedLength_ = count();
    generation_ += contentStep;
}

void BufferLine::fillAll(const CharData& data) { fillAll(arena().pack(data).value_or(PackedCell{})); }

// Shifts cells right within columns 0 to end, both inclusive; what passes end is lost. With first
// 2, n 3 and end 9, cells 2 to 6 move to 5 to 9 and 2 to 4 are filled.
int64_t BufferLine::insertCells(int64_t first, int64_t n, int64_t end, PackedCell fillCell)
{
    const int64_t length = count();
    end = std::min(end, length - 1);
    if (end < 0) {
        generation_ += contentStep;
        return length;
    }
    n = std::max<int64_t>(n, 0);
    const int64_t b = end + 1;
    // Wraps the column into 0 to end, also for negative values, since % keeps the sign: with b 10,
    // 12 becomes 2 and -1 becomes 9.
    first = ((first % b) + b) % b;
    // A wide character must not be split, so those crossing the insertion point or the right edge
    // are emptied before anything moves.
    breakWideCharacter(first);
    breakWideCharacter(b);
    PackedCell* cells = storage_.cells();
    if (n < b - first) {
        // Column b - n is the first one pushed out. With b 10 and n 3, a wide character in columns
        // 6 and 7 would otherwise keep only its first half.
        breakWideCharacter(b - n);
        // Source and target can overlap, which memmove permits and memcpy does not.
        std::memmove(static_cast<void*>(cells + first + n), cells + first,
                     static_cast<size_t>(b - n - first) * sizeof(PackedCell));
        storage_.fill(first, first + n, fillCell);
    } else {
        storage_.fill(first, end + 1, fillCell);
    }
    shiftSemanticMarks(first, n, end);
    generation_ += contentStep;
    // Shifted cells can now stand anywhere in the row, so nothing is left to the tail.
    usedLength_ = length;
    return length;
}

// The reverse of insertCells: with index 2, n 3 and end 9, cells 5 to 9 move to 2 to 6 and 7 to 9
// are filled. An index outside the range is clamped here, not wrapped.
int64_t BufferLine::deleteCells(int64_t index, int64_t n, int64_t end, PackedCell fillCell)
{
    const int64_t length = count();
    end = std::min(end, length - 1);
    if (end < 0) {
        generation_ += contentStep;
        return length;
    }
    n = std::max<int64_t>(n, 0);
    const int64_t c = end + 1;
    index = std::clamp<int64_t>(index, 0, end);
    breakWideCharacter(index);
    // Does nothing when the deleted part reaches beyond the line, as breakWideCharacter ignores
    // such columns.
    breakWideCharacter(index + n);
    breakWideCharacter(c);
    PackedCell* cells = storage_.cells();
    if (n < c - index) {
        std::memmove(static_cast<void*>(cells + index), cells + index + n,
                     static_cast<size_t>(c - index - n) * sizeof(PackedCell));
        storage_.fill(c - n, end + 1, fillCell);
    } else {
        storage_.fill(index, end + 1, fillCell);
    }
    // The shift is negative; marks inside the deleted cells gather at index.
    shiftSemanticMarks(index, -n, end);
    generation_ += contentStep;
    usedLength_ = length;
    return length;
}

void BufferLine::resize(int64_t cols, PackedCell fillCell)
{
    cols = std::max<int64_t>(cols, 0);
    const int64_t length = count();
    if (cols == length) {
        // Even without a change of width the whole row counts as used from here on.
        usedLength_ = cols;
        return;
    }
    uint64_t increment = decorationStep;
    if (cols < length && cols >= usedLength_ && tailBlankCell_.rawValue == 0) {
        // Every cell from usedLength on is the zero tail: nothing visible is dropped.
    } else if (cols < length) {
        // OR-ing the raw values finds out whether any dropped cell was non-zero. Losing or adding
        // only zero cells is reported as a mere decoration step.
        uint64_t dropped = 0;
        const PackedCell* cells = storage_.cells();
        for (int64_t i = cols; i < length; ++i)
            dropped |= cells[i].rawValue;
        if (dropped != 0)
            increment = contentStep;
    } else if (fillCell.rawValue != 0) {
        increment = contentStep;
    }
    storage_.resize(cols, fillCell);
    if (cols < length)
        clampSemanticMarks(cols);
    generation_ += increment;
    // New cells hold fillCell, which may differ from the tail, so the whole width counts as used.
    usedLength_ = cols;
}

// Empties a wide character that straddles the boundary just before `column`. One in columns 4 and
// 5 is emptied for column 5 but left alone for column 4. A column equal to the length is allowed
// and tests the last cell.
void BufferLine::breakWideCharacter(int64_t column) noexcept
{
    const int64_t length = count();
    if (column < 1 || column > length)
        return;
    if (!storage_[column - 1].isWide())
        return;
    storage_[column - 1] = storage_[column - 1].emptied();
    if (column < length && storage_[column].isSpacerTail())
        storage_[column] = storage_[column].emptied();
    generation_ += contentStep;
}

// The edge cells are passed in, not read, so they can be judged by what they held before an
// overwrite. A lost second half empties the wide cell on its left, and a lost wide cell empties
// the spacer on its right.
void BufferLine::clearWideCharacterEdges(int64_t leftColumn, PackedCell leftCell, int64_t rightColumn,
                                         PackedCell rightCell, int64_t limit) noexcept
{
    limit = std::min(limit, count());
    bool changed = false;
    if (leftCell.isSpacerTail() && leftColumn > 0 && leftColumn - 1 < count() && storage_[leftColumn - 1].isWide()) {
        storage_[leftColumn - 1] = storage_[leftColumn - 1].emptied();
        changed = true;
    }
    // A rightColumn of -1 is valid and refers to the spacer in column 0.
    if (rightCell.isWide() && rightColumn >= -1 && rightColumn + 1 < limit
        && storage_[rightColumn + 1].isSpacerTail()) {
        storage_[rightColumn + 1] = storage_[rightColumn + 1].emptied();
        changed = true;
    }
    if (changed)
        generation_ += contentStep;
}

void BufferLine::compact() { storage_.compact(); }

void BufferLine::compact(BufferLine& recycled, CompactStoragePool& pool)
{
    // A line cannot take over its own storage, so it is then compacted without a donor.
    if (&recycled == this)
        storage_.compact();
    else
        storage_.compact(recycled.storage_, pool);
}

// Turns the line into a fresh blank row without allocating a new object. renderIdentity_ stays the
// same, so recycleGeneration_ tells the uses apart. The result says whether images were dropped,
// which a caller needs to keep the buffer's count right.
bool BufferLine::recycle(PackedCell fillCell, bool isWrapped, BidiPresentationState bidiState)
{
    if (storage_.isCompact())
        storage_.reset(fillCell); // a scrollback line: nothing of it needs copying back
    else if (usedLength_ < count() && fillCell == tailBlankCell_)
        storage_.fill(0, usedLength_, fillCell);
    else
        storage_.fill(0, count(), fillCell);
    tailBlankCell_ = fillCell;
    usedLength_ = 0;
    const bool hadImages = images_ != nullptr;
    images_.reset();
    marks_.reset();
    hasGroup_ = false;
    group_ = 0;
    isWrapped_ = isWrapped;
    bidiState_ = bidiState;
    renderMode_ = RenderLineMode::single;
    ++recycleGeneration_;
    generation_ += contentStep;
    return hadImages;
}

// An id from one arena means nothing in another, so the tail passes through its attribute.
PackedCell BufferLine::reencodeTail(PackedCell tail, const CellArena& from, CellArena& to) const
{
    return to.blankCell(from.cellAttribute(tail));
}

void BufferLine::rehome(const std::shared_ptr<CellArena>& target)
{
    if (!target || target == storage_.arena())
        return;
    const CellArena& old = arena();
    // The new page is filled and the tail converted while the old storage is still in place,
    // because both read the old arena. Replacing storage_ earlier could free it.
    CellStoragePage page(count(), PackedCell{}, target);
    page.copyCells(storage_, 0, 0, count());
    tailBlankCell_ = reencodeTail(tailBlankCell_, old, *target);
    storage_ = std::move(page);
}

// Gives the text of columns start up to but not including end; a negative or too large end means
// the whole row. textOfCell, when set, replaces the arena's text for each cell.
std::string BufferLine::text(int64_t start, int64_t end, bool trimRight, bool skipNullCellsFollowingWide,
                             const TextOfCell& textOfCell) const
{
    const int64_t length = count();
    if (end < 0 || end > length)
        end = length;
    start = std::max<int64_t>(start, 0);
    const CellArena& a = arena();
    std::string out;
    out.reserve(static_cast<std::size_t>(std::max<int64_t>(end - start, 0)));
    const auto appendCell = [&](int64_t i) {
        if (textOfCell)
            out += textOfCell(a.unpack(storage_[i]));
        else
            a.appendText(out, storage_[i]);
    };
    if (!skipNullCellsFollowingWide) {
        // Never lets end fall below start, so a start beyond the content gives an empty string.
        if (trimRight)
            end = std::max(start, std::min(contentLength(), end));
        for (int64_t i = start; i < end; ++i)
            appendCell(i);
        return out;
    }
    if (trimRight) {
        int64_t last = -1;
        // Looks through the whole row, not just up to end, since end is only lowered afterwards.
        for (int64_t i = length - 1; i >= 0; --i)
            if (cellCode(a, storage_[i]) != 0) {
                last = i;
                break;
            }
        if (last < 0) {
            end = std::min<int64_t>(end, 0);
        } else {
            // A wide character in the last column has no second cell, so its width is cut to what
            // the row has left.
            const int64_t w = std::min<int64_t>(storage_[last].width(), length - last);
            end = std::min(end, last + w);
        }
        if (end < start)
            return out;
    }
    for (int64_t i = start; i < end; ++i) {
        const PackedCell c = storage_[i];
        const uint32_t code = cellCode(a, c);
        // Catches a range that begins on the second half of a wide character, for which the skip
        // at the end of the loop cannot have run.
        if (code == 0 && i > 0 && storage_[i - 1].isWide())
            continue;
        appendCell(i);
        if (c.isWide() && i + 1 < end && cellCode(a, storage_[i + 1]) == 0)
            ++i;
    }
    return out;
}

std::string BufferLine::debugDescription() const
{
    std::string out;
    for (int64_t i = 0; i < count(); ++i)
        out += arena().text(storage_[i]);
    return out;
}

// A line keeps one mark of each kind added this way: the new one replaces an older one of its
// kind.
void BufferLine::addSemanticMark(SemanticMark mark)
{
    std::vector<SemanticMark> marks;
    for (const auto& m : semanticMarks())
        if (m.kind != mark.kind)
            marks.push_back(m);
    marks.push_back(mark);
    stableSortByColumn(marks);
    setMarksIfChanged(std::move(marks));
}

void BufferLine::shiftSemanticMarks(int64_t start, int64_t delta, int64_t end)
{
    if (delta == 0 || !marks_)
        return;
    std::vector<SemanticMark> marks = *marks_;
    // Marks from start to end move with their cells and stop at the bounds: with start 2, end 9
    // and delta 3, a mark at 8 ends at 9.
    for (auto& m : marks)
        if (m.column >= start && m.column <= end)
            m.column = std::min(end, std::max(start, m.column + delta));
    setMarksIfChanged(std::move(marks));
}

// Marks beyond the new width move to the last column instead of being lost; a width of 0 removes
// them.
void BufferLine::clampSemanticMarks(int64_t width)
{
    if (!marks_)
        return;
    if (width <= 0) {
        setMarksIfChanged({});
        return;
    }
    std::vector<SemanticMark> marks = *marks_;
    for (auto& m : marks)
        m.column = std::min(std::max<int64_t>(m.column, 0), width - 1);
    setMarksIfChanged(std::move(marks));
}

void BufferLine::clearPromptSemantics()
{
    for (int64_t i = 0; i < count(); ++i) {
        const PackedCell c = storage_[i];
        const uint8_t code = c.semantic();
        // Only codes 1 to 5 are cleared here; clearSemanticContent clears every code.
        if (code >= 1 && code <= 5) {
            storage_[i] = c.withSemantic(0);
            raiseUsedLength(i + 1);
            generation_ += contentStep;
        }
    }
}

void BufferLine::clearSemanticContent()
{
    bool changed = false;
    for (int64_t i = 0; i < count(); ++i)
        if (storage_[i].semantic() != 0) {
            storage_[i] = storage_[i].withSemantic(0);
            raiseUsedLength(i + 1);
            changed = true;
        }
    if (changed)
        generation_ += contentStep;
}

// Copies cells but moves marks: those in the copied range leave the source, which is why it is not
// const. When one of them is the buffer's prompt start, the buffer is told its new line.
void BufferLine::copyCells(BufferLine& source, int64_t sc, int64_t dc, int64_t n)
{
    // Keep both ranges inside their lines.
    if (sc < 0 || dc < 0)
        return;
    // A start past the end makes n zero or negative; then no cell is copied and no mark is in
    // range.
    n = std::min({n, source.count() - sc, count() - dc});
    const bool sameLine = &source == this;
    // True when this line is covered completely, even if the source is longer.
    const bool fullRow = sc == 0 && dc == 0 && n >= count();
    const auto sourceGroup = source.semanticHardContinuationGroup();
    if (n > 0)
        storage_.copyCells(source.storage_, sc, dc, n);

    std::vector<SemanticMark> collected;
    for (const auto& m : source.semanticMarks())
        if (m.column >= sc && m.column < sc + n)
            collected.push_back(m);

    Buffer* buffer = owningBufferRef_ ? owningBufferRef_->buffer : nullptr;
    std::optional<Buffer::PromptStartMark> start;
    // Asked before any mark changes, because the start is recognised below by its old line, kind
    // and column.
    if (!collected.empty() && buffer)
        start = buffer->semanticPromptStartMark();

    const auto inRange = [](int64_t column, int64_t from, int64_t count) {
        return column >= from && column < from + count;
    };
    std::vector<SemanticMark> marks;
    // Within one line, marks of both the old and the new range are dropped. Between two lines, the
    // source loses those copied and this line those overwritten.
    if (sameLine) {
        for (const auto& m : semanticMarks())
            if (!inRange(m.column, sc, n) && !inRange(m.column, dc, n))
                marks.push_back(m);
    } else {
        std::vector<SemanticMark> kept;
        for (const auto& m : source.semanticMarks())
            if (!inRange(m.column, sc, n))
                kept.push_back(m);
        source.setMarksIfChanged(std::move(kept));
        for (const auto& m : semanticMarks())
            if (!inRange(m.column, dc, n))
                marks.push_back(m);
    }

    bool promptMoved = false;
    for (const auto& m : collected) {
        SemanticMark moved = m;
        // With sc 10 and dc 4, a mark at column 12 lands at 6.
        moved.column = m.column - sc + dc;
        bool isStart = start && start->line == &source && start->kind == m.kind && start->column == m.column;
        const auto existing = std::find_if(marks.begin(), marks.end(),
                                           [&](const SemanticMark& e) { return e.kind == m.kind; });
        if (existing == marks.end()) {
            marks.push_back(moved);
            promptMoved = promptMoved || isStart;
            continue;
        }
        // A mark of the same kind that this line already has outside the range normally stays. A
        // moved prompt start replaces it, unless the one here is itself the start.
        if (start && start->line == this && start->kind == m.kind)
            isStart = isStart && start->column != existing->column;
        if (isStart) {
            marks.erase(existing);
            marks.push_back(moved);
            promptMoved = true;
        }
    }
    stableSortByColumn(marks);
    setMarksIfChanged(std::move(marks));

    // Comes after the marks are stored, so the line already carries the start mark when the buffer
    // takes it over.
    if (!sameLine && promptMoved && buffer)
        buffer->setSemanticPromptStartLine(this);
    // The group belongs to a whole row, so a partial copy leaves it alone, and the source gives it
    // up to avoid two lines holding it.
    if (fullRow) {
        setSemanticHardContinuationGroup(sourceGroup);
        if (!sameLine && sourceGroup)
            source.setSemanticHardContinuationGroup(std::nullopt);
    }
    generation_ += contentStep;
    raiseUsedLength(dc + std::max<int64_t>(n, 0));
}

// Takes over cells, wrap flag, marks, group and bidirectional state, while this line keeps its
// arena, images and render mode.
void BufferLine::copyFrom(const BufferLine& source)
{
    if (&source != this) {
        if (source.storage_.arena() == storage_.arena()) {
            if (source.count() == count())
                storage_.copyCells(source.storage_, 0, 0, count());
            else
                storage_ = source.storage_.clone();
            tailBlankCell_ = source.tailBlankCell_;
        } else {
            // The arenas differ, so the cells go through a page bound to this line's arena and the
            // tail is encoded anew.
            CellStoragePage page(source.count(), PackedCell{}, storage_.arena());
            page.copyCells(source.storage_, 0, 0, source.count());
            storage_ = std::move(page);
            tailBlankCell_ = reencodeTail(source.tailBlankCell_, source.arena(), arena());
        }
        usedLength_ = source.usedLength_;
        setWrapped(source.isWrapped_);
        setMarksIfChanged(source.semanticMarks());
        setSemanticHardContinuationGroup(source.semanticHardContinuationGroup());
        setBidiState(source.bidiState_);
    }
    generation_ += contentStep;
}

// Makes this line a copy for display, with the ids taken over unchanged and not encoded anew, so
// `snapshot` should hold the same ids as the source's arena. Marks, group and images are not
// carried over.
void BufferLine::copyForSnapshot(const BufferLine& source, const std::shared_ptr<CellArena>& snapshot)
{
    if (&source != this) {
        // Ids are only read back through bounds-checked lookups, so a snapshot that does not
        // cover the source shows unknown ids as defaults rather than reading stray memory.
        if (snapshot != storage_.arena() || count() != source.count() || source.storage_.isCompact()
            || storage_.isCompact())
            storage_ = source.storage_.clone(snapshot);
        else if (count() > 0)
            std::memcpy(static_cast<void*>(storage_.cells()), source.storage_.cells(),
                        static_cast<size_t>(count()) * sizeof(PackedCell));
        usedLength_ = source.usedLength_;
        tailBlankCell_ = source.tailBlankCell_;
        setWrapped(source.isWrapped_);
        setBidiState(source.bidiState_);
        setRenderMode(source.renderMode_);
    }
    setMarksIfChanged({});
    setSemanticHardContinuationGroup(std::nullopt);
    if (images_) {
        images_.reset();
        // Dropping images is a decoration change on top of the content change.
        generation_ += decorationStep + contentStep;
    } else {
        generation_ += contentStep;
    }
}

} // namespace vorlith
