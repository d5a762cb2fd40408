/*
 * Turns rows into lines of the buffer that _buffer points at, and moves that pointer between
 * normalBuffer and altBuffer. While the alternate buffer is active, resizeBuffers leaves the
 * normal one at its old size; activateNormalBuffer catches up through syncNormalBufferSize before
 * it switches. The two mode setters write both buffers, so a switch needs no copying of those
 * flags.
 */
#include "Vorlith/terminal/Terminal.h"

// Reaching the screen: lines and cells by row, switching between the normal and the alternate
// buffer, keeping the normal buffer's size in step, and the flags every buffer mirrors.

namespace vorlith {

BufferLine* Terminal::screenLine(int64_t row)
{
    if (row < 0 || row >= _rows)
        return nullptr;
    Buffer& b = *_buffer;
    const int64_t index = b.yDisp() + row;
    if (index < 0 || index >= b.lines().count())
        return nullptr;
    return &b.ensureLine(index);
}

BufferLine* Terminal::scrollInvariantLine(int64_t row)
{
    Buffer& b = *_buffer;
    // Here rows are offset by linesTop instead of the display position: with linesTop at 900, row
    // 1000 is index 100, wherever the view is scrolled.
    if (row < b.linesTop || row >= b.linesTop + b.lines().count())
        return nullptr;
    return &b.ensureLine(row - b.linesTop);
}

CharData Terminal::charData(int64_t col, int64_t row)
{
    if (col < 0 || col >= _cols)
        return CharData{};
    const BufferLine* line = screenLine(row);
    // A line may hold fewer cells than _cols; the columns past its end read as an empty CharData.
    if (line == nullptr || col >= line->count())
        return CharData{};
    return line->cell(col);
}

std::optional<std::string> Terminal::character(int64_t col, int64_t row)
{
    if (col < 0 || col >= _cols || screenLine(row) == nullptr)
        return std::nullopt;
    return charData(col, row).character();
}

std::optional<std::string> Terminal::cellText(int64_t col, int64_t row)
{
    if (col < 0 || col >= _cols || screenLine(row) == nullptr)
        return std::nullopt;
    return charData(col, row).text();
}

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
    syncNormalBufferSize();
    // The cursor is copied after the resize, so that the resize cannot move it away from where the
    // alternate buffer had it.
    normalBuffer->setX(altBuffer->x());
    normalBuffer->setY(altBuffer->y());
    if (clearAlternate)
        altBuffer->clear();
    _buffer = normalBuffer;
}

void Terminal::activateAltBuffer(const std::optional<Attribute>& fillAttribute)
{
    if (_buffer == altBuffer)
        return;
    markSemanticInputSubmitted();
    altBuffer->setX(normalBuffer->x());
    altBuffer->setY(normalBuffer->y());
    altBuffer->fillViewport(fillAttribute);
    _buffer = altBuffer;
}

void Terminal::syncNormalBufferSize()
{
    Buffer& b = *normalBuffer;
    if (b.cols() == _cols && b.rows() == _rows)
        return;
    const int64_t oldCols = b.cols();
    // The resize may move the cursor row, so savedY keeps its distance from it. With y 20 and
    // savedY 15 the distance is -5; if y becomes 10, savedY becomes 5, and if y becomes 3, the
    // result -2 is raised to 0.
    const int64_t distance = b.savedY - b.y();
    b.resize(_cols, _rows);
    b.savedY = std::max<int64_t>(b.y() + distance, 0);
    b.setupTabStops(oldCols, tabStopWidth);
}

void Terminal::resizeBuffers(int64_t columns, int64_t rows)
{
    if (_buffer != altBuffer) {
        Buffer& b = *normalBuffer;
        const int64_t distance = b.savedY - b.y();
        b.resize(columns, rows);
        b.savedY = std::max<int64_t>(b.y() + distance, 0);
    }
    altBuffer->resize(columns, rows);
}

void Terminal::setInsertMode(bool on)
{
    insertMode = on;
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()}) {
        b->insertMode = on;
        // Either mode blocks bulk inserts, so each setter also looks at the other's flag: turning
        // insert mode off keeps the block while protection is on.
        b->bulkInsertBlocked = on || b->characterProtection;
    }
}

void Terminal::setCharacterProtection(bool on)
{
    characterProtection = on;
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()}) {
        b->characterProtection = on;
        b->bulkInsertBlocked = on || b->insertMode;
    }
}

void Terminal::breakWideCharactersAtMargins(int64_t line)
{
    Buffer& b = *_buffer;
    if (line < 0 || line >= b.lines().count())
        return;
    BufferLine& l = b.ensureLine(line);
    l.breakWideCharacter(b.marginLeft());
    // The right margin is inclusive, so the second border lies before the column after it.
    l.breakWideCharacter(b.marginRight() + 1);
}

} // namespace vorlith
