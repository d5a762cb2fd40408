/*
 * Moves the lines of the scroll region up or down and keeps everything tied to them in step:
 * scrollback, view position, selections, image placements, wrap flags and refresh ranges. index
 * and reverseIndex move the cursor and scroll only when it stands on the matching edge of the
 * region. scrollUp picks between two quick routes and scrollUpGeneral. Row numbers passed between
 * these methods are absolute indexes counted from yBase, while markRowDirty and markScrollRow get
 * screen rows. With left and right margins in force, cells are copied between lines instead of the
 * lines being moved.
 */
#include "Vorlith/terminal/Terminal.h"

#include "common/Log.h"

#include <string>

// Scrolling the region up (line feed, IND, NEL, autowrap at the bottom margin) and IND.

namespace vorlith {

namespace {

void printScrollAssertion(const Terminal& t, const Buffer& b, int64_t topRow, int64_t bottomRow, const char* message)
{
    corvane::systemLogf("Assertion at top=%lld bottom=%lld: %s", static_cast<long long>(topRow),
                        static_cast<long long>(bottomRow), message);
    corvane::systemLogf(
        "Assertion on scroll, state was: bottomRow=%lld topRow=%lld yDisp=%lld linesTop=%lld isAlternate=%s",
        static_cast<long long>(bottomRow), static_cast<long long>(topRow), static_cast<long long>(b.yDisp()),
        static_cast<long long>(b.linesTop), t.isAlternateBufferActive() ? "true" : "false");
}

} // namespace

// Widens two ranges at once, one in screen rows and one offset by yDisp. They are tested
// separately, so a negative row is left out of the first yet can still count in the second.
void Terminal::markScrollRow(int64_t row) noexcept
{
    if (row >= 0) {
        refreshRanges.refreshStart = std::min(refreshRanges.refreshStart, row);
        refreshRanges.refreshEnd = std::max(refreshRanges.refreshEnd, row);
    }
    const int64_t absolute = _buffer->yDisp() + row;
    if (absolute >= 0) {
        refreshRanges.scrollInvariantRefreshStart = std::min(refreshRanges.scrollInvariantRefreshStart, absolute);
        refreshRanges.scrollInvariantRefreshEnd = std::max(refreshRanges.scrollInvariantRefreshEnd, absolute);
    }
}

// During parsing only the flag is set, so a burst of line feeds leaves one pending notification
// instead of one for each line. Outside parsing it goes out at once.
void Terminal::noteScrolled()
{
    hasPendingScrollNotification = true;
    if (parseDepth == 0) {
        hasPendingScrollNotification = false;
        notifyScrolled();
    }
}

// Has to run after the ring or yBase has moved, because only then is yBase - 1 the row that has
// just left the screen. Without scrollback no such row is kept.
void Terminal::compactLineLeavingScreen(Buffer& b, BufferLine* recycled)
{
    if (!b.hasScrollback() || b.yBase() < 1)
        return;
    if (const BufferLinePtr& line = b.lines().peek(b.yBase() - 1)) {
        if (recycled)
            line->compact(*recycled, b.compactStoragePool());
        else
            line->compact();
    }
}

// A wrapped line continues the text of the row above, so it takes over that row's direction state;
// a fresh line takes the current one. Call this before lines move, while bottomRow still holds the
// row being continued.
BidiPresentationState Terminal::newLineBidiState(Buffer& b, int64_t bottomRow, bool isWrapped)
{
    if (isWrapped && bottomRow >= 0 && bottomRow < b.lines().count())
        return b.ensureLine(bottomRow).bidiState();
    return _currentBidiState;
}

// Moves the region's lines one slot up and recycles the old top line as the new bottom one.
bool Terminal::rotateRegionUp(Buffer& b, int64_t topRow, int64_t bottomRow, bool isWrapped)
{
    CircularBufferLineList& lines = b.lines();
    // Bad bounds are logged and refused before a line is touched.
    const char* problem = topRow < 0                   ? "top < 0"
                          : bottomRow < topRow         ? "bottom < top"
                          : bottomRow >= lines.count() ? "bottom >= count"
                                                       : nullptr;
    if (problem) {
        printScrollAssertion(*this, b, topRow, bottomRow, problem);
        return false;
    }
    const BidiPresentationState bidi = newLineBidiState(b, bottomRow, isWrapped);
    BufferLinePtr top = lines.line(topRow);
    for (int64_t row = topRow; row < bottomRow; ++row)
        lines.moveLine(row + 1, row);
    lines.set(bottomRow, top);
    // A true result lowers the buffer's count of lines with images by one.
    if (top->recycle(currentEraseBlankCell, isWrapped, bidi))
        b.adjustLinesWithImagesCount(-1);
    return true;
}

// Scrolls the region by one line, choosing the cheapest route that is still correct. The two quick
// routes do not adjust selections or image placements and do not handle margins or a view the user
// has scrolled, so any of those sends the call to scrollUpGeneral.
void Terminal::scrollUp(Buffer& b, bool isWrapped)
{
    CircularBufferLineList& lines = b.lines();
    const int64_t topRow = b.yBase() + b.scrollTop();
    const int64_t bottomRow = b.yBase() + b.scrollBottom();
    const bool plain = !modes.marginMode && activeSelectionCount == 0 && !hasKittyPlacements && !userScrolling;

    // Fast path: whole screen, full scrollback; the oldest line becomes the newest.
    if (plain && b.hasScrollback() && b.scrollTop() == 0 && b.scrollBottom() == _rows - 1
        && lines.count() == lines.maxLength() && bottomRow == lines.count() - 1) {
        // In a full ring the line count stays the same, so yBase keeps its value and the new line
        // again sits at bottomRow.
        lines.recycleOldest(currentEraseBlankCell, isWrapped, newLineBidiState(b, bottomRow, isWrapped));
        compactLineLeavingScreen(b, lines.peek(bottomRow).get());
        // Each index now refers to the next younger line; raising linesTop by one keeps
        // scroll-invariant row numbers on the same text.
        ++b.linesTop;
        // A negative yDisp is left as it is, here and in the other scroll paths.
        if (b.yDisp() >= 0)
            b.setYDisp(b.yBase());
        refreshRanges.refreshStart = std::min<int64_t>(refreshRanges.refreshStart, 0);
        refreshRanges.refreshEnd = std::max<int64_t>(std::max<int64_t>(refreshRanges.refreshEnd, 0), _rows - 1);
        noteScrolled();
        return;
    }

    // Takes regions that can rotate in place. Excluded are those starting at the top row that
    // either end at the last stored line or belong to a buffer with scrollback, because there the
    // top line must leave the region through the ring.
    if (plain && bottomRow < lines.count()
        && !(b.scrollTop() == 0 && (bottomRow == lines.count() - 1 || b.hasScrollback()))) {
        scrollRegionUpRotating(b, topRow, bottomRow, isWrapped);
        return;
    }
    scrollUpGeneral(b, topRow, bottomRow, isWrapped);
}

void Terminal::scrollRegionUpRotating(Buffer& b, int64_t topRow, int64_t bottomRow, bool isWrapped)
{
    rotateRegionUp(b, topRow, bottomRow, isWrapped);
    if (b.yDisp() >= 0)
        b.setYDisp(b.yBase());
    markScrollRow(b.scrollTop());
    markScrollRow(b.scrollBottom());
    noteScrolled();
}

void Terminal::scrollUpGeneral(Buffer& b, int64_t topRow, int64_t bottomRow, bool isWrapped)
{
    CircularBufferLineList& lines = b.lines();
    enum class Outcome { dropped, grown, region } outcome = Outcome::region;

    // Margins that span the full width restrict nothing, so they fall through to the line-moving
    // branches.
    if (modes.marginMode && (b.marginLeft() >= 1 || b.marginRight() < _cols - 1)) {
        scrollMarginsUp(b, topRow, bottomRow);
    } else if (b.scrollTop() == 0 && (lines.count() == bottomRow + 1 || b.hasScrollback())) {
        // Must be read before the push or splice below, which can change the count.
        const bool wasFull = lines.count() == lines.maxLength();
        const BidiPresentationState bidi = newLineBidiState(b, bottomRow, isWrapped);
        if (lines.count() == bottomRow + 1 && wasFull) {
            lines.recycleOldest(currentEraseBlankCell, isWrapped, bidi);
            outcome = Outcome::dropped;
        } else if (lines.count() == bottomRow + 1) {
            lines.push(b.makeLine(std::nullopt, currentEraseBlankCell, isWrapped, bidi));
            outcome = Outcome::grown;
        } else {
            const BufferLinePtr line = b.makeLine(std::nullopt, currentEraseBlankCell, isWrapped, bidi);
            lines.splice(bottomRow + 1, 0, std::span<const BufferLinePtr>(&line, 1), this);
            outcome = wasFull ? Outcome::dropped : Outcome::grown;
        }
        if (outcome == Outcome::dropped) {
            if (b.hasScrollback())
                ++b.linesTop;
            // Dropping the oldest line lowers every remaining index by one, so selections and
            // placements have to follow.
            adjustSelectionsForScroll(0, lines.count() - 1, 1);
            shiftKittyPlacementsForTrimmedLine();
            // A user reading the scrollback keeps seeing the same lines, whose indexes just fell
            // by one, until the view reaches the oldest line.
            if (userScrolling && b.yDisp() >= 0)
                b.setYDisp(std::max<int64_t>(b.yDisp() - 1, 0));
        } else {
            // The ring grew instead, so the screen starts one line further down. A view the user
            // has scrolled stays put, as the older lines kept their indexes.
            b.setYBase(b.yBase() + 1);
            if (!userScrolling && b.yDisp() >= 0)
                b.setYDisp(b.yDisp() + 1);
        }
        compactLineLeavingScreen(b, outcome == Outcome::dropped ? lines.peek(lines.count() - 1).get() : nullptr);
    } else {
        // Nothing has been moved yet, so this returns without marking rows or noting a scroll.
        if (bottomRow >= lines.count()) {
            corvane::systemLogf("scroll: bottomRow %lld >= lines.count %lld, state: yBase=%lld scrollTop=%lld "
                                "scrollBottom=%lld isAlternate=%s",
                                static_cast<long long>(bottomRow), static_cast<long long>(lines.count()),
                                static_cast<long long>(b.yBase()), static_cast<long long>(b.scrollTop()),
                                static_cast<long long>(b.scrollBottom()), isAlternateBufferActive() ? "true" : "false");
            return;
        }
        rotateRegionUp(b, topRow, bottomRow, isWrapped);
        adjustSelectionsForScroll(topRow, bottomRow, 1);
        scrollKittyPlacements(topRow, bottomRow, 0, _cols - 1, -1);
    }

    if (!userScrolling && b.yDisp() >= 0)
        b.setYDisp(b.yBase());
    // When the whole screen scrolls into scrollback, only the screen range is widened here. Other
    // cases go through markScrollRow, which also widens the scroll-invariant range.
    if (b.scrollTop() == 0 && b.hasScrollback() && _rows == b.scrollBottom() + 1) {
        refreshRanges.refreshStart = std::min<int64_t>(refreshRanges.refreshStart, 0);
        refreshRanges.refreshEnd = std::max(refreshRanges.refreshEnd, b.scrollBottom());
    } else {
        markScrollRow(b.scrollTop());
        markScrollRow(b.scrollBottom());
    }
    noteScrolled();
}

// DECLRMM scroll: only the columns between the margins move.
void Terminal::scrollMarginsUp(Buffer& b, int64_t topRow, int64_t bottomRow)
{
    const int64_t left = b.marginLeft();
    const int64_t width = b.marginRight() - left + 1;
    // Done before any copy, so that no half of a wide character is carried along or left behind at
    // a margin.
    breakWideCharactersAtMargins(topRow, bottomRow);
    // Works downwards, so each row is read before it is overwritten.
    for (int64_t row = topRow; row < bottomRow; ++row) {
        BufferLine& source = b.ensureLine(row + 1);
        BufferLine& target = b.ensureLine(row);
        target.copyCells(source, left, left, width);
        // Only part of the row was replaced, so its text no longer runs on from the row above. Its
        // images and double-size mode are dropped as well.
        target.setWrapped(false);
        target.setBidiState(source.bidiState());
        b.clearLineImages(row);
        target.setRenderMode(BufferLine::RenderLineMode::single);
    }
    BufferLine& last = b.ensureLine(bottomRow);
    last.fillRange(currentEraseBlankCell, left, width);
    last.setWrapped(false);
    last.setBidiState(_currentBidiState);
    b.clearLineImages(bottomRow);
    last.setRenderMode(BufferLine::RenderLineMode::single);
    // Only the margin columns moved: selections there are cleared, not shifted.
    clearSelectionsIntersecting(topRow, bottomRow, left, b.marginRight());
    scrollKittyPlacements(topRow, bottomRow, left, b.marginRight(), -1);
}

// IND
void Terminal::index()
{
    restrictCursor(true);
    Buffer& b = *_buffer;
    const bool inMargins = !modes.marginMode || (b.x() >= b.marginLeft() && b.x() <= b.marginRight());
    bool moved = false;
    // Below the region the cursor just moves down and stops at the last row. On 24 rows with
    // scrollBottom 19, row 21 goes to 22 and row 23 stays.
    if (b.y() > b.scrollBottom()) {
        if (b.y() + 1 < _rows) {
            b.setY(b.y() + 1);
            moved = true;
        }
    } else if (b.y() < b.scrollBottom()) {
        b.setY(b.y() + 1);
        // On the bottom edge the region scrolls under a cursor that keeps its row, and only if the
        // cursor is between the left and right margins. Otherwise moved stays false, which the
        // last call is told.
        moved = true;
    } else if (inMargins) {
        scrollUp(b, false);
        moved = true;
    }
    semanticLineFeedContinuation(b, moved);
}

} // namespace vorlith

namespace vorlith {

// RI
void Terminal::reverseIndex()
{
    restrictCursor(true);
    Buffer& b = *_buffer;
    // Away from the top edge of the region the cursor only moves up, stopping at row 0. This holds
    // above the region too.
    if (b.y() != b.scrollTop()) {
        if (b.y() > 0)
            b.setY(b.y() - 1);
        return;
    }
    if (modes.marginMode && (b.x() < b.marginLeft() || b.x() > b.marginRight()))
        return;
    CircularBufferLineList& lines = b.lines();
    const int64_t start = b.yBase() + b.y();
    const int64_t end = b.yBase() + b.scrollBottom();
    if (start >= lines.count()) {
        corvane::systemLogf(
            "reverseIndex: start index %lld >= lines.count %lld, state: y=%lld yBase=%lld scrollTop=%lld "
            "scrollBottom=%lld isAlternate=%s",
            static_cast<long long>(start), static_cast<long long>(lines.count()), static_cast<long long>(b.y()),
            static_cast<long long>(b.yBase()), static_cast<long long>(b.scrollTop()),
            static_cast<long long>(b.scrollBottom()), isAlternateBufferActive() ? "true" : "false");
        return;
    }
    // Full-width margins count as none here, so whole lines can be shifted.
    if (!modes.marginMode || (b.marginLeft() < 1 && b.marginRight() >= _cols - 1)) {
        // For a region of rows 2 to 5 with the cursor on 2, three lines move down one slot, over
        // the old row 5. Slot 2 is then given a fresh line.
        if (!lines.shiftElements(start, b.scrollBottom() - b.y(), 1)) {
            corvane::systemLogf("Assertion on reverseIndex, state was: y=%lld scrollTop=%lld  yDisp=%lld linesTop=%lld "
                                "isAlternate=%s",
                                static_cast<long long>(b.y()), static_cast<long long>(b.scrollTop()),
                                static_cast<long long>(b.yDisp()), static_cast<long long>(b.linesTop),
                                isAlternateBufferActive() ? "true" : "false");
        }
        lines.set(start, b.makeLine(std::nullopt, currentEraseBlankCell, false, b.defaultBidiState));
        // The two helpers use opposite signs: a move down is negative for selections and positive
        // for placements. Upward scrolls pass 1 and -1.
        adjustSelectionsForScroll(start, end, -1);
        scrollKittyPlacements(start, end, 0, _cols - 1, 1);
    } else {
        const int64_t left = b.marginLeft();
        const int64_t width = b.marginRight() - left + 1;
        breakWideCharactersAtMargins(start, end);
        // Runs from the bottom up; the other direction would copy the top row over the entire
        // region.
        for (int64_t k = b.scrollBottom() - b.y(); k >= 1; --k) {
            BufferLine& source = b.ensureLine(start + k - 1);
            BufferLine& target = b.ensureLine(start + k);
            target.copyCells(source, left, left, width);
            target.setWrapped(false);
            b.clearLineImages(start + k);
            target.setRenderMode(BufferLine::RenderLineMode::single);
        }
        BufferLine& top = b.ensureLine(start);
        top.fillRange(currentEraseBlankCell, left, width);
        top.setWrapped(false);
        b.clearLineImages(start);
        top.setRenderMode(BufferLine::RenderLineMode::single);
        // The rows moved only between the margins, so a selection touching that area is cleared.
        clearSelectionsIntersecting(start, end, left, b.marginRight());
        scrollKittyPlacements(start, end, left, b.marginRight(), 1);
    }
    markRowDirty(b.scrollTop());
    markRowDirty(b.scrollBottom());
}

// SD
void Terminal::scrollDown(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    const int64_t n = p.valueOr(0, 1);
    // Zero and negative counts scroll by one, and a huge count is cut to the page height to bound
    // the loops.
    const int64_t count = std::min(std::max<int64_t>(n, 1), _rows);
    const int64_t top = b.yBase() + b.scrollTop();
    const int64_t bottom = b.yBase() + b.scrollBottom();
    CircularBufferLineList& lines = b.lines();
    if (modes.marginMode) {
        breakWideCharactersAtMargins(top, bottom);
        const int64_t left = b.marginLeft();
        const int64_t width = b.marginRight() - left + 1;
        for (int64_t i = 0; i < count; ++i) {
            // Each pass shifts the rows by one, bottom first so that no source is overwritten
            // before it is read.
            for (int64_t v = bottom - top; v >= 1; --v)
                b.ensureLine(top + v).copyCells(b.ensureLine(top + v - 1), left, left, width);
            b.ensureLine(top).fillRange(PackedCell{}, left, width);
        }
        clearSelectionsIntersecting(top, bottom, left, b.marginRight());
        scrollKittyPlacements(top, bottom, left, b.marginRight(), count);
    } else if (top >= 0 && bottom < lines.count()) {
        for (int64_t i = 0; i < count; ++i) {
            // The bottom line is removed before the blank goes in at the top. The line count is
            // then the same after each pass, lines below the region keep their index, and a full
            // ring has room for the insert.
            lines.splice(bottom, 1, {}, this);
            const BufferLinePtr line = b.makeLine(std::nullopt, PackedCell{}, false, b.defaultBidiState);
            lines.splice(top, 0, std::span<const BufferLinePtr>(&line, 1), this);
        }
        // One adjustment covers all passes, so it takes the total distance.
        adjustSelectionsForScroll(top, bottom, -count);
        scrollKittyPlacements(top, bottom, 0, _cols - 1, count);
    }
    unwrapRegionEdges(true, count);
    markRowDirty(b.scrollTop());
    markRowDirty(b.scrollBottom());
}

// Indexes outside the stored lines are ignored, which lets callers pass the row after the last
// one.
void Terminal::unwrapLine(int64_t absolute)
{
    Buffer& b = *_buffer;
    if (absolute >= 0 && absolute < b.lines().count())
        b.ensureLine(absolute).setWrapped(false);
}

void Terminal::unwrapRegionEdges(bool scrolledDown, int64_t count)
{
    Buffer& b = *_buffer;
    const int64_t top = b.yBase() + b.scrollTop();
    const int64_t bottom = b.yBase() + b.scrollBottom();
    if (top < 0 || top >= b.lines().count())
        return;
    unwrapLine(top);
    if (scrolledDown && count < bottom - top + 1)
        unwrapLine(top + count);
    unwrapLine(bottom + 1);
}

void Terminal::unwrapRows(int64_t first, int64_t second, bool skipSecond, int64_t last)
{
    unwrapLine(first);
    if (!skipSecond)
        unwrapLine(second);
    // The line after the range has a new neighbour above it as well.
    unwrapLine(last + 1);
}

} // namespace vorlith
