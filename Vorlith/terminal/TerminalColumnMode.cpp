/*
 * Applies the new width first, then rebuilds margins, cursor and rows from the resulting _rows and
 * _cols, and finally marks rows dirty and tells the host; nothing happens unless allow80To132 is
 * set.
 */
#include "Vorlith/terminal/Terminal.h"

// DECCOLM: the 80/132-column switch, which resizes, resets the margins and usually clears.

namespace vorlith {

// DECCOLM
void Terminal::setColumnMode(int64_t columns)
{
    if (!allow80To132)
        return;
    resize(columns, _rows);
    setMarginMode(false);
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()}) {
        b->setScrollTop(0);
        b->setScrollBottom(_rows - 1);
        b->setMarginLeft(0);
        b->setMarginRight(_cols - 1);
    }
    Buffer& b = *_buffer;
    b.setX(0);
    b.setY(0);
    // Clearing is skipped only when both conditions hold; the flag alone has no effect at other
    // conformance levels.
    if (!(noClearOnColumnChange && conformance == TerminalConformance::vt500)) {
        const int64_t available = std::min(_rows, b.lines().count() - b.yBase());
        for (int64_t row = 0; row < available; ++row)
            b.ensureLine(b.yBase() + row).resize(_cols, PackedCell{0});
        for (int64_t row = available - 1; row >= 0; --row)
            resetRow(row, true, _currentBidiState);
    }
    markRowDirty(0);
    markRowDirty(_rows - 1);
    if (const auto host = tdel.lock())
        host->sizeChanged(*this);
}

} // namespace vorlith
