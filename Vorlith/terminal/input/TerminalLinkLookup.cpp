/*
 * Finds the link under a cell, first from the payload stored in the cell and then, if the mode
 * allows, by running a regular expression over the surrounding text. The implicit search gathers
 * rows that belong together into one UTF-16 string and records which cell each piece came from, so
 * that a match can be turned back into column ranges. Rows are joined by their wrapped flag or,
 * when there is none around the clicked row, by testing whether a match would span the break. An
 * ICU error or a time-out ends the search with no further matches.
 */
#include "Vorlith/terminal/Terminal.h"

#include "Vorlith/unicode/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/uregex.h>

#include <algorithm>
#include <memory>

// Which link lies under a cell: an OSC 8 hyperlink stored as the cells' payload atom, or a URL
// or path recognised by the link pattern in the logical line around the cell.

namespace vorlith {

namespace {

// URLs with a scheme, paths with a recognisable start, and relative paths holding a dot.
constexpr const char* linkPatternText =
    R"re((?:https?://|mailto:|ftp://|file:|ssh:|git://|ssh://|tel:|magnet:|ipfs://|ipns://|gemini://|gopher://|news:)(?:(?:\[[:0-9a-fA-F]+\](?::[0-9]+)?)|[\w\-.~:/?#@!$&*+,;=%](?:(?:[\(\[]\w*[\)\]]))?)+(?<![,.])|(?:\.\.\/|\.\/|(?<!\w)~\/|(?:[\w][\w\-.]*\/)*(?<!\w)\$[A-Za-z_]\w*\/|\.[\w][\w\-.]*\/|(?<![\w~\/])\/(?!\/))(?:(?=[\w\-.~:\/?#@!$&*+;=%]*\.)[\w\-.~:\/?#@!$&*+;=%]+(?:(?<!:) (?!\w+:\/\/)(?!\.{0,2}\/)(?!~\/)[\w\-.~:\/?#@!$&*+;=%]*[\/.])*(?<!:)(?: +(?= *$))?|(?![\w\-.~:\/?#@!$&*+;=%]*\.)[\w\-.~:\/?#@!$&*+;=%]+(?:(?<!:) (?!\w+:\/\/)(?!\.{0,2}\/)(?!~\/)[\w\-.~:\/?#@!$&*+;=%]+)*(?<!:)(?: +(?= *$))?)|(?=[\w\-.~:\/?#@!$&*+;=%]*\.)(?<!\w)[\w][\w\-.]*\/[\w\-.~:\/?#@!$&*+;=%]+(?:(?<!:) (?!\w+:\/\/)(?!\.{0,2}\/)(?!~\/)[\w\-.~:\/?#@!$&*+;=%]*[\/.])*(?<!:)(?: +(?= *$))?)re";

// Match-engine steps one search may take (ICU's unit, roughly milliseconds); a search that runs
// longer finds nothing.
constexpr int32_t linkPatternTimeLimit = 50;

// Columns each side of a hand-broken line that the join test looks at.
constexpr int64_t joinContextColumns = 96;

// unique_ptr calls this only for a non-null handle, so a pattern that failed to open is never
// passed to uregex_close.
struct RegexCloser {
    void operator()(URegularExpression* re) const noexcept { uregex_close(re); }
};
using RegexHandle = std::unique_ptr<URegularExpression, RegexCloser>;

// The compiled pattern, shared by the process; null when it does not compile.
const URegularExpression* sharedLinkPattern()
{
    // Compiled once, on first use. A failure is stored as null and not retried, so implicit links
    // then stay off for the life of the process.
    static const RegexHandle pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        RegexHandle re(uregex_openC(linkPatternText, 0, &parseError, &status));
        if (U_FAILURE(status))
            re.reset();
        return re;
    }();
    return pattern.get();
}

// A matcher is not shared between threads: each thread works with its own clone.
URegularExpression* linkMatcher()
{
    // ICU keeps the text and search position inside the expression object, which is why threads
    // cannot share one. As with the shared pattern, a failed clone stays null for the rest of the
    // thread's life.
    thread_local RegexHandle matcher = []() -> RegexHandle {
        const URegularExpression* pattern = sharedLinkPattern();
        if (!pattern)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        RegexHandle clone(uregex_clone(pattern, &status));
        if (U_FAILURE(status))
            return nullptr;
        // A clone whose time limit cannot be set is dropped, so no thread searches without a
        // limit.
        uregex_setTimeLimit(clone.get(), linkPatternTimeLimit, &status);
        if (U_FAILURE(status))
            return nullptr;
        return clone;
    }();
    return matcher.get();
}

// Half-open range of UTF-16 code units, not of characters or columns: `end` is one past the last
// unit.
struct Utf16Match {
    int64_t start = 0;
    int64_t end = 0;
};

// Calls visit for each match in order until it returns false; stops quietly when the search
// fails or runs out of time. False when there is no pattern.
template <typename Visit>
bool forEachLinkMatch(const std::u16string& text, Visit&& visit)
{
    URegularExpression* re = linkMatcher();
    if (!re)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // Setting the text also resets the matcher, so the first uregex_findNext starts at the
    // beginning whatever the previous search left behind. ICU refers to the caller's buffer
    // without copying it, so `text` must stay unchanged while visit runs.
    uregex_setText(re, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    while (U_SUCCESS(status) && uregex_findNext(re, &status) && U_SUCCESS(status)) {
        const int32_t start = uregex_start(re, 0, &status);
        const int32_t end = uregex_end(re, 0, &status);
        if (U_FAILURE(status) || !visit(Utf16Match{start, end}))
            break;
    }
    // Do not keep a pointer to the caller's text.
    UErrorCode ignored = U_ZERO_ERROR;
    uregex_setText(re, u"", 0, &ignored);
    return true;
}

// The allowed URL characters: letters, digits and -._~:/?#[]@!$&*+,;=%()
bool isUrlScalar(uint32_t c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // The ASCII test must come before the cast to char, which would drop the high bits: U+012F
    // would become 0x2F and pass as '/'.
    return c < 0x80 && std::string_view("-._~:/?#[]@!$&*+,;=%()").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isUrlCharacter(const std::string& character)
{
    for (const uint32_t scalar : utf8Scalars(character))
        if (!isUrlScalar(scalar))
            return false;
    return true;
}

// Code point 0, a cluster beginning with 0, or a blank with a background colour.
bool isBlankCell(PackedCell cell, const CellArena& arena)
{
    // Depends on the order of the kinds: everything from paletteBlank upwards counts as having no
    // text, so a new kind that holds text must be placed below it.
    if (cell.kind() >= PackedCell::paletteBlank)
        return true;
    if (cell.kind() == PackedCell::codePoint)
        return cell.value() == 0;
    const auto* cluster = arena.grapheme(cell.value());
    return !cluster || cluster->empty() || cluster->front() == 0;
}

// The character of a cell, none for a blank one; scalars that are not Unicode scalar values
// make a space.
std::optional<std::string> cellCharacter(PackedCell cell, const CellArena& arena)
{
    if (isBlankCell(cell, arena))
        return std::nullopt;
    std::string text;
    if (cell.kind() == PackedCell::codePoint) {
        if (!isUnicodeScalar(cell.value()))
            return std::string(" ");
        appendUtf8(text, cell.value());
        return text;
    }
    // One invalid scalar replaces the whole cluster with a single space, and what was appended so
    // far is discarded. The pointer can be dereferenced because isBlankCell has already returned
    // true for a missing or empty cluster.
    for (const uint32_t scalar : *arena.grapheme(cell.value())) {
        if (!isUnicodeScalar(scalar))
            return std::string(" ");
        appendUtf8(text, scalar);
    }
    return text;
}

bool isWhitespaceCharacter(const std::optional<std::string>& character)
{
    if (!character)
        return true; // blank cells count as whitespace
    // Only the first scalar decides, so a space followed by a combining mark still counts as
    // whitespace.
    const auto scalars = utf8Scalars(*character);
    return scalars.empty() || u_isUWhiteSpace(static_cast<UChar32>(scalars.front()));
}

void appendUtf16(std::u16string& out, const std::string& utf8)
{
    for (const uint32_t scalar : utf8Scalars(utf8)) {
        if (scalar < 0x10000) {
            out += static_cast<char16_t>(scalar);
        } else {
            // Splits a scalar above U+FFFF into a surrogate pair. For U+1F600 the offset is
            // 0xF600: its upper bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF));
        }
    }
}

std::string utf8Of(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // Joins a surrogate pair again: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
        // A surrogate without its partner fails this test and comes out as U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        appendUtf8(out, isUnicodeScalar(c) ? c : 0xFFFD);
    }
    return out;
}

// The line at an absolute row when it exists; lookups never create lines.
const BufferLine* existingLine(Buffer& buffer, int64_t row)
{
    if (row < 0 || row >= buffer.lines().count())
        return nullptr;
    return buffer.lines().peek(row).get();
}

// The text of columns [from, to): blanks as spaces, the spacer after a wide character skipped.
std::u16string textOfRange(const BufferLine& line, int64_t from, int64_t to)
{
    std::u16string text;
    const CellArena& arena = line.arena();
    const int64_t end = std::min(to, line.count());
    for (int64_t col = std::max<int64_t>(from, 0); col < end; ++col) {
        const PackedCell cell = line.packedCell(col);
        // A wide character takes two columns but must appear once in the text; a space for its
        // second half would cut a URL in two.
        if (cell.isSpacerTail())
            continue;
        const auto character = cellCharacter(cell, arena);
        if (character)
            appendUtf16(text, *character);
        else
            text += u' ';
    }
    return text;
}

} // namespace

std::optional<Position> Terminal::linkLookupPosition(int64_t col, int64_t row, bool isScreen, Buffer& buffer) const
{
    // A screen row counts from the top of the displayed part, so yDisp turns it into an absolute
    // buffer row; other positions are taken as absolute already.
    if (isScreen)
        row += buffer.yDisp();
    const int64_t count = buffer.lines().count();
    // std::clamp needs a low bound no greater than its high one, and an empty buffer would give an
    // upper bound of -1.
    if (count == 0)
        return std::nullopt;
    return Position{std::clamp<int64_t>(col, 0, _cols - 1), std::clamp<int64_t>(row, 0, count - 1)};
}

std::optional<std::string> Terminal::link(LinkLookupLocation location, LinkLookupMode mode)
{
    Buffer& b = *_buffer;
    const auto position = linkLookupPosition(location.position.col, location.position.row,
                                             location.kind == LinkLookupLocation::Kind::screen, b);
    if (!position)
        return std::nullopt;
    // An explicit link wins over anything the pattern might recognise in the same cell.
    if (const auto found = explicitLink(position->col, position->row, b))
        return found->text;
    if (mode == LinkLookupMode::explicitAndImplicit)
        if (const auto found = implicitLink(position->col, position->row, b))
            return found->text;
    return std::nullopt;
}

std::optional<uint16_t> Terminal::hyperlinkCode(int64_t col, int64_t row, Buffer& buffer)
{
    const BufferLine* line = existingLine(buffer, row);
    if (!line)
        return std::nullopt;
    const int64_t n = std::min(line->count(), _cols);
    if (n < 1)
        return std::nullopt;
    // A column past the cells that exist is read as the last cell. The n < 1 test above keeps the
    // clamp's bounds in order.
    col = std::clamp<int64_t>(col, 0, n - 1);
    const PackedCell cell = line->packedCell(col);
    if (cell.payload() != 0)
        return cell.payload();
    // The spacer half of a wide linked character belongs to the link.
    if (col > 0 && isBlankCell(cell, line->arena())) {
        const PackedCell previous = line->packedCell(col - 1);
        if (previous.isWide() && previous.payload() != 0)
            return previous.payload();
    }
    return std::nullopt;
}

std::optional<LinkMatch> Terminal::explicitLink(int64_t col, int64_t row, Buffer& buffer)
{
    if (!_options.enableOsc8Hyperlinks)
        return std::nullopt;
    const auto code = hyperlinkCode(col, row, buffer);
    if (!code)
        return std::nullopt;
    const BufferLine* line = existingLine(buffer, row);
    const int64_t limit = std::min(line->count(), _cols);
    if (limit < 1)
        return std::nullopt;
    int64_t start = col;
    // Grows the range in both directions while neighbouring cells carry the same code. Going
    // through hyperlinkCode and not the raw payload lets the blank second half of a wide character
    // count as part of the link. The range stays on this one row.
    while (start > 0 && hyperlinkCode(start - 1, row, buffer) == code)
        --start;
    int64_t end = col;
    while (end < limit && hyperlinkCode(end, row, buffer) == code)
        ++end;
    const int64_t at = std::clamp<int64_t>(col, 0, limit - 1);
    // When the code came from the wide character to the left, this cell has no payload of its own,
    // so the cell before it is asked.
    auto payload = cellPayloadString(line->packedCell(at));
    if (!payload && at > 0)
        payload = cellPayloadString(line->packedCell(at - 1));
    if (!payload)
        return std::nullopt;
    auto uri = hyperlinkURI(*payload);
    if (!uri)
        return std::nullopt;
    LinkMatch match;
    match.text = std::move(*uri);
    match.row = row;
    match.range = {start, end};
    match.isExplicit = true;
    match.rowRanges = {{row, {start, end}}};
    return match;
}

std::optional<Terminal::RowEdges> Terminal::rowEdges(int64_t row, Buffer& buffer)
{
    const BufferLine* line = existingLine(buffer, row);
    if (!line)
        return std::nullopt;
    // Cells beyond the line's content are left out, so they cannot affect where the row is said to
    // end.
    const int64_t limit = std::min({line->contentLength(), line->count(), _cols});
    std::optional<RowEdges> edges;
    for (int64_t col = 0; col < limit; ++col) {
        const auto character = cellCharacter(line->packedCell(col), line->arena());
        if (isWhitespaceCharacter(character))
            continue;
        // The first non-blank cell fills both edges, so a row with a single character has equal
        // first and last columns. A row without visible text returns no edges. Dereferencing is
        // fine because isWhitespaceCharacter is true for a missing character.
        if (!edges)
            edges = RowEdges{col, *character, col, *character};
        edges->lastColumn = col;
        edges->lastCharacter = *character;
    }
    return edges;
}

bool Terminal::continuesAcross(int64_t previousRow, int64_t row, int64_t lastCol, int64_t firstCol, Buffer& buffer)
{
    if (!sharedLinkPattern())
        return false;
    const BufferLine* previous = existingLine(buffer, previousRow);
    const BufferLine* line = existingLine(buffer, row);
    if (!previous || !line)
        return false;
    // The tail stops right after the last visible character and the head starts at the first one,
    // so trailing blanks and indentation do not come between the two halves.
    const int64_t e = std::min({previous->count(), _cols, lastCol + 1});
    if (e < 1)
        return false;
    const std::u16string tail = textOfRange(*previous, std::max<int64_t>(e - joinContextColumns, 0), e);
    if (tail.empty())
        return false;
    const int64_t v = std::min({line->contentLength(), line->count(), _cols});
    if (firstCol >= v)
        return false;
    const std::u16string head = textOfRange(*line, firstCol, std::min(firstCol + joinContextColumns, v));
    if (head.empty())
        return false;
    const std::u16string text = tail + head;
    const auto join = static_cast<int64_t>(tail.size());
    bool spans = false;
    forEachLinkMatch(text, [&](Utf16Match m) {
        if (m.start > 0 && text[static_cast<size_t>(m.start - 1)] == u'$')
            return true; // a shell variable, not a link
        // The match needs text on both sides of the join. One that ends exactly at the join, or
        // starts there, lies within a single row and does not tie the rows together.
        if (m.start < join && m.end > join) {
            spans = true;
            return false;
        }
        return true;
    });
    return spans;
}

bool Terminal::rowContinuesHeuristically(int64_t previousRow, int64_t row, Buffer& buffer)
{
    const auto p = rowEdges(previousRow, buffer);
    const auto r = rowEdges(row, buffer);
    if (!p || !r)
        return false;
    // The upper row must reach into about the last fifth of the width, as a line broken for lack
    // of room would. At 80 columns the threshold is 16, so its last character has to be at column
    // 64 or later. Below 10 columns a fixed 2 is used, since a fifth would round down to 1 or 0.
    const int64_t threshold = _cols < 10 ? 2 : _cols / 5;
    if (p->lastColumn < _cols - threshold)
        return false;
    // These cheap tests of the two edge characters come before the regular expression, which is
    // the costly part.
    if (!isUrlCharacter(p->lastCharacter) || !isUrlCharacter(r->firstCharacter))
        return false;
    return continuesAcross(previousRow, row, p->lastColumn, r->firstColumn, buffer);
}

bool Terminal::rowContinuesLink(int64_t row, int64_t firstRow, Buffer& buffer)
{
    // The first row of the group has nothing before it to continue, so its indentation is kept.
    if (row <= firstRow)
        return false;
    const BufferLine* line = existingLine(buffer, row);
    if (line && line->isWrapped())
        return true;
    return rowContinuesHeuristically(row - 1, row, buffer);
}

std::optional<std::pair<int64_t, int64_t>> Terminal::joinedRowRange(int64_t row, Buffer& buffer)
{
    // Limits the rows examined on each side by a budget of cells: a budget of 4000 would allow 50
    // rows at 80 columns. At least one row is tried however wide the terminal is, and the inner
    // maximum prevents division by zero.
    const int64_t reach = std::max<int64_t>(1, maximumLinkTextCells / std::max<int64_t>(_cols, 1));
    int64_t start = row;
    // Each step tests only one neighbouring pair, so the range grows through an unbroken chain and
    // stops at the first pair that does not join.
    while (start >= 1 && row - start < reach && rowContinuesHeuristically(start - 1, start, buffer))
        --start;
    int64_t end = row;
    const int64_t count = buffer.lines().count();
    while (end + 1 < count && end - row < reach && rowContinuesHeuristically(end, end + 1, buffer))
        ++end;
    // No range means that neither neighbour joined, and the caller keeps its single row.
    if (start == row && end == row)
        return std::nullopt;
    return std::pair{start, end};
}

std::optional<Terminal::ImplicitLinkText> Terminal::implicitLinkText(int64_t col, int64_t row, Buffer& buffer)
{
    const BufferLine* clicked = existingLine(buffer, row);
    if (!clicked)
        return std::nullopt;
    const int64_t width = std::min(clicked->count(), _cols);
    if (width < 1)
        return std::nullopt;
    int64_t clickCol = std::clamp<int64_t>(col, 0, width - 1);
    // A click on the second half of a wide character is moved to its first half, because only that
    // half gets a reference below.
    if (clickCol > 0 && isBlankCell(clicked->packedCell(clickCol), clicked->arena())
        && clicked->packedCell(clickCol - 1).isWide())
        --clickCol;

    // The logical line: soft-wrapped rows, or rows a program broke inside a link; at most
    // `reach` rows each side of the clicked one.
    const int64_t reach = std::max<int64_t>(1, maximumLinkTextCells / std::max<int64_t>(_cols, 1));
    // The flag sits on the continuing row, so wrapped(r) ties r to r - 1. That is why the upward
    // loop tests `first` itself and the downward loop tests `last + 1`. A row that does not exist
    // counts as not wrapped, which ends the downward loop at the buffer's end.
    const auto wrapped = [&](int64_t r) {
        const BufferLine* line = existingLine(buffer, r);
        return line && line->isWrapped();
    };
    int64_t first = row;
    while (first > 0 && row - first < reach && wrapped(first))
        --first;
    int64_t last = row;
    while (last - row < reach && wrapped(last + 1))
        ++last;
    // The pattern-based join is tried only when soft wrapping tied no other row to the clicked
    // one.
    if (first == row && last == row)
        if (const auto joined = joinedRowRange(row, buffer)) {
            first = joined->first;
            last = joined->second;
        }

    ImplicitLinkText result;
    result.clickRow = row;
    result.clickCol = clickCol;
    bool clickFound = false;
    for (int64_t r = first; r <= last; ++r) {
        const BufferLine* line = existingLine(buffer, r);
        if (!line)
            continue;
        const CellArena& arena = line->arena();
        const int64_t limit = std::min(line->count(), _cols);
        // Ends as the column after the last non-blank cell, counting both halves of a wide one. A
        // wide character at column 9 gives 11, which is then cut to the row's limit. Rows that
        // stay at 0 add no text.
        int64_t end = 0;
        for (int64_t c = 0; c < limit; ++c) {
            const PackedCell cell = line->packedCell(c);
            if (!isBlankCell(cell, arena))
                end = c + cell.width();
        }
        end = std::min(end, limit);
        if (end == 0)
            continue;
        int64_t start = 0;
        if (r != first && rowContinuesLink(r, first, buffer)) {
            while (start < end && isWhitespaceCharacter(cellCharacter(line->packedCell(start), arena)))
                ++start;
            if (start >= end)
                continue;
        }
        // A click in the dropped indentation or past the end of the text does not count, and the
        // function then returns nothing.
        if (r == row && start <= clickCol && clickCol < end)
            clickFound = true;
        for (int64_t c = start; c < end; ++c) {
            const PackedCell cell = line->packedCell(c);
            if (c > 0 && isBlankCell(cell, arena) && line->packedCell(c - 1).isWide())
                continue;
            // `starts` and `references` grow together, one entry for each cell used, so the same
            // index gives a cell's text offset and its place on screen. Each cell adds at least
            // one unit, which keeps `starts` strictly ascending for the binary search in
            // implicitLink.
            result.starts.push_back(static_cast<int64_t>(result.text.size()));
            const auto character = cellCharacter(cell, arena);
            if (character)
                appendUtf16(result.text, *character);
            else
                result.text += u' ';
            // The width of 2 lets one reference cover both columns, as the second half was skipped
            // above.
            result.references.push_back({r, c, cell.isWide() ? 2 : 1});
        }
    }
    if (result.text.empty() || result.references.empty() || !clickFound)
        return std::nullopt;
    return result;
}

std::optional<LinkMatch> Terminal::implicitLink(int64_t col, int64_t row, Buffer& buffer)
{
    const auto found = implicitLinkText(col, row, buffer);
    if (!found || !sharedLinkPattern())
        return std::nullopt;
    const auto& refs = found->references;
    const auto refCount = static_cast<int64_t>(refs.size());

    // The clicked cell's place in the text.
    std::optional<int64_t> windowStart;
    int64_t windowEnd = 0;
    // windowStart and windowEnd are indices into the references, not columns or text offsets.
    for (int64_t i = 0; i < refCount; ++i) {
        const CellReference& ref = refs[static_cast<size_t>(i)];
        if (ref.row == found->clickRow && ref.col <= found->clickCol
            && found->clickCol < ref.col + std::max<int64_t>(ref.width, 1)) {
            if (!windowStart)
                windowStart = i;
            windowEnd = i;
        }
    }
    if (!windowStart)
        return std::nullopt;

    // A UTF-16 offset as an index into the references; none inside a cell's text.
    const auto characterIndex = [&](int64_t offset) -> std::optional<int64_t> {
        // The end of the text has no entry in `starts` but is a valid end for a match, so it maps
        // to one past the last reference. With cells "a", U+1F600 and "b", `starts` is {0, 1, 3}:
        // offset 3 gives 1 + 1 = 2, offset 4 gives 3, and offset 2 lies inside the pair and gives
        // none.
        if (offset == static_cast<int64_t>(found->text.size()))
            return refCount;
        const auto it = std::lower_bound(found->starts.begin(), found->starts.end(), offset);
        if (it == found->starts.end() || *it != offset)
            return std::nullopt;
        return static_cast<int64_t>(it - found->starts.begin());
    };

    std::optional<LinkMatch> result;
    forEachLinkMatch(found->text, [&](Utf16Match m) {
        if (m.end <= m.start)
            return true;
        const auto a = characterIndex(m.start);
        const auto b = characterIndex(m.end);
        // A match that begins or ends inside a cell's text has no exact cell range, so it is
        // passed over.
        if (!a || !b)
            return true;
        // Matches arrive in text order, so once one starts after the clicked cell no later one can
        // cover it and the search stops. One that ends before the cell only moves the search on.
        if (*a > windowEnd)
            return false;
        if (*b <= *windowStart)
            return true;
        if (m.start > 0 && found->text[static_cast<size_t>(m.start - 1)] == u'$')
            return true; // a shell variable, not a link
        if (!(*a < refCount && *a < *b))
            return true;

        // The inverted starting values let the first cell set both bounds through min and max.
        struct Span {
            int64_t low = INT64_MAX;
            int64_t high = INT64_MIN;
        };
        std::vector<std::pair<int64_t, Span>> rows; // ascending by row
        bool clickInside = false;
        for (int64_t i = *a; i < std::min(refCount, *b); ++i) {
            const CellReference& ref = refs[static_cast<size_t>(i)];
            const int64_t refEnd = ref.col + std::max<int64_t>(ref.width, 1);
            // References were gathered row by row, so a change of row always opens a new entry and
            // no row appears twice.
            if (rows.empty() || rows.back().first != ref.row)
                rows.push_back({ref.row, Span{}});
            Span& span = rows.back().second;
            span.low = std::min(span.low, ref.col);
            span.high = std::max(span.high, refEnd);
            if (ref.row == found->clickRow && ref.col <= found->clickCol && found->clickCol < refEnd)
                clickInside = true;
        }
        const auto clickSpan = std::find_if(rows.begin(), rows.end(),
                                            [&](const auto& entry) { return entry.first == found->clickRow; });
        if (clickSpan == rows.end() || !clickInside || clickSpan->second.low >= clickSpan->second.high)
            return true;

        LinkMatch match;
        match.text = utf8Of(
            std::u16string_view(found->text).substr(static_cast<size_t>(m.start), static_cast<size_t>(m.end - m.start)));
        match.row = found->clickRow;
        // `range` covers only the clicked row, while `text` holds the whole link and `rowRanges`
        // its part of each row. A link over columns 70 to 80 of row 5 and 4 to 12 of row 6,
        // clicked in row 6, has the range {4, 12} and two row ranges.
        match.range = {clickSpan->second.low, clickSpan->second.high};
        match.isExplicit = false;
        for (const auto& [r, span] : rows)
            if (span.low < span.high)
                match.rowRanges.push_back({r, {span.low, span.high}});
        result = std::move(match);
        // The first match that covers the click is the answer, so the search ends here.
        return false;
    });
    return result;
}

} // namespace vorlith
