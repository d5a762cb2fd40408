/*
 * Answers a request for the checksum of a screen rectangle and changes the fallback text
 * direction. The checksum path turns 1-based parameters into clamped 0-based bounds, adds up the
 * code points of the cells and sends the sum in hex along with the request's id. Both direction
 * selectors map their first parameter to a direction and hand it to setFallbackDirection, which
 * updates the shared bidi state and marks the screen dirty.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <cstdio>

// The rectangle checksum (DECRQCRA) and the presentation direction controls (SPD, SCP).

namespace vorlith {

void Terminal::requestChecksumRectangularArea(const CsiParameters& p)
{
    const int64_t id = p.valueOr(0, 1);
    uint32_t sum = 0;
    const auto host = tdel.lock();
    // If any of these conditions fails, the sum stays 0 and the reply still goes out, as 0000.
    if (host && host->isChildTrusted(*this) && p.count() >= 3) {
        Buffer& b = *_buffer;
        // Parameters 3-6: top, left, bottom, right (1-based; 0 or absent means the default).
        const auto at = [&](int64_t i) { return p.valueOr(i, 0); };
        int64_t top = std::max<int64_t>(at(2), 1);
        int64_t left = std::max<int64_t>(at(3), 1);
        int64_t bottom = at(4) > 0 ? std::min(at(4), _rows) : _rows;
        int64_t right = at(5) > 0 ? std::min(at(5), _cols) : _cols;
        // In origin mode the bounds count from the margins: with scrollTop 4, top 1 becomes 5,
        // which is row 4 after the conversion below.
        if (modes.originMode) {
            top += b.scrollTop();
            bottom += b.scrollTop();
            left += b.marginLeft();
            right += b.marginLeft();
        }
        // Clamped after the origin shift, which can push a bound past the screen edge.
        top = std::min(top, _rows) - 1;
        bottom = std::min(bottom, _rows) - 1;
        left = std::min(left, _cols) - 1;
        right = std::min(right, _cols) - 1;
        if (bottom >= top && right >= left) {
            const CellArena& arena = *cellArena;
            for (int64_t row = top; row <= bottom; ++row) {
                // Rows count from yBase, not yDisp, so the user's scroll position doesn't affect
                // the sum.
                const BufferLine& line = b.ensureLine(b.yBase() + row);
                for (int64_t col = left; col <= right; ++col) {
                    // Kinds from paletteBlank up are taken as blank without asking the arena. A
                    // blank cell adds 32, the code of a space.
                    const PackedCell cell = line.packedCell(col);
                    const std::vector<uint32_t> scalars = cell.kind() >= PackedCell::paletteBlank
                                                              ? std::vector<uint32_t>{}
                                                              : arena.scalars(cell);
                    const bool blank = scalars.empty() || (scalars.size() == 1 && scalars[0] == 0);
                    if (blank) {
                        sum += 32;
                        continue;
                    }
                    // Every scalar of a cell counts: e with U+0301 adds 0x65 + 0x301 = 0x366.
                    for (const uint32_t s : scalars)
                        sum += s;
                }
            }
        }
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", sum);
    sendResponse(dcsBytes(), std::to_string(id) + "!~" + hex, stBytes());
}

// SPD and SCP: the default paragraph direction of the terminal and both buffers.
void Terminal::setFallbackDirection(BidiDirection direction)
{
    // Both buffers get the value, whichever is active, so their defaults agree.
    _currentBidiState.fallbackDirection = direction;
    normalBuffer->defaultBidiState.fallbackDirection = direction;
    altBuffer->defaultBidiState.fallbackDirection = direction;
    applyBidiStateToParagraph({BidiStateProperty::fallbackDirection});
    markScreenDirty();
}

void Terminal::selectPresentationDirection(const CsiParameters& p)
{
    // A missing parameter counts as 0; values other than 0 and 3 change nothing.
    const int64_t first = p.valueOr(0, 0);
    BidiDirection direction;
    if (first == 0)
        direction = BidiDirection::leftToRight;
    else if (first == 3)
        direction = BidiDirection::rightToLeft;
    else
        return;
    setFallbackDirection(direction);
}

void Terminal::selectCharacterPath(const CsiParameters& p)
{
    // Here 0 goes back to the direction set in the options, not to a fixed one.
    const int64_t first = p.valueOr(0, 0);
    BidiDirection direction;
    if (first == 0)
        direction = _options.initialBidiState.fallbackDirection;
    else if (first == 1)
        direction = BidiDirection::leftToRight;
    else if (first == 2)
        direction = BidiDirection::rightToLeft;
    else
        return;
    setFallbackDirection(direction);
}

} // namespace vorlith
