#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {

class BufferLine;
class CellArena;
class Terminal;

// The text of one logical line: a row that does not continue the row above plus the
// soft-wrapped rows after it, joined without separator. Offsets count UTF-16 code units.
struct SearchLine {
    std::u16string lineAsString;
    // Where each row of the logical line starts in the text; the first is 0.
    std::vector<int64_t> lineOffsets;
    // Cells whose text takes more than one code unit (start, length), in text order: a
    // match must not begin or end inside one.
    std::vector<std::pair<int64_t, int64_t>> multiUnitCells;
    // Every code unit is ASCII.
    bool ascii = true;
    // (identity, generation) of each row and of the row after the line, when there is one:
    // the text is current while they are unchanged.
    std::vector<std::pair<uint64_t, uint64_t>> rowStamps;

    // True unless offset lies strictly inside a cell's text.
    [[nodiscard]] bool isCharacterBoundary(int64_t offset) const noexcept;
    // The cell text starting at offset is one ASCII character (offset inside the text).
    [[nodiscard]] bool isSingleUnitAt(int64_t offset) const noexcept;
};

// Code units a cell adds to its row's text, and the column width it steps over; the same
// rules build the text and map columns to offsets, so the two never disagree.
struct SearchCellText {
    // The cell's text, or empty for the skipped half of a wide character.
    static void append(const CellArena& arena, const BufferLine& line, int64_t column, std::u16string& out);
    [[nodiscard]] static int64_t units(const CellArena& arena, const BufferLine& line, int64_t column);
    // 2 for a wide character whose spacer follows, else 1.
    [[nodiscard]] static int64_t step(const CellArena& arena, const BufferLine& line, int64_t column);
};

// The texts of the active buffer's logical lines, built once and reused by later searches
// until the cache expires (15 s without a search) or the buffer's line count changes. An
// entry whose rows were rewritten or rotated away since it was built is rebuilt when used,
// so a search never reports a match in text that is no longer there. Used under the
// terminal's lock.
class SearchLineCache {
public:
    static constexpr double expirySeconds = 15;

    explicit SearchLineCache(Terminal& terminal);

    // Validates the cache at the start of a search.
    void touch();
    // Builds the logical line that starts at the row.
    [[nodiscard]] SearchLine logicalLine(int64_t row) const;
    // Ignored for a negative row, an absent cache or a row past its end.
    void store(SearchLine line, int64_t row);
    // The cached logical line at the row, built and stored when absent or out of date.
    [[nodiscard]] const SearchLine& line(int64_t row);
    // No entries, timestamp 0.
    void clear() noexcept;

    [[nodiscard]] Terminal& terminal() const noexcept { return terminal_; }
    [[nodiscard]] bool hasCache() const noexcept { return linesCache_.has_value(); }
    [[nodiscard]] double lastAccessTimestamp() const noexcept { return lastAccessTimestamp_; }
    // Logical lines built since creation (a measure of cache reuse).
    [[nodiscard]] int64_t builtLineCount() const noexcept { return builtLineCount_; }

    // Seconds since the reference date; tests replace it.
    std::function<double()> now;

private:
    [[nodiscard]] bool isCurrent(const SearchLine& line, int64_t row) const;

    Terminal& terminal_;
    // An entry without row offsets is absent (a built line has at least one).
    std::optional<std::vector<SearchLine>> linesCache_;
    double lastAccessTimestamp_ = 0;
    int64_t builtLineCount_ = 0;
    SearchLine scratch_;
};

} // namespace vorlith
