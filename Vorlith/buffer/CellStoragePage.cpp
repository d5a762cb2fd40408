#include "Vorlith/buffer/CellStoragePage.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlith {

CellStoragePage::CellStoragePage(int64_t count, PackedCell fill_, std::shared_ptr<CellArena> arena)
    : cells_(count > 0 ? std::make_unique_for_overwrite<PackedCell[]>(static_cast<size_t>(count)) : nullptr),
      arena_(std::move(arena)), count_(static_cast<int32_t>(std::max<int64_t>(count, 0))), capacity_(count_)
{
    fill(0, count_, fill_);
}

void CellStoragePage::fill(int64_t from, int64_t to, PackedCell cell) noexcept
{
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, count_);
    if (from >= to)
        return;
    PackedCell* p = cells_.get();
    if (cell.rawValue == 0)
        std::memset(static_cast<void*>(p + from), 0, static_cast<size_t>(to - from) * sizeof(PackedCell));
    else
        std::fill(p + from, p + to, cell);
}

CellStoragePage CellStoragePage::resized(int64_t count, PackedCell fill_) const
{
    CellStoragePage page(count, fill_, arena_);
    const int64_t kept = std::min<int64_t>(page.count_, count_);
    if (kept > 0)
        std::memcpy(static_cast<void*>(page.cells_.get()), cells_.get(),
                    static_cast<size_t>(kept) * sizeof(PackedCell));
    return page;
}

void CellStoragePage::resize(int64_t count, PackedCell fill_)
{
    count = std::max<int64_t>(count, 0);
    if (count > capacity_) {
        *this = resized(count, fill_);
        return;
    }
    const int64_t old = count_;
    count_ = static_cast<int32_t>(count);
    if (count > old)
        fill(old, count, fill_);
}

CellStoragePage CellStoragePage::clone() const { return clone(arena_); }

CellStoragePage CellStoragePage::clone(std::shared_ptr<CellArena> snapshot) const
{
    CellStoragePage page;
    page.arena_ = std::move(snapshot);
    page.count_ = count_;
    page.capacity_ = count_;
    if (count_ > 0) {
        page.cells_ = std::make_unique_for_overwrite<PackedCell[]>(static_cast<size_t>(count_));
        std::memcpy(static_cast<void*>(page.cells_.get()), cells_.get(),
                    static_cast<size_t>(count_) * sizeof(PackedCell));
    }
    return page;
}

void CellStoragePage::copyCells(const CellStoragePage& source, int64_t sourceStart, int64_t destinationStart,
                                int64_t count)
{
    if (count <= 0)
        return;
    if (source.arena_ == arena_) {
        // memmove covers both the block move between pages and the overlapping move within one.
        std::memmove(static_cast<void*>(cells_.get() + destinationStart), source.cells_.get() + sourceStart,
                     static_cast<size_t>(count) * sizeof(PackedCell));
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        const CharData data = source.arena_->unpack(source[sourceStart + i]);
        cells_[static_cast<size_t>(destinationStart + i)] = arena_->pack(data).value_or(PackedCell{});
    }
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
        const int notControl = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(block, space), block));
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
