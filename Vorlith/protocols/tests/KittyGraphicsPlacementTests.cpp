/*
 * Checks where an image lands on the cell grid and what later happens to that placement. The first
 * group covers size, source rectangle, cursor movement, ids, limits and parent chains. The upkeep
 * group covers scrolling, lines leaving the scrollback, screen switches and erasing. Escape
 * sequences and delete keys count rows and columns from 1, while the stored records count from 0,
 * so "\x1b[11;1H" is row 10, column 0.
 */
#include "Vorlith/protocols/tests/KittyGraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::apcReply;
using testing::feed;
using testing::KittyFixture;

// ASSERT_EQ needs a function that returns void, so a list with extra records is noted as a failure
// and the test goes on with the first.
const KittyPlacementRecord& only(const std::vector<KittyPlacementRecord>& list)
{
    EXPECT_EQ(list.size(), 1u);
    return list.front();
}

TEST(KittyGraphicsPlacement, cellsCoveredFromTheImageAndTheCellSize)
{
    struct SizeCase {
        const char* keys;
        int64_t cols, rows, pixelOffsetX;
    };
    // With 10×20 cells, a 100×50 image takes 100 / 10 = 10 columns and 50 / 20 rounded up = 3
    // rows. X=5 makes it 105 pixels wide, so 11 columns; X=15 is cut to 9, the last pixel inside a
    // cell. Given one side, the other follows the image's shape: r=1 is 20 pixels high, so 40 wide
    // and 4 columns; c=5 is 50 wide, so 25 high and 2 rows. Given both, they are used as sent.
    const SizeCase cases[] = {
        {"", 10, 3, 0},    {",X=5", 11, 3, 5}, {",X=15", 11, 3, 9},
        {",r=1", 4, 1, 0}, {",c=5", 5, 2, 0},  {",c=3,r=7", 3, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        KittyFixture f;
        f.host->cell = CellPixelSize{10, 20};
        f.transmit(1, 100, 50);
        EXPECT_EQ(f.apc(std::string("a=p,i=1,C=1") + c.keys), apcReply("Gi=1;OK"));
        const auto& p = only(f.placements());
        EXPECT_EQ(p.cols, c.cols);
        EXPECT_EQ(p.rows, c.rows);
        EXPECT_EQ(p.pixelOffsetX, c.pixelOffsetX);
    }
    // Without a known cell size nothing can be worked out from pixels, so the placement takes one
    // cell and the pixel offset is dropped.
    KittyFixture unknown;
    unknown.transmit(1, 100, 50);
    unknown.apc("a=p,i=1,X=5");
    EXPECT_EQ(only(unknown.placements()).cols, 1);
    EXPECT_EQ(only(unknown.placements()).rows, 1);
    EXPECT_EQ(only(unknown.placements()).pixelOffsetX, 0);
}

TEST(KittyGraphicsPlacement, sourceRectangle)
{
    KittyFixture f;
    f.transmit(1, 100, 50);
    // x=100 is the first column outside a 100-pixel-wide image; x=99 below still leaves one.
    EXPECT_EQ(f.apc("a=p,i=1,x=100"), apcReply("Gi=1;EINVAL: invalid source rectangle"));
    EXPECT_TRUE(f.placements().empty());
    EXPECT_EQ(f.apc("a=p,i=1,x=99,y=10,h=500"), apcReply("Gi=1;OK"));
    const auto& p = only(f.placements());
    EXPECT_EQ(p.sourceX, 99);
    EXPECT_EQ(p.sourceWidth, 1);
    // h=500 is cut to what remains under y=10: 50 - 10 = 40.
    EXPECT_EQ(p.sourceHeight, 40);
}

TEST(KittyGraphicsPlacement, cursorMovesPastThePlacement)
{
    struct CursorCase {
        const char* keys;
        int64_t x, y;
    };
    // From column 75 of row 2 of an 80-column screen.
    const CursorCase cases[] = {{"c=5,r=2", 0, 4}, {"c=4,r=2", 79, 3}, {"c=5,r=2,C=1", 75, 2}, {"c=5,r=2,U=1", 75, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        KittyFixture f;
        f.transmit(1, 4, 4);
        feed(f.terminal, "\x1b[3;76H");
        f.apc(std::string("a=p,i=1,q=2,") + c.keys);
        EXPECT_EQ(f.terminal.buffer().x(), c.x);
        EXPECT_EQ(f.terminal.buffer().y(), c.y);
    }
}

TEST(KittyGraphicsPlacement, idsAndReplacement)
{
    KittyFixture f;
    f.transmit(1, 2, 2);
    f.apc("a=p,i=1,q=2");
    f.apc("a=p,i=1,q=2");
    auto list = f.placements();
    ASSERT_EQ(list.size(), 2u);
    // A put without p adds a new placement every time, while repeating p=7 replaces the one
    // before; that makes three in the end.
    EXPECT_NE(list[0].placementId, list[1].placementId);
    f.apc("a=p,i=1,p=7,q=2");
    f.apc("a=p,i=1,p=7,q=2");
    EXPECT_EQ(f.placements().size(), 3u);

    EXPECT_EQ(f.apc("a=p,i=1,U=1,P=2"), apcReply("Gi=1;EINVAL: virtual placement cannot refer to a parent"));
    KittyFixture own;
    own.transmit(5, 2, 2);
    // The placement does not exist yet, so it is not found as a parent. Once it exists, the same
    // command fails for naming itself.
    EXPECT_EQ(own.apc("a=p,i=5,p=3,P=5,Q=3"), apcReply("Gi=5,p=3;ENOPARENT: parent placement not found"));
    own.apc("a=p,i=5,p=3,q=2");
    EXPECT_EQ(own.apc("a=p,i=5,p=3,P=5,Q=3"), apcReply("Gi=5,p=3;EINVAL: placement cannot be its own parent"));
}

TEST(KittyGraphicsPlacement, placementsPerScreenAreBounded)
{
    KittyFixture f;
    f.transmit(1, 1, 1);
    std::string puts;
    for (size_t i = 0; i < KittyGraphics::maximumPlacementsPerScreen; ++i)
        puts += "\x1b_Ga=p,i=1,C=1,q=2\x1b\\";
    feed(f.terminal, puts);
    EXPECT_EQ(f.store().placementsByKey.size(), KittyGraphics::maximumPlacementsPerScreen);
    // At the limit, a put that would add a placement is refused, whether or not it names an id.
    EXPECT_EQ(f.apc("a=p,i=1,p=1"), apcReply("Gi=1,p=1;ENOMEM: out of memory"));
    // Deleting them makes room again.
    f.apc("a=d,d=i,i=1");
    EXPECT_EQ(f.apc("a=p,i=1,p=1"), apcReply("Gi=1,p=1;OK"));
}

TEST(KittyGraphicsPlacement, parentChains)
{
    KittyFixture f;
    f.transmit(1, 2, 2);
    f.transmit(2, 2, 2);
    feed(f.terminal, "\x1b[5;5H");
    f.apc("a=p,i=1,C=1,q=2"); // anonymous, older
    feed(f.terminal, "\x1b[10;20H");
    // C=1 leaves the cursor in place, so placements 9 and 4 both sit at column 19, row 9.
    f.apc("a=p,i=1,p=9,C=1,q=2");
    f.apc("a=p,i=1,p=4,C=1,q=2");
    EXPECT_EQ(f.apc("a=p,i=2,p=1,P=1,H=2,V=-1"), apcReply("Gi=2,p=1;OK"));
    const auto child = f.store().placementsByKey.at({2, 1, false});
    // P=1 without Q picks a parent among the placements of image 1: the named one with the lower
    // id, 4, and not the older anonymous one.
    EXPECT_EQ(child.parentPlacementId, 4u);
    EXPECT_FALSE(child.parentPlacementIsAnonymous);
    auto snapshot = f.snapshot();
    const auto it = std::find_if(snapshot.placements.begin(), snapshot.placements.end(),
                                 [](const auto& p) { return p.imageId == 2; });
    ASSERT_NE(it, snapshot.placements.end());
    // The child is placed relative to its parent: 19 + 2 = 21 and 9 - 1 = 8.
    EXPECT_EQ(it->geometry.column, 21);
    EXPECT_EQ(it->geometry.row, 8);

    // Eight ancestors are accepted, a ninth level is too deep.
    KittyFixture deep;
    deep.transmit(1, 2, 2);
    deep.apc("a=p,i=1,p=1,q=2");
    // Placement 9 has placements 1 to 8 above it, the longest chain accepted; placement 10 would
    // have nine.
    for (uint32_t level = 2; level <= 9; ++level)
        EXPECT_EQ(deep.apc("a=p,i=1,p=" + std::to_string(level) + ",P=1,Q=" + std::to_string(level - 1)),
                  apcReply("Gi=1,p=" + std::to_string(level) + ";OK"));
    EXPECT_EQ(deep.apc("a=p,i=1,p=10,P=1,Q=9"), apcReply("Gi=1,p=10;ETOODEEP: parent chain too deep"));
    // Removing the root removes every descendant.
    deep.apc("a=d,d=i,i=1,p=1");
    EXPECT_TRUE(deep.placements().empty());

    // A parent only on the alternate screen is not found from the primary.
    KittyFixture screens;
    screens.transmit(1, 2, 2);
    // Image 1 is stored but has no placement, while image 3 is not stored at all; the two replies
    // say which part is missing.
    EXPECT_EQ(screens.apc("a=p,i=1,P=1"), apcReply("Gi=1;ENOPARENT: parent placement not found"));
    EXPECT_EQ(screens.apc("a=p,i=1,P=3"), apcReply("Gi=1;ENOPARENT: parent image not found"));
}

TEST(KittyGraphicsPlacement, deleteByColumnHitTest)
{
    KittyFixture f;
    f.transmit(1, 2, 2);
    feed(f.terminal, "\x1b[1;9H"); // column 8
    f.apc("a=p,i=1,p=1,c=3,r=1,C=1,q=2");
    feed(f.terminal, "\x1b[3;12H"); // column 11
    f.apc("a=p,i=1,p=2,c=3,r=1,C=1,q=2");
    feed(f.terminal, "\x1b[5;11H");
    f.apc("a=p,i=1,p=3,U=1,c=3,r=1,q=2");
    f.apc("a=d,d=x,x=11"); // column 10
    std::vector<uint32_t> left;
    for (const auto& p : f.placements())
        left.push_back(p.clientPlacementId);
    // Placement 1 covers columns 8-10 and is hit. Placement 2 begins at 11. Placement 3 was put at
    // column 10 but is virtual, and a hit test passes over it.
    EXPECT_EQ(left, (std::vector<uint32_t>{2, 3}));
}

// A 30-row screen with the scroll region on rows 5-20 and one image 10 × 80 pixels placed on
// rows 10-13.
struct ScrollFixture : KittyFixture {
    ScrollFixture() : KittyFixture(80, 30)
    {
        transmit(1, 10, 80);
        transmit(2, 2, 2);
        feed(terminal, "\x1b[11;1H");
        apc("a=p,i=1,p=1,c=2,r=4,C=1,q=2");
        // The child hangs from the image under test, so its fate shows whether dropping a parent
        // takes its children along.
        apc("a=p,i=2,p=1,P=1,Q=1,V=1,q=2");
        // Set last, because setting a scroll region also moves the cursor home.
        feed(terminal, "\x1b[6;21r");
    }
};

TEST(KittyGraphicsUpkeep, scrollingMovesCropsAndDrops)
{
    {
        ScrollFixture f;
        feed(f.terminal, "\x1b[7S");
        const auto& p = f.store().placementsByKey.at({1, 1, false});
        // Rows 10-13 move up to 3-6 and the region begins at row 5, so two rows are cut. At 80 / 4
        // = 20 pixels a row, the source now starts at 40.
        EXPECT_EQ(p.row, 5);
        EXPECT_EQ(p.rows, 2);
        EXPECT_EQ(p.sourceY, 40);
        EXPECT_EQ(p.sourceHeight, 40);
        EXPECT_EQ(f.placements().size(), 2u);
    }
    {
        ScrollFixture f;
        // Nine lines up would be rows 1-4, entirely above the region.
        feed(f.terminal, "\x1b[9S");
        EXPECT_TRUE(f.placements().empty()); // the child went with its parent
    }
    {
        ScrollFixture f;
        feed(f.terminal, "\x1b[3T"); // down: rows 13-16
        EXPECT_EQ(f.store().placementsByKey.at({1, 1, false}).row, 13);
        feed(f.terminal, "\x1b[6T"); // down past the bottom: cropped to rows 19-20
        const auto& p = f.store().placementsByKey.at({1, 1, false});
        // Rows 13-16 move to 19-22 and the region ends at row 20. The cut is at the bottom this
        // time, so the source still starts at 0 and just its height shrinks.
        EXPECT_EQ(p.row, 19);
        EXPECT_EQ(p.rows, 2);
        EXPECT_EQ(p.sourceY, 0);
        EXPECT_EQ(p.sourceHeight, 40);
    }
    {
        // A placement crossing the region's edge stays where it is.
        ScrollFixture f;
        // The region is now rows 12-20, and the placement on rows 10-13 is partly outside it.
        feed(f.terminal, "\x1b[13;21r\x1b[2S");
        EXPECT_EQ(f.store().placementsByKey.at({1, 1, false}).row, 10);
    }
    {
        // Deleting lines at the cursor moves what is below it.
        ScrollFixture f;
        // The cursor is on row 7, so rows 7 and 8 are deleted and the placement moves from 10 to
        // 8.
        feed(f.terminal, "\x1b[8;1H\x1b[2M");
        EXPECT_EQ(f.store().placementsByKey.at({1, 1, false}).row, 8);
    }
}

TEST(KittyGraphicsUpkeep, trimmedLinesShiftPlacementsUntilTheyLeave)
{
    auto host = std::make_shared<testing::GraphicsHost>();
    TerminalOptions o = KittyFixture::options(20, 5, 10'000'000, {}, std::nullopt);
    // Five screen rows and two of scrollback make a ring of seven lines, small enough to overflow
    // with a few newlines.
    o.scrollback = 2;
    Terminal t(host, o);
    t.setProtocols(standardTerminalProtocols());
    testing::feed(t, "\x1b_Ga=T,i=1,s=1,v=1,q=2;" + testing::b64(testing::solid(1, 1, {1, 1, 1, 1})) + "\x1b\\");
    auto* graphics = dynamic_cast<KittyGraphics*>(t.kittyGraphics.get());
    ASSERT_NE(graphics, nullptr);
    ASSERT_EQ(graphics->state().primary.placementsByKey.size(), 1u);
    testing::feed(t, "\n\n\n\n\n\n"); // 7 lines in a ring of 7
    // The seventh line fills the ring without pushing anything out, so the placement is still on
    // row 0. One more newline trims that line, and the placement goes with it.
    EXPECT_EQ(graphics->state().primary.placementsByKey.begin()->second.row, 0);
    testing::feed(t, "\n");
    EXPECT_TRUE(graphics->state().primary.placementsByKey.empty());
    EXPECT_FALSE(t.hasKittyPlacements);
}

TEST(KittyGraphicsUpkeep, screenSwitchesEraseAndColumnMode)
{
    KittyFixture f;
    f.transmit(1, 2, 2);
    f.apc("a=p,i=1,q=2");
    feed(f.terminal, "\x1b[?1049h");
    f.transmit(2, 2, 2); // unplaced on the alternate screen
    f.transmit(3, 2, 2);
    f.apc("a=p,i=3,q=2");
    // The alternate screen has its own store, so image 1 is not listed here.
    EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{2, 3}));
    feed(f.terminal, "\x1b[?1049l");
    EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(f.placements().size(), 1u);
    feed(f.terminal, "\x1b[?1049h");
    // The alternate screen's images do not survive leaving and entering it again, whether placed
    // or not.
    EXPECT_TRUE(f.imageIds().empty());
    EXPECT_TRUE(f.graphics().state().alternate.imagesById.empty());
    feed(f.terminal, "\x1b[?1049l");

    // 80/132 columns drops the visible placements and the images left unplaced.
    f.transmit(4, 2, 2);
    // Mode 40 must be on first, since it is what allows mode 3 to change the column count.
    feed(f.terminal, "\x1b[?40h\x1b[?3h");
    EXPECT_TRUE(f.placements().empty());
    EXPECT_TRUE(f.imageIds().empty());

    // Erasing the whole display drops everything of both screens.
    f.transmit(5, 2, 2);
    f.apc("a=p,i=5,q=2");
    feed(f.terminal, "\x1b[2J");
    EXPECT_TRUE(f.imageIds().empty());
    EXPECT_FALSE(f.terminal.hasKittyPlacements);
    f.transmit(6, 2, 2);
    // The literal is split because c is a hex digit and would otherwise be read as part of the
    // \x1b escape. ESC c is the full reset, and it drops the unplaced image too.
    feed(f.terminal, "\x1b"
                     "c");
    EXPECT_TRUE(f.imageIds().empty());
}

} // namespace
} // namespace vorlith
