/*
 * Checks the search engine against small terminals fed with known text, comparing the exact start
 * cell and size of each match. A table covers matches within a single line; the tests after it
 * cover soft wraps, continuing from a selection, scrollback, reuse of cached lines and limits on
 * regex time. Expected matches are written as term, column, row and size in cells. Tests that
 * depend on an earlier search pass its term and selection as arguments instead of relying on
 * remembered state.
 */
#include "Vorlith/selection/search/tests/SearchTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlith {
namespace {

using testing::at;
using testing::caseless;
using testing::exact;
using testing::regex;
using testing::SearchFixture;
using testing::wholeWord;

using Found = std::optional<SearchResult>;

// One line of text fed to a fresh 20-column terminal, one forward search from the start.
struct LineCase {
    // Also used as the test's name suffix, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    std::string text;
    std::string term;
    SearchOptions options;
    Found expected;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name in
// failures instead of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class FirstMatchTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(FirstMatchTable, findsTheExactCells)
{
    const LineCase& c = GetParam();
    SearchFixture f(20, 5);
    f.feed(c.text);
    EXPECT_EQ(f.next(c.term, c.options), c.expected);
}

// Columns and sizes count cells, not characters: in wideCharactersBefore two wide characters fill
// columns 0 to 3, so "abc" starts at 4. In caselessFullFolding the sharp s matches "SS", so a
// six-letter term covers 7 cells. In combiningMarkNotSplit the first word is passed over because
// the accent shares a cell with its "e", and the match would end inside that cell. Literals are
// split after some hex escapes because a following letter from a to f, in either case, would be
// read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Search, FirstMatchTable,
    ::testing::Values(LineCase{"plain", "say hello there", "hello", exact(), at("hello", 4, 0, 5)},
                      LineCase{"caseSensitiveMisses", "say Hello there", "hello", exact(), std::nullopt},
                      LineCase{"caselessAscii", "say HeLLo there", "hello", caseless(), at("hello", 4, 0, 5)},
                      LineCase{"caselessNonAscii",
                               "x \xC3\x89"
                               "COLE",
                               "\xC3\xA9"
                               "cole",
                               caseless(),
                               at("\xC3\xA9"
                                  "cole",
                                  2, 0, 5)},
                      LineCase{"caselessFullFolding", "STRASSE",
                               "stra\xC3\x9F"
                               "e",
                               caseless(),
                               at("stra\xC3\x9F"
                                  "e",
                                  0, 0, 7)},
                      LineCase{"wideCharactersBefore",
                               "\xE4\xB8\xAD\xE6\x96\x87"
                               "abc",
                               "abc", exact(), at("abc", 4, 0, 3)},
                      LineCase{"wideCharacterMatched",
                               "a\xE4\xB8\xAD"
                               "b",
                               "\xE4\xB8\xAD"
                               "b",
                               exact(),
                               at("\xE4\xB8\xAD"
                                  "b",
                                  1, 0, 3)},
                      LineCase{"astralCharacter", "\xF0\x9F\x98\x80 ok", "ok", exact(), at("ok", 3, 0, 2)},
                      LineCase{"combiningMarkNotSplit", "cafe\xCC\x81 cafe", "cafe", exact(), at("cafe", 5, 0, 4)},
                      LineCase{"regexDigits", "id=12345;", "[0-9]+", regex(), at("12345", 3, 0, 5)},
                      LineCase{"regexCaseless", "ERROR: x", "error", regex(false), at("ERROR", 0, 0, 5)},
                      LineCase{"regexDoesNotCompile", "a(b", "(", regex(), std::nullopt},
                      LineCase{"regexOnlyEmptyMatches", "abc", "x*", regex(), std::nullopt},
                      LineCase{"regexSkipsEmptyMatches", "..xxx", "x*", regex(), at("xxx", 2, 0, 3)},
                      LineCase{"regexSplittingACharacterSkipped", "e\xCC\x81 e", "e", regex(), at("e", 2, 0, 1)},
                      LineCase{"wholeWordUnderscoreJoins", "cat_dog", "cat", wholeWord(), std::nullopt},
                      LineCase{"wholeWordHyphen", "cat-dog", "cat", wholeWord(), at("cat", 0, 0, 3)},
                      LineCase{"wholeWordParentheses", "(cat)", "cat", wholeWord(), at("cat", 1, 0, 3)},
                      LineCase{"wholeWordAtEnd", "the cat", "cat", wholeWord(), at("cat", 4, 0, 3)},
                      LineCase{"wholeWordSkipsInsideWord", "concatenate cat", "cat", wholeWord(), at("cat", 12, 0, 3)},
                      LineCase{"wholeWordNonAsciiLetterJoins",
                               "\xC3\xA9"
                               "cat cat",
                               "cat", wholeWord(), at("cat", 5, 0, 3)},
                      LineCase{"wholeWordOverlapping", "aaa aa", "aa", wholeWord(), at("aa", 4, 0, 2)},
                      LineCase{"wholeWordRegex", "cats cat", "ca.", SearchOptions{true, true, true},
                               at("cat", 5, 0, 3)},
                      LineCase{"emptyTerm", "abc", "", exact(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchEngine, matchesRunAcrossSoftWrapsButNotHardBreaks)
{
    SearchFixture f(10, 5);
    f.feed("0123456789abcdef\r\nXY\r\nZ");
    // Row 0 "0123456789", row 1 "abcdef" (continues row 0), row 2 "XY", row 3 "Z".
    EXPECT_EQ(f.next("89ab", exact()), at("89ab", 8, 0, 4)) << "the size counts cells on both rows";
    EXPECT_EQ(f.next("0123456789abcdef", exact()), at("0123456789abcdef", 0, 0, 16));
    // The letters of these two terms are neighbours only across a hard line break, so no logical
    // line contains them.
    EXPECT_EQ(f.next("fX", exact()), std::nullopt);
    EXPECT_EQ(f.next("YZ", exact()), std::nullopt);
    EXPECT_EQ(f.next("9a", regex()), at("9a", 9, 0, 2));
    // A match that ends exactly at the end of a row ends at column 0 of the next.
    EXPECT_EQ(f.next("6789", exact()), at("6789", 6, 0, 4));
}

TEST(SearchEngine, wideCharacterPushedToTheNextRowLeavesNoGap)
{
    // Five columns leave one cell after "abcd", too few for the wide character. That empty cell
    // must add nothing to the joined text, or the term would not match, yet the size still counts
    // it: from column 3 of row 0 to column 2 of row 1 is 2 - 3 + 5 = 4.
    SearchFixture f(5, 4);
    f.feed("abcd\xE4\xB8\xAD"
           "ef");
    // "abcd" and an empty last cell on row 0; the wide character starts row 1.
    EXPECT_EQ(f.next("d\xE4\xB8\xAD", exact()), at("d\xE4\xB8\xAD", 3, 0, 4));
    EXPECT_EQ(f.next("\xE4\xB8\xAD"
                     "e",
                     exact()),
              at("\xE4\xB8\xAD"
                 "e",
                 0, 1, 3));
}

TEST(SearchEngine, findNextMovesOnWithTheSameTermAndStaysWhileTyping)
{
    SearchFixture f(20, 5);
    f.feed("foo bar foo\r\nfoobar\r\n");
    auto first = f.next("foo", exact());
    ASSERT_EQ(first, at("foo", 0, 0, 3));
    const SearchSelection firstSel{{0, 0}, {3, 0}};
    // The repeated term continues from the selection's end at column 3, so the match at 0 is not
    // returned again.
    EXPECT_EQ(f.next("foo", exact(), "foo", firstSel), at("foo", 8, 0, 3));
    EXPECT_EQ(f.next("foo", exact(), "foo", SearchSelection{{8, 0}, {11, 0}}), at("foo", 0, 1, 3));
    EXPECT_EQ(f.next("foo", exact(), "foo", SearchSelection{{0, 1}, {3, 1}}), at("foo", 0, 0, 3))
        << "past the last match it wraps to the first";
    // A longer term typed on: still matches in place.
    EXPECT_EQ(f.next("foo ", exact(), "foo", firstSel), at("foo ", 0, 0, 4));
    // Row 0 has no "foob", so the longer term cannot stay in place and moves on to the next row.
    EXPECT_EQ(f.next("foob", exact(), "foo", firstSel), at("foob", 0, 1, 4));
    // A selection made by the user: same term continues from its end, a new one from its start.
    const SearchSelection user{{4, 0}, {9, 0}};
    // The selection ends at column 9, inside the "foo" that starts at 8, so that match is passed
    // over and the one on row 1 is found.
    EXPECT_EQ(f.next("foo", exact(), "foo", user), at("foo", 0, 1, 3));
    EXPECT_EQ(f.next("bar", exact(), "foo", user), at("bar", 4, 0, 3));
}

TEST(SearchEngine, findPreviousReturnsTheNearestEarlierMatchAndWraps)
{
    SearchFixture f(20, 5);
    f.feed("ab ab\r\nxx ab\r\n");
    EXPECT_EQ(f.previous("ab", exact()), at("ab", 3, 1, 2)) << "without a selection: the last match";
    EXPECT_EQ(f.previous("ab", exact(), "ab", SearchSelection{{3, 1}, {5, 1}}), at("ab", 3, 0, 2));
    EXPECT_EQ(f.previous("ab", exact(), "ab", SearchSelection{{3, 0}, {5, 0}}), at("ab", 0, 0, 2));
    EXPECT_EQ(f.previous("ab", exact(), "ab", SearchSelection{{0, 0}, {2, 0}}), at("ab", 3, 1, 2))
        << "from the first match it wraps to the last";
    EXPECT_EQ(f.previous("b a", exact(), "ab", SearchSelection{{0, 0}, {2, 0}}), at("b a", 1, 0, 3))
        << "a new term is first tried in place";
    // The pattern differs from the previous term, so the selected match itself may be returned;
    // the call after it repeats the pattern and therefore steps back to the match before.
    EXPECT_EQ(f.previous("[a-z]b", regex(), "ab", SearchSelection{{3, 1}, {5, 1}}), at("ab", 3, 1, 2));
    EXPECT_EQ(f.previous("[a-z]b", regex(), "[a-z]b", SearchSelection{{3, 1}, {5, 1}}), at("ab", 3, 0, 2));
}

TEST(SearchEngine, findPreviousAcrossWrappedRowsSearchesTheWholeLogicalLine)
{
    SearchFixture f(10, 5);
    f.feed("key 1 ....key 2 ..\r\n");
    // Row 0 "key 1 ....", row 1 "key 2 .." (a continuation).
    EXPECT_EQ(f.previous("key", exact()), at("key", 0, 1, 3));
    // The selection starts at column 0 of the continuation row, so the earlier match is in the
    // same logical line but on the row above.
    EXPECT_EQ(f.previous("key", exact(), "key", SearchSelection{{0, 1}, {3, 1}}), at("key", 0, 0, 3));
    EXPECT_EQ(f.previous("y 2", exact()), at("y 2", 2, 1, 3));
}

TEST(SearchEngine, theOnlyMatchIsFoundAgainInBothDirections)
{
    SearchFixture f(20, 5);
    f.feed("\r\n\r\n  unique\r\n");
    // The selection covers the only match, so each direction has to go round the whole buffer and
    // accept the match it started from.
    const SearchSelection sel{{2, 2}, {8, 2}};
    EXPECT_EQ(f.next("unique", exact(), "unique", sel), at("unique", 2, 2, 6));
    EXPECT_EQ(f.previous("unique", exact(), "unique", sel), at("unique", 2, 2, 6));
}

TEST(SearchEngine, searchesIntoTheScrollback)
{
    // The scrollback of 100 rows holds all the lines, so none is dropped and each line's number is
    // also its buffer row.
    SearchFixture f(20, 5, 100);
    for (int i = 0; i < 40; ++i)
        f.feed("line " + std::to_string(i) + "\r\n");
    // 40 lines and the cursor row: rows 0-39 hold "line 0".."line 39".
    EXPECT_EQ(f.next("line 7", wholeWord()), at("line 7", 0, 7, 6));
    EXPECT_EQ(f.previous("line 1", wholeWord()), at("line 1", 0, 1, 6));
    const auto all = f.all("line 3", exact());
    std::vector<int64_t> rows;
    for (const auto& r : all)
        rows.push_back(r.row);
    EXPECT_EQ(rows, (std::vector<int64_t>{3, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}));
}

TEST(SearchEngine, allMatchesInBufferOrderUpToTheLimit)
{
    SearchFixture f(20, 5);
    f.feed("x.x.x\r\nx\r\nyyx");
    const auto three = f.all("x", exact(), 3);
    EXPECT_EQ(three, (std::vector<SearchResult>{at("x", 0, 0, 1), at("x", 2, 0, 1), at("x", 4, 0, 1)}));
    // Three matches on row 0 and one on each of the next two rows; a limit above the total returns
    // just those.
    EXPECT_EQ(f.all("x", exact(), 10).size(), 5u);
    // A limit of 0 means no matches, not an unlimited number.
    EXPECT_TRUE(f.all("x", exact(), 0).empty());
    EXPECT_TRUE(f.all("", exact(), 10).empty());
    EXPECT_EQ(f.all("xx*", regex(), 10).size(), 5u) << "matches do not overlap";
    EXPECT_EQ(f.all("aa", exact(), 10).size(), 0u);
}

TEST(SearchEngine, aPatternThatDoesNotCompileIsNotCompiledAgain)
{
    SearchFixture f(20, 5);
    f.feed("abc");
    EXPECT_EQ(f.next("a[", regex()), std::nullopt);
    EXPECT_EQ(f.next("a[", regex()), std::nullopt);
    // A failed attempt counts as a compile, so 1 shows that the second search reused the
    // remembered failure.
    EXPECT_EQ(f.engine.regexCompileCount(), 1);
    EXPECT_EQ(f.next("a[", regex(false)), std::nullopt) << "another case setting compiles again";
    EXPECT_EQ(f.engine.regexCompileCount(), 2);
    EXPECT_EQ(f.next("b.", regex(false)), at("bc", 1, 0, 2));
    EXPECT_EQ(f.next("b.", regex(false)), at("bc", 1, 0, 2));
    // Two attempts for "a[", one per case setting, and a single one for the two searches for "b.".
    EXPECT_EQ(f.engine.regexCompileCount(), 3);
}

TEST(SearchEngine, lineCacheFollowsTheLineCountAndExpires)
{
    SearchFixture f(20, 3, 2); // the ring holds 5 rows
    // Five lines fill the ring exactly, so the next line drops the oldest.
    f.feed("one\r\ntwo\r\nthree\r\nfour\r\nfive");
    EXPECT_EQ(f.next("absent", exact()), std::nullopt);
    const int64_t built = f.cache.builtLineCount();
    // A search that finds nothing has to read the whole buffer, so the count equals the number of
    // logical lines.
    EXPECT_EQ(built, 5);
    EXPECT_EQ(f.next("five", exact()), at("five", 0, 4, 4));
    EXPECT_EQ(f.cache.builtLineCount(), built) << "the second search reuses the lines";

    // The ring is full: new output rotates it without changing the line count.
    f.feed("\r\nsix");
    f.clock += 5;
    EXPECT_EQ(f.next("six", exact()), at("six", 0, 4, 3)) << "rows rotated under the cache are rebuilt";
    EXPECT_EQ(f.next("one", exact()), std::nullopt);
    const int64_t rebuilt = f.cache.builtLineCount();
    // After the rotation row 0 holds "two" and row 4 holds "six", so each of the five entries was
    // out of date. The search for "six" rebuilt them and the search for "one" reused them.
    EXPECT_EQ(rebuilt, built + 5);
    f.clock += 5;
    EXPECT_EQ(f.next("absent", exact()), std::nullopt);
    EXPECT_EQ(f.cache.builtLineCount(), rebuilt) << "unchanged rows are reused";
    // Exactly the expiry time after the last search already counts as expired. The two 5 s steps
    // before it were too short to empty the cache.
    f.clock += SearchLineCache::expirySeconds;
    EXPECT_EQ(f.next("absent", exact()), std::nullopt);
    EXPECT_EQ(f.cache.builtLineCount(), rebuilt + 5) << "15 s without a search empties the cache";
}

TEST(SearchEngine, editsThatChangeTheLineCountRebuildTheCache)
{
    SearchFixture f(20, 3, 50);
    f.feed("alpha\r\nbeta");
    // This miss caches the existing lines, so the next search succeeds only if the cache notices
    // the added rows.
    EXPECT_EQ(f.next("gamma", exact()), std::nullopt);
    f.feed("\r\ngamma\r\ndelta\r\n");
    EXPECT_EQ(f.next("gamma", exact()), at("gamma", 0, 2, 5));
    // Rewriting a row in place, and a row that starts to continue the line above it.
    f.feed("\x1b[1;1Hzeta ");
    // Cursor addresses count from the top of the screen, which is buffer row yBase. Five lines in
    // a 3-row terminal make that row 2, where "gamma" stood; the space after "zeta" overwrites its
    // last letter.
    const int64_t row = f.locked([&] { return f.terminal.buffer().yBase(); });
    EXPECT_EQ(f.next("zeta", exact()), at("zeta", 0, row, 4));
    EXPECT_EQ(f.next("gamma", exact()), std::nullopt);
    EXPECT_EQ(f.next("delta", exact()), at("delta", 0, row + 1, 5));
    f.feed("\x1b[3;1H12345678901234567890wrap");
    EXPECT_EQ(f.next("90wr", exact()), at("90wr", 18, row + 2, 4)) << "the line grew a continuation row";
}

TEST(SearchEngine, orphanedContinuationRowsAreNeverMatched)
{
    SearchFixture f(10, 2, 1); // the ring holds 3 rows
    // Thirty letters fill three rows and "c" needs a fourth, so the ring drops the first row. Rows
    // 0 and 1 are then continuations of a line whose start is gone, and "c" on row 2 is the only
    // row that starts a logical line.
    f.feed("aaaaaaaaaaaaaaaaaaaabbbbbbbbbb\r\nc");
    // The logical line "a…ab…b" took three rows; its first has been dropped since.
    const bool orphan = f.locked([&] { return f.terminal.buffer().ensureLine(0).isWrapped(); });
    ASSERT_TRUE(orphan);
    EXPECT_EQ(f.next("bbb", exact()), std::nullopt);
    EXPECT_EQ(f.previous("bbb", exact()), std::nullopt);
    EXPECT_TRUE(f.all("b", exact()).empty());
    EXPECT_EQ(f.next("c", exact()), at("c", 0, 2, 1));
}

TEST(SearchEngine, columnAndOffsetMappingsAgreeOnWideCharacters)
{
    SearchFixture f(10, 3);
    f.feed("a\xE4\xB8\xAD"
           "bcdefghijk"); // a, wide, b..h on row 0; i j k on row 1
    f.locked([&] {
        // The mappings are called directly here, so the test itself takes the lock and validates
        // the cache as a search would at its start.
        f.cache.touch();
        EXPECT_EQ(f.engine.characterOffset(0, 0), 0);
        EXPECT_EQ(f.engine.characterOffset(0, 1), 1);
        EXPECT_EQ(f.engine.characterOffset(0, 2), 2) << "the middle of a wide character counts it as before";
        EXPECT_EQ(f.engine.characterOffset(0, 3), 2);
        // Ten cells hold only nine characters because of the wide one. Column 10 is the position
        // just past row 0, the same place in the text as column 0 of row 1, and columns far past
        // the end stop at the text's length of 12.
        EXPECT_EQ(f.engine.characterOffset(0, 10), 9);
        EXPECT_EQ(f.engine.characterOffset(0, 11), 10);
        EXPECT_EQ(f.engine.characterOffset(0, 99), 12);
        EXPECT_EQ(f.engine.column(0, 1, false), 1);
        // Offset 2 is "b", which stands at column 3 because the wide character before it takes
        // columns 1 and 2.
        EXPECT_EQ(f.engine.column(0, 2, false), 3);
        EXPECT_EQ(f.engine.column(0, 2, true), 3);
        EXPECT_EQ(f.engine.column(0, 0, true), 0);
        // A row before or after the buffer gives column 0 instead of reading outside it.
        EXPECT_EQ(f.engine.column(-1, 3, true), 0);
        EXPECT_EQ(f.engine.column(99, 3, true), 0);
    });
}

TEST(SearchEngine, aLongLineIsSearchedWholeAndAPathologicalPatternComesBackBounded)
{
    SearchFixture f(80, 10, 2000);
    std::string line(64 * 1024, 'a');
    line += "NEEDLE";
    f.feed(line);
    // 65,542 characters: 820 rows of 80, the match on the last.
    EXPECT_EQ(f.next("needle", caseless()), at("needle", 65536 % 80, 65536 / 80, 6));
    // The match takes in the whole run of 65,536 letters and the "N" after it, so its size spans
    // 820 rows.
    EXPECT_EQ(f.next("a+N", regex()), at(line.substr(0, 65537), 0, 0, 65537));
    EXPECT_FALSE(f.engine.lastSearchIncomplete());

    // Catastrophic backtracking: ICU's time limit stops each attempt.
    EXPECT_EQ(f.next("(a+)+b", regex()), std::nullopt);
    // The flag separates a search that was cut short from a true miss, as both return no result.
    EXPECT_TRUE(f.engine.lastSearchIncomplete());
    EXPECT_TRUE(f.all("(a|aa)+$x", regex(), 10).empty());
    EXPECT_TRUE(f.engine.lastSearchIncomplete());

    // The call's own budget ends a search that has many such lines to give up on.
    for (int i = 0; i < 4; ++i)
        f.feed("\r\n" + std::string(4000, 'a'));
    // The four added lines take 50 rows each. About 1,020 rows in all still fit in the ring, so
    // the first line keeps its place and the last check can expect the same row as before.
    f.engine.setTimeBudget(std::chrono::milliseconds(1));
    EXPECT_EQ(f.previous("(a+)+b", regex()), std::nullopt);
    EXPECT_TRUE(f.engine.lastSearchIncomplete());
    f.engine.setTimeBudget(SearchEngine::defaultTimeBudget);
    // With the default budget back, a plain search finishes and the incomplete flag from the
    // search before it is gone.
    EXPECT_EQ(f.next("NEEDLE", exact()), at("NEEDLE", 65536 % 80, 65536 / 80, 6));
    EXPECT_FALSE(f.engine.lastSearchIncomplete());
}

} // namespace
} // namespace vorlith
