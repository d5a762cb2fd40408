#pragma once

#include <cstdint>

namespace vorlith {

// The xterm window operations (CSI ... t) that the terminal hands to its host. The first five
// kinds carry two numbers (resizeToLines only the first); the others carry none.
struct WindowManipulationCommand {
    enum class Kind : uint8_t {
        moveWindowTo,   // x, y
        resizeWindowTo, // width, height (pixels)
        resizeTo,       // cols, rows
        resizeTerminal, // cols, rows
        resizeToLines,  // lines
        deiconifyWindow,
        iconifyWindow,
        bringToFront,
        sendToBack,
        refreshWindow,
        restoreMaximizedWindow,
        maximizeWindow,
        maximizeWindowVertically,
        maximizeWindowHorizontally,
        undoFullScreen,
        switchToFullScreen,
        toggleFullScreen,
        reportTerminalState,
        reportTerminalPosition,
        reportTextAreaPosition,
        reportTextAreaPixelDimension,
        reportTerminalWindowPixelDimension,
        reportSizeOfScreenInPixels,
        reportCellSizeInPixels,
        reportTextAreaCharacters,
        reportScreenSizeCharacters,
        reportIconLabel,
        reportWindowTitle,
    };

    // Largest sizes a program may ask for; larger requests are clamped before the host sees them.
    static constexpr int64_t maximumCells = 1000;
    static constexpr int64_t maximumPixels = 16384;
    static constexpr int64_t clampedCells(int64_t n) { return n < maximumCells ? n : maximumCells; }
    static constexpr int64_t clampedPixels(int64_t n) { return n < maximumPixels ? n : maximumPixels; }

    Kind kind = Kind::refreshWindow;
    int64_t first = 0;
    int64_t second = 0;

    static constexpr WindowManipulationCommand moveWindowTo(int64_t x, int64_t y) { return {Kind::moveWindowTo, x, y}; }
    static constexpr WindowManipulationCommand resizeWindowTo(int64_t width, int64_t height)
    {
        return {Kind::resizeWindowTo, width, height};
    }
    static constexpr WindowManipulationCommand resizeTo(int64_t cols, int64_t rows)
    {
        return {Kind::resizeTo, cols, rows};
    }
    static constexpr WindowManipulationCommand resizeTerminal(int64_t cols, int64_t rows)
    {
        return {Kind::resizeTerminal, cols, rows};
    }
    static constexpr WindowManipulationCommand resizeToLines(int64_t lines) { return {Kind::resizeToLines, lines, 0}; }
    static constexpr WindowManipulationCommand plain(Kind kind) { return {kind, 0, 0}; }

    friend constexpr bool operator==(const WindowManipulationCommand&, const WindowManipulationCommand&) = default;
};

} // namespace vorlith
