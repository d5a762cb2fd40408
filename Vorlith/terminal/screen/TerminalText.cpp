/*
 * Turns stored cells back into UTF-8 text, by row, by range or for a whole buffer. getText
 * flattens the fragments that getLines collects, and those remember the row and column they came
 * from. The range and buffer readers get their rows from rowText, while characterAt, textOfColumns
 * and firstNonBlankColumn read packed cells through cellCharacter. Wrap flags decide in getLines
 * whether two rows are joined or separated by a line break.
 */
#include "Vorlith/terminal/Terminal.h"

#include "Vorlith/unicode/Unicode.h"
#include "Vorlith/terminal/TextEncoding.h"
#include "Vorlith/unicode/GraphemeSegmenter.h"

#include <unicode/uchar.h>

#include <algorithm>

// Reading text back: rows, ranges with their cell origins, whole buffers, and single cells.

namespace vorlith {

namespace {

// Characters (extended grapheme clusters) of UTF-8 text.
int64_t characterCount(std::string_view text)
{
    // Lengths count what a reader sees as one character: an e followed by a combining accent
    // counts as 1, not as 2 scalars or 3 bytes.
    const std::vector<uint32_t> scalars = utf8Scalars(text);
    const std::vector<char32_t> text32(scalars.begin(), scalars.end());
    return static_cast<int64_t>(GraphemeSegmenter::countClusters(text32));
}

// The character a cell shows; none for blank and empty cells.
std::optional<std::string> cellCharacter(const BufferLine& line, int64_t column)
{
    const PackedCell cell = line.packedCell(column);
    if (cell.kind() == PackedCell::codePoint) {
        if (cell.value() == 0)
            return std::nullopt;
        // Values that are not Unicode scalars have no UTF-8 form, so the cell reads as a space.
        // The cluster check below does the same for the whole cell.
        if (!isUnicodeScalar(cell.value()))
            return " ";
        std::string out;
        appendUtf8(out, cell.value());
        return out;
    }
    if (cell.kind() != PackedCell::grapheme)
        return std::nullopt;
    const std::vector<uint32_t>* cluster = line.arena().grapheme(cell.value());
    if (!cluster || cluster->empty() || (*cluster)[0] == 0)
        return std::nullopt;
    for (const uint32_t s : *cluster)
        if (!isUnicodeScalar(s))
            return " ";
    std::string out;
    // If the stored sequence breaks into several clusters, only the first is returned.
    for (const uint32_t s : firstGraphemeCluster(*cluster))
        appendUtf8(out, s);
    return out;
}

// The spacer of a wide character stands in a column with no character of its own.
bool isSpacerOfWide(const BufferLine& line, int64_t column, bool hasCharacter)
{
    return column > 0 && !hasCharacter && line.packedCell(column - 1).isWide();
}

bool isWhiteSpace(const std::string& character)
{
    const std::vector<uint32_t> scalars = utf8Scalars(character);
    // Only the first scalar is tested, so a space with a combining mark still counts as white
    // space.
    return !scalars.empty() && u_isUWhiteSpace(static_cast<UChar32>(scalars[0]));
}

} // namespace

std::string Terminal::rowText(Buffer& buffer, int64_t row, int64_t startCol, int64_t endCol)
{
    if (row < 0 || row >= buffer.lines().count())
        return {};
    std::string text = buffer.ensureLine(row).text(startCol, endCol, true, true);
    // Cells without a character may come back as NUL, which would otherwise end up inside the
    // text.
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// Collects a range as logical lines, so a wrapped row adds its fragment to the line of the row
// above. startCol applies to the first row and endCol to the last; rows in between are read in
// full, with -1 as the open end. Line break fragments carry the row they end and column -1.
std::vector<Line> Terminal::getLines(int64_t startCol, int64_t startRow, int64_t endCol, int64_t endRow, Buffer& buffer)
{
    std::vector<Line> result(1);
    const auto add = [&](const LineFragment& fragment) {
        result.back().fragments.push_back(fragment);
        result.back().length += fragment.length;
    };
    const auto inRing = [&](int64_t row) { return row >= 0 && row < buffer.lines().count(); };
    const auto hasContent = [&](int64_t row) { return inRing(row) && buffer.ensureLine(row).hasAnyContent(); };
    const auto isWrapped = [&](int64_t row) { return inRing(row) && buffer.ensureLine(row).isWrapped(); };
    const auto lineBreak = [](int64_t endingRow) { return LineFragment{"\n", endingRow, -1, 1}; };

    // An empty first row adds no fragment, but the break after it still appears once a later row
    // has text.
    if (hasContent(startRow)) {
        const std::string text = rowText(buffer, startRow, startCol, startRow == endRow ? endCol : -1);
        add({text, startRow, startCol, characterCount(text)});
    }
    if (endRow <= startRow)
        return result;

    // An empty row's pieces wait until a later row shows there is text after it.
    std::vector<LineFragment> pending;
    for (int64_t row = startRow + 1; row <= endRow; ++row) {
        // Rows past the ring hold nothing, so nothing after them can be emitted.
        if (!inRing(row))
            return result;
        const bool content = hasContent(row);
        // Returning here discards what is pending, so empty rows at the end of the range add
        // neither breaks nor lines.
        if (!content && row == endRow)
            return result;
        const std::string text = rowText(buffer, row, 0, row == endRow ? endCol : -1);
        const LineFragment piece{text, row, 0, characterCount(text)};
        if (content) {
            for (size_t i = 0; i < pending.size(); ++i) {
                // A break belongs to the row it ends and a piece to its own row, so a change of
                // row starts a new line. With text on rows 0 and 2 and row 1 empty, the break of
                // row 0 closes the first line, row 1 forms the second, and row 2 starts the third.
                if (i > 0 && pending[i].line != pending[i - 1].line)
                    result.emplace_back();
                add(pending[i]);
            }
            pending.clear();
            if (!isWrapped(row)) {
                add(lineBreak(row - 1));
                result.emplace_back();
            }
            add(piece);
        } else {
            if (!isWrapped(row))
                pending.push_back(lineBreak(row - 1));
            pending.push_back(piece);
        }
    }
    return result;
}

std::string Terminal::getText(Position start, Position end)
{
    // The ends may come in either order, as when a selection is made backwards.
    if (end < start)
        std::swap(start, end);
    if (start == end)
        return {};
    Buffer& b = *_buffer;
    const int64_t count = b.lines().count();
    if (start.row < 0 || start.row >= count)
        return {};
    // An end below the last stored line is pulled up to it; a start outside the stored lines has
    // already given an empty result.
    end.row = std::min(end.row, count - 1);
    std::string text;
    for (const Line& line : getLines(start.col, start.row, end.col, end.row, b))
        for (const LineFragment& fragment : line.fragments)
            if (fragment.text)
                text += *fragment.text;
    return text;
}

std::vector<uint8_t> Terminal::bufferData(BufferKind kind, TextEncoding encoding)
{
    Buffer& b = kind == BufferKind::active ? *_buffer : kind == BufferKind::normal ? *normalBuffer : *altBuffer;
    std::vector<uint8_t> data;
    // Starts at the oldest stored line, so scrollback is included. Each row gets its own line
    // break, even where it wraps into the next.
    for (int64_t row = 0; row < b.lines().count(); ++row) {
        // A line the encoding cannot hold is left out whole, with its line break.
        const auto encoded = encodeText(rowText(b, row, 0, -1), encoding);
        if (!encoded)
            continue;
        data.insert(data.end(), encoded->begin(), encoded->end());
        data.push_back(0x0A);
    }
    return data;
}

std::optional<std::string> Terminal::characterAt(const BufferLine& line, int64_t column)
{
    if (column < 0 || column >= line.count())
        return std::nullopt;
    if (auto character = cellCharacter(line, column))
        return character;
    // The second half of a wide character answers with the character itself, so either of its
    // columns finds it.
    if (column > 0 && line.packedCell(column - 1).isWide())
        return cellCharacter(line, column - 1);
    return std::nullopt;
}

// Reads the columns from start up to but not including end. Empty cells become spaces and spacers
// are dropped: A, a wide character, its spacer and an empty cell give A, the wide character and
// one space.
std::string Terminal::textOfColumns(const BufferLine& line, int64_t start, int64_t end)
{
    start = std::max<int64_t>(start, 0);
    end = std::min(end, line.count());
    std::string text;
    for (int64_t column = start; column < end; ++column) {
        const auto character = cellCharacter(line, column);
        if (isSpacerOfWide(line, column, character.has_value()))
            continue;
        text += character.value_or(" ");
    }
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// A result equal to limit means that no visible character was found before it. Empty cells and
// columns past the end of the line have no character and count as blank.
int64_t Terminal::firstNonBlankColumn(const BufferLine& line, int64_t limit)
{
    if (limit < 1)
        return 0;
    for (int64_t column = 0; column < limit; ++column) {
        const auto character = characterAt(line, column);
        if (character && !isWhiteSpace(*character))
            return column;
    }
    return limit;
}

} // namespace vorlith
