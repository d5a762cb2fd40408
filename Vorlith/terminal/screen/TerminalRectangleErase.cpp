/*
 * Resolves four rectangle coordinates into a clamped, zero-based cell range and erases the cells
 * inside it. Both erases stop without touching the screen when no rectangle results, and otherwise
 * walk rows counted from yBase, so scrolling the view back does not change what they hit. Each
 * store goes through writeRectangleCell, which keeps the line's used length and content generation
 * in step with the raw cells.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

// The rectangle rule and the rectangular erases DECERA and DECSERA.

namespace vorlith {

void Terminal::writeRectangleCell(BufferLine& line, int64_t column, PackedCell cell)
{
    // A column past the end lands on the line's last cell; a line without cells gives -1 and is
    // skipped.
    const int64_t index = std::min(column, line.count() - 1);
    if (index < 0)
        return;
    line.storage()[index] = cell;
    line.raiseUsedLength(index + 1);
    line.bumpContent();
}

std::optional<Terminal::Rectangle> Terminal::rectangleFromParameters(const CsiParameters& parameters,
                                                                     int64_t first) const
{
    int64_t top = std::max<int64_t>(parameters.valueOr(first, 0), 0);
    int64_t left = std::max<int64_t>(parameters.valueOr(first + 1, 0), 0);
    int64_t bottom = std::max<int64_t>(parameters.valueOr(first + 2, 0), 0);
    int64_t right = std::max<int64_t>(parameters.valueOr(first + 3, 0), 0);
    // Coordinates arrive one-based and inclusive, and 0 selects the page edge: on 24 rows, 0;0;0;0
    // yields rows 0 to 23 and every column.
    top = top == 0 ? 1 : top;
    left = left == 0 ? 1 : left;
    bottom = std::min(bottom == 0 ? _rows : bottom, _rows);
    right = std::min(right == 0 ? _cols : right, _cols);
    // The offsets are added after the page limit, so the clamp in the return is still needed: with
    // 24 rows, scrollTop 5 and no bottom given, bottom becomes 29 and ends as row 23.
    if (modes.originMode) {
        top += _buffer->scrollTop();
        bottom += _buffer->scrollTop();
        left += _buffer->marginLeft();
        right += _buffer->marginLeft();
    }
    if (bottom < top || right < left)
        return std::nullopt;
    return Rectangle{std::min(top - 1, _rows - 1), std::min(left - 1, _cols - 1), std::min(bottom - 1, _rows - 1),
                     std::min(right - 1, _cols - 1)};
}

// DECERA: spaces in the current rendition, over protected cells too.
void Terminal::eraseRectangle(const CsiParameters& parameters)
{
    const auto rect = rectangleFromParameters(parameters, 0);
    if (!rect)
        return;
    Buffer& b = *_buffer;
    const PackedCell fill = PackedCell::make(PackedCell::codePoint, 0x20, curStyleID, PackedCell::narrow, false, 0, 0);
    for (int64_t row = rect->top; row <= rect->bottom; ++row) {
        BufferLine& line = b.ensureLine(row + b.yBase());
        for (int64_t column = rect->left; column <= rect->right; ++column)
            writeRectangleCell(line, column, fill);
    }
}

// DECSERA: the characters become spaces; attributes, protection and payload stay.
void Terminal::selectiveEraseRectangle(const CsiParameters& parameters)
{
    const auto rect = rectangleFromParameters(parameters, 0);
    if (!rect)
        return;
    Buffer& b = *_buffer;
    CellArena& arena = *b.cellArena();
    static constexpr uint32_t space[] = {0x20};
    const bool iso = characterProtectionMode == CharacterProtectionMode::iso;
    for (int64_t row = rect->top; row <= rect->bottom; ++row) {
        BufferLine& line = b.ensureLine(row + b.yBase());
        for (int64_t column = rect->left; column <= rect->right; ++column) {
            const PackedCell cell = line.packedCell(column);
            // Protection holds a cell back except in iso mode, where protected cells are erased
            // too.
            if (cell.isProtected() && !iso)
                continue;
            if (const auto replaced = arena.replacingCharacter(cell, space, PackedCell::narrow))
                writeRectangleCell(line, column, *replaced);
        }
    }
}

} // namespace vorlith
