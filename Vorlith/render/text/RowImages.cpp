/*
 * Turns what a snapshot row holds besides plain cells, its bidi order and its inline image strips,
 * into values ready for drawing. A strip takes two steps: checkedImagePixels validates the bitmap,
 * and rowImageRect then relies on the positive pixel width and height established there without
 * testing them again. Nothing is kept between calls, and nullopt means there is nothing to use.
 */
#include "Vorlith/render/text/RowImages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlith {

std::optional<std::vector<BidiVisualCell>> bidiVisualCells(const TerminalSnapshot::Row& row)
{
    if (!row.bidiLayout)
        return std::nullopt;
    std::vector<BidiVisualCell> cells;
    cells.reserve(row.bidiLayout->visualCells.size());
    // Widths are normalised to 1 or 2, so an entry of width 0 still takes one column.
    for (const BidiCell& cell : row.bidiLayout->visualCells)
        cells.push_back({cell.logicalCol, cell.width >= 2 ? 2 : 1, cell.display});
    return cells;
}

std::optional<TerminalViewImagePixels> checkedImagePixels(const SnapshotImage& image)
{
    if (!image.image)
        return std::nullopt;
    const auto pixels = image.image->pixels();
    if (!pixels || !pixels->data || pixels->width <= 0 || pixels->height <= 0 || pixels->width > 65535
        || pixels->height > 65535 || pixels->bytesPerLine < pixels->width * 4)
        return std::nullopt;
    // The last row needs only its own pixels, not a whole line's padding.
    const int64_t needed = pixels->bytesPerLine * (pixels->height - 1) + pixels->width * 4;
    // For 10 x 3 pixels with 64 bytes per line, 64 * 2 + 40 = 168 bytes are enough, not 192.
    if (pixels->byteCount < needed)
        return std::nullopt;
    return pixels;
}

std::optional<RowImageRect> rowImageRect(const SnapshotImage& image, const TerminalViewImagePixels& pixels,
                                         double cellWidth, double cellHeight, int64_t cols)
{
    // The form !(x > 0) also rejects NaN, which x <= 0 would let through.
    if (image.pixelWidth <= 0 || image.pixelHeight <= 0 || image.col < 0 || image.col >= cols || !(cellWidth > 0)
        || !(cellHeight > 0))
        return std::nullopt;
    const double room = std::floor(static_cast<double>(cols - image.col) * cellWidth);
    RowImageRect rect;
    rect.column = image.col;
    rect.width = std::min(image.pixelWidth, static_cast<int64_t>(std::max(room, 0.0)));
    rect.height = std::min(image.pixelHeight, static_cast<int64_t>(std::max(std::floor(cellHeight), 1.0)));
    if (rect.width <= 0 || rect.height <= 0)
        return std::nullopt;
    auto part = [](int64_t shown, int64_t whole, int64_t pixelCount) {
        if (shown >= whole)
            return pixelCount;
        const double exact = static_cast<double>(pixelCount) * static_cast<double>(shown) / static_cast<double>(whole);
        // Showing 30 of 100 points of a 33-pixel strip gives 9.9, rounded up to 10.
        return std::clamp<int64_t>(static_cast<int64_t>(std::ceil(exact)), 1, pixelCount);
    };
    rect.sourceWidth = part(rect.width, image.pixelWidth, pixels.width);
    rect.sourceHeight = part(rect.height, image.pixelHeight, pixels.height);
    return rect;
}

} // namespace vorlith
