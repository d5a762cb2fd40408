#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/buffer/CellArena.h"
#include "Vorlith/buffer/Color.h"
#include "Vorlith/pipeline/FrameTypes.h"
#include "Vorlith/pipeline/TerminalViewImage.h"
#include "Vorlith/selection/bidi/TerminalBidi.h"
#include "Vorlith/terminal/CursorStyle.h"
#include "Vorlith/terminal/TerminalKittyGraphics.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {

class Terminal;
class SelectionService;

struct SnapshotStyle {
    bool selectionActive = false;
    Position selectionStart;
    Position selectionEnd;
    bool selectionIsBlock = false;
    std::vector<LinkMatch::RowRange> linkHighlightRange; // empty: no highlight
    LinkHighlightMode linkHighlightMode = LinkHighlightMode::hover;
    bool commandActive = false;
    bool textBlinkVisible = true;
    bool enableOsc8Hyperlinks = true;
    friend bool operator==(const SnapshotStyle&, const SnapshotStyle&) = default;
};

// One image strip drawn from a row. The strip object is shared with the line, which the live
// terminal may later move (col) or drop; the copied fields are what this frame draws.
struct SnapshotImage {
    std::shared_ptr<const TerminalViewImage> image;
    int64_t pixelWidth = 0;
    int64_t pixelHeight = 0;
    int64_t col = 0;
    friend bool operator==(const SnapshotImage&, const SnapshotImage&) = default;
};

struct CaretRenderData {
    int32_t code = 0; // code point, first scalar of a grapheme, 0 for a blank cell
    int8_t width = 1; // 1 narrow, 2 wide, 0 spacer
    Attribute cellAttribute;
    std::string character; // the cell's text, a space for blanks
    bool textBlinkVisible = true;
};

struct SnapshotCursor {
    int64_t absoluteRow = 0;
    int64_t screenRow = 0;
    int64_t logicalCol = 0;
    int64_t visualCol = 0;
    int64_t columnWidth = 1;
    BufferLine::RenderLineMode renderMode = BufferLine::RenderLineMode::single;
    bool hidden = false;
    CaretRenderData renderData;
};

// The render side's private copy of the viewport: one row per visible screen row with its
// own cells (decoded through a private arena copy), the cursor and the style of one frame.
// refresh() runs under the terminal lock; everything else reads it without the lock.
class TerminalSnapshot {
public:
    struct Row {
        BufferLinePtr line;
        std::optional<uint64_t> sourceIdentityToken;
        uint64_t sourceGeneration = std::numeric_limits<uint64_t>::max();
        std::map<int64_t, std::string> resolvedText; // grapheme cells by column
        std::vector<SnapshotImage> images;
        uint64_t revision = 0;
        // The paragraph revision the layout was made for; none: no paragraph.
        std::optional<uint64_t> bidiParagraphRevision;
        std::optional<BidiRowLayout> bidiLayout; // none: logical order
    };

    // A row whose layout waits for a paragraph resolved after the terminal lock is released.
    struct PendingBidi {
        size_t rowIndex = 0;
        int64_t absoluteRow = 0;
        std::shared_ptr<TerminalBidi::DeferredParagraph> deferred;
    };

    TerminalSnapshot() = default;
    TerminalSnapshot(const TerminalSnapshot&) = delete;
    TerminalSnapshot& operator=(const TerminalSnapshot&) = delete;

    // True when held back by synchronized output (nothing changed). The caller holds the
    // terminal's lock (checked). With deferBidi, paragraphs that need resolving are left for
    // resolvePendingBidi, which the caller runs after releasing the lock.
    bool refresh(Terminal& terminal, const FrameViewState& viewState, const SnapshotSelectionState& selection,
                 bool deferBidi = false);
    void resolvePendingBidi();

    // The row of an absolute line index, null outside the snapshot.
    [[nodiscard]] const Row* row(int64_t absoluteLine) const;
    // The text of one cell of a row (spaces for blanks, U+FFFD for invalid scalars).
    [[nodiscard]] std::string cellText(int64_t column, const Row& row) const;
    // The text of a whole row, trailing blanks dropped.
    [[nodiscard]] std::string rowText(size_t index) const;
    // Absolute line indices of the rows that hold blinking text.
    [[nodiscard]] std::vector<int64_t> blinkRows() const;

    std::vector<std::unique_ptr<Row>> rows;
    std::vector<std::unique_ptr<Row>> rowPool;
    std::vector<PendingBidi> pendingBidi;
    std::optional<BidiHostPolicy> previousBidiHostPolicy;
    std::optional<uint64_t> previousBidiFont;
    int64_t maximumBidiParagraphRows = 1;
    std::shared_ptr<CellArena> cellArenaSnapshot;
    std::optional<SnapshotStyle> previousStyle;
    std::vector<Color> previousAnsiColors;
    int64_t firstRow = 0;
    int64_t yDisp = 0;
    int64_t yBase = 0;
    int64_t x = 0;
    int64_t y = 0;
    int64_t cols = 0;
    int64_t rowCount = 0;
    int64_t linesCount = 0;
    int64_t linesTop = 0;
    int64_t totalLinesTrimmed = 0;
    bool hasAnyImages = false;
    bool isAltBuffer = false;
    bool cursorHidden = false;
    CursorStyle cursorStyle = CursorStyle::blinkBlock;
    std::optional<SnapshotCursor> cursor;
    SnapshotStyle style;
    std::vector<Color> ansiColors;
    std::optional<FrameRect> cgRegion;
    std::optional<FrameChangedRange> rangeChanged;
    bool appearanceChanged = false;
    // Rows whose cells were copied by the last refresh (a measure of its cost).
    int64_t rowsCopiedLastRefresh = 0;
    // The kitty graphics of the active screen at the last refresh (pixels shared, not copied).
    KittyGraphicsRenderSnapshot kittyGraphics;

private:
    struct RowContext {
        Terminal& terminal;
        Buffer& buffer;
        const FrameViewState& viewState;
        bool bidiInputsChanged;
    };
    void updateRow(Row& row, size_t index, const RowContext& context);
    [[nodiscard]] std::vector<LinkMatch::RowRange> validLinkHighlight(Terminal& terminal,
                                                                      const FrameViewState& viewState);
    void layoutRow(Row& row, size_t index, int64_t absolute, const RowContext& context);
    void updateCursor(Terminal& terminal);
    void updateCursorVisualColumn();
};

} // namespace vorlith
