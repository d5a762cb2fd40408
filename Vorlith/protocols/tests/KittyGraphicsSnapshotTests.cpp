/*
 * Checks the render snapshot a terminal hands out for Kitty graphics: which images and placements
 * it lists, in what order, where they sit on the displayed page and which frame's pixels an
 * animated image carries. Each test drives a KittyFixture with escape sequences and compares the
 * snapshot with literal values or with the live store.
 */
#include "Vorlith/protocols/tests/KittyGraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::KittyFixture;

TEST(KittyGraphicsSnapshot, imagesAndPlacementsOfTheActiveScreen)
{
    KittyFixture f(80, 10);
    EXPECT_EQ(f.snapshot(), KittyGraphicsRenderSnapshot{});
    f.transmit(1, 4, 4);
    f.transmit(2, 4, 4);
    f.transmit(3, 4, 4);
    // Row 3, column 5 counted from one, which the geometry below gives from zero as column 4, row
    // 2. C=1 leaves the cursor there, so the later placements start at the same cell.
    feed(f.terminal, "\x1b[3;5H");
    f.apc("a=p,i=2,z=0,C=1,q=2");
    f.apc("a=p,i=1,z=-1,c=0,r=0,C=1,q=2");
    f.apc("a=p,i=2,p=5,z=0,x=1,w=2,C=1,q=2");
    const auto s = f.snapshot();
    EXPECT_EQ(s.storageGeneration, f.store().generation);
    ASSERT_EQ(s.imagesById.size(), 3u);                                           // image 3 is stored, not placed
    EXPECT_EQ(s.imagesById.at(3).rgba, f.store().imagesById.at(3).payload.bytes); // shared, not copied
    ASSERT_EQ(s.placements.size(), 3u);
    EXPECT_EQ(s.placements[0].imageId, 1u);     // lower z first
    EXPECT_EQ(s.placements[1].placementId, 0u); // equal z: oldest first
    EXPECT_EQ(s.placements[2].placementId, 5u);
    EXPECT_EQ(s.placements[2].visibleSource, (KittyGraphicsPixelRect{1, 0, 2, 4}));
    EXPECT_EQ(s.placements[0].geometry, (KittyGraphicsCellGeometry{4, 2, 1, 1}));

    // The alternate screen has its own store.
    feed(f.terminal, "\x1b[?1049h");
    const auto alternate = f.snapshot();
    EXPECT_TRUE(alternate.imagesById.empty());
    EXPECT_TRUE(alternate.placements.empty());
    feed(f.terminal, "\x1b[?1049l");
    EXPECT_EQ(f.snapshot().placements.size(), 3u);
}

TEST(KittyGraphicsSnapshot, rowsCountFromTheDisplayedPage)
{
    KittyFixture f(80, 10);
    f.transmit(1, 2, 2);
    feed(f.terminal, std::string(25, '\n'));
    f.apc("a=p,i=1,q=2"); // absolute row 25 at the bottom of the page
    Buffer& b = f.terminal.buffer();
    const int64_t row = f.placements().front().row;
    EXPECT_EQ(f.snapshot().placements.front().geometry.row, row - b.yDisp());
    // Scrolling back ten lines lowers yDisp by ten, so the reported row grows by ten while the
    // placement's absolute row stays put.
    b.setYDisp(b.yDisp() - 10);
    EXPECT_EQ(f.snapshot().placements.front().geometry.row, row - b.yDisp());
    feed(f.terminal, "\x1b[2S"); // the lines move up and the placement with them
    EXPECT_EQ(f.placements().front().row, row - 2);
}

TEST(KittyGraphicsSnapshot, animationShowsTheCurrentFrame)
{
    KittyFixture f;
    f.transmit(1, 1, 1);
    f.apc("a=f,i=1,s=1,v=1,X=1,q=2;" + testing::b64(testing::solid(1, 1, {9, 9, 9, 9})));
    const uint64_t before = f.snapshot().imagesById.at(1).contentGeneration;
    EXPECT_EQ((*f.snapshot().imagesById.at(1).rgba)[0], 255);
    // Making frame 2 current changes the pixels under the same image id, so contentGeneration has
    // to rise for a holder of the old pixels to notice.
    f.apc("a=a,i=1,c=2");
    const auto s = f.snapshot();
    EXPECT_EQ((*s.imagesById.at(1).rgba)[0], 9);
    EXPECT_GT(s.imagesById.at(1).contentGeneration, before);
}

} // namespace
} // namespace vorlith
