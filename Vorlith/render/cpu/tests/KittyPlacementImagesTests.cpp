/*
 * Checks how Kitty graphics placements become pictures on the CPU path: choosing a layer from the
 * z-index, cropping and caching source pixels, matching placeholder cells to virtual placements,
 * fitting a picture into a box, and drawing one terminal row at a time. The two helpers build a
 * small image with predictable pixels and a placement that refers to it by image id, and a
 * snapshot ties the two together. Most cases call one function directly; the last runs snapshot,
 * cache and painter together and reads back the pixels.
 */
#include "Vorlith/render/cpu/KittyPlacementImages.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

// A 4x3 image whose pixel (x, y) is (x * 60, y * 100, 7, 255).
KittyGraphicsRenderImage gradient(uint32_t id, uint64_t generation = 1)
{
    // Four columns, three rows and four channels give 48 bytes. The largest values, 3 * 60 = 180
    // and 2 * 100 = 200, fit in a byte, so no two pixels share a colour and a wrong crop offset
    // shows.
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            bytes->insert(bytes->end(), {uint8_t(x * 60), uint8_t(y * 100), 7, 255});
    KittyGraphicsRenderImage image;
    image.imageId = id;
    image.width = 4;
    image.height = 3;
    image.rgba = bytes;
    image.contentGeneration = generation;
    return image;
}

// The last two geometry numbers are columns and rows. The default z of 0 puts a placement in the
// aboveText layer, which the drawing test below relies on.
KittyGraphicsRenderPlacement placement(uint64_t token, uint32_t imageId, KittyGraphicsPixelRect source,
                                       KittyGraphicsCellGeometry geometry = {0, 0, 2, 1}, int32_t z = 0)
{
    KittyGraphicsRenderPlacement p;
    p.token = token;
    p.imageId = imageId;
    p.visibleSource = source;
    p.geometry = geometry;
    p.zIndex = z;
    return p;
}

} // namespace

TEST(KittyPlacementImagesTest, layersSplitAtTheTwoZIndexBoundaries)
{
    // The lower boundary is INT32_MIN / 2 = -1073741824, which itself still belongs to belowText;
    // one less falls behind the backgrounds.
    EXPECT_EQ(kittyLayer(-1073741825), KittyLayer::belowBackgrounds);
    EXPECT_EQ(kittyLayer(-1073741824), KittyLayer::belowText);
    EXPECT_EQ(kittyLayer(-1), KittyLayer::belowText);
    EXPECT_EQ(kittyLayer(0), KittyLayer::aboveText);
    EXPECT_EQ(kittyLayer(INT32_MAX), KittyLayer::aboveText);
}

TEST(KittyPlacementImagesTest, placementImagesAreTheCroppedSourceAndRejectSourcesOutsideTheImage)
{
    KittyGraphicsRenderSnapshot graphics;
    graphics.imagesById[1] = gradient(1);
    KittyPlacementImageCache cache;

    const QImage crop = cache.placementImage(placement(1, 1, {1, 1, 2, 2}), graphics);
    ASSERT_EQ(crop.size(), QSize(2, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(crop.pixel(x, y), qRgba((x + 1) * 60, (y + 1) * 100, 7, 255)) << x << "," << y;
    EXPECT_EQ(cache.size(), 1u);

    // Sources reaching past the image, negative or empty: nothing, and nothing read or cached.
    const KittyGraphicsPixelRect bad[] = {{3, 0, 2, 1}, {0, 2, 1, 2},         {-1, 0, 1, 1},
                                          {0, 0, 0, 1}, {0, 0, INT64_MAX, 1}, {INT64_MAX, 0, 1, 1}};
    // In the 4x3 image the first source ends at column 3 + 2 = 5 and the second at row 2 + 2 = 4.
    // The INT64_MAX entries catch a bounds check that adds offset and size, since INT64_MAX + 1
    // overflows.
    for (const auto& source : bad)
        EXPECT_TRUE(cache.placementImage(placement(2, 1, source), graphics).isNull());
    // Bytes fewer than the image's size claim.
    KittyGraphicsRenderImage truncated = gradient(2);
    // The claim becomes 4 * 4 * 4 = 64 bytes while the buffer still holds 48, so the source
    // rectangle fits the stated size but not the data.
    truncated.height = 4;
    graphics.imagesById[2] = truncated;
    EXPECT_TRUE(cache.placementImage(placement(3, 2, {0, 0, 1, 4}), graphics).isNull());
    // A missing image.
    EXPECT_TRUE(cache.placementImage(placement(4, 9, {0, 0, 1, 1}), graphics).isNull());
    EXPECT_EQ(cache.size(), 1u);
}

TEST(KittyPlacementImagesTest, theCacheFollowsThePlacementsOfTheLatestFrame)
{
    KittyGraphicsRenderSnapshot graphics;
    graphics.imagesById[1] = gradient(1);
    graphics.placements = {placement(1, 1, {0, 0, 4, 3})};
    KittyPlacementImageCache cache;
    (void)cache.prepareFrame(graphics);
    (void)cache.placementImage(graphics.placements[0], graphics);
    EXPECT_EQ(cache.size(), 1u);

    // New content: a new entry, the old one dropped at the next frame.
    graphics.imagesById[1] = gradient(1, 2);
    (void)cache.placementImage(graphics.placements[0], graphics);
    // Asking for an image does not evict anything, so both generations are held until the next
    // prepareFrame.
    EXPECT_EQ(cache.size(), 2u);
    (void)cache.prepareFrame(graphics);
    EXPECT_EQ(cache.size(), 1u);

    // A frame without placements empties it.
    graphics.placements.clear();
    (void)cache.prepareFrame(graphics);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(KittyPlacementImagesTest, placeholderCellsFindTheirVirtualPlacement)
{
    KittyGraphicsRenderPlacement any = placement(1, 5, {0, 0, 4, 3}, {0, 0, 2, 2});
    any.isVirtual = true;
    any.placementId = 3;
    KittyGraphicsRenderPlacement second = placement(2, 5, {0, 0, 4, 3}, {0, 0, 4, 4});
    second.isVirtual = true;
    second.placementId = 4;
    const std::vector<const KittyGraphicsRenderPlacement*> group{&any, &second};

    // The grids are 2x2 and 4x4 and positions count from zero: column 3 lies only in the second
    // grid, and row 4 is one past its last row.
    KittyPlaceholderCell cell;
    cell.imageId = 5;
    EXPECT_EQ(firstMatchingPlacement(group, cell), &any); // placement id 0: the first
    cell.placementId = 4;
    EXPECT_EQ(firstMatchingPlacement(group, cell), &second);
    cell.placementId = 0;
    cell.placeholderCol = 3; // outside the first placement's grid
    EXPECT_EQ(firstMatchingPlacement(group, cell), &second);
    cell.placeholderRow = 4; // outside every grid
    EXPECT_EQ(firstMatchingPlacement(group, cell), nullptr);
}

TEST(KittyPlacementImagesTest, aspectFitCentresTheScaledImage)
{
    // The smaller of the two ratios wins: min(10 / 4, 10 / 2) = 2.5 gives 10x5, with (10 - 5) / 2
    // = 2.5 left above. Next, min(10, 2) = 2 gives 2x8 at x = 10 + (10 - 2) / 2 = 14. A size with
    // a zero side has no ratio, and the target comes back unchanged.
    EXPECT_EQ(aspectFitRect(QSizeF(4, 2), QRectF(0, 0, 10, 10)), QRectF(0, 2.5, 10, 5));
    EXPECT_EQ(aspectFitRect(QSizeF(1, 4), QRectF(10, 0, 10, 8)), QRectF(14, 0, 2, 8));
    EXPECT_EQ(aspectFitRect(QSizeF(0, 4), QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
}

TEST(KittyPlacementImagesTest, aPlacementOverThreeRowsIsDrawnOncePerRowAndThePiecesJoin)
{
    // A 1x3 image, one colour per row, placed over 1 column and 3 rows of 4x4-point cells.
    auto bytes = std::make_shared<std::vector<uint8_t>>(
        std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255});
    KittyGraphicsRenderSnapshot graphics;
    graphics.imagesById[1] = {1, std::nullopt, 1, 3, bytes, 1};
    graphics.placements = {placement(1, 1, {0, 0, 1, 3}, {0, 0, 1, 3})};
    KittyPlacementImageCache cache;
    QImage image(4, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row)
        drawPlacementLayer(painter, KittyLayer::aboveText, graphics, cache, {row, row * 4.0, 4, 4, 1, 1});
    painter.end();
    // Each row shows its own third of the image (smoothed where the thirds meet), and no row is
    // left empty.
    for (int row = 0; row < 3; ++row) {
        // Two pixels below the row's top is inside its third, away from the blended edges, so a
        // threshold of 200 separates the one strong channel from the others.
        const QRgb middle = image.pixel(1, row * 4 + 2);
        const int channels[] = {qRed(middle), qGreen(middle), qBlue(middle)};
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(channels[k] > 200, k == row) << row << " " << k;
        for (int y = row * 4; y < row * 4 + 4; ++y)
            EXPECT_EQ(qAlpha(image.pixel(1, y)), 255) << y;
    }
    // Layers other than the placement's draw nothing.
    QImage other(4, 12, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::transparent);
    QPainter p2(&other);
    // This repeats the row 0 call with another layer, so an empty result can only come from the
    // layer filter.
    drawPlacementLayer(p2, KittyLayer::belowText, graphics, cache, {0, 0, 4, 4, 1, 1});
    p2.end();
    EXPECT_EQ(other.pixel(1, 1), 0u);
}
