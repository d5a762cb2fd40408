#pragma once

#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/buffer/PackedCell.h"
#include "Vorlith/buffer/SemanticTypes.h"
#include "Vorlith/terminal/TerminalSelectionHost.h"
#include "Vorlith/terminal/input/LinkMatch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlith {

class Buffer;
class Terminal;
struct CellCharacter;

enum class SelectionMode : uint8_t { character, word, row };

// "col=<col> row=<row>".
[[nodiscard]] std::string debugText(Position position);

// The text selection of one terminal view: two cell positions in buffer rows of the active
// buffer (scrollback first), the way they were made and the anchors later gestures extend
// from. It registers with its terminal, which moves or drops it when lines scroll; the feed
// path drops it when the text under it changes (selectedContentSnapshot before a feed,
// validate after). Every operation runs under the terminal's lock, except construction and
// destruction, which take it themselves.
class SelectionService final : public RegisteredSelection {
public:
    // What lay under the selection when it was taken.
    struct SelectedContentSnapshot {
        struct Row {
            BufferLinePtr line; // compared by identity
            uint64_t contentGeneration = 0;
            ColumnRange columns;
            // None for a wholly selected scrollback row: identity and generation suffice there.
            std::optional<std::vector<PackedCell>> cells;
            bool isWrapped = false;
            BidiPresentationState bidiState;
        };

        const Buffer* buffer = nullptr; // compared by identity
        std::vector<Row> rows;
    };

    SelectionService(Terminal& terminal, bool exclusiveEnd);
    ~SelectionService();
    SelectionService(const SelectionService&) = delete;
    SelectionService& operator=(const SelectionService&) = delete;

    [[nodiscard]] Terminal& terminal() const noexcept { return terminal_; }
    [[nodiscard]] bool exclusiveEnd() const noexcept { return exclusiveEnd_; }

    // --- Content checks around a feed ---
    // Lines of the region [top, bottom] moved up by n rows (down when n < 0).
    void adjustForScroll(int64_t top, int64_t bottom, int64_t n) override;
    [[nodiscard]] std::optional<SelectedContentSnapshot> selectedContentSnapshot();
    // Clears the selection when the text under it changed since the snapshot.
    void validate(const SelectedContentSnapshot& snapshot);
    [[nodiscard]] bool contentMatches(const std::vector<SelectedContentSnapshot::Row>& rows, Buffer& buffer);
    // The columns of a row under the selection, for a row of `cols` cells.
    [[nodiscard]] std::optional<ColumnRange> columnRange(int64_t row, int64_t cols) const;

    // --- State ---
    [[nodiscard]] bool active() const noexcept override { return _active; }
    // Keeps the terminal's active count exact and reports a change; false drops the pivot.
    void setActive(bool active);
    // Active, and always reported.
    void setActiveAndNotify();

    [[nodiscard]] bool hasSelectionRange() const noexcept { return hasSelectionRange_; }
    [[nodiscard]] Position start() const noexcept override { return start_; }
    [[nodiscard]] Position end() const noexcept override { return end_; }
    void setStart(Position p) noexcept;
    void setEnd(Position p) noexcept;
    [[nodiscard]] bool isMultiRow() const noexcept { return start_.row != end_.row; }

    std::optional<Position> pivot = Position{0, 0};
    std::optional<std::pair<Position, Position>> wordSelectionAnchor; // start, exclusive end
    std::optional<int64_t> rowSelectionAnchor;
    bool isBlock = false;
    bool selectingRows = false;
    SelectionMode selectionMode = SelectionMode::character;
    static constexpr char32_t nullChar = 0;

    // --- Simple shapers (rows are buffer rows unless named screen rows) ---
    // Collapses to (col, screenRow + yDisp), then the plain reset; two reports.
    void beginAt(int64_t screenRow, int64_t col);
    // Collapses to the clamped cell in block mode.
    void beginBlock(int64_t col, int64_t row);
    [[nodiscard]] Position clampedPosition(Buffer& buffer, int64_t col, int64_t row) const;
    // Character-mode selection between two clamped cells.
    void setRange(int64_t startCol, int64_t startRow, int64_t endCol, int64_t endRow);
    void collapseToStart();
    // Collapse to a cell, keeping mode, anchors and block flag.
    void caretAtScreenRow(int64_t screenRow, int64_t col);
    void caretAt(int64_t col, int64_t row);
    void selectAll();
    // Row selection of the logical line at row.
    void selectRow(int64_t row);
    // Whole logical lines from a to b; no report.
    void selectRows(int64_t a, int64_t b);
    // First and last row of the soft-wrapped line holding row.
    [[nodiscard]] std::pair<int64_t, int64_t> logicalLineRows(int64_t row);

    // --- Gestures (SelectionGestures.cpp); "report" makes the selection active ---
    // Shift-click: extends from the far side of the selection.
    void shiftExtend(int64_t col, int64_t row);
    void shiftExtendAtScreenRow(int64_t screenRow, int64_t col);
    // Spans between the pivot and the point.
    void pivotExtend(int64_t col, int64_t row);
    void pivotExtendAtScreenRow(int64_t screenRow, int64_t col);
    // Drag: moves the moving end by the current granularity.
    void extendSelection(int64_t col, int64_t row);
    void extendSelectionAtScreenRow(int64_t screenRow, int64_t col);
    // Edge of the character-class run at a cell (exclusive when direction >= 0).
    [[nodiscard]] Position wordBoundary(int64_t col, int64_t row, Buffer& buffer, int direction);
    // Double click: a URL, path or quoted string, else a word, blank run or bracketed text.
    void selectWordOrExpression(int64_t col, int64_t row, Buffer& buffer);
    // The URL, path or quoted string under a cell, as (start, exclusive end).
    [[nodiscard]] std::optional<std::pair<Position, Position>> expressionRange(int64_t col, int64_t row,
                                                                               Buffer& buffer);
    // The run or bracket rule at a cell; no report.
    void selectWord(int64_t col, int64_t row, Buffer& buffer);
    void selectNullRun(int64_t col, int64_t row, Buffer& buffer);
    void selectSpaceRun(int64_t col, int64_t row, Buffer& buffer);
    void selectWordRun(int64_t col, int64_t row, Buffer& buffer);
    // From an opening bracket to its closer, at most to the bottom of the viewport.
    void selectBracketForward(int64_t col, int64_t row, Buffer& buffer);
    // From a closing bracket back to its opener, into scrollback.
    void selectBracketBackward(int64_t col, int64_t row, Buffer& buffer);
    // The word-class run under a cell: its text, first column and row.
    struct WordAtResult {
        std::string text;
        int64_t col = 0;
        int64_t row = 0;
    };
    [[nodiscard]] std::optional<WordAtResult> wordAt(int64_t col, int64_t row, Buffer& buffer);
    // The whole character under a cell: (start, exclusive end) on its row.
    [[nodiscard]] std::pair<Position, Position> characterSpan(int64_t col, int64_t row);
    // Keeps wide characters whole at both ends.
    void snapToCharacters();
    // Press (begin) or drag of the portable host: granularity 0 character, 1 word, 2 row, 3 extend.
    void pointerSelect(int64_t col, int64_t row, bool begin, int granularity);

    // --- Selected text (SelectionText.cpp) ---
    // Stream text joined across soft wraps, or block text; empty when there is nothing to read.
    [[nodiscard]] std::string selectedText();
    [[nodiscard]] std::string selectedBlockText();

    // Inactive, then the plain reset; start and end stay. Only when active.
    void clearSelection() override;
    // Mode character, no anchors, no row or block selection.
    void plainReset() noexcept;

    [[nodiscard]] std::string debugDescription() const;

    // --- The names the view, the frame pipeline and the host interface call these by ---
    void activateAndNotify() { setActiveAndNotify(); }
    void startBlockSelection(int64_t col, int64_t row) { beginBlock(col, row); }
    [[nodiscard]] std::optional<ColumnRange> rowSelectionRange(int64_t row, int64_t cols) const
    {
        return columnRange(row, cols);
    }
    void pointerSelection(int64_t col, int64_t row, bool begin, int granularity)
    {
        pointerSelect(col, row, begin, granularity);
    }
    [[nodiscard]] std::optional<WordAtResult> wordAtPosition(int64_t col, int64_t row, Buffer& buffer)
    {
        return wordAt(col, row, buffer);
    }

private:
    void clear();
    void report();
    void setCollapsed(Position p) noexcept;
    [[nodiscard]] Buffer& buffer() const;
    [[nodiscard]] int64_t lastColumn() const;
    void selectRun(int64_t col, int64_t row, Buffer& buffer, bool (*inClass)(const CellCharacter&));
    void dragAt(Position pointStart, Position pointEnd, bool extendPress);

    Terminal& terminal_;
    bool exclusiveEnd_;
    bool _active = false;
    bool hasSelectionRange_ = false;
    Position start_;
    Position end_;
};

} // namespace vorlith
