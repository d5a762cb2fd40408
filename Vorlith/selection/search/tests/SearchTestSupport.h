/*
 * Gives search tests a terminal with an engine over it and short ways to write options and
 * expected results. SearchFixture feeds text and runs searches, taking the terminal's lock around
 * each, with a clock that moves when the test changes it. The free functions build the option sets
 * and the expected SearchResult, and PrintTo makes a failed comparison readable.
 */
#pragma once

#include "Vorlith/selection/search/SearchEngine.h"
#include "Vorlith/selection/search/SearchLineCache.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorlith::testing {

// A real terminal fed bytes, with a line cache and an engine over it and a clock the test moves.
struct SearchFixture {
    HostedTerminal hosted;
    Terminal& terminal = hosted.terminal;
    // The engine takes the cache by name, so the cache has to stay declared before it.
    SearchLineCache cache{terminal};
    SearchEngine engine{terminal, cache};
    double clock = 1000;

    explicit SearchFixture(int64_t cols = 20, int64_t rows = 5, int64_t scrollback = 100)
        : hosted(smallOptions(cols, rows, scrollback))
    {
        // The lambda reads clock through this, so the fixture must stay where it was built; in a
        // copy the cache would still follow the first object's clock.
        cache.now = [this] { return clock; };
    }

    void feed(std::string_view text)
    {
        terminal.terminalLock.withLock([&] { terminal.feedText(text); });
    }

    // decltype(auto) passes the body's result through unchanged, references included.
    template <typename Body>
    decltype(auto) locked(Body&& body)
    {
        return terminal.terminalLock.withLock(std::forward<Body>(body));
    }

    // The earlier term and selection come from the caller, so a test can stage any history without
    // running the searches before it.
    std::optional<SearchResult> next(std::string_view term, SearchOptions options = {},
                                     std::optional<std::string> previousTerm = std::nullopt,
                                     std::optional<SearchSelection> previous = std::nullopt)
    {
        return locked([&] { return engine.findNext(term, options, previousTerm, previous); });
    }

    std::optional<SearchResult> previous(std::string_view term, SearchOptions options = {},
                                         std::optional<std::string> previousTerm = std::nullopt,
                                         std::optional<SearchSelection> previous = std::nullopt)
    {
        return locked([&] { return engine.findPrevious(term, options, previousTerm, previous); });
    }

    std::vector<SearchResult> all(std::string_view term, SearchOptions options = {}, int64_t limit = 1000)
    {
        return locked([&] { return engine.allMatches(term, options, limit); });
    }
};

// The flags are, in order, case sensitivity, regular expression and whole word.
inline SearchOptions exact() { return {true, false, false}; }
inline SearchOptions caseless() { return {false, false, false}; }
inline SearchOptions regex(bool caseSensitive = true) { return {caseSensitive, true, false}; }
inline SearchOptions wholeWord(bool caseSensitive = true) { return {caseSensitive, false, true}; }

inline SearchResult at(std::string term, int64_t col, int64_t row, int64_t size)
{
    return {std::move(term), col, row, size};
}

} // namespace vorlith::testing

namespace vorlith {
// GoogleTest finds this through the namespace of the argument's type, so it has to stand in
// vorlith and not in vorlith::testing.
inline void PrintTo(const SearchResult& r, std::ostream* os)
{
    *os << "{\"" << r.term << "\" col " << r.col << " row " << r.row << " size " << r.size << "}";
}
} // namespace vorlith
