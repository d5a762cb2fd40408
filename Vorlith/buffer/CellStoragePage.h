#pragma once

#include "Vorlith/buffer/CellArena.h"
#include "Vorlith/buffer/PackedCell.h"

#include <cstdint>
#include <memory>

namespace vorlith {

// The fixed-length cell array of one line and the arena whose ids its cells use.
//
// A compact page (a line in the scrollback) holds only its first stored() cells; every cell
// after them is one tail cell. Reads see the full length; the first write, fill or resize
// expands the page back to its full length, so writers never see the difference.
class CellStoragePage {
public:
    CellStoragePage() = default;
    CellStoragePage(int64_t count, PackedCell fill, std::shared_ptr<CellArena> arena);
    CellStoragePage(CellStoragePage&&) noexcept = default;
    CellStoragePage& operator=(CellStoragePage&&) noexcept = default;
    CellStoragePage(const CellStoragePage&) = delete;
    CellStoragePage& operator=(const CellStoragePage&) = delete;

    [[nodiscard]] int64_t count() const noexcept { return count_; }
    // The cells held in memory: count() unless the page is compact.
    [[nodiscard]] int64_t stored() const noexcept { return stored_; }
    [[nodiscard]] bool isCompact() const noexcept { return stored_ != count_; }
    // Every cell, the page expanded first.
    [[nodiscard]] PackedCell* cells() noexcept
    {
        if (stored_ != count_) [[unlikely]]
            expand();
        return cells_.get();
    }
    // The first stored() cells.
    [[nodiscard]] const PackedCell* cells() const noexcept { return cells_.get(); }
    [[nodiscard]] PackedCell& operator[](int64_t i) noexcept
    {
        if (stored_ != count_) [[unlikely]]
            expand();
        return cells_[static_cast<size_t>(i)];
    }
    [[nodiscard]] PackedCell operator[](int64_t i) const noexcept
    {
        return i < stored_ ? cells_[static_cast<size_t>(i)] : tail_;
    }
    [[nodiscard]] const std::shared_ptr<CellArena>& arena() const noexcept { return arena_; }

    // Keeps only the cells before the run of equal cells that ends the page (the tail) when
    // that frees a quarter of the page or more.
    void compact();
    // Back to every cell in memory.
    void expand();

    // A page of count cells in the same arena: fill, then the first min(count, old count) copied.
    [[nodiscard]] CellStoragePage resized(int64_t count, PackedCell fill) const;
    // The same change in place: shrinking keeps the storage, so growing back needs no allocation.
    void resize(int64_t count, PackedCell fill);
    [[nodiscard]] CellStoragePage clone() const;
    // An identical page bound to a snapshot arena that covers this page's arena.
    [[nodiscard]] CellStoragePage clone(std::shared_ptr<CellArena> snapshot) const;
    // Copies count cells of source from sourceStart to destinationStart of this page:
    // raw words within one arena (overlap-safe), re-packed between arenas.
    void copyCells(const CellStoragePage& source, int64_t sourceStart, int64_t destinationStart, int64_t count);
    // Fills [from, to) with one cell.
    void fill(int64_t from, int64_t to, PackedCell cell) noexcept;
    // Every cell becomes `cell`. A compact page stays compact, holding none: the first write
    // allocates the full length, without copying cells that were about to be overwritten.
    void reset(PackedCell cell) noexcept;

private:
    std::unique_ptr<PackedCell[]> cells_;
    std::shared_ptr<CellArena> arena_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t stored_ = 0;
    PackedCell tail_{}; // every cell from stored_ on
};

// Index of the first byte below 0x20 in [from, to), or to when there is none.
[[nodiscard]] int64_t firstControlByte(const uint8_t* bytes, int64_t from, int64_t to) noexcept;

} // namespace vorlith
