#include "Vorlith/selection/SelectionService.h"

#include <array>

namespace vorlith {

namespace {

// Runs body under the terminal's lock, taking it only when this thread does not hold it.
template <typename Body>
void underLock(SelectionHost& t, Body body)
{
    TerminalLock& lock = t.selectionLock();
    if (lock.isHeldByCurrentThread()) {
        body();
        return;
    }
    lock.lock();
    body();
    lock.unlock();
}

} // namespace

SelectionService::SelectionService(SelectionHost& terminal, bool exclusiveEnd) : terminal_(terminal), exclusiveEnd_(exclusiveEnd)
{
    underLock(terminal_, [this] { terminal_.registerSelection(*this); });
}

SelectionService::~SelectionService()
{
    underLock(terminal_, [this] { terminal_.unregisterSelection(*this); });
}

void SelectionService::report()
{
    terminal_.reportSelectionChanged();
}

void SelectionService::setActive(bool active)
{
    if (active != _active) {
        _active = active;
        terminal_.selectionActivityChanged(active);
        report();
    }
    if (!_active)
        pivot.reset();
}

void SelectionService::setActiveAndNotify()
{
    if (!_active) {
        _active = true;
        terminal_.selectionActivityChanged(true);
    }
    report();
}

void SelectionService::setStart(Position p) noexcept
{
    start_ = p;
    hasSelectionRange_ = !(start_ == end_);
}

void SelectionService::setEnd(Position p) noexcept
{
    end_ = p;
    hasSelectionRange_ = !(start_ == end_);
}

void SelectionService::plainReset() noexcept
{
    selectionMode = SelectionMode::character;
    wordSelectionAnchor.reset();
    rowSelectionAnchor.reset();
    selectingRows = false;
    isBlock = false;
}

void SelectionService::clear()
{
    setActive(false);
    plainReset();
}

void SelectionService::clearSelection()
{
    if (_active)
        clear();
}

void SelectionService::adjustForScroll(int64_t top, int64_t bottom, int64_t n)
{
    if (n == 0 || !_active)
        return;
    const int64_t first = std::min(start_.row, end_.row);
    const int64_t last = std::max(start_.row, end_.row);
    if (bottom < first || last < top)
        return;
    if (first < top || last > bottom) {
        clear();
        return;
    }
    bool left = false;
    const auto shift = [&](int64_t row) {
        if (row < top || row > bottom)
            return row;
        const int64_t moved = row - n;
        if (moved < top || moved > bottom)
            left = true;
        return moved;
    };
    Position newStart{start_.col, shift(start_.row)};
    Position newEnd{end_.col, shift(end_.row)};
    std::optional<Position> newPivot = pivot;
    if (pivot && (exclusiveEnd_ || *pivot == start_ || *pivot == end_))
        newPivot = Position{pivot->col, shift(pivot->row)};
    auto newWord = wordSelectionAnchor;
    if (newWord) {
        newWord->first.row = shift(newWord->first.row);
        newWord->second.row = shift(newWord->second.row);
    }
    std::optional<int64_t> newRow = rowSelectionAnchor;
    if (newRow)
        newRow = shift(*newRow);
    if (left) {
        clear();
        return;
    }
    start_ = newStart;
    end_ = newEnd;
    pivot = newPivot;
    wordSelectionAnchor = newWord;
    rowSelectionAnchor = newRow;
    hasSelectionRange_ = !(start_ == end_);
    report();
}

} // namespace vorlith
