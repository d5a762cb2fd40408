/*
 * Checks how a cell position is resolved to a link. Explicit links come from OSC 8 and are found
 * through the code stored in the cells; implicit ones are recognised in the text of the logical
 * line around the cell. link() combines both and accepts screen or buffer positions. For implicit
 * links, rows are first joined over soft wraps and over hard breaks near the right edge, and the
 * match is then mapped back to column ranges per row.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::smallOptions;
using RowRange = LinkMatch::RowRange;

// The payload is the part after "8;": parameters, a semicolon, then the target. A lone ";" has an
// empty target and closes the link.
std::string linkOpen(std::string_view payload) { return "\x1b]8;" + std::string(payload) + "\x1b\\"; }

std::string implicitText(Terminal& t, int64_t col, int64_t row)
{
    const auto match = t.implicitLink(col, row);
    return match ? match->text : "<none>";
}

TEST(TerminalLinkLookup, explicitLinkCoversTheRunOfCellsWithItsAtom)
{
    Terminal t({}, smallOptions(20, 3));
    // "here" fills columns 3 to 6 and the wide character 7 and 8, so the half-open range is 3 to 9
    // and column 9 is already outside.
    feed(t, "go " + linkOpen("id=1;https://example.com/x") + "here\xE6\x97\xA5" + linkOpen(";") + " now");
    for (const int64_t col : {3, 6, 7, 8}) { // 8 is the right half of the wide character
        const auto match = t.explicitLink(col, 0);
        ASSERT_TRUE(match) << col;
        EXPECT_EQ(match->text, "https://example.com/x");
        EXPECT_TRUE(match->isExplicit);
        EXPECT_EQ(match->range, (ColumnRange{3, 9}));
        EXPECT_EQ(match->rowRanges, (std::vector<RowRange>{{0, {3, 9}}}));
    }
    EXPECT_FALSE(t.explicitLink(2, 0));
    EXPECT_FALSE(t.explicitLink(9, 0));
    EXPECT_FALSE(t.explicitLink(0, 99)); // outside the ring

    // The cells keep their link codes; the lookup itself has to honour the option.
    TerminalInternals::options(t).enableOsc8Hyperlinks = false;
    EXPECT_FALSE(t.explicitLink(3, 0));
}

TEST(TerminalLinkLookup, explicitPayloadWithoutSemicolonIsNoLink)
{
    Terminal t({}, smallOptions(20, 3));
    feed(t, linkOpen("abc") + "xy");
    // The cell does carry a code, so the missing link below comes from reading the payload, not
    // from lost cell data.
    EXPECT_NE(t.hyperlinkCode(0, 0, t.buffer()), std::nullopt);
    EXPECT_FALSE(t.explicitLink(0, 0));
}

TEST(TerminalLinkLookup, linkPrefersExplicitAndAddsImplicitOnRequest)
{
    Terminal t({}, smallOptions(40, 3));
    feed(t, linkOpen(";https://explicit.example") + "https://shown.example" + linkOpen(";")
                + "\r\nsee https://implicit.example/a");
    using Location = LinkLookupLocation;
    EXPECT_EQ(t.link(Location::buffer({5, 0}), LinkLookupMode::explicitOnly), "https://explicit.example");
    EXPECT_EQ(t.link(Location::buffer({8, 1}), LinkLookupMode::explicitOnly), std::nullopt);
    EXPECT_EQ(t.link(Location::screen({8, 1}), LinkLookupMode::explicitAndImplicit), "https://implicit.example/a");
    EXPECT_EQ(t.link(Location::buffer({-5, 1}), LinkLookupMode::explicitAndImplicit), std::nullopt); // col 0: "see"
    EXPECT_EQ(t.link(Location::buffer({500, 0}), LinkLookupMode::explicitOnly), std::nullopt);
}

TEST(TerminalLinkLookup, screenLocationsCountFromTheViewport)
{
    Terminal t({}, smallOptions(30, 2));
    feed(t, "https://top.example\r\nline\r\nhttps://bottom.example");
    // Three lines on two rows scroll by one, so screen row 1 is buffer row 2, while buffer row 0
    // is still reachable in the scrollback.
    ASSERT_EQ(t.buffer().yDisp(), 1);
    EXPECT_EQ(t.link(LinkLookupLocation::screen({3, 1}), LinkLookupMode::explicitAndImplicit),
              "https://bottom.example");
    EXPECT_EQ(t.link(LinkLookupLocation::buffer({3, 0}), LinkLookupMode::explicitAndImplicit), "https://top.example");
}

TEST(TerminalLinkLookup, implicitLinksAreRecognisedInTheText)
{
    struct Case {
        const char* line;
        int64_t col;
        const char* link;
    };
    const std::vector<Case> cases{
        {"see https://example.com/path. ok", 8, "https://example.com/path"},
        {"see https://example.com/path. ok", 28, "<none>"}, // the closing full stop
        {"see https://example.com/path. ok", 1, "<none>"},
        {"ip http://[::1]:8080/x y", 6, "http://[::1]:8080/x"},
        {"open ./build/out.log now", 7, "./build/out.log"},
        {"file ~/notes/todo.md", 9, "~/notes/todo.md"},
        {"cat $HOME/file.txt", 5, "$HOME/file.txt"},
        {"x /usr/bin", 4, "/usr/bin"},
        {"src/main.cpp:12", 2, "src/main.cpp:12"},
        {"a//b", 2, "<none>"},
        {"mailto:me@example.com,", 3, "mailto:me@example.com"},
        {"trailing   ", 9, "<none>"}, // blank tail
    };
    for (const auto& c : cases) {
        Terminal t({}, smallOptions(40, 3));
        feed(t, c.line);
        EXPECT_EQ(implicitText(t, c.col, 0), c.link) << c.line << " @" << c.col;
    }
}

TEST(TerminalLinkLookup, matchesStartingAfterADollarSignAreSkipped)
{
    Terminal t({}, smallOptions(40, 3));
    // The text after the dollar sign would match as a URL on its own; the character before the
    // match rules it out.
    feed(t, "x$https://example.com");
    EXPECT_EQ(implicitText(t, 6, 0), "<none>");
}

TEST(TerminalLinkLookup, softWrappedUrlIsOneLinkOverAllItsRows)
{
    Terminal t({}, smallOptions(10, 5));
    feed(t, "https://abcdefghijklmnopqrstu x"); // 29 URL characters: three rows
    const auto match = t.implicitLink(4, 1);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->text, "https://abcdefghijklmnopqrstu");
    EXPECT_FALSE(match->isExplicit);
    EXPECT_EQ(match->row, 1);
    // `range` covers only the queried row, while `rowRanges` lists all three: 10 + 10 + 9 = 29
    // cells.
    EXPECT_EQ(match->range, (ColumnRange{0, 10}));
    EXPECT_EQ(match->rowRanges, (std::vector<RowRange>{{0, {0, 10}}, {1, {0, 10}}, {2, {0, 9}}}));
}

TEST(TerminalLinkLookup, wideCharactersMapBackToTheirCells)
{
    Terminal t({}, smallOptions(30, 3));
    // The first wide character takes columns 0 and 1 and the URL starts at 3. Its 20 ASCII
    // characters end at column 22, and the two wide ones take 23-24 and 25-26, which puts the
    // exclusive end at 27.
    feed(t, "\xE6\x97\xA5 https://example.com/\xE6\x97\xA5\xE6\x9C\xAC x");
    const auto match = t.implicitLink(24, 0); // right half of the last wide character
    ASSERT_TRUE(match);
    EXPECT_EQ(match->text, "https://example.com/\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(match->range, (ColumnRange{3, 27}));
}

TEST(TerminalLinkLookup, handBrokenUrlIsJoinedOnlyNearTheRightEdge)
{
    // 20 columns: a break within 20 / 5 = 4 columns of the edge joins.
    Terminal near({}, smallOptions(20, 4));
    // Three cells of "go " and 17 of the URL fill all 20 columns, so the hard line break sits
    // right at the edge. The "m" that opens the next row completes ".com" in the joined text.
    feed(near, "go https://exampl.co\r\nm/path/x.html\r\n");
    EXPECT_TRUE(near.rowContinuesHeuristically(0, 1, near.buffer()));
    const auto joined = near.implicitLink(2, 1);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->text, "https://exampl.com/path/x.html");
    EXPECT_EQ(joined->rowRanges, (std::vector<RowRange>{{0, {3, 20}}, {1, {0, 13}}}));
    EXPECT_EQ(near.joinedRowRange(1, near.buffer()), (std::pair<int64_t, int64_t>{0, 1}));

    Terminal far({}, smallOptions(20, 4));
    // The text ends at column 12 and leaves seven blank columns, more than the four allowed.
    feed(far, "https://ex.co\r\nm/path/x.html\r\n");
    EXPECT_FALSE(far.rowContinuesHeuristically(0, 1, far.buffer()));
    EXPECT_EQ(implicitText(far, 2, 0), "https://ex.co");
    EXPECT_FALSE(far.joinedRowRange(1, far.buffer()));

    // A character outside the URL set at the break does not join either.
    Terminal quoted({}, smallOptions(20, 4));
    feed(quoted, "go https://example.\"\r\nm/path\r\n");
    EXPECT_FALSE(quoted.rowContinuesHeuristically(0, 1, quoted.buffer()));
}

TEST(TerminalLinkLookup, narrowScreensJoinWithinTwoColumns)
{
    Terminal t({}, smallOptions(8, 4));
    // Here 8 / 5 gives only 1. The text ends at column 6, column 7 stays blank, and the rows still
    // join, even when the lookup starts from the second one.
    feed(t, "a/b.c/d\r\ne/f\r\n"); // ends one column from the edge
    EXPECT_TRUE(t.rowContinuesHeuristically(0, 1, t.buffer()));
    EXPECT_EQ(implicitText(t, 1, 1), "a/b.c/de/f");
}

TEST(TerminalLinkLookup, rowEdgesSkipBlanksAndWhitespace)
{
    Terminal t({}, smallOptions(20, 3));
    feed(t, "  ab c \x1b[2;1H");
    const auto edges = t.rowEdges(0, t.buffer());
    ASSERT_TRUE(edges);
    EXPECT_EQ(edges->firstColumn, 2);
    EXPECT_EQ(edges->firstCharacter, "a");
    EXPECT_EQ(edges->lastColumn, 5);
    EXPECT_EQ(edges->lastCharacter, "c");
    EXPECT_FALSE(t.rowEdges(1, t.buffer()));
}

TEST(TerminalLinkLookup, longWrappedLinksWithinTheBoundAreFoundWhole)
{
    Terminal t({}, smallOptions(80, 24, 100));
    std::string url = "https://example.com/";
    while (url.size() < 1500)
        url += "segment/";
    std::string path = "/var/log";
    while (path.size() < 1500)
        path += "/dir.d";
    // The URL is 20 + 185 * 8 = 1500 characters and the path 8 + 249 * 6 = 1502. With the "x " and
    // " y" around them each line wraps to 19 rows, so row 10 lies in the first and row 30 in the
    // second.
    feed(t, "x " + url + " y\r\n" + "x " + path + " y");
    ASSERT_EQ(t.buffer().lines().count(), 38); // nothing scrolled out
    EXPECT_EQ(implicitText(t, 40, 10), url);   // absolute rows
    EXPECT_EQ(implicitText(t, 40, 30), path);
}

TEST(TerminalLinkLookup, veryLongWrappedLinesAreSearchedWithinABound)
{
    const int64_t cols = 80;
    Terminal t({}, smallOptions(cols, 24, 1000));
    std::string text = "/";
    for (int i = 0; i < 600; ++i)
        text += "aa aa.a";
    feed(t, text);
    // The 4201 characters wrap to 53 rows, giving yBase 29 and y 23. Row 29 + 11 = 40 has wrapped
    // text on both sides, so the search has to be cut in both directions.
    const int64_t row = t.buffer().yBase() + t.buffer().y() / 2;
    const auto found = t.implicitLinkText(5, row, t.buffer());
    ASSERT_TRUE(found);
    // The text is pure ASCII, so its byte size equals its number of cells.
    EXPECT_LE(static_cast<int64_t>(found->text.size()), 2 * Terminal::maximumLinkTextCells + cols);
    // Whatever the pattern makes of it, the lookup returns.
    const auto match = t.implicitLink(5, row);
    if (match) {
        EXPECT_LE(static_cast<int64_t>(match->rowRanges.size()), 2 * Terminal::maximumLinkTextCells / cols + 1);
    }
}

} // namespace
} // namespace vorlith
