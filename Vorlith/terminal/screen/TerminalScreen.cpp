/*
 * Finds lines and cells by row number, swaps the normal and alternate buffers, and keeps both at
 * the terminal's size. Lookups check their range and report a miss as null, an empty value or a
 * default cell. The normal buffer is not resized while the alternate one is active;
 * activateNormalBuffer catches up on that before it uses the buffer. The margin helpers at the end
 * prepare lines for code that moves only some of their columns.
 */
#include "Vorlith/terminal/Terminal.h"

#include "Vorlith/unicode/GraphemeSegmenter.h"

// Reaching the screen: lines and cells by screen or scroll-invariant row, switching between
// the normal and the alternate buffer, keeping their sizes, and the mirrored modes.

namespace vorlith {

BufferLine* Terminal::screenLine(int64_t row)
{
    if (row < 0 || row >= _rows)
        return nullptr;
    Buffer& b = *_buffer;
    // Counted from yDisp, not yBase: this is the row as displayed, which may lie in the
    // scrollback.
    const int64_t absolute = b.yDisp() + row;
    if (absolute < 0 || absolute >= b.lines().count())
        return nullptr;
    return &b.ensureLine(absolute);
}

// Row numbers here survive the loss of old lines, because linesTop is subtracted to get the index:
// with linesTop 100, row 105 is index 5, and rows below 100 are gone.
BufferLine* Terminal::scrollInvariantLine(int64_t row)
{
    Buffer& b = *_buffer;
    if (row < b.linesTop || row >= b.linesTop + b.lines().count())
        return nullptr;
    return &b.ensureLine(row - b.linesTop);
}

CharData Terminal::charData(int64_t col, int64_t row)
{
    if (col < 0 || col >= _cols)
        return CharData{};
    const BufferLine* line = screenLine(row);
    if (!line)
        return CharData{};
    return line->cell(col);
}

// No value means the position is off the screen; charData alone would return a default cell there
// and hide the difference.
std::optional<std::string> Terminal::character(int64_t col, int64_t row)
{
    if (col < 0 || col >= _cols || !screenLine(row))
        return std::nullopt;
    return charData(col, row).character();
}

std::optional<std::string> Terminal::cellText(int64_t col, int64_t row)
{
    if (col < 0 || col >= _cols || !screenLine(row))
        return std::nullopt;
    return charData(col, row).text();
}

// Both buffers are updated, so an open prompt or input does not stay open in the buffer being
// left.
void Terminal::markSemanticInputSubmitted()
{
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()}) {
        b->semanticInput = SemanticInputState::submitted;
        const auto kind = b->semanticContent.kind;
        if (kind == SemanticContent::Kind::prompt || kind == SemanticContent::Kind::input)
            b->semanticContent = SemanticContent::output();
    }
}

void Terminal::activateNormalBuffer(bool clearAlternate)
{
    if (_buffer == normalBuffer)
        return;
    markSemanticInputSubmitted();
    // The size must be settled before the cursor is carried over, since resizing works with the
    // buffer's own cursor row.
    syncNormalBufferSize();
    normalBuffer->setX(altBuffer->x());
    normalBuffer->setY(altBuffer->y());
    if (clearAlternate)
        altBuffer->clear();
    _buffer = normalBuffer;
    if (clearAlternate)
        clearAlternateKittyGraphics();
}

void Terminal::activateAltBuffer(const std::optional<Attribute>& fillAttribute)
{
    if (_buffer == altBuffer)
        return;
    markSemanticInputSubmitted();
    altBuffer->setX(normalBuffer->x());
    altBuffer->setY(normalBuffer->y());
    // The fill runs on every switch to this buffer, so a program does not start on the previous
    // one's screen.
    altBuffer->fillViewport(fillAttribute);
    _buffer = altBuffer;
    clearAlternateKittyGraphics();
}

// Keeps the saved cursor row at the same distance from the cursor row, which a resize may move.
// With y 10 and savedY 8, a resize that leaves y at 6 puts savedY at 4.
void Terminal::resizeNormalBufferKeepingSavedRow()
{
    Buffer& b = *normalBuffer;
    const int64_t oldCols = b.cols();
    const int64_t distance = b.savedY - b.y();
    b.resize(_cols, _rows);
    b.savedY = b.y() + distance;
    b.setupTabStops(oldCols, tabStopWidth);
}

void Terminal::syncNormalBufferSize()
{
    if (normalBuffer->cols() == _cols && normalBuffer->rows() == _rows)
        return;
    resizeNormalBufferKeepingSavedRow();
}

void Terminal::resizeBuffers(int64_t columns, int64_t rows)
{
    _cols = columns;
    _rows = rows;
    // While the alternate buffer is active the normal one keeps its old size, and
    // syncNormalBufferSize resizes it once on the way back.
    if (_buffer != altBuffer)
        resizeNormalBufferKeepingSavedRow();
    const int64_t oldCols = altBuffer->cols();
    altBuffer->resize(columns, rows);
    altBuffer->setupTabStops(oldCols, tabStopWidth);
}

void Terminal::makeNormalBuffer()
{
    // The old buffer is shared and may outlive this call, so its link to the terminal is cut
    // first. _buffer is not reassigned here.
    normalBuffer->terminal = nullptr;
    normalBuffer = std::make_shared<Buffer>(_cols, _rows, tabStopWidth, std::optional<int64_t>(normalScrollback()),
                                            cellArena, _currentBidiState);
    normalBuffer->fillViewport(Attribute::defaultAttribute());
    normalBuffer->terminal = this;
    normalBuffer->setModes(&modes);
}

// IRM
void Terminal::setInsertMode(bool on) { modes.insertMode = on; }

void Terminal::setCharacterProtection(bool on) { modes.characterProtection = on; }

void Terminal::breakWideCharactersAtMargins(int64_t lineIndex)
{
    Buffer& b = *_buffer;
    if (lineIndex < 0 || lineIndex >= b.lines().count())
        return;
    BufferLine& line = b.ensureLine(lineIndex);
    // A wide character lying across a margin would be torn when only the columns between the
    // margins move. It can straddle the left margin or the column just after the right one, so
    // both spots are broken up beforehand.
    line.breakWideCharacter(b.marginLeft());
    // A wide character alone in the last column has no half past the margin.
    if (b.marginRight() + 1 < line.count())
        line.breakWideCharacter(b.marginRight() + 1);
}

// Both ends are included, and rows outside the stored lines are skipped one by one.
void Terminal::breakWideCharactersAtMargins(int64_t first, int64_t last)
{
    for (int64_t row = first; row <= last; ++row)
        breakWideCharactersAtMargins(row);
}

} // namespace vorlith
