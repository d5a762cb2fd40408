/*
 * Keeps a buffer's lines in a ring, so that scrolling moves an index and not the lines. Callers
 * use logical indices, which slot() counts from startIndex_; the array has exactly maxLength_
 * slots, and count_ says how many are in use. Lines stored through set, push, splice and moveLine
 * pass adopt() first, and the oldest ones leave when startIndex_ advances. A live list also keeps
 * its owner's count of lines with images up to date in push, recycleOldest and reset.
 */
#include "Vorlith/buffer/CircularBufferLineList.h"

#include "common/Log.h"

#include "Vorlith/buffer/Buffer.h"

#include <algorithm>
#include <cstdio>

namespace vorlith {

CircularBufferLineList::CircularBufferLineList(int64_t maxLength, Buffer* owner, bool isLive)
    : array_(static_cast<size_t>(std::max<int64_t>(maxLength, 1))), maxLength_(std::max<int64_t>(maxLength, 1)),
      owner_(owner), isLive_(isLive)
{}

// Raising the count exposes whatever the added slots hold, which can be a line left there by
// trimStart.
void CircularBufferLineList::setCount(int64_t count)
{
    count = std::clamp<int64_t>(count, 0, maxLength_);
    if (count > slotCount())
        array_.resize(static_cast<size_t>(count));
    count_ = count;
}

// Lays the ring out afresh with logical index 0 in slot 0: growing 5 slots with startIndex_ 3 to 8
// moves old slots 3, 4, 0, 1, 2 to 0 through 4. A smaller length keeps the lowest indices, so a
// caller that wants the newest lines must trimStart first.
void CircularBufferLineList::setMaxLength(int64_t maxLength)
{
    maxLength = std::max<int64_t>(maxLength, 1);
    if (maxLength == maxLength_)
        return;
    std::vector<BufferLinePtr> slots(static_cast<size_t>(maxLength));
    const int64_t kept = std::min<int64_t>(slotCount(), maxLength);
    for (int64_t i = 0; i < kept; ++i)
        slots[static_cast<size_t>(i)] = std::move(array_[slot(i)]);
    array_ = std::move(slots);
    startIndex_ = 0;
    maxLength_ = maxLength;
    count_ = std::min(count_, maxLength_);
}

// Cell ids belong to one arena, so a line that uses another arena is rehomed before it is stored
// here.
void CircularBufferLineList::adopt(BufferLine& line)
{
    if (!isLive_ || !owner_)
        return;
    if (line.storage().arena() != owner_->cellArena())
        line.rehome(owner_->cellArena());
    if (line.owningBufferRef() != owner_->selfRef())
        line.setOwningBufferRef(owner_->selfRef());
}

// Needs an owner; line() checks for one before calling.
void CircularBufferLineList::makeLazyLine(BufferLinePtr& entry) { entry = owner_->makeLazyLine(); }

void CircularBufferLineList::set(int64_t index, BufferLinePtr line)
{
    if (line)
        adopt(*line);
    array_[slot(index)] = std::move(line);
}

void CircularBufferLineList::moveLine(int64_t from, int64_t index)
{
    BufferLinePtr& source = array_[slot(from)];
    if (source)
        adopt(*source);
    // Going through a local keeps the line when from and index fall on the same slot.
    BufferLinePtr moved = std::move(source);
    array_[slot(index)] = std::move(moved);
}

void CircularBufferLineList::push(BufferLinePtr line)
{
    if (line)
        adopt(*line);
    const bool carriesImages = line && line->hasImages();
    array_[slot(count_)] = std::move(line);
    // In a full ring slot(count_) wraps to the oldest line. With 5 slots and startIndex_ 2, the
    // new line replaces slot 2 and the start becomes 3, which makes slot 2 the last logical index.
    if (count_ == slotCount()) {
        startIndex_ = startIndex_ + 1 == count_ ? 0 : startIndex_ + 1;
    } else {
        setCount(count_ + 1);
    }
    if (isLive_ && owner_ && carriesImages)
        owner_->adjustLinesWithImagesCount(1);
}

// Only the start and the count change; the slots keep their lines until something else is stored
// there or reset() runs. With 5 slots, start 4 and n 3, the start becomes 7 % 5 = 2.
void CircularBufferLineList::trimStart(int64_t n) noexcept
{
    n = std::clamp<int64_t>(n, 0, count_);
    startIndex_ = (startIndex_ + n) % slotCount();
    count_ -= n;
}

void CircularBufferLineList::recycleOldest(PackedCell fill, bool isWrapped, BidiPresentationState bidiState)
{
    BufferLinePtr& oldest = array_[slot(0)];
    if (count_ != slotCount() || !oldest) {
        // Not full, or the oldest slot was never made: push a fresh line instead.
        if (owner_) {
            auto line = owner_->makeLine(owner_->cols(), fill, isWrapped, bidiState);
            push(std::move(line));
        }
        return;
    }
    // oldest still refers to the same slot after this step, but that slot is now logical index
    // count_ - 1.
    startIndex_ = startIndex_ + 1 == count_ ? 0 : startIndex_ + 1;
    const bool droppedImages = oldest->recycle(fill, isWrapped, bidiState);
    // The next line to recycle was last touched a whole scrollback ago: fetch it ahead.
    if (const BufferLine* next = array_[slot(0)].get()) {
        __builtin_prefetch(next);
        __builtin_prefetch(reinterpret_cast<const char*>(next) + 64);
    }
    if (isLive_ && owner_ && droppedImages)
        owner_->adjustLinesWithImagesCount(-1);
}

void CircularBufferLineList::reset(int64_t maxLength)
{
    // Done while the lines are still there: setMaxLength below may drop some of them.
    if (isLive_ && owner_)
        for (const auto& line : array_)
            if (line && line->hasImages())
                owner_->adjustLinesWithImagesCount(-1);
    // Zeroed here because setMaxLength returns early when the length is unchanged.
    startIndex_ = 0;
    count_ = 0;
    setMaxLength(maxLength);
    for (auto& line : array_)
        line.reset();
}

// Replaces deleteCount lines at start with items. For lines A B C D E, start 1, deleteCount 2 and
// one item X, the delete leaves A D E and the insert gives A X D E.
void CircularBufferLineList::splice(int64_t start, int64_t deleteCount, std::span<const BufferLinePtr> items,
                                    BufferTerminal* terminal)
{
    const auto touched = [&](int64_t row) {
        if (terminal)
            terminal->updateRange(row);
    };
    start = std::clamp<int64_t>(start, 0, count_);
    deleteCount = std::clamp<int64_t>(deleteCount, 0, count_ - start);
    if (deleteCount > 0) {
        // Runs upwards so that each source is read before it is overwritten; the insert below runs
        // downwards for the same reason.
        for (int64_t i = start; i < count_ - deleteCount; ++i) {
            array_[slot(i)] = array_[slot(i + deleteCount)];
            touched(i);
        }
        count_ -= deleteCount;
    }
    const auto k = static_cast<int64_t>(items.size());
    if (k > 0) {
        for (int64_t i = count_ - 1; i >= start; --i) {
            array_[slot(i + k)] = array_[slot(i)];
            touched(i + k);
        }
        for (int64_t j = 0; j < k; ++j) {
            touched(start + j);
            if (items[static_cast<size_t>(j)])
                adopt(*items[static_cast<size_t>(j)]);
            array_[slot(start + j)] = items[static_cast<size_t>(j)];
        }
    }
    int64_t newCount = count_ + k;
    // The start skips the excess, dropping that many of the oldest lines. One item appended to 5
    // full slots leaves the count at 5 and the start one further on.
    if (newCount > slotCount()) {
        const int64_t excess = newCount - slotCount();
        startIndex_ = (startIndex_ + excess) % slotCount();
        newCount = slotCount();
    }
    setCount(newCount);
}

// Copies lines by offset; arguments that fail a check are logged and refused before a slot
// changes. Source slots keep their pointers, so after start 1, n 2, offset 1, rows 1 and 2 are the
// same line until the caller stores another in row 1.
bool CircularBufferLineList::shiftElements(int64_t start, int64_t n, int64_t offset)
{
    if (n < 0) {
        reportAssertion(start, n, offset, "count < 0");
        return false;
    }
    if (start < 0) {
        reportAssertion(start, n, offset, "start < 0");
        return false;
    }
    if (start >= count_) {
        reportAssertion(start, n, offset, "start >= self.count");
        return false;
    }
    if (start + offset <= 0) {
        reportAssertion(start, n, offset, "start+offset <= 0");
        return false;
    }
    if (offset <= 0) {
        for (int64_t i = 0; i < n; ++i)
            array_[slot(start + offset + i)] = array_[slot(start + i)];
        return true;
    }
    for (int64_t i = n - 1; i >= 0; --i)
        array_[slot(start + offset + i)] = array_[slot(start + i)];
    // Lines copied past the end extend the list; beyond maxLength_ each step drops the oldest
    // line.
    if (start + n + offset > count_) {
        count_ = start + n + offset;
        while (count_ > maxLength_) {
            startIndex_ = (startIndex_ + 1) % slotCount();
            --count_;
        }
    }
    return true;
}

void CircularBufferLineList::reportAssertion(int64_t start, int64_t count, int64_t offset, const std::string& message)
{
    corvane::systemLogf("Assertion at start=%lld count=%lld offset=%lld: %s", static_cast<long long>(start),
                        static_cast<long long>(count), static_cast<long long>(offset), message.c_str());
}

bool CircularBufferLineList::reportScrollAssertion(int64_t top, int64_t bottom, const std::string& message)
{
    corvane::systemLogf("Assertion at top=%lld bottom=%lld: %s", static_cast<long long>(top),
                        static_cast<long long>(bottom), message.c_str());
    return false;
}

} // namespace vorlith
