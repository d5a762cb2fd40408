/*
 * Changes the grid and the pixel size of its cells, reports the result to the program if it asked
 * for in-band reports, and adjusts the scrollback. The buffers are resized before the geometry is
 * updated and the report is sent, so the report carries the new size. Both size changes end
 * synchronized output first.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <climits>

// Resizing the grid, the cell size in pixels with the in-band size report, and the scrollback.

namespace vorlith {

namespace {

// An overflowing product becomes INT64_MAX, so a huge grid or cell size cannot cause signed
// overflow in the report.
int64_t saturatingProduct(int64_t a, int64_t b) noexcept
{
    int64_t result = 0;
    return __builtin_mul_overflow(a, b, &result) ? INT64_MAX : result;
}

} // namespace

void Terminal::resize(int64_t cols, int64_t rows, int64_t cellWidth, int64_t cellHeight, bool keepPixelGeometry)
{
    const int64_t newCols = cols >= 3 ? cols : MINIMUM_COLS;
    const int64_t newRows = std::max(rows, MINIMUM_ROWS);
    endSynchronizedOutput();
    // With an unchanged grid the buffers are left alone, but the geometry below is still updated
    // and a report may still go out.
    if (newCols != _cols || newRows != _rows) {
        resizeBuffers(newCols, newRows);
        _options.cols = newCols;
        _options.rows = newRows;
        markRowDirty(0);
        markRowDirty(newRows - 1);
    }
    // Keeping the geometry means keeping the known cell size and changing only rows and columns.
    // If no cell size is known yet, it stays unset and the report asks the host.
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
    // Repeating the same size ends here, so it neither interrupts synchronized output nor sends a
    // second report.
    if (pixelGeometry == geometry)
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
        const auto size = host ? host->cellPixelSize(*this) : std::nullopt;
        // Without a host or a usable size nothing is sent, and the geometry stays unset so that
        // the next report asks again.
        if (!size || size->width < 1 || size->height < 1)
            return;
        pixelGeometry = TerminalPixelGeometry{_rows, _cols, size->width, size->height};
    }
    const TerminalPixelGeometry& g = *pixelGeometry;
    // Height precedes width in both pairs: 24 rows and 80 columns with cells 8 wide and 16 high
    // give "48;24;80;384;640t".
    sendResponse(controlSequenceIntroducer(),
                 "48;" + std::to_string(g.rows) + ";" + std::to_string(g.columns) + ";"
                     + std::to_string(saturatingProduct(g.rows, g.cellHeight)) + ";"
                     + std::to_string(saturatingProduct(g.columns, g.cellWidth)) + "t",
                 {});
}

void Terminal::clearScrollback()
{
    normalBuffer->clearScrollback();
    markRowDirty(0);
    markRowDirty(_rows - 1);
}

void Terminal::changeScrollback(std::optional<int64_t> lines)
{
    // A negative length is no scrollback; the ring keeps rows + scrollback representable.
    const std::optional<int64_t> length = lines ? std::optional<int64_t>(
                                              std::clamp<int64_t>(*lines, 0, INT32_MAX - _rows))
                                                : std::nullopt;
    // An absent length is passed to the buffer as absent, but the options record it as 0. With 24
    // rows the largest accepted length is 2147483623.
    normalBuffer->setScrollback(length);
    _options.scrollback = length.value_or(0);
    markRowDirty(0);
    markRowDirty(_rows - 1);
}

} // namespace vorlith
