#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/pipeline/ViewTerminal.h"
#include "Vorlith/protocols/StandardProtocols.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

struct SnapshotFixture {
    std::shared_ptr<ViewTerminal> terminal;
    TerminalSnapshot snapshot;
    FrameViewState view;

    explicit SnapshotFixture(int64_t cols = 12, int64_t rows = 4)
    {
        TerminalOptions options;
        options.cols = cols;
        options.rows = rows;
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
