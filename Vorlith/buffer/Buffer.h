#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/buffer/BufferRef.h"
#include "Vorlith/buffer/BufferTerminal.h"
#include "Vorlith/buffer/CellArena.h"
#include "Vorlith/buffer/CircularBufferLineList.h"
#include "Vorlith/buffer/EditingModes.h"
#include "Vorlith/buffer/SemanticTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlith {

// One screen of a terminal with the lines that scrolled off its top. Absolute rows index the
// ring (0 = oldest kept); screen row r is yBase + r, viewport row r is yDisp + r. Every
// access happens under the owning terminal's lock.
class Buffer {
public:
    using Charset = std::map<uint8_t, std::string>;

    struct InsertionSet {
        std::vector<BufferLinePtr> lines;
        int64_t start = 0;
        bool isNull = false;
    };

    struct PromptStartMark {
        const BufferLine* line = nullptr;
        SemanticPromptKind kind = SemanticPromptKind::initial;
        int64_t column = 0;
    };

    Buffer(int64_t cols, int64_t rows, int64_t tabStopWidth, std::optional<int64_t> scrollback,
           std::shared_ptr<CellArena> cellArena = nullptr, BidiPresentationState defaultBidiState = {});
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Lines and arena.
    [[nodiscard]] CircularBufferLineList& lines() noexcept { return lines_; }
    [[nodiscard]] const std::shared_ptr<CellArena>& cellArena() const noexcept { return cellArena_; }
    [[nodiscard]] const std::shared_ptr<BufferRef>& selfRef() const noexcept { return selfRef_; }

    // Geometry; the guarded setters ignore negative values.
    [[nodiscard]] int64_t cols() const noexcept { return cols_; }
    [[nodiscard]] int64_t rows() const noexcept { return rows_; }
    [[nodiscard]] int64_t x() const noexcept { return x_; }
    void setX(int64_t v) noexcept
    {
        if (v >= 0)
            x_ = v;
    }
    [[nodiscard]] int64_t y() const noexcept { return y_; }
    void setY(int64_t v) noexcept
    {
        if (v >= 0)
            y_ = v;
    }
    [[nodiscard]] int64_t yDisp() const noexcept { return yDisp_; }
    void setYDisp(int64_t v) noexcept
    {
        if (v >= 0)
            yDisp_ = v;
    }
    [[nodiscard]] int64_t yBase() const noexcept { return yBase_; }
    void setYBase(int64_t v) noexcept { yBase_ = v; }
    [[nodiscard]] int64_t scrollTop() const noexcept { return scrollTop_; }
    void setScrollTop(int64_t v) noexcept
    {
        if (v >= 0)
            scrollTop_ = v;
    }
    [[nodiscard]] int64_t scrollBottom() const noexcept { return scrollBottom_; }
    void setScrollBottom(int64_t v) noexcept
    {
        if (v >= 0)
            scrollBottom_ = v;
    }
    [[nodiscard]] int64_t marginLeft() const noexcept { return marginLeft_; }
    void setMarginLeft(int64_t v) noexcept { marginLeft_ = v; }
    [[nodiscard]] int64_t marginRight() const noexcept { return marginRight_; }
    void setMarginRight(int64_t v) noexcept { marginRight_ = v; }
    [[nodiscard]] bool hasScrollback() const noexcept { return hasScrollback_; }
    [[nodiscard]] std::optional<int64_t> scrollback() const noexcept { return scrollback_; }
    void setScrollback(std::optional<int64_t> scrollback);
    [[nodiscard]] int64_t linesWithImagesCount() const noexcept { return linesWithImagesCount_; }
    [[nodiscard]] bool hasImages() const noexcept { return linesWithImagesCount_ > 0; }
    void adjustLinesWithImagesCount(int64_t delta) noexcept { linesWithImagesCount_ += delta; }

    // Whole-buffer operations.
    void fillViewport(const std::optional<Attribute>& attribute = std::nullopt);
    void clear();
    void softReset();
    [[nodiscard]] int64_t ringCapacity(int64_t rows) const noexcept;
    void clearScrollback();
    void resize(int64_t newCols, int64_t newRows);

    // Lines and cells.
    [[nodiscard]] BufferLinePtr makeLine(std::optional<int64_t> cols, PackedCell fill = {}, bool isWrapped = false,
                                         std::optional<BidiPresentationState> bidiState = std::nullopt);
    [[nodiscard]] BufferLinePtr makeBlankLine(const Attribute& attribute, bool isWrapped = false);
    [[nodiscard]] PackedCell blankCell(const Attribute& attribute);
    // The line at an absolute row, made if its slot is empty.
    BufferLine& ensureLine(int64_t row) { return lines_[row]; }
    // CharData of a cell; columns or rows outside the buffer give the blank cell.
    [[nodiscard]] CharData cell(int64_t col, int64_t row);
    [[nodiscard]] CharData viewportCell(int64_t col, int64_t row) { return cell(col, row + yDisp_); }
    void clearLineImages(int64_t row);
    // Appends the image to the line at absolute row `line` (made blank when missing) and counts
    // the line among those with images when it had none; rows outside the ring are ignored.
    void attachImage(std::shared_ptr<TerminalImage> image, int64_t line);
    void recountLinesWithImages();
    // A blank line for an empty ring slot.
    [[nodiscard]] BufferLinePtr makeLazyLine();

    // Printing at the cursor. The run paths write plain text without interning per character and
    // return how many characters they wrote; the terminal prints the rest another way.
    int64_t bulkInsertASCII(const uint8_t* bytes, int64_t count, uint16_t attributeId, uint16_t payload);
    int64_t bulkInsert(const uint32_t* codePoints, int64_t count, int width, uint16_t attributeId, uint16_t payload);
    // The same for characters already in cell form (the kind and value bits of a PackedCell),
    // each with bulkTwoColumns set when it is two columns wide.
    static constexpr uint32_t bulkTwoColumns = uint32_t{1} << 31;
    int64_t bulkInsertCells(const uint32_t* characters, int64_t count, uint16_t attributeId, uint16_t payload);
    // False when nothing was written: a wide cell that does not fit while autowrap is off.
    bool printCell(PackedCell cell);

    // Tab stops.
    void setupTabStops(int64_t index = -1, int64_t width = 8);
    [[nodiscard]] int64_t previousTabStop(int64_t from = -1) const;
    [[nodiscard]] int64_t nextTabStop(bool respectingMargin, int64_t from = -1) const;

    // Semantic prompt rows.
    void beginSemanticPromptGroup(int64_t row);
    void addSemanticMark(SemanticPromptKind kind, int64_t row, int64_t column);
    [[nodiscard]] std::optional<int64_t> semanticPromptStartRow();
    [[nodiscard]] std::optional<int64_t> rowOfLine(int64_t hint, const BufferLine* line);
    [[nodiscard]] bool isPromptStartRow(int64_t row);
    [[nodiscard]] bool rowHasActivePromptStart(int64_t row);
    [[nodiscard]] std::optional<PromptStartMark> semanticPromptStartMark() const;
    [[nodiscard]] std::optional<Position> semanticPromptStartPosition();
    [[nodiscard]] std::vector<SemanticPromptAnchor> semanticAnchors(int64_t row);
    // The row's semantic classification (the field semanticContent is what is printed now).
    [[nodiscard]] SemanticContent rowSemanticContent(int64_t row);
    [[nodiscard]] std::optional<uint64_t> promptGroup(int64_t row, std::optional<int64_t> startRow);
    [[nodiscard]] std::optional<uint64_t> markGroup(int64_t row);
    // The column of the row's first initial mark, or on the prompt-start row of its first
    // secondary mark; none when the row has neither.
    [[nodiscard]] std::optional<int64_t> promptColumn(int64_t row, std::optional<int64_t> startRow);
    [[nodiscard]] bool rowInActiveGroup(int64_t row);
    [[nodiscard]] const BufferLinePtr& semanticPromptStartLine() const noexcept { return semanticPromptStartLine_; }
    void setSemanticPromptStartLine(BufferLinePtr line) noexcept { semanticPromptStartLine_ = std::move(line); }
    // Makes a line of this buffer's ring the prompt-start line (found near the cached row).
    void setSemanticPromptStartLine(const BufferLine* line);
    [[nodiscard]] int64_t semanticPromptStartRowCache() const noexcept { return semanticPromptStartRowCache_; }
    [[nodiscard]] int64_t semanticPromptRowScanCount() const noexcept { return semanticPromptRowScanCount_; }
    [[nodiscard]] uint64_t activeSemanticGroupID() const noexcept { return activeSemanticGroupID_; }

    // Reflow steps of resize.
    void reflowLarger(int64_t oldCols, int64_t newCols, int64_t newRows);
    void reflowSmaller(int64_t oldCols, int64_t newCols, int64_t newRows);
    [[nodiscard]] std::vector<std::pair<int64_t, int64_t>> reflowLargerLinesToRemove(int64_t oldCols, int64_t newCols,
                                                                                     int64_t cursorRow);
    [[nodiscard]] static std::vector<int64_t> reflowSmallerLineLengths(const std::vector<BufferLine*>& group,
                                                                       int64_t oldCols, int64_t newCols);
    [[nodiscard]] static int64_t wrappedLineTrimmedLength(const std::vector<BufferLine*>& group, size_t index,
                                                          int64_t cols);
    void applyReflowInsertions(const std::vector<InsertionSet>& insertions, int64_t total);

    // Plain state, written by the terminal.
    int64_t xDisp = 0;
    int64_t xBase = 0;
    int64_t linesTop = 0;
    std::vector<bool> tabStops;
    int64_t savedX = 0;
    int64_t savedY = 0;
    bool savedOriginMode = false;
    bool savedMarginMode = false;
    bool savedCharacterProtection = false;
    Attribute savedAttr;
    std::optional<Charset> savedCharset;
    SemanticContent semanticContent;
    SemanticInputState semanticInput = SemanticInputState::idle;
    SemanticPromptClickMode semanticClickMode;
    bool semanticUsesSpecialCursorKeys = false;
    uint64_t semanticGroupCounter = 0;
    BidiPresentationState defaultBidiState;
    BufferTerminal* terminal = nullptr; // non-owning

    // The editing modes this buffer reads (not owned; the defaults when null).
    void setModes(const EditingModes* modes) noexcept { modes_ = modes ? modes : &defaultModes; }
    [[nodiscard]] const EditingModes& modes() const noexcept { return *modes_; }

    // Spare storage for the lines that pass through the scrollback.
    [[nodiscard]] CompactStoragePool& compactStoragePool() noexcept { return compactStoragePool_; }

private:
    [[nodiscard]] bool rowInRing(int64_t row) const noexcept { return row >= 0 && row < lines_.count(); }
    [[nodiscard]] bool lineHasPromptStart(const BufferLine& line, std::optional<uint64_t> group) const;
    void lowerAfterTrim(int64_t excess) noexcept;
    [[nodiscard]] int64_t rightLimit() const noexcept { return modes_->marginMode ? marginRight_ : cols_ - 1; }
    [[nodiscard]] int64_t leftLimit() const noexcept { return modes_->marginMode ? marginLeft_ : 0; }
    // Autowrap to the next row (or scroll); false when there is no terminal to scroll.
    bool wrapToNextRow();
    template <int Width, typename Value>
    int64_t bulkInsertRun(const Value* values, int64_t count, uint16_t attributeId, uint16_t payload);

    static constexpr EditingModes defaultModes{};
    const EditingModes* modes_ = &defaultModes;
    CircularBufferLineList lines_;
    std::shared_ptr<CellArena> cellArena_;
    CompactStoragePool compactStoragePool_;
    std::shared_ptr<BufferRef> selfRef_;
    int64_t yDisp_ = 0;
    int64_t x_ = 0;
    int64_t y_ = 0;
    int64_t yBase_ = 0;
    int64_t linesWithImagesCount_ = 0;
    int64_t scrollBottom_ = 0;
    int64_t scrollTop_ = 0;
    int64_t marginLeft_ = 0;
    int64_t marginRight_ = 0;
    bool hasScrollback_ = false;
    int64_t cols_ = 0;
    int64_t rows_ = 0;
    std::optional<int64_t> scrollback_;
    int64_t tabStopWidth_ = 8;
    BufferLinePtr semanticPromptStartLine_;
    int64_t semanticPromptStartRowCache_ = 0;
    int64_t semanticPromptRowScanCount_ = 0;
    uint64_t activeSemanticGroupID_ = 0;
};

} // namespace vorlith
