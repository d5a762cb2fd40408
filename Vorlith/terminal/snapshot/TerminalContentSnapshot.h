#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/terminal/input/KittyKeyEvent.h"
#include "Vorlith/terminal/Terminal.h"

#include <cstdint>
#include <string>
#include <vector>

// Plain value copies of a terminal, taken in one step under its lock and readable on any
// thread afterwards: the text of the screen and of recent scrollback, and the input modes in
// force. Rows are absolute (linesTop + ring index), so they stay put while the screen scrolls.

namespace vorlith {

struct TerminalDimensions {
    int64_t cols = 0;
    int64_t rows = 0;
    friend bool operator==(const TerminalDimensions&, const TerminalDimensions&) = default;
};

// Case for case the terminal's own mouse protocol encoding.
enum class TerminalMouseProtocolEncoding : uint8_t { x10, utf8, sgr, urxvt, sgrPixel };

struct TerminalInputStateSnapshot {
    TerminalDimensions dimensions;
    bool isAlternateBuffer = false;
    bool applicationCursor = false;
    bool applicationKeypad = false;
    bool bracketedPasteMode = false;
    Terminal::MouseMode mouseMode = Terminal::MouseMode::off;
    TerminalMouseProtocolEncoding mouseProtocolEncoding = TerminalMouseProtocolEncoding::x10;
    KittyKeyboardFlags keyboardEnhancementFlags; // of the active screen
    bool focusReportingEnabled = false;
    friend bool operator==(const TerminalInputStateSnapshot&, const TerminalInputStateSnapshot&) = default;
};

// The newest maximumScrollbackRows scrollback lines with the live screen, or the viewport.
struct TerminalContentRegion {
    enum class Kind : uint8_t { history, viewport };
    Kind kind = Kind::viewport;
    int64_t maximumScrollbackRows = 0; // history

    [[nodiscard]] static constexpr TerminalContentRegion history(int64_t maximumScrollbackRows) noexcept
    {
        return {Kind::history, maximumScrollbackRows};
    }
    [[nodiscard]] static constexpr TerminalContentRegion viewport() noexcept { return {Kind::viewport, 0}; }
    friend bool operator==(const TerminalContentRegion&, const TerminalContentRegion&) = default;
};

struct TerminalCellSnapshot {
    std::string text;  // the cell's grapheme; "\0" for an empty cell, a space for an invalid value
    int64_t width = 1; // 1 narrow, 2 first cell of a wide character, 0 spacer
    Attribute attribute;
    friend bool operator==(const TerminalCellSnapshot&, const TerminalCellSnapshot&) = default;
};

struct TerminalContentRowSnapshot {
    int64_t absoluteRow = 0;
    bool isWrapped = false; // continues the previous row after an automatic wrap
    std::vector<TerminalCellSnapshot> cells;

    // Trailing blanks dropped, blanks inside the row as spaces, a wide character once.
    [[nodiscard]] std::string text() const;
    friend bool operator==(const TerminalContentRowSnapshot&, const TerminalContentRowSnapshot&) = default;
};

// Absolute rows lowerBound ..< upperBound.
struct TerminalRowRange {
    int64_t lowerBound = 0;
    int64_t upperBound = 0;
    friend bool operator==(const TerminalRowRange&, const TerminalRowRange&) = default;
};

struct TerminalContentSnapshot {
    TerminalInputStateSnapshot inputState;
    TerminalRowRange capturedRange;
    int64_t liveTopRow = 0; // top of the live screen, not of the scrolled viewport
    std::vector<TerminalContentRowSnapshot> rows;
    int64_t cursorRow = 0; // absolute
    int64_t cursorColumn = 0;
    friend bool operator==(const TerminalContentSnapshot&, const TerminalContentSnapshot&) = default;
};

// The text of ring row index of a buffer over columns [0, limit): the same rules as
// TerminalContentRowSnapshot::text on the packed cells, without building snapshots. A cell is
// blank when it holds no character (code 0, background only, or an empty cluster); spaces
// count as characters. The caller holds the terminal's lock; an unused slot gets a blank line.
[[nodiscard]] std::string rowText(Buffer& buffer, int64_t index, int64_t limit);

} // namespace vorlith
