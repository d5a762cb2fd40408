/*
 * Searches the terminal's text, with wrapped rows joined into one UTF-16 line, for a plain term or
 * a regular expression. The public searches walk the rows in their direction and go through match;
 * findNext and findPrevious get there by way of findInLine, which turns a column into a text
 * offset. resultFor then turns the match back into row, column and size in cells. Each public call
 * starts with beginCall, because the deadline and its flags are shared by all the steps below it.
 * Compiled patterns are kept between calls.
 */
#include "Vorlith/selection/search/SearchEngine.h"

#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/unicode/Utf8.h"

#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <type_traits>

namespace vorlith {

// matchCallback is passed to ICU as a function returning UBool, and char16_t buffers are passed as
// UChar, both without a cast. These checks stop the build if the types differ.
static_assert(std::is_same_v<UBool, signed char>);
static_assert(std::is_same_v<UChar, char16_t>);

namespace {

std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    forEachUtf8Scalar(text, [&](uint32_t s) {
        if (s < 0x10000) {
            out.push_back(static_cast<char16_t>(s));
        } else {
            // A scalar above 0xFFFF is split into a surrogate pair. 0x1F600 leaves 0xF600, whose
            // upper bits give 0xD83D and whose lower ten bits give 0xDE00.
            s -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (s >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (s & 0x3FF)));
        }
    });
    return out;
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A valid pair is joined into one scalar and consumes both units. A surrogate without its
        // partner becomes U+FFFD, so the output stays valid UTF-8.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

bool isAscii(std::u16string_view text) noexcept
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

constexpr char16_t asciiLower(char16_t c) noexcept
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// ASCII case-insensitive search for a term already lowered, forward in [from, to).
int64_t findFoldedAscii(std::u16string_view text, std::u16string_view lowered, int64_t from, int64_t to)
{
    // lowered must not be empty, since its first unit is read at once; matchPlain turns away empty
    // terms. Comparing that unit in both cases first rejects most positions without the inner
    // loop.
    const auto n = static_cast<int64_t>(lowered.size());
    const char16_t first = lowered[0];
    const char16_t firstUpper = first >= u'a' && first <= u'z' ? static_cast<char16_t>(first - 32) : first;
    for (int64_t i = from; i + n <= to; ++i) {
        const char16_t c = text[static_cast<size_t>(i)];
        if (c != first && c != firstUpper)
            continue;
        int64_t k = 1;
        while (k < n && asciiLower(text[static_cast<size_t>(i + k)]) == lowered[static_cast<size_t>(k)])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// The same, backward: the last occurrence that ends at or before `to`.
int64_t rfindFoldedAscii(std::u16string_view text, std::u16string_view lowered, int64_t to)
{
    const auto n = static_cast<int64_t>(lowered.size());
    // When the term is longer than `to`, i starts below zero and the result is -1.
    for (int64_t i = to - n; i >= 0; --i) {
        int64_t k = 0;
        while (k < n && asciiLower(text[static_cast<size_t>(i + k)]) == lowered[static_cast<size_t>(k)])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

} // namespace

void SearchEngine::RegexDeleter::operator()(URegularExpression* re) const noexcept { uregex_close(re); }

SearchEngine::SearchEngine(Terminal& terminal, SearchLineCache& lineCache) : terminal_(terminal), lineCache_(lineCache)
{
    for (char16_t c = 0; c < 0x80; ++c)
        nonWordCharacters_[c] = isNonWordCharacter(c);
}

SearchEngine::~SearchEngine() = default;

bool SearchEngine::isNonWordCharacter(char16_t c) noexcept
{
    // Control characters and units above 0x7E are not counted as non-word, so a whole-word match
    // can't end next to them. An accented letter beside the match therefore rejects it just as a
    // Latin letter does.
    if (c < 0x20 || c > 0x7E)
        return false;
    const bool word = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    return !word;
}

void SearchEngine::setTerm(std::string_view term)
{
    // findInLine calls this for each line, and the comparison saves converting the same term
    // again.
    if (term != termUtf8_) {
        termUtf8_ = std::string(term);
        term16_ = toUtf16(term);
    }
}

void SearchEngine::beginCall()
{
    // The flags stay set until the next public call, so a timeout inside one line also ends the
    // loop over the rows.
    timedOut_ = false;
    incomplete_ = false;
    callsSinceClockCheck_ = 0;
    deadline_ = std::chrono::steady_clock::now() + timeBudget_;
}

bool SearchEngine::outOfTime()
{
    if (timedOut_)
        return true;
    // The clock is read on every 64th call only, because this runs in tight loops. Once time is
    // up, timedOut_ answers directly.
    if (++callsSinceClockCheck_ < 64)
        return false;
    callsSinceClockCheck_ = 0;
    if (std::chrono::steady_clock::now() >= deadline_)
        timedOut_ = true;
    return timedOut_;
}

signed char SearchEngine::matchCallback(const void* context, int32_t)
{
    // ICU calls this during a long match, and returning 0 makes the running find fail with an
    // error status. The context is the engine registered in compiled, so the engine must keep its
    // address while its patterns exist.
    auto* self = static_cast<SearchEngine*>(const_cast<void*>(context));
    if (std::chrono::steady_clock::now() >= self->deadline_) {
        self->timedOut_ = true;
        return 0;
    }
    return 1;
}

URegularExpression* SearchEngine::compiled(std::optional<CompiledRegex>& slot, std::string_view pattern,
                                           bool caseSensitive, bool literal)
{
    // A slot remembers one pattern with its flags. A pattern that fails to compile is stored too,
    // with a null regex, so a search over many lines does not compile it again for each. The
    // returned pointer belongs to the slot and is valid until another pattern replaces it.
    if (slot && slot->pattern == pattern && slot->caseSensitive == caseSensitive && slot->literal == literal)
        return slot->regex.get();
    const std::u16string p = toUtf16(pattern);
    UErrorCode status = U_ZERO_ERROR;
    uint32_t flags = caseSensitive ? 0 : UREGEX_CASE_INSENSITIVE;
    if (literal)
        flags |= UREGEX_LITERAL;
    ++regexCompileCount_;
    Regex re(uregex_open(p.data(), static_cast<int32_t>(p.size()), flags, nullptr, &status));
    if (U_FAILURE(status)) {
        re.reset();
    } else {
        uregex_setTimeLimit(re.get(), regexTimeLimit, &status);
        uregex_setMatchCallback(re.get(), &SearchEngine::matchCallback, this, &status);
        if (U_FAILURE(status))
            re.reset();
    }
    slot = CompiledRegex{std::string(pattern), caseSensitive, literal, std::move(re)};
    return slot->regex.get();
}

bool SearchEngine::prepareRegex(URegularExpression* re, const SearchLine& line)
{
    UErrorCode status = U_ZERO_ERROR;
    // uregex_setText does not copy the text, so the line must outlive the matching. Units past
    // maximumRegexInputLength are not searched.
    const int64_t length = std::min<int64_t>(static_cast<int64_t>(line.lineAsString.size()), maximumRegexInputLength);
    uregex_setText(re, line.lineAsString.data(), static_cast<int32_t>(length), &status);
    return U_SUCCESS(status);
}

bool SearchEngine::isWordBounded(const SearchLine& line, int64_t start, int64_t length) const
{
    const std::u16string& text = line.lineAsString;
    const auto n = static_cast<int64_t>(text.size());
    const int64_t end = start + length;
    // The mask keeps the index inside the 128-entry table, and the comparison with 0x80 then
    // rejects units that only look like ASCII after masking. Searching for "cat" accepts "cat-5"
    // but not "cat_5", because the underscore counts as part of a word.
    const bool before = start <= 0
                        || (start <= n && nonWordCharacters_[text[static_cast<size_t>(start - 1)] & 0x7F]
                            && text[static_cast<size_t>(start - 1)] < 0x80);
    const bool after = end >= n
                       || (text[static_cast<size_t>(end)] < 0x80 && nonWordCharacters_[text[static_cast<size_t>(end)]]
                           && line.isSingleUnitAt(end));
    return before && after;
}

bool SearchEngine::acceptable(const SearchLine& line, const SearchOptions& options, int64_t start, int64_t length) const
{
    // Both ends must fall on character boundaries, so a match can't begin or end in the middle of
    // a character.
    if (!line.isCharacterBoundary(start) || !line.isCharacterBoundary(start + length))
        return false;
    return !options.wholeWord || isWordBounded(line, start, length);
}

std::optional<SearchEngine::Match> SearchEngine::matchRegex(const SearchLine& line, URegularExpression* re,
                                                            const SearchOptions& options, int64_t start, bool backward)
{
    if (!prepareRegex(re, line))
        return std::nullopt;
    const int64_t limit = std::min<int64_t>(static_cast<int64_t>(line.lineAsString.size()), maximumRegexInputLength);
    const int64_t bound = std::clamp<int64_t>(start, 0, limit);
    UErrorCode status = U_ZERO_ERROR;
    // ICU searches forward only. A backward search therefore limits the region to the text before
    // the start, collects the matches and tries them from the last one; a forward search returns
    // the first acceptable one.
    if (backward)
        uregex_setRegion64(re, 0, bound, &status);
    else
        uregex_setRegion64(re, bound, limit, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::vector<Match> found;
    while (true) {
        status = U_ZERO_ERROR;
        const bool hit = uregex_findNext(re, &status);
        if (U_FAILURE(status)) {
            // Time limit or budget: this line gives up.
            incomplete_ = true;
            break;
        }
        if (!hit)
            break;
        const int64_t s = uregex_start64(re, 0, &status);
        const int64_t e = uregex_end64(re, 0, &status);
        // Empty matches are skipped, as they would select no cell. ICU moves on from an empty
        // match by itself, so the loop still advances.
        if (U_FAILURE(status) || e <= s)
            continue;
        const Match m{s, e - s};
        if (!backward) {
            if (acceptable(line, options, m.start, m.length))
                return m;
        } else {
            found.push_back(m);
        }
    }
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        if (acceptable(line, options, it->start, it->length))
            return *it;
    return std::nullopt;
}

std::optional<SearchEngine::Match> SearchEngine::nextCandidate(const SearchLine& line, std::u16string_view term,
                                                               URegularExpression* folded, int64_t from, int64_t to)
{
    const std::u16string_view text(line.lineAsString);
    if (from < 0 || from > to)
        return std::nullopt;
    if (!folded) {
        // Cutting the text at `to` makes find reject a match that would end beyond it.
        const size_t at = text.substr(0, static_cast<size_t>(to)).find(term, static_cast<size_t>(from));
        if (at == std::u16string_view::npos)
            return std::nullopt;
        return Match{static_cast<int64_t>(at), static_cast<int64_t>(term.size())};
    }
    UErrorCode status = U_ZERO_ERROR;
    // The text must already be set by prepareRegex. Setting the region anew on each call lets the
    // search restart one unit after the last candidate, so overlapping candidates are found.
    uregex_setRegion64(folded, from, std::min<int64_t>(to, maximumRegexInputLength), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    const bool hit = uregex_findNext(folded, &status);
    if (U_FAILURE(status) || !hit)
        return std::nullopt;
    const int64_t s = uregex_start64(folded, 0, &status);
    const int64_t e = uregex_end64(folded, 0, &status);
    if (U_FAILURE(status) || e <= s)
        return std::nullopt;
    return Match{s, e - s};
}

std::optional<SearchEngine::Match> SearchEngine::matchPlain(const SearchLine& line, std::u16string_view term,
                                                            std::string_view rawTerm, const SearchOptions& options,
                                                            int64_t start, bool backward)
{
    if (term.empty())
        return std::nullopt;
    const std::u16string_view text(line.lineAsString);
    const auto n = static_cast<int64_t>(text.size());
    const auto t = static_cast<int64_t>(term.size());
    start = std::clamp<int64_t>(start, 0, n);

    // ASCII folding keeps lengths, so a plain scan with a fixed term length is enough here. Any
    // other case-insensitive search goes through ICU, whose matches may differ in length from the
    // term.
    if (!options.caseSensitive && line.ascii && isAscii(term)) {
        std::u16string lowered(term);
        for (auto& c : lowered)
            c = asciiLower(c);
        if (!backward) {
            for (int64_t from = start; !outOfTime();) {
                const int64_t at = findFoldedAscii(text, lowered, from, n);
                if (at < 0)
                    return std::nullopt;
                if (acceptable(line, options, at, t))
                    return Match{at, t};
                // The step is one unit rather than the term's length, because an acceptable match
                // may overlap the rejected one.
                from = at + 1;
            }
            return std::nullopt;
        }
        for (int64_t end = start; !outOfTime();) {
            const int64_t at = rfindFoldedAscii(text, lowered, end);
            if (at < 0)
                return std::nullopt;
            if (acceptable(line, options, at, t))
                return Match{at, t};
            // The next candidate has to end at least one unit earlier. After a rejected match at 4
            // with length 3, the end becomes 6 and the next start is at most 3.
            end = at + t - 1;
        }
        return std::nullopt;
    }

    URegularExpression* folded = nullptr;
    if (!options.caseSensitive) {
        folded = compiled(compiledLiteral_, rawTerm, false, true);
        if (!folded || !prepareRegex(folded, line))
            return std::nullopt;
    }
    if (!backward) {
        for (int64_t from = start; !outOfTime();) {
            const auto candidate = nextCandidate(line, term, folded, from, n);
            if (!candidate)
                return std::nullopt;
            if (acceptable(line, options, candidate->start, candidate->length))
                return candidate;
            from = candidate->start + 1;
        }
        return std::nullopt;
    }
    if (!folded) {
        for (int64_t end = start; !outOfTime();) {
            const size_t at = text.substr(0, static_cast<size_t>(end)).rfind(term);
            if (at == std::u16string_view::npos)
                return std::nullopt;
            const auto a = static_cast<int64_t>(at);
            if (acceptable(line, options, a, t))
                return Match{a, t};
            end = a + t - 1;
        }
        return std::nullopt;
    }
    // Case folding can change lengths: collect the candidates that end by `start`, last first.
    std::vector<Match> found;
    // When time runs out, the loop stops and the candidates found so far are still tried.
    for (int64_t from = 0; !outOfTime();) {
        const auto candidate = nextCandidate(line, term, folded, from, start);
        if (!candidate)
            break;
        found.push_back(*candidate);
        from = candidate->start + 1;
    }
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        if (acceptable(line, options, it->start, it->length))
            return *it;
    return std::nullopt;
}

std::optional<SearchEngine::Match> SearchEngine::match(const SearchLine& line, std::u16string_view term,
                                                       std::string_view rawTerm, const SearchOptions& options,
                                                       int64_t start, bool backward)
{
    if (options.regex) {
        // Regular expressions and folded literals have a slot each, so switching between the modes
        // does not throw away the other's pattern. An invalid pattern matches nothing.
        URegularExpression* re = compiled(compiledRegex_, rawTerm, options.caseSensitive, false);
        if (!re)
            return std::nullopt;
        return matchRegex(line, re, options, start, backward);
    }
    return matchPlain(line, term, rawTerm, options, start, backward);
}

int64_t SearchEngine::characterOffset(int64_t row, int64_t column)
{
    const SearchLine& line = lineCache_.line(row);
    if (line.lineOffsets.empty())
        return 0;
    Buffer& buffer = terminal_.buffer();
    const int64_t cols = std::max<int64_t>(terminal_.cols(), 1);
    size_t k = 0;
    // The column counts on across wrapped rows. With 80 columns, column 170 leads to the third row
    // and its column 10. A column past the last row stays large and is cut to that row's cells
    // below.
    while (column >= cols && k + 1 < line.lineOffsets.size()) {
        column -= cols;
        ++k;
    }
    int64_t offset = line.lineOffsets[k];
    BufferLine& bl = buffer.ensureLine(row + static_cast<int64_t>(k));
    const CellArena& arena = bl.arena();
    const int64_t limit = std::min(column, bl.count());
    for (int64_t i = 0; i < limit;) {
        offset += SearchCellText::units(arena, bl, i);
        i += SearchCellText::step(arena, bl, i);
    }
    // Bounded by the next row's start: the empty cell before a wide character that moved on is not in the text.
    if (k + 1 < line.lineOffsets.size())
        offset = std::min(offset, line.lineOffsets[k + 1]);
    return std::min<int64_t>(offset, static_cast<int64_t>(line.lineAsString.size()));
}

int64_t SearchEngine::column(int64_t row, int64_t characterOffset, bool isEnd)
{
    Buffer& buffer = terminal_.buffer();
    if (row < 0 || row >= buffer.lines().count() || characterOffset <= 0)
        return 0;
    BufferLine& bl = buffer.ensureLine(row);
    const CellArena& arena = bl.arena();
    const int64_t n = bl.count();
    int64_t count = 0;
    int64_t i = 0;
    // Adds up text units cell by cell until the offset is reached. Take a cell of 1 unit, then one
    // of 2 units that spans 2 columns: offset 1 gives column 1, while offset 2 lies inside the
    // second cell and gives its column 1 for a start or the column after it, 3, for an end.
    while (i < n) {
        const int64_t units = SearchCellText::units(arena, bl, i);
        const int64_t step = SearchCellText::step(arena, bl, i);
        count += units;
        if (characterOffset < count)
            return isEnd ? i + step : i;
        if (characterOffset == count)
            return i + step;
        i += step;
    }
    return n;
}

SearchResult SearchEngine::resultFor(const SearchLine& line, int64_t firstRow, const Match& m, std::string_view term,
                                     const SearchOptions& options) const
{
    auto& self = const_cast<SearchEngine&>(*this);
    const auto& offsets = line.lineOffsets;
    const int64_t end = m.start + m.length;
    // Finds the last row that starts at or before the offset, which needs lineOffsets in ascending
    // order and not empty. With starts at 0, 80 and 160, offset 79 belongs to index 0 and offset
    // 80 to index 1.
    const auto rowOf = [&](int64_t offset) {
        auto it = std::upper_bound(offsets.begin(), offsets.end(), offset);
        return static_cast<size_t>(std::max<std::ptrdiff_t>(it - offsets.begin() - 1, 0));
    };
    const size_t startRow = rowOf(m.start);
    const size_t endRow = rowOf(end);
    const int64_t startCol = self.column(firstRow + static_cast<int64_t>(startRow), m.start - offsets[startRow], false);
    const int64_t endCol = self.column(firstRow + static_cast<int64_t>(endRow), end - offsets[endRow], true);
    SearchResult r;
    // A regular expression reports the text it matched, while a plain search returns the term as
    // given, even when the case on screen differs.
    r.term = options.regex ? toUtf8(std::u16string_view(line.lineAsString)
                                        .substr(static_cast<size_t>(m.start), static_cast<size_t>(m.length)))
                           : std::string(term);
    r.col = startCol;
    r.row = firstRow + static_cast<int64_t>(startRow);
    // The size is counted in cells across rows. With 80 columns of single-unit cells, a match from
    // offset 77 to 80 ends at column 0 of the next row, giving 0 - 77 + 80 = 3.
    r.size = (endCol - startCol) + static_cast<int64_t>(endRow - startRow) * terminal_.cols();
    return r;
}

std::optional<SearchResult> SearchEngine::findInLine(std::string_view term, const SearchOptions& options,
                                                     Position& position, bool backward)
{
    setTerm(term);
    Buffer& buffer = terminal_.buffer();
    const int64_t count = buffer.lines().count();
    if (position.row < 0 || position.row >= count)
        return std::nullopt;
    const int64_t cols = terminal_.cols();
    if (buffer.ensureLine(position.row).isWrapped()) {
        // The backward scan moves up one row per call, so a continuation row just adds its width
        // to the column and leaves the search to the line's first row. With 80 columns, column 10
        // on the third row grows to 90 and then 170, which on the first row means the same place.
        if (backward) {
            position.col += cols;
            return std::nullopt;
        }
        int64_t r = position.row;
        while (r >= 0 && buffer.ensureLine(r).isWrapped()) {
            --r;
            position.col += cols;
        }
        if (r < 0) {
            // The line's first row has left the scrollback.
            position.row = -1;
            return std::nullopt;
        }
        position.row = r;
    }
    const SearchLine& line = lineCache_.line(position.row);
    // line() may hand back a scratch entry: copy it when the cache does not hold the row.
    const bool cached = lineCache_.hasCache();
    std::optional<SearchLine> copy;
    if (!cached)
        copy = line;
    // characterOffset calls line() again, which could overwrite a scratch entry that match and
    // resultFor still read.
    const SearchLine& entry = cached ? line : *copy;
    const int64_t start = std::min<int64_t>(characterOffset(position.row, position.col),
                                            static_cast<int64_t>(entry.lineAsString.size()));
    if (backward && !options.regex && start < static_cast<int64_t>(term16_.size()))
        return std::nullopt;
    const auto m = match(entry, term16_, term, options, start, backward);
    if (!m)
        return std::nullopt;
    return resultFor(entry, position.row, *m, term, options);
}

std::optional<SearchResult> SearchEngine::findNext(std::string_view term, const SearchOptions& options,
                                                   const std::optional<std::string>& previousTerm,
                                                   const std::optional<SearchSelection>& previousSelection)
{
    beginCall();
    if (term.empty())
        return std::nullopt;
    setTerm(term);
    lineCache_.touch();
    const int64_t count = terminal_.buffer().lines().count();
    Position position{0, 0};
    // Repeating the same term continues after the selection. A changed term starts at the
    // selection itself, so a match that still fits is found in place.
    if (previousSelection)
        position = previousTerm && *previousTerm == term ? previousSelection->end : previousSelection->start;
    const int64_t startRow = position.row;

    if (auto r = findInLine(term, options, position, false))
        return r;
    Buffer& buffer = terminal_.buffer();
    const auto scan = [&](int64_t from, int64_t to) -> std::optional<SearchResult> {
        for (int64_t row = std::max<int64_t>(from, 0); row < std::min(to, count); ++row) {
            if (outOfTime())
                return std::nullopt;
            // A continuation row is already covered by its line's first row; searching it too
            // would scan the same text again.
            if (buffer.ensureLine(row).isWrapped())
                continue;
            Position p{0, row};
            if (auto r = findInLine(term, options, p, false))
                return r;
        }
        return std::nullopt;
    };
    if (auto r = scan(startRow + 1, count))
        return r;
    // The search wraps to the top but stops before the starting row. That row's line is searched
    // from column 0 last of all, so a sole match is found again.
    if (auto r = scan(0, startRow))
        return r;
    if (previousSelection && !timedOut_) {
        Position p{0, previousSelection->start.row};
        return findInLine(term, options, p, false);
    }
    return std::nullopt;
}

std::optional<SearchResult> SearchEngine::findPrevious(std::string_view term, const SearchOptions& options,
                                                       const std::optional<std::string>& previousTerm,
                                                       const std::optional<SearchSelection>& previousSelection)
{
    beginCall();
    if (term.empty())
        return std::nullopt;
    setTerm(term);
    lineCache_.touch();
    const int64_t count = terminal_.buffer().lines().count();
    const int64_t cols = terminal_.cols();
    Position position{cols, count - 1};
    if (previousSelection) {
        position = previousSelection->start;
        // For a changed term the selected place is tried forward first, so a longer term can keep
        // its match. p is a copy because findInLine changes the position it is given.
        if (!previousTerm || *previousTerm != term) {
            Position p = previousSelection->start;
            if (auto r = findInLine(term, options, p, false))
                return r;
            position = previousSelection->end;
        }
    }
    const int64_t positionRow = position.row;
    if (auto r = findInLine(term, options, position, true))
        return r;
    // Rows above are searched from their end, hence a column of at least cols; more is kept if
    // continuation rows have added to it. A column beyond the line is harmless, as characterOffset
    // cuts it to the text length.
    position.col = std::max(position.col, cols);
    const auto scan = [&](int64_t from, int64_t downTo) -> std::optional<SearchResult> {
        for (int64_t row = std::min(from, count - 1); row >= std::max<int64_t>(downTo, 0); --row) {
            if (outOfTime())
                return std::nullopt;
            position.row = row;
            if (auto r = findInLine(term, options, position, true))
                return r;
        }
        return std::nullopt;
    };
    if (auto r = scan(positionRow - 1, 0))
        return r;
    // The wrapped part runs from the bottom up to the row after the starting one; when the start
    // was the last row, there is nothing below it.
    if (positionRow != count - 1) {
        if (auto r = scan(count - 1, positionRow + 1))
            return r;
    }
    // Wrapped all the way round: the last match of the starting line itself (it may be the only one).
    if (previousSelection && !timedOut_ && positionRow >= 0 && positionRow < count) {
        Buffer& buffer = terminal_.buffer();
        int64_t row = positionRow;
        int64_t col = cols;
        while (row > 0 && buffer.ensureLine(row).isWrapped()) {
            --row;
            col += cols;
        }
        // The column lies beyond the end of the starting row, so matches on that row are included;
        // any excess over the line is cut off by characterOffset.
        Position p{col + (positionRow - row + 1) * cols, row};
        return findInLine(term, options, p, true);
    }
    return std::nullopt;
}

std::vector<SearchResult> SearchEngine::allMatches(std::string_view term, const SearchOptions& options, int64_t limit)
{
    beginCall();
    std::vector<SearchResult> results;
    if (term.empty() || limit <= 0)
        return results;
    setTerm(term);
    lineCache_.touch();
    Buffer& buffer = terminal_.buffer();
    const int64_t count = buffer.lines().count();
    for (int64_t row = 0; row < count; ++row) {
        if (outOfTime())
            break;
        if (buffer.ensureLine(row).isWrapped())
            continue;
        const SearchLine& line = lineCache_.line(row);
        int64_t from = 0;
        // Each search resumes at the end of the previous match, so results don't overlap. Matches
        // are never empty, which guarantees progress. When time runs out, the results gathered so
        // far are returned.
        while (auto m = match(line, term16_, term, options, from, false)) {
            results.push_back(resultFor(line, row, *m, term, options));
            if (static_cast<int64_t>(results.size()) >= limit)
                return results;
            from = m->start + m->length;
        }
    }
    return results;
}

} // namespace vorlith
