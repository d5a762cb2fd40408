#pragma once

#include "Vorlith/buffer/CellArena.h"
#include "Vorlith/buffer/PackedCell.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlith {

// Spare storage of a buffer's compact pages, by capacity in steps of a cache line, so that
// lines passing through the scrollback reuse what the lines dropped off its end held. At most
// a few spares of each size are kept; the rest is freed.
class CompactStoragePool {
public:
    static constexpr int64_t step = 8; // cells
    static constexpr size_t sparesPerSize = 8;

    // count rounded up to a whole step.
    [[nodiscard]] static int64_t rounded(int64_t count) noexcept;
    // Storage of capacity cells (a whole number of steps): a spare, else a new allocation.
    [[nodiscard]] std::unique_ptr<PackedCell[]> take(int64_t capacity);
    // Storage of capacity cells back to the pool (null is ignored).
    void give(std::unique_ptr<PackedCell[]> cells, int64_t capacity);

private:
    std::vector<std::vector<std::unique_ptr<PackedCell[]>>> spare_; // by capacity / step
};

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
    // The same for a line leaving the screen while recipient, a line just recycled from the
    // scrollback, holds no cells: recipient takes this page's full-length storage for its
    // next expand, and recipient's old storage goes to the pool this page's cells come from.
    void compact(CellStoragePage& recipient, CompactStoragePool& pool);
    // Back to every cell in memory, in place when the storage is large enough.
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
    // Every cell becomes `cell`. A compact page stays compact, holding none but keeping its
    // storage: the first write expands it, without copying cells that were about to be overwritten.
    void reset(PackedCell cell) noexcept;

private:
    // The cells kept by compact(): count() when compacting frees too little.
    [[nodiscard]] int64_t compactLength() const noexcept;
    static std::unique_ptr<PackedCell[]> allocateCells(int64_t count);
    static void fillCells(PackedCell* cells, int64_t from, int64_t to, PackedCell cell) noexcept;
    void copyCellsInto(PackedCell* out, int64_t count) const noexcept;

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
