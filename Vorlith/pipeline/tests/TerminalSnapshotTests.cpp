#include "Vorlith/pipeline/HistoryText.h"
#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/pipeline/ViewTerminal.h"
#include "Vorlith/protocols/StandardProtocols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace vorlith;

namespace {

struct SnapshotFixture {
    std::shared_ptr<ViewTerminal> terminal;
    TerminalSnapshot snapshot;
    FrameViewState view;

    explicit SnapshotFixture(int64_t cols = 12, int64_t rows = 4, int64_t scrollback = TerminalOptions{}.scrollback)
    {
        TerminalOptions options;
        options.cols = cols;
        options.rows = rows;
        options.scrollback = scrollback;
        terminal = std::make_shared<ViewTerminal>(std::weak_ptr<TerminalDelegate>(), options);
    }

    void feed(std::string_view text)
    {
        terminal->terminalLock.withLock([&] {
            ++terminal->parseDepth;
            terminal->feedText(text);
            terminal->endParse();
        });
    }

    bool refresh(const SnapshotSelectionState& selection = {})
    {
        return terminal->terminalLock.withLock([&] { return snapshot.refresh(*terminal, view, selection); });
    }

    std::vector<uint64_t> revisions() const
    {
        std::vector<uint64_t> out;
        for (const auto& row : snapshot.rows)
            out.push_back(row->revision);
        return out;
    }
};

} // namespace

TEST(TerminalSnapshot, copiesOnlyChangedRowsAndAppearanceChangesBumpEveryRevision)
{
    SnapshotFixture f;
    f.feed("one\r\ntwo\r\nthree\r\nfour");
    ASSERT_FALSE(f.refresh());
    ASSERT_EQ(f.snapshot.rows.size(), 4U);
    EXPECT_EQ(f.snapshot.rowsCopiedLastRefresh, 4);
    EXPECT_EQ(f.snapshot.rowText(2), "three");

    f.feed("\x1b[2;1HTWO");
    f.refresh();
    EXPECT_EQ(f.snapshot.rowsCopiedLastRefresh, 1);
    EXPECT_EQ(f.snapshot.rowText(1), "TWO");
    const auto before = f.revisions();

    // A selection change alone: every revision moves, no cells are copied.
    f.refresh({true, {0, 0}, {2, 1}, false});
    EXPECT_TRUE(f.snapshot.appearanceChanged);
    EXPECT_EQ(f.snapshot.rowsCopiedLastRefresh, 0);
    const auto after = f.revisions();
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i] + 1);

    // A scroll gives every row a new source line; the row objects are reused.
    const TerminalSnapshot::Row* firstRow = f.snapshot.rows[0].get();
    f.feed("\x1b[4;1H\r\nfive");
    f.refresh({true, {0, 0}, {2, 1}, false});
    EXPECT_EQ(f.snapshot.rowsCopiedLastRefresh, 4);
    EXPECT_EQ(f.snapshot.rowText(3), "five");
    EXPECT_EQ(f.snapshot.firstRow, 1);
    EXPECT_NE(f.snapshot.row(1), nullptr);
    EXPECT_EQ(f.snapshot.row(0), nullptr);
    bool reused = false;
    for (const auto& row : f.snapshot.rows)
        reused = reused || row.get() == firstRow;
    EXPECT_TRUE(reused);
}

TEST(TerminalSnapshot, heldBySynchronizedOutputAndDecodesWideCellsCursorAndBlink)
{
    SnapshotFixture f;
    f.feed("a\xe4\xb8\x80z\r\n\x1b[5mblink\x1b[m");
    ASSERT_FALSE(f.refresh());
    EXPECT_EQ(f.snapshot.rowText(0), "a\xe4\xb8\x80z");
    EXPECT_EQ(f.snapshot.cellText(1, *f.snapshot.rows[0]), "\xe4\xb8\x80");
    EXPECT_EQ(f.snapshot.blinkRows(), std::vector<int64_t>{1});
    ASSERT_TRUE(f.snapshot.cursor);
    EXPECT_EQ(f.snapshot.cursor->absoluteRow, 1);
    EXPECT_EQ(f.snapshot.cursor->logicalCol, 5);
    EXPECT_EQ(f.snapshot.cursor->renderData.character, " ");

    f.feed("\x1b[1;2H");
    f.refresh();
    ASSERT_TRUE(f.snapshot.cursor);
    EXPECT_EQ(f.snapshot.cursor->columnWidth, 2);
    EXPECT_EQ(f.snapshot.cursor->renderData.code, 0x4E00);

    f.feed("\x1b[?2026h\x1b[1;1Hchanged");
    EXPECT_TRUE(f.refresh());
    EXPECT_EQ(f.snapshot.rowText(0), "a\xe4\xb8\x80z");
    f.feed("\x1b[?2026l");
    EXPECT_FALSE(f.refresh());
    EXPECT_EQ(f.snapshot.rowText(0), "changed");
}

TEST(TerminalSnapshot, carriesTheKittyGraphicsOfTheActiveScreen)
{
    SnapshotFixture f;
    f.terminal->setProtocols(standardTerminalProtocols());
    f.feed("\x1b_Ga=T,i=3,s=1,v=1,q=2;AQIDBA==\x1b\\");
    f.refresh();
    ASSERT_EQ(f.snapshot.kittyGraphics.placements.size(), 1U);
    EXPECT_EQ(f.snapshot.kittyGraphics.placements[0].imageId, 3U);
    EXPECT_EQ(*f.snapshot.kittyGraphics.imagesById.at(3).rgba, (std::vector<uint8_t>{1, 2, 3, 4}));
    f.feed("\x1b[?1049h");
    f.refresh();
    EXPECT_TRUE(f.snapshot.kittyGraphics.placements.empty());
}

TEST(TerminalSnapshot, rowLayoutsFollowTheHostPolicyAndDeferredParagraphsResolveOutsideTheLock)
{
    SnapshotFixture f;
    f.feed("\x1b[2 k\x1b[?2501lab"); // right-to-left fallback without autodetection: "ab" at the right edge
    ASSERT_FALSE(f.refresh());
    const TerminalSnapshot::Row* row = f.snapshot.row(0);
    ASSERT_TRUE(row && row->bidiLayout);
    EXPECT_EQ(row->bidiLayout->logicalToVisualCol.at(0), 10);
    EXPECT_EQ(row->bidiLayout->logicalToVisualCol.at(1), 11);
    ASSERT_TRUE(f.snapshot.cursor);
    EXPECT_EQ(f.snapshot.cursor->logicalCol, 2);
    EXPECT_EQ(f.snapshot.cursor->visualCol, row->bidiLayout->logicalToVisualCol.at(2));
    EXPECT_TRUE(f.snapshot.pendingBidi.empty());

    // Logical order for the host: the layout goes without copying any cells.
    const uint64_t revision = row->revision;
    f.view.bidiHostPolicy = BidiHostPolicy::legacyLeftToRight;
    ASSERT_FALSE(f.refresh());
    EXPECT_FALSE(row->bidiLayout);
    EXPECT_EQ(f.snapshot.rowsCopiedLastRefresh, 0);
    EXPECT_GT(row->revision, revision);
    EXPECT_EQ(f.snapshot.cursor->visualCol, 2);

    // Deferred: the paragraph waits for resolvePendingBidi, run without the terminal lock.
    f.view.bidiHostPolicy = BidiHostPolicy::respectTerminal;
    f.view.bidiFont = 7; // another font: nothing cached for it
    ASSERT_FALSE(f.terminal->terminalLock.withLock([&] { return f.snapshot.refresh(*f.terminal, f.view, {}, true); }));
    ASSERT_FALSE(f.snapshot.pendingBidi.empty());
    EXPECT_FALSE(row->bidiLayout);
    f.snapshot.resolvePendingBidi();
    EXPECT_TRUE(f.snapshot.pendingBidi.empty());
    ASSERT_TRUE(row->bidiLayout);
    EXPECT_EQ(row->bidiLayout->logicalToVisualCol.at(0), 10);
    EXPECT_EQ(f.snapshot.cursor->visualCol, row->bidiLayout->logicalToVisualCol.at(2));

    // New text in the paragraph lays the row out again.
    f.feed("c");
    ASSERT_FALSE(f.refresh());
    ASSERT_TRUE(row->bidiLayout);
    EXPECT_EQ(row->bidiLayout->logicalToVisualCol.at(0), 9);
}

namespace {

// An image that is not one of the view's strips (a protocol's own, say).
class OtherImage final : public TerminalImage {};

} // namespace

TEST(TerminalSnapshot, linkHighlightIsLookedUpAgainWhenItCameFromTheText)
{
    SnapshotFixture f(40, 4);
    f.feed("see https://example.com/x now");
    const LinkMatch::RowRange url{0, {4, 25}};
    struct Case {
        const char* name;
        bool hyperlinks;
        std::vector<LinkMatch::RowRange> hovered;
        std::vector<LinkMatch::RowRange> expected;
    };
    const std::vector<Case> cases = {
        {"the link's own cells", false, {url}, {url}},
        {"a cell inside the link finds all of it", false, {{0, {10, 12}}}, {url}},
        {"plain text is no link", false, {{0, {0, 3}}}, {}},
        {"empty column range", false, {{0, {6, 6}}}, {}},
        {"row past the buffer's lines", false, {{9, {4, 25}}}, {}},
        {"negative row", false, {{-1, {4, 25}}}, {}},
        {"column past the terminal", false, {{0, {45, 50}}}, {}},
        {"with hyperlinks the view's range is used as it is", true, {{0, {0, 3}}}, {{0, {0, 3}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.terminal->terminalLock.withLock([&] {
            TerminalOptions options = f.terminal->options();
            options.enableOsc8Hyperlinks = c.hyperlinks;
            f.terminal->setOptions(options);
        });
        f.view.linkHighlightRange = c.hovered;
        f.refresh();
        EXPECT_EQ(f.snapshot.style.linkHighlightRange, c.expected);
    }

    // The highlight is part of the frame's appearance: moving it redraws every row.
    f.view.linkHighlightRange = {};
    f.refresh();
    const auto before = f.revisions();
    f.view.linkHighlightRange = {url};
    f.view.linkHighlightMode = LinkHighlightMode::always;
    f.refresh();
    EXPECT_TRUE(f.snapshot.appearanceChanged);
    EXPECT_EQ(f.snapshot.style.linkHighlightMode, LinkHighlightMode::always);
    EXPECT_EQ(f.snapshot.rowsCopiedLastRefresh, 0);
    EXPECT_EQ(f.revisions()[0], before[0] + 1);
}

TEST(TerminalSnapshot, rowsCarryTheViewsImageStripsAndFollowTheirChanges)
{
    SnapshotFixture f;
    f.feed("one\r\ntwo");
    f.refresh();
    auto strip = std::make_shared<TerminalViewImage>(24, 16, 2);
    f.terminal->terminalLock.withLock([&] {
        f.terminal->buffer().ensureLine(1).setImages(TerminalImageList{std::make_shared<OtherImage>(), strip});
    });
    const auto before = f.revisions();
    f.refresh();
    ASSERT_EQ(f.snapshot.rows[1]->images.size(), 1U);
    EXPECT_EQ(f.snapshot.rows[1]->images[0], (SnapshotImage{strip, 24, 16, 2}));
    EXPECT_TRUE(f.snapshot.rows[0]->images.empty());
    EXPECT_EQ(f.revisions()[0], before[0]);
    EXPECT_EQ(f.revisions()[1], before[1] + 1);

    // Nothing changed: the row keeps its images and its revision.
    f.refresh();
    EXPECT_EQ(f.revisions()[1], before[1] + 1);

    // The strip moved without a content change: the row is drawn again with the new column.
    f.terminal->terminalLock.withLock([&] { strip->col = 5; });
    f.refresh();
    EXPECT_EQ(f.snapshot.rows[1]->images.at(0).col, 5);
    EXPECT_EQ(f.revisions()[1], before[1] + 2);

    // Dropped with the line's images.
    f.terminal->terminalLock.withLock([&] { f.terminal->buffer().ensureLine(1).setImages(std::nullopt); });
    f.refresh();
    EXPECT_TRUE(f.snapshot.rows[1]->images.empty());
}

namespace {

using Kind = Terminal::BufferKind;

std::string fullText(Terminal& t, Kind kind)
{
    const std::vector<uint8_t> data = t.bufferData(kind, TextEncoding::utf8);
    return {data.begin(), data.end()};
}

std::string numberedLines(int from, int to)
{
    std::string out;
    for (int i = from; i <= to; ++i) {
        out += "line " + std::to_string(i) + "\r\n";
    }
    return out;
}

} // namespace

TEST(HistoryText, aSeriesOfSnapshotsEqualsFreshFullOnes)
{
    SnapshotFixture f(20, 5, 40);
    struct Step {
        const char* what;
        std::function<void(SnapshotFixture&)> apply;
    };
    const std::vector<Step> steps = {
        {"first lines", [](auto& f) { f.feed("hello\r\nworld"); }},
        {"scrolling into the scrollback", [](auto& f) { f.feed(numberedLines(1, 30)); }},
        {"past the scrollback's limit", [](auto& f) { f.feed(numberedLines(31, 90)); }},
        {"one more line", [](auto& f) { f.feed("one more\r\n"); }},
        {"a row rewritten in place", [](auto& f) { f.feed("\x1b[2;1Hchanged\x1b[5;1H"); }},
        {"wide, combining and emoji",
         [](auto& f) { f.feed("\xe6\xbc\xa2\xe5\xad\x97 e\xcc\x81 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\r\n"); }},
        {"a wrapped line", [](auto& f) { f.feed(std::string(55, 'w') + "\r\n"); }},
        {"lines inserted and deleted", [](auto& f) { f.feed("\x1b[2;1H\x1b[2L\x1b[4;1H\x1b[1M"); }},
        {"a scrolling region", [](auto& f) { f.feed("\x1b[2;4r\x1b[4;1H\n\nregion\x1b[r\x1b[5;1H"); }},
        {"the screen cleared", [](auto& f) { f.feed("\x1b[2J\x1b[Hafter clear\r\n"); }},
        {"more output", [](auto& f) { f.feed(numberedLines(91, 100)); }},
        {"narrower: reflow", [](auto& f) { f.terminal->terminalLock.withLock([&] { f.terminal->resize(8, 4); }); }},
        {"wider again", [](auto& f) { f.terminal->terminalLock.withLock([&] { f.terminal->resize(30, 6); }); }},
        {"the alternate screen", [](auto& f) { f.feed("\x1b[?1049h\x1b[Hfull-screen app\r\nrow two"); }},
        {"scrolling in the alternate screen", [](auto& f) { f.feed(numberedLines(1, 12)); }},
        {"back to the normal screen", [](auto& f) { f.feed("\x1b[?1049lback\r\n"); }},
        {"the scrollback cleared", [](auto& f) { f.feed("\x1b[3J"); }},
        {"output after the clear", [](auto& f) { f.feed(numberedLines(101, 110)); }},
        {"a reset",
         [](auto& f) {
             f.feed("\x1b"
                    "c"
                    "reset\r\n");
         }},
    };
    HistoryText active;
    HistoryText normal;
    HistoryText alternate;
    for (const Step& step : steps) {
        step.apply(f);
        f.terminal->terminalLock.withLock([&] {
            Terminal& t = *f.terminal;
            EXPECT_EQ(active.text(t, Kind::active), fullText(t, Kind::active)) << step.what;
            EXPECT_EQ(normal.text(t, Kind::normal), fullText(t, Kind::normal)) << step.what;
            EXPECT_EQ(alternate.text(t, Kind::alt), fullText(t, Kind::alt)) << step.what;
        });
    }
}

TEST(HistoryText, onlyNewAndRewrittenRowsAreReadAgain)
{
    SnapshotFixture f(20, 5, 40);
    HistoryText history;
    auto snapshot = [&] {
        return f.terminal->terminalLock.withLock([&] { return history.text(*f.terminal, Kind::active); });
    };
    f.feed(numberedLines(1, 30));
    const std::string first = snapshot();
    EXPECT_EQ(history.rowsReadLastCall(), std::count(first.begin(), first.end(), '\n'))
        << "the scrollback and the screen, read once";
    (void)snapshot();
    EXPECT_EQ(history.rowsReadLastCall(), 0);
    f.feed("one\r\ntwo\r\n");
    (void)snapshot();
    // The rows the cursor passed, and the ones recycled at the bottom; none of the scrollback.
    EXPECT_LE(history.rowsReadLastCall(), 5);
    EXPECT_GE(history.rowsReadLastCall(), 2);
}

TEST(HistoryText, aTailIsTheFullTextsLastRowsOverTheSameSeriesOfChanges)
{
    SnapshotFixture f(20, 5, 40);
    const std::vector<std::pair<const char*, std::string>> steps = {
        {"first lines", "hello\r\nworld"},
        {"into the scrollback", numberedLines(1, 30)},
        {"past the scrollback's limit", numberedLines(31, 90)},
        {"a row rewritten in place", "\x1b[2;1Hchanged\x1b[5;1H"},
        {"wide and emoji", "\xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x91\x8d\r\n"},
        {"the screen cleared", "\x1b[2J\x1b[Hafter clear\r\n"},
        {"the scrollback cleared", "\x1b[3J"},
        {"output after the clear", numberedLines(101, 104)},
    };
    struct Bound {
        std::size_t bytes;
        int64_t rows;
    };
    for (const Bound bound : {Bound{60, 1000}, Bound{100000, 7}, Bound{1, 1}}) {
        HistoryText history;
        for (const auto& [what, bytes] : steps) {
            f.feed(bytes);
            f.terminal->terminalLock.withLock([&] {
                const std::string full = fullText(*f.terminal, Kind::active);
                const auto tail = history.tail(*f.terminal, Kind::active, bound.bytes, bound.rows);
                ASSERT_LE(tail.text.size(), full.size()) << what;
                EXPECT_TRUE(full.ends_with(tail.text)) << what;
                const auto rows = std::count(tail.text.begin(), tail.text.end(), '\n');
                EXPECT_EQ(tail.atTop, tail.text == full) << what;
                if (!tail.atTop) {
                    // Whole rows only, and no more of them than the bound needs.
                    EXPECT_EQ(full[full.size() - tail.text.size() - 1], '\n') << what;
                    EXPECT_TRUE(tail.text.size() >= bound.bytes || rows == bound.rows) << what;
                }
                EXPECT_LE(rows, bound.rows) << what;
            });
        }
    }
}

TEST(HistoryText, aTailSaysHowMuchOfThePreviousOneScrolledAway)
{
    SnapshotFixture f(20, 5, 40);
    HistoryText history;
    auto tail = [&] {
        return f.terminal->terminalLock.withLock([&] { return history.tail(*f.terminal, Kind::active, 100000, 8); });
    };
    f.feed(numberedLines(1, 30));
    const auto first = tail();
    EXPECT_FALSE(first.atTop);
    EXPECT_EQ(tail().bytesBeforeShared, 0U) << "nothing changed";
    // The tail ends on the cursor's row: two more lines move it down by two rows.
    f.feed(numberedLines(31, 32));
    const auto second = tail();
    const auto firstRowEnd = first.text.find('\n') + 1;
    const auto secondRowEnd = first.text.find('\n', firstRowEnd) + 1;
    EXPECT_EQ(second.bytesBeforeShared, secondRowEnd);
    EXPECT_GE(history.rowsReadLastCall(), 2) << "the new rows";
    EXPECT_LE(history.rowsReadLastCall(), 4) << "and the rewritten cursor row, no more";
    // A flood replaces every row: nothing is shared.
    f.feed(numberedLines(100, 160));
    EXPECT_EQ(tail().bytesBeforeShared, second.text.size());
}
