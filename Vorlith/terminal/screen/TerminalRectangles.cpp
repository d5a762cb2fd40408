/*
 * Copies, fills and shifts blocks of cells on the page, and sets page-wide or per-line display
 * state. The copy and the fill take their area from rectangleFromParameters and give up when it is
 * empty, then store through writeRectangleCell. Rows are addressed from yBase throughout, so the
 * user's scroll position plays no part. The fill, the alignment pattern and the column insert each
 * build one packed cell up front and reuse it for the whole area.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <string>
#include <vector>

// DECCRA, DECFRA, DECSACE, DECIC, DECALN and the line attributes DECDHL, DECSWL and DECDWL.
// The rectangle functions and DECIC write packed cells straight into the lines; the changed
// generations tell the render side.

namespace vorlith {

namespace {

// Missing and negative parameters both read as 0, which leaves each caller to apply its own
// default.
int64_t parameterOrZero(const CsiParameters& p, int64_t index) { return std::max<int64_t>(p.valueOr(index, 0), 0); }

} // namespace

// DECCRA
void Terminal::copyRectangularArea(const CsiParameters& p)
{
    // Anything below 1 counts as 1, for the page numbers as well as the one-based target position.
    const auto page = [&](int64_t index) { return std::max<int64_t>(parameterOrZero(p, index), 1); };
    // There is a single page, so a copy from or to any other one is ignored.
    if (page(4) != 1 || page(7) != 1)
        return;
    const auto source = rectangleFromParameters(p, 0);
    if (!source)
        return;
    const int64_t d = std::min(page(5) - 1, _rows - 1);
    const int64_t c = std::min(page(6) - 1, _cols - 1);
    // The width is cut at the right edge of the page: on 80 columns, a source 20 wide with c at 70
    // copies 10 columns. The height is cut later, in the write loop.
    const int64_t w = std::min(source->right - source->left + 1, _cols - c);
    if (w < 1)
        return;
    Buffer& b = *_buffer;
    // Read everything first so that overlapping areas copy correctly.
    std::vector<std::vector<PackedCell>> copy;
    for (int64_t row = source->top; row <= source->bottom; ++row) {
        const BufferLine& line = b.ensureLine(b.yBase() + row);
        std::vector<PackedCell> cells;
        cells.reserve(static_cast<size_t>(w));
        for (int64_t j = 0; j < w; ++j)
            cells.push_back(line.packedCell(source->left + j));
        copy.push_back(std::move(cells));
    }
    for (size_t k = 0; k < copy.size(); ++k) {
        const int64_t row = d + static_cast<int64_t>(k);
        // Rows that would fall below the page or past the stored lines are dropped, and since rows
        // only increase, the loop can end here.
        if (row >= _rows || b.yBase() + row >= b.lines().count())
            break;
        BufferLine& line = b.ensureLine(b.yBase() + row);
        for (int64_t j = 0; j < w; ++j)
            writeRectangleCell(line, c + j, copy[k][static_cast<size_t>(j)]);
    }
}

// DECFRA (CSI $ x)
void Terminal::fillRectangularArea(const CsiParameters& p)
{
    // Parameter 0 holds the fill character, so the coordinates start at 1.
    const auto rectangle = rectangleFromParameters(p, 1);
    if (!rectangle)
        return;
    int64_t character = parameterOrZero(p, 0);
    // Surrogates and values above 0x10FFFF are not Unicode scalar values and could not be written
    // out as text, so a space takes their place.
    if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        character = 0x20;
    const PackedCell fill = PackedCell::make(PackedCell::codePoint, static_cast<uint32_t>(character), curStyleID,
                                             PackedCell::narrow, false, 0, 0);
    Buffer& b = *_buffer;
    for (int64_t row = rectangle->top; row <= rectangle->bottom; ++row) {
        BufferLine& line = b.ensureLine(b.yBase() + row);
        for (int64_t col = rectangle->left; col <= rectangle->right; ++col)
            writeRectangleCell(line, col, fill);
    }
}

// DECSACE
void Terminal::selectAttributeChangeExtent(const CsiParameters& p)
{
    const int64_t extent = parameterOrZero(p, 0);
    // A value above 2 leaves the earlier setting in force.
    if (extent <= 2)
        reportedOnly->attributeChangeExtent = extent;
}

// DECIC (CSI Ps ' })
void Terminal::insertColumns(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    // A missing count and an explicit 0 both insert one column.
    const int64_t n = std::max<int64_t>(parameterOrZero(p, 0), 1);
    const int64_t x = b.x();
    if ((modes.marginMode && x < b.marginLeft()) || x > b.marginRight())
        return;
    Attribute inverted;
    inverted.fg = Attribute::Color::defaultColor();
    inverted.bg = Attribute::Color::defaultInvertedColor();
    // The style is looked up once for all rows; the inserted blanks carry these default colours,
    // not the current rendition.
    const uint16_t id = cellArena->attributeIdOrDefault(inverted);
    const PackedCell blank = PackedCell::make(PackedCell::codePoint, 0x20, id, PackedCell::narrow, false, 0, 0);
    const int64_t right = modes.marginMode ? b.marginRight() : _cols - 1;
    for (int64_t row = b.scrollTop(); row <= b.scrollBottom(); ++row) {
        BufferLine& line = b.ensureLine(b.yBase() + row);
        // Moves x..right-n right by n, blanks x..x+n-1, breaks wide characters at the edges
        // and shifts the marks; leaves the used length at the full line.
        line.insertCells(x, n, right, blank);
        // With its cells shifted, the row no longer reads as a continuation of the one above.
        line.setWrapped(false);
    }
}

// DECALN
void Terminal::screenAlignmentPattern()
{
    Buffer& b = *_buffer;
    const uint16_t id = cellArena->attributeIdOrDefault(curAttr);
    const PackedCell fill = PackedCell::make(PackedCell::codePoint, 'E', id, PackedCell::narrow, false, 0, 0);
    // The scroll region and the margins open to the full page, so later scrolls move whole rows
    // again.
    b.setScrollTop(0);
    b.setScrollBottom(_rows - 1);
    b.setMarginLeft(0);
    b.setMarginRight(_cols - 1);
    setCursor(0, 0);
    for (int64_t row = 0; row < _rows; ++row) {
        BufferLine& line = b.ensureLine(b.yBase() + row);
        line.fillAll(fill);
        line.bumpContent();
        line.setWrapped(false);
    }
    markScreenDirty();
    setCursor(0, 0);
}

// DECDHL (ESC # 3, ESC # 4), DECSWL (ESC # 5), DECDWL (ESC # 6)
void Terminal::setLineRenderMode(BufferLine::RenderLineMode mode)
{
    Buffer& b = *_buffer;
    // The mode belongs to the cursor's whole line, wherever in it the cursor stands.
    b.ensureLine(b.yBase() + b.y()).setRenderMode(mode);
    markRowDirty(b.y());
}

} // namespace vorlith
