#pragma once

#include "Vorlith/selection/search/SearchLineCache.h"
#include "Vorlith/selection/search/SearchTypes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct URegularExpression;

namespace vorlith {

class Terminal;

// Finds text in the active buffer, screen and scrollback alike, one logical line at a time:
// plain text (case-sensitive or not, ICU case folding), whole words, or an ICU regular
// expression. Matches never cross a hard line break. Every call is made with the terminal's
// lock held; each one is bounded by a time budget so that a pathological line or pattern
// cannot hold that lock for long.
class SearchEngine {
public:
    // ICU's own limit for one match attempt, in its steps of work (about a millisecond each).
    static constexpr int32_t regexTimeLimit = 200;
    // Text beyond this many code units of one logical line is not given to a regular expression.
    static constexpr int64_t maximumRegexInputLength = int64_t{1} << 20;
    static constexpr std::chrono::milliseconds defaultTimeBudget{1500};

    SearchEngine(Terminal& terminal, SearchLineCache& lineCache);
    ~SearchEngine();
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;

    [[nodiscard]] std::optional<SearchResult> findNext(std::string_view term, const SearchOptions& options,
                                                       const std::optional<std::string>& previousTerm,
                                                       const std::optional<SearchSelection>& previousSelection);
    [[nodiscard]] std::optional<SearchResult> findPrevious(std::string_view term, const SearchOptions& options,
                                                           const std::optional<std::string>& previousTerm,
                                                           const std::optional<SearchSelection>& previousSelection);
    // Non-overlapping matches in buffer order, at most limit of them.
    [[nodiscard]] std::vector<SearchResult> allMatches(std::string_view term, const SearchOptions& options,
                                                       int64_t limit);

    // One match in a text: start offset and length, in code units.
    struct Match {
        int64_t start = 0;
        int64_t length = 0;
    };
    // The logical line from a position (which it may move), forward or backward.
    [[nodiscard]] std::optional<SearchResult> findInLine(std::string_view term, const SearchOptions& options,
                                                         Position& position, bool backward);
    // Forward over [start, end of text) or backward over [0, start).
    [[nodiscard]] std::optional<Match> match(const SearchLine& line, std::u16string_view term, std::string_view rawTerm,
                                             const SearchOptions& options, int64_t start, bool backward);
    // Column counted across the logical line that starts at row -> offset in its text.
    [[nodiscard]] int64_t characterOffset(int64_t row, int64_t column);
    // Offset within one row's text -> column.
    [[nodiscard]] int64_t column(int64_t row, int64_t characterOffset, bool isEnd);

    [[nodiscard]] static bool isNonWordCharacter(char16_t c) noexcept;

    // The budget every find or all-matches call gets; past it the call gives up.
    void setTimeBudget(std::chrono::milliseconds budget) noexcept { timeBudget_ = budget; }
    // The last call gave up on some text (a line past ICU's time limit, or the call past its
    // budget): its answer covers only what it searched.
    [[nodiscard]] bool lastSearchIncomplete() const noexcept { return timedOut_ || incomplete_; }
    // Regular expressions compiled since creation (the one-entry cache at work).
    [[nodiscard]] int64_t regexCompileCount() const noexcept { return regexCompileCount_; }

private:
    struct RegexDeleter {
        void operator()(URegularExpression* re) const noexcept;
    };
    using Regex = std::unique_ptr<URegularExpression, RegexDeleter>;
    struct CompiledRegex {
        std::string pattern;
        bool caseSensitive = false;
        bool literal = false;
        Regex regex;
    };

    URegularExpression* compiled(std::optional<CompiledRegex>& slot, std::string_view pattern, bool caseSensitive,
                                 bool literal);
    [[nodiscard]] bool isWordBounded(const SearchLine& line, int64_t start, int64_t length) const;
    [[nodiscard]] bool acceptable(const SearchLine& line, const SearchOptions& options, int64_t start,
                                  int64_t length) const;
    [[nodiscard]] std::optional<Match> matchRegex(const SearchLine& line, URegularExpression* re,
                                                  const SearchOptions& options, int64_t start, bool backward);
    [[nodiscard]] std::optional<Match> matchPlain(const SearchLine& line, std::u16string_view term,
                                                  std::string_view rawTerm, const SearchOptions& options, int64_t start,
                                                  bool backward);
    // The first candidate of a literal in [from, to), or none.
    [[nodiscard]] std::optional<Match> nextCandidate(const SearchLine& line, std::u16string_view term,
                                                     URegularExpression* folded, int64_t from, int64_t to);
    [[nodiscard]] SearchResult resultFor(const SearchLine& line, int64_t firstRow, const Match& m,
                                         std::string_view term, const SearchOptions& options) const;
    void setTerm(std::string_view term);
    void beginCall();
    [[nodiscard]] bool outOfTime();
    bool prepareRegex(URegularExpression* re, const SearchLine& line);

    static signed char matchCallback(const void* context, int32_t steps);

    Terminal& terminal_;
    SearchLineCache& lineCache_;
    std::array<bool, 128> nonWordCharacters_{};
    std::optional<CompiledRegex> compiledRegex_;
    std::optional<CompiledRegex> compiledLiteral_;
    // The term of the current call, and in UTF-16.
    std::string termUtf8_;
    std::u16string term16_;
    std::chrono::milliseconds timeBudget_ = defaultTimeBudget;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
    bool incomplete_ = false;
    int64_t regexCompileCount_ = 0;
    uint32_t callsSinceClockCheck_ = 0;
};

} // namespace vorlith
