/*
 * Keeps the newest output bytes in a ring and addresses them by absolute offset in the stream.
 * append wraps the bytes around the ring and moves the end offset; read turns an offset back into
 * a ring index and copies out at most two pieces. A byte's index is its offset minus the base,
 * modulo capacity, so retained_, nextIndex_ and endOffset_ must change together.
 */
#include "runtime-core/journal/TerminalRuntimeOutputJournal.h"

#include <algorithm>
#include <cstring>

namespace corvane {

TerminalRuntimeOutputJournal::TerminalRuntimeOutputJournal(std::int64_t capacity, Uuid generation)
    : generation_(generation)
{
    // One unsigned comparison covers both bounds: capacity 0 wraps to 2^64-1 and negative values
    // become huge, so both are refused, while the maximum itself passes.
    if (static_cast<std::uint64_t>(capacity) - 1 >= static_cast<std::uint64_t>(maximumCapacity))
        throw Failure(TerminalRuntimeOutputError::invalidCapacity);
    capacity_ = capacity;
}

namespace {

constexpr std::uint64_t firstStorageBytes = 16384;

} // namespace

void TerminalRuntimeOutputJournal::append(std::string_view bytes)
{
    const std::uint64_t n = bytes.size();
    if (n == 0)
        return;
    std::uint64_t newEnd;
    // Checked before any member changes, so an overflowing append leaves the journal as it was.
    if (__builtin_add_overflow(endOffset_, n, &newEnd))
        throw Failure(TerminalRuntimeOutputError::offsetOverflow);
    const auto capacity = static_cast<std::uint64_t>(capacity_);
    // Only the last `capacity` bytes can survive; earlier ones only count towards offsets.
    const std::uint64_t length = std::min(n, capacity);
    // Until the ring is full every byte ever written lies at its offset from the base, so
    // growing keeps them.
    const std::uint64_t relativeEnd = newEnd - baseOffset_;
    if (storage_.size() < capacity) {
        const std::uint64_t needed = std::min(relativeEnd, capacity);
        // Grows at least twofold, capped at capacity: with 16384 bytes of storage and 20000
        // needed, a large enough ring becomes 32768 bytes.
        if (needed > storage_.size())
            storage_.resize(static_cast<std::size_t>(
                std::min(capacity, std::max({needed, firstStorageBytes, 2 * std::uint64_t{storage_.size()}}))));
    }
    const char* chunk = bytes.data() + (n - length);
    // With capacity 8, a relative end of 10 and 4 bytes to write, start is 6: two bytes go to
    // indexes 6 and 7, two wrap to 0 and 1, and nextIndex_ becomes 2.
    const std::uint64_t start = (relativeEnd - length) % capacity;
    const std::uint64_t first = std::min(length, capacity - start);
    std::memcpy(storage_.data() + start, chunk, first);
    if (length > first)
        std::memcpy(storage_.data(), chunk + first, length - first);
    endOffset_ = newEnd;
    nextIndex_ = static_cast<std::int64_t>(relativeEnd % capacity);
    retained_ = static_cast<std::int64_t>(std::min<std::uint64_t>(retained_ + length, capacity));
}

bool TerminalRuntimeOutputJournal::continueFrom(const TerminalRuntimeOutputJournal& earlier)
{
    if (endOffset_ != 0 || &earlier == this)
        return false;
    const auto held = earlier.read(std::nullopt, earlier.capacity_);
    const std::uint64_t oldest = earlier.endOffset_ - static_cast<std::uint64_t>(earlier.retained_);
    // The newest `capacity_` bytes: a smaller journal keeps only those.
    const auto dropped = held.data.size()
                         - std::min<std::size_t>(held.data.size(), static_cast<std::size_t>(capacity_));
    // Setting the base to the oldest kept offset places that byte at index 0; append then brings
    // the end to where the earlier journal ended. The generation stays this journal's own.
    baseOffset_ = oldest + dropped;
    endOffset_ = baseOffset_;
    append(std::string_view(held.data).substr(dropped));
    return true;
}

TerminalRuntimeOutputBatch TerminalRuntimeOutputJournal::read(const std::optional<TerminalRuntimeOutputCursor>& after,
                                                              std::int64_t limit) const
{
    const std::int64_t capacity = capacity_;
    if (limit < 1 || limit > capacity)
        throw Failure(TerminalRuntimeOutputError::invalidLimit);
    if (after) {
        if (after->generation != generation_)
            throw Failure(TerminalRuntimeOutputError::generationChanged);
        if (after->offset > endOffset_)
            throw Failure(TerminalRuntimeOutputError::futureCursor);
    }
    const std::uint64_t oldest = endOffset_ - static_cast<std::uint64_t>(retained_);
    const std::uint64_t requested = after ? after->offset : 0;
    const std::uint64_t start = std::max(oldest, requested);
    const std::uint64_t available = endOffset_ - start;
    const std::uint64_t count = std::min<std::uint64_t>(available, static_cast<std::uint64_t>(limit));
    const std::uint64_t cap = static_cast<std::uint64_t>(capacity);
    // Steps back from the write position; cap is added first so that the unsigned subtraction
    // cannot go below zero. With nextIndex_ 2, cap 8 and 4 bytes available it gives 6.
    const std::uint64_t ringStart = (static_cast<std::uint64_t>(nextIndex_) + cap - available) % cap;
    const std::uint64_t first = std::min(count, cap - ringStart);

    TerminalRuntimeOutputBatch batch;
    batch.data.reserve(count);
    batch.data.assign(storage_.data() + ringStart, first);
    batch.data.append(storage_.data(), count - first);
    batch.cursor = {generation_, start + count};
    batch.latestOffset = endOffset_;
    // Without a cursor the request counts as offset 0, so a first read also reports a gap once
    // early bytes are gone.
    batch.hasGap = requested < oldest;
    return batch;
}

} // namespace corvane
