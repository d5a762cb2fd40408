/*
 * Keeps a run of cells whose equal trailing cells can be dropped from storage and remembered as
 * one tail value. A page is full when its stored count equals its logical count; otherwise the
 * positions past the stored cells read as the tail. Compacting shortens the storage, and expanding
 * writes the tail back out before cells are changed in place. The pool recycles the shortened
 * buffers by rounded size, so pages can be compacted repeatedly with few allocations. A separate
 * scan finds the first control byte in a byte range.
 */
#include "Vorlith/buffer/CellStoragePage.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlith {

CellStoragePage::CellStoragePage(int64_t count, PackedCell fill_, std::shared_ptr<CellArena> arena)
    : cells_(count > 0 ? std::make_unique_for_overwrite<PackedCell[]>(static_cast<size_t>(count)) : nullptr),
      arena_(std::move(arena)), count_(static_cast<int32_t>(std::max<int64_t>(count, 0))), capacity_(count_),
      stored_(count_)
{
    // The buffer is allocated uninitialised, so this fill must cover every cell before any is
    // read.
    fill(0, count_, fill_);
}

// Returns how many leading cells must be stored, or count_ when compacting is not worthwhile or
// the page is already compact. Both compact functions take count_ to mean "nothing to do".
int64_t CellStoragePage::compactLength() const noexcept
{
    if (stored_ != count_ || count_ < 2)
        return count_;
    const PackedCell* p = cells_.get();
    const PackedCell tail = p[count_ - 1];
    int64_t used = count_ - 1;
#if defined(__SSE2__)
    // Four cells a step while they all equal the tail.
    const __m128i tails = _mm_set1_epi64x(static_cast<long long>(tail.rawValue));
    for (; used >= 4; used -= 4) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + used - 4));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + used - 2));
        // SSE2 has no 64-bit equality, so 32-bit lanes are compared; a full 0xFFFF mask still
        // means both halves of all four cells match.
        const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(low, tails), _mm_cmpeq_epi32(high, tails));
        if (_mm_movemask_epi8(same) != 0xFFFF)
            break;
    }
#endif
    while (used > 0 && p[used - 1] == tail)
        --used;
    // The dropped run, last cell included, must be at least two cells and a quarter of the page.
    // With 80 cells, a run of 20 (used = 60) is dropped, but a run of 19 is kept.
    if (count_ - used < count_ / 4 || count_ - used < 2)
        return count_;
    return used;
}

void CellStoragePage::compact()
{
    const int64_t used = compactLength();
    if (used == count_)
        return;
    const PackedCell tail = cells_[static_cast<size_t>(count_ - 1)];
    std::unique_ptr<PackedCell[]> kept = allocateCells(used);
    copyCellsInto(kept.get(), used);
    cells_ = std::move(kept);
    capacity_ = stored_ = static_cast<int32_t>(used);
    tail_ = tail;
}

// Compacts this page and, where it fits, passes its larger buffer to a recipient that stores no
// cells, so the recipient's next expand() need not allocate.
void CellStoragePage::compact(CellStoragePage& recipient, CompactStoragePool& pool)
{
    if (recipient.stored_ != 0 || !recipient.isCompact()) {
        compact();
        return;
    }
    const int64_t used = compactLength();
    if (used == count_)
        return;
    const PackedCell tail = cells_[static_cast<size_t>(count_ - 1)];
    const int64_t capacity = CompactStoragePool::rounded(used);
    // The buffer is only worth handing over if it can hold all the recipient's cells. The
    // recipient's old storage goes to the pool first, so the take below may reuse it.
    const bool handOver = capacity_ >= recipient.count_;
    if (handOver)
        pool.give(std::move(recipient.cells_), recipient.capacity_);
    std::unique_ptr<PackedCell[]> kept = pool.take(capacity);
    copyCellsInto(kept.get(), used);
    if (handOver) {
        recipient.cells_ = std::move(cells_);
        recipient.capacity_ = capacity_;
    }
    cells_ = std::move(kept);
    capacity_ = static_cast<int32_t>(capacity);
    stored_ = static_cast<int32_t>(used);
    tail_ = tail;
}

std::unique_ptr<PackedCell[]> CellStoragePage::allocateCells(int64_t count)
{
    return count > 0 ? std::make_unique_for_overwrite<PackedCell[]>(static_cast<size_t>(count)) : nullptr;
}

void CellStoragePage::copyCellsInto(PackedCell* out, int64_t count) const noexcept
{
    if (count > 0)
        std::memcpy(static_cast<void*>(out), cells_.get(), static_cast<size_t>(count) * sizeof(PackedCell));
}

void CellStoragePage::expand()
{
    if (stored_ == count_)
        return;
    // After reset() or a handover the buffer may already be large enough; then only the tail cells
    // need writing.
    if (capacity_ < count_) {
        std::unique_ptr<PackedCell[]> all = allocateCells(count_);
        copyCellsInto(all.get(), stored_);
        cells_ = std::move(all);
        capacity_ = count_;
    }
    fillCells(cells_.get(), stored_, count_, tail_);
    stored_ = count_;
    tail_ = PackedCell{};
}

void CellStoragePage::fill(int64_t from, int64_t to, PackedCell cell) noexcept
{
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, count_);
    // An empty range returns before cells() is called, so it does not expand a compact page.
    if (from >= to)
        return;
    fillCells(cells(), from, to, cell);
}

void CellStoragePage::fillCells(PackedCell* p, int64_t from, int64_t to, PackedCell cell) noexcept
{
    if (cell.rawValue == 0)
        std::memset(static_cast<void*>(p + from), 0, static_cast<size_t>(to - from) * sizeof(PackedCell));
    else
        std::fill(p + from, p + to, cell);
}

void CellStoragePage::reset(PackedCell cell) noexcept
{
    if (stored_ == count_) {
        fill(0, count_, cell);
        return;
    }
    stored_ = 0; // the storage stays for the next expand or compact(recipient)
    tail_ = cell;
}

// The new page starts filled with fill_, then the kept prefix overwrites it. Growing 80 cells with
// 50 stored to 100 copies 0-49, writes tail_ to 50-79 and leaves fill_ in 80-99.
CellStoragePage CellStoragePage::resized(int64_t count, PackedCell fill_) const
{
    CellStoragePage page(count, fill_, arena_);
    const int64_t kept = std::min<int64_t>(page.count_, count_);
    const int64_t held = std::min<int64_t>(kept, stored_);
    if (held > 0)
        std::memcpy(static_cast<void*>(page.cells_.get()), cells_.get(),
                    static_cast<size_t>(held) * sizeof(PackedCell));
    if (kept > held)
        std::fill(page.cells_.get() + held, page.cells_.get() + kept, tail_);
    return page;
}

void CellStoragePage::resize(int64_t count, PackedCell fill_)
{
    expand();
    count = std::max<int64_t>(count, 0);
    if (count > capacity_) {
        *this = resized(count, fill_);
        return;
    }
    const int64_t old = count_;
    // count_ must change before the fill, which clamps its range to count_. Shrinking keeps
    // capacity_, so later growth within it reuses the buffer.
    count_ = stored_ = static_cast<int32_t>(count);
    if (count > old)
        fill(old, count, fill_);
}

CellStoragePage CellStoragePage::clone() const { return clone(arena_); }

// Copies the stored cells and the tail unchanged, so a compact page stays compact. The ids in the
// cells are not translated: the given arena must resolve them as this page's arena does.
CellStoragePage CellStoragePage::clone(std::shared_ptr<CellArena> snapshot) const
{
    CellStoragePage page;
    page.arena_ = std::move(snapshot);
    page.count_ = count_;
    page.capacity_ = page.stored_ = stored_;
    page.tail_ = tail_;
    if (stored_ > 0) {
        page.cells_ = std::make_unique_for_overwrite<PackedCell[]>(static_cast<size_t>(stored_));
        std::memcpy(static_cast<void*>(page.cells_.get()), cells_.get(),
                    static_cast<size_t>(stored_) * sizeof(PackedCell));
    }
    return page;
}

// The ranges are not clamped; the caller must keep them inside both pages.
void CellStoragePage::copyCells(const CellStoragePage& source, int64_t sourceStart, int64_t destinationStart,
                                int64_t count)
{
    if (count <= 0)
        return;
    PackedCell* out = cells(); // expands this page, and so the source when it is this page
    // Attribute and grapheme ids mean the same within one arena, so raw cells can move. With 50
    // cells stored, copying 10 from position 45 moves 5 and writes 5 tails.
    if (source.arena_ == arena_) {
        // memmove covers both the block move between pages and the overlapping move within one.
        const int64_t held = std::clamp<int64_t>(source.stored_ - sourceStart, 0, count);
        if (held > 0)
            std::memmove(static_cast<void*>(out + destinationStart), source.cells_.get() + sourceStart,
                         static_cast<size_t>(held) * sizeof(PackedCell));
        if (held < count)
            std::fill(out + destinationStart + held, out + destinationStart + count, source.tail_);
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        // Ids from another arena mean nothing here, so each cell is unpacked there and interned
        // again; one that cannot be packed becomes a default cell.
        const CharData data = source.arena_->unpack(source[sourceStart + i]);
        out[static_cast<size_t>(destinationStart + i)] = arena_->pack(data).value_or(PackedCell{});
    }
}

int64_t CompactStoragePool::rounded(int64_t count) noexcept
{
    return count <= 0 ? 0 : (count + step - 1) / step * step;
}

// The capacity should come from rounded(), since the index divides by step. A reused buffer still
// holds old cells, so the caller must overwrite what it will read.
std::unique_ptr<PackedCell[]> CompactStoragePool::take(int64_t capacity)
{
    const auto index = static_cast<size_t>(capacity / step);
    if (index < spare_.size() && !spare_[index].empty()) {
        std::unique_ptr<PackedCell[]> cells = std::move(spare_[index].back());
        spare_[index].pop_back();
        return cells;
    }
    return capacity > 0 ? std::make_unique_for_overwrite<PackedCell[]>(static_cast<size_t>(capacity)) : nullptr;
}

void CompactStoragePool::give(std::unique_ptr<PackedCell[]> cells, int64_t capacity)
{
    // Kept under the largest step it covers; freed when that size has enough spares.
    const auto index = static_cast<size_t>(capacity / step);
    // Buffers smaller than one step are freed, which keeps slot 0 empty and lets take(0) return
    // null.
    if (!cells || index == 0)
        return;
    if (index >= spare_.size())
        spare_.resize(index + 1);
    auto& spares = spare_[index];
    if (spares.size() < sparesPerSize)
        spares.push_back(std::move(cells));
}

int64_t firstControlByte(const uint8_t* bytes, int64_t from, int64_t to) noexcept
{
    int64_t i = from;
    for (const int64_t head = std::min(to, from + 8); i < head; ++i)
        if (bytes[i] < 0x20)
            return i;
#if defined(__SSE2__)
    // Unsigned b >= 0x20 is max(b, 0x20) == b.
    const __m128i space = _mm_set1_epi8(0x20);
    for (; to - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // The unsigned maximum keeps bytes from 0x80 up from counting as control bytes, as a
        // signed comparison would make them negative.
        const int notControl = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(block, space), block));
        // A control byte at offset 5 gives the mask 0xFFDF; inverted it is 0x20, whose five
        // trailing zeros are the offset.
        if (notControl != 0xFFFF)
            return i + __builtin_ctz(static_cast<unsigned>(~notControl) & 0xFFFF);
    }
#endif
    for (; i < to; ++i)
        if (bytes[i] < 0x20)
            return i;
    return to;
}

} // namespace vorlith
