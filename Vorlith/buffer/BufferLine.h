#pragma once

#include "Vorlith/buffer/BufferRef.h"
#include "Vorlith/buffer/CellArena.h"
#include "Vorlith/buffer/CellStoragePage.h"
#include "Vorlith/buffer/CharData.h"
#include "Vorlith/buffer/SemanticTypes.h"
#include "Vorlith/buffer/TerminalImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {

class BufferLine;
using BufferLinePtr = std::shared_ptr<BufferLine>;
using TerminalImageList = std::vector<std::shared_ptr<TerminalImage>>;

// One row of the screen or the scrollback: packed cells plus the row's metadata.
//
// The generation counts content changes in its low 40 bits (+1) and decoration changes
// (marks, continuation group, render mode, images) in its high 24 bits (+2^40). Cells from
// usedLength() on all equal tailBlankCell(), which lets a recycle rewrite only the used part.
class BufferLine {
public:
    enum class RenderLineMode : uint8_t { single, doubleWidth, doubledTop, doubledDown };

    static constexpr uint64_t contentStep = 1;
    static constexpr uint64_t decorationStep = uint64_t{1} << 40;
    static constexpr uint64_t contentGenerationMask = decorationStep - 1;

    // A line of count cells, each the packed fill (the blank cell when none), in the arena
    // (a private one when none is given). A plain blank fill leaves usedLength 0.
    BufferLine(int64_t count, const std::optional<CharData>& fill = std::nullopt, bool isWrapped = false,
               BidiPresentationState bidiState = {}, std::shared_ptr<CellArena> arena = nullptr);
    // A line of count copies of a packed cell with that cell as its tail (usedLength 0).
    BufferLine(int64_t count, PackedCell fill, bool isWrapped, BidiPresentationState bidiState,
               std::shared_ptr<CellArena> arena);
    // A copy with a new render identity and a clone of the other line's page (same arena).
    static BufferLinePtr copying(const BufferLine& other);

    BufferLine(const BufferLine&) = delete;
    BufferLine& operator=(const BufferLine&) = delete;

    // Accessors; setters count only real changes.
    [[nodiscard]] uint64_t renderIdentity() const noexcept { return renderIdentity_; }
    [[nodiscard]] bool isWrapped() const noexcept { return isWrapped_; }
    void setWrapped(bool wrapped) noexcept;
    [[nodiscard]] BidiPresentationState bidiState() const noexcept { return bidiState_; }
    void setBidiState(BidiPresentationState state) noexcept;
    [[nodiscard]] RenderLineMode renderMode() const noexcept { return renderMode_; }
    void setRenderMode(RenderLineMode mode) noexcept;
    [[nodiscard]] const std::vector<SemanticMark>& semanticMarks() const noexcept;
    void setSemanticMarks(std::vector<SemanticMark> marks);
    [[nodiscard]] std::optional<uint64_t> semanticHardContinuationGroup() const noexcept
    {
        return hasGroup_ ? std::optional<uint64_t>(group_) : std::nullopt;
    }
    void setSemanticHardContinuationGroup(std::optional<uint64_t> group) noexcept;
    [[nodiscard]] const TerminalImageList* images() const noexcept { return images_.get(); }
    [[nodiscard]] bool hasImages() const noexcept { return images_ != nullptr; }
    void setImages(std::optional<TerminalImageList> images);
    // Adds the image at the end of the list (made when there was none); advances the generation.
    void appendImage(std::shared_ptr<TerminalImage> image);
    [[nodiscard]] const std::shared_ptr<BufferRef>& owningBufferRef() const noexcept { return owningBufferRef_; }
    void setOwningBufferRef(std::shared_ptr<BufferRef> ref) noexcept { owningBufferRef_ = std::move(ref); }
    [[nodiscard]] uint64_t recycleGeneration() const noexcept { return recycleGeneration_; }
    [[nodiscard]] uint64_t generation() const noexcept { return generation_; }
    [[nodiscard]] uint64_t contentGeneration() const noexcept { return generation_ & contentGenerationMask; }
    void bumpContent() noexcept { generation_ += contentStep; }
    void bumpDecoration() noexcept { generation_ += decorationStep; }

    [[nodiscard]] int64_t count() const noexcept { return storage_.count(); }
    // Direct cell access for the print and reflow paths: a writer raises usedLength over what
    // it writes and bumps the content generation.
    [[nodiscard]] CellStoragePage& storage() noexcept { return storage_; }
    [[nodiscard]] const CellStoragePage& storage() const noexcept { return storage_; }
    [[nodiscard]] CellArena& arena() const noexcept { return *storage_.arena(); }
    [[nodiscard]] int64_t usedLength() const noexcept { return usedLength_; }
    // Raises usedLength to cover [0, n), limited to the line length.
    void raiseUsedLength(int64_t n) noexcept
    {
        if (n > usedLength_)
            usedLength_ = n < count() ? n : count();
    }
    [[nodiscard]] PackedCell tailBlankCell() const noexcept { return tailBlankCell_; }

    // Cells. Reads at or past the end read the last cell; an empty line or a negative column
    // reads the blank cell.
    [[nodiscard]] PackedCell packedCell(int64_t column) const noexcept;
    [[nodiscard]] CharData cell(int64_t column) const;
    // Stores a packed CharData; an out-of-range column is redirected to the last (or first)
    // column with a warning on standard output.
    void setCell(int64_t column, const CharData& data);
    [[nodiscard]] int width(int64_t column) const noexcept { return packedCell(column).width(); }
    [[nodiscard]] std::vector<CharData> allCells() const;
    [[nodiscard]] bool hasContent(int64_t column) const noexcept;
    [[nodiscard]] bool hasAnyContent() const noexcept;
    [[nodiscard]] int64_t contentLength() const noexcept;

    // Fills [from, min(to, count)).
    void fill(PackedCell cell, int64_t from, int64_t to) noexcept;
    void fill(const CharData& data, int64_t from, int64_t to);
    // count cells from column, kept inside the line.
    void fillRange(PackedCell cell, int64_t column, int64_t count) noexcept;
    void fillRange(const CharData& data, int64_t column, int64_t count);
    void fillAll(PackedCell cell) noexcept;
    void fillAll(const CharData& data);

    // ICH and DCH within a right margin (end is the margin's last column, inclusive).
    int64_t insertCells(int64_t first, int64_t count, int64_t end, PackedCell fill);
    int64_t deleteCells(int64_t index, int64_t count, int64_t end, PackedCell fill);
    void resize(int64_t cols, PackedCell fill);
    void breakWideCharacter(int64_t column) noexcept;
    void clearWideCharacterEdges(int64_t leftColumn, PackedCell leftCell, int64_t rightColumn, PackedCell rightCell,
                                 int64_t limit) noexcept;
    // Frees the memory of the blank cells that end the line (a line leaving the screen for the
    // scrollback); the line reads and writes as before.
    void compact();
    // The same, handing this line's full-length storage to a line just recycled from the
    // scrollback (see CellStoragePage::compact); neither line reads differently.
    void compact(BufferLine& recycled, CompactStoragePool& pool);
    // Resets the line for reuse; true when it carried images.
    bool recycle(PackedCell fill, bool isWrapped, BidiPresentationState bidiState);
    // Moves the line's cells into another arena.
    void rehome(const std::shared_ptr<CellArena>& arena);

    using TextOfCell = std::function<std::string(const CharData&)>;
    // Text of [start, end) (end -1: the line length).
    [[nodiscard]] std::string text(int64_t start = 0, int64_t end = -1, bool trimRight = false,
                                   bool skipNullCellsFollowingWide = false, const TextOfCell& textOfCell = {}) const;
    [[nodiscard]] std::string debugDescription() const;

    // Semantic marks: sorted by column, at most one per kind.
    void addSemanticMark(SemanticMark mark);
    void shiftSemanticMarks(int64_t start, int64_t delta, int64_t end);
    void clampSemanticMarks(int64_t width);
    // Every cell tagged prompt or input loses its tag; output stays.
    void clearPromptSemantics();
    // Every cell loses its semantic tag.
    void clearSemanticContent();

    // Copies: marks move with their cells and the prompt-start row follows its mark.
    void copyCells(BufferLine& source, int64_t sourceColumn, int64_t destinationColumn, int64_t count);
    void copyFrom(const BufferLine& source);
    // A render-side copy with cells in a snapshot arena that covers the source's arena.
    void copyForSnapshot(const BufferLine& source, const std::shared_ptr<CellArena>& arena);

private:
    BufferLine() = default;
    static uint64_t nextRenderIdentity() noexcept;
    void setMarksIfChanged(std::vector<SemanticMark> marks);
    [[nodiscard]] PackedCell reencodeTail(PackedCell tail, const CellArena& from, CellArena& to) const;

    uint64_t renderIdentity_ = 0;
    uint64_t generation_ = 0;
    uint64_t recycleGeneration_ = 0;
    CellStoragePage storage_;
    PackedCell tailBlankCell_;
    std::shared_ptr<BufferRef> owningBufferRef_;
    std::unique_ptr<std::vector<SemanticMark>> marks_;
    std::unique_ptr<TerminalImageList> images_;
    uint64_t group_ = 0;
    int64_t usedLength_ = 0;
    BidiPresentationState bidiState_;
    bool isWrapped_ = false;
    bool hasGroup_ = false;
    RenderLineMode renderMode_ = RenderLineMode::single;
};

} // namespace vorlith
