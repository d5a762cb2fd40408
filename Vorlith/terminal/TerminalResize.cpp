#include "Vorlith/terminal/Terminal.h"

#include <limits>

// The host changes the grid and tells the cell size in pixels; the program may ask to hear
// about every change (DECSET 2048). Also the scrollback operations of the host.

namespace vorlith {

namespace {

int64_t saturatingProduct(int64_t a, int64_t b) noexcept
{
    int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return result;
}

} // namespace

void Terminal::resize(int64_t cols, int64_t rows, int64_t cellWidth, int64_t cellHeight, bool keepPixelGeometry)
{
    const int64_t newCols = cols >= 3 ? cols : MINIMUM_COLS;
    const int64_t newRows = std::max(rows, MINIMUM_ROWS);

    endSynchronizedOutput();

    if (newCols != _cols || newRows != _rows) {
        const int64_t oldCols = _cols;
        resizeBuffers(newCols, newRows);
        _cols = newCols;
        _rows = newRows;
        _options.cols = newCols;
        _options.rows = newRows;
        if (normalBuffer->cols() == newCols)
            normalBuffer->setupTabStops(oldCols, tabStopWidth);
        altBuffer->setupTabStops(oldCols, tabStopWidth);
        markRowDirty(0);
        markRowDirty(newRows - 1);
    }

    if (keepPixelGeometry) {
        if (pixelGeometry) {
            pixelGeometry->rows = newRows;
            pixelGeometry->columns = newCols;
        }
    } else {
        pixelGeometry = TerminalPixelGeometry{newRows, newCols, cellWidth, cellHeight};
    }

    if (inBandSizeReportsEnabled)
        sendInBandSizeReport();
}

void Terminal::setCellPixelSize(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return;
    const TerminalPixelGeometry geometry{_rows, _cols, width, height};
    if (pixelGeometry && *pixelGeometry == geometry)
        return;
    endSynchronizedOutput();
    pixelGeometry = geometry;
    if (inBandSizeReportsEnabled)
        sendInBandSizeReport();
}

void Terminal::sendInBandSizeReport()
{
    if (!pixelGeometry) {
        const auto host = tdel.lock();
        if (!host)
            return;
        const std::optional<CellPixelSize> size = host->cellPixelSize(*this);
        if (!size || size->width < 1 || size->height < 1)
            return;
        pixelGeometry = TerminalPixelGeometry{_rows, _cols, size->width, size->height};
    }
    const TerminalPixelGeometry& g = *pixelGeometry;
    const std::string text = "48;" + std::to_string(_rows) + ";" + std::to_string(_cols) + ";"
                             + std::to_string(saturatingProduct(_rows, g.cellHeight)) + ";"
                             + std::to_string(saturatingProduct(_cols, g.cellWidth)) + "t";
    sendResponse(controlSequenceIntroducer(), text, {});
}

void Terminal::clearScrollback()
{
    normalBuffer->clearScrollback();
    markRowDirty(0);
    markRowDirty(_rows - 1);
}

void Terminal::changeScrollback(std::optional<int64_t> lines)
{
    // A negative length would make the ring smaller than the screen.
    if (lines && *lines < 0)
        lines = 0;
    normalBuffer->setScrollback(lines);
    _options.scrollback = lines.value_or(0);
    markRowDirty(0);
    markRowDirty(_rows - 1);
}

} // namespace vorlith
