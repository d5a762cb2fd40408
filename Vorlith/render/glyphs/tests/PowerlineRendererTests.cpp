/*
 * Checks the Powerline shapes at three levels: the table from code point to kind and side, the
 * vector paths and seam bars built from a cell rectangle, and the pixels that painting leaves in
 * an image. The geometry tests compare coordinates directly. The pixel tests go through paintCell,
 * which renders one cell into a transparent image, and then either compare every pixel with an
 * independently built region or sample a few telling ones.
 */
#include "Vorlith/render/glyphs/PowerlineRenderer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vorlith;
namespace PR = vorlith::PowerlineRenderer;

namespace {

// Every pixel whose square lies wholly inside the region is fully covered, every pixel whose
// square misses it is empty; pixels on the edge may take any coverage.
void expectRegionPixels(const QImage& image, const QPainterPath& region, const char* what)
{
    int inside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRectF square(x, y, 1, 1);
            const int alpha = qAlpha(image.pixel(x, y));
            // Edge pixels meet neither condition, since their square is neither contained nor
            // missed, so antialiasing cannot fail the test.
            if (region.contains(square)) {
                ++inside;
                ASSERT_EQ(alpha, 255) << what << " at (" << x << ", " << y << ")";
            } else if (!region.intersects(square)) {
                ASSERT_EQ(alpha, 0) << what << " at (" << x << ", " << y << ")";
            }
        }
    }
    // Without this a region too thin to hold a whole pixel would pass with nothing having been
    // compared for full coverage.
    EXPECT_GT(inside, 0) << what;
}

// W and H are device pixels, while the cell handed to paint is in unscaled units: 16 x 34 at scale
// 2 becomes a cell of 8 x 17. The painter's own scale then makes it fill the image exactly. 1 /
// scale is the length of one device pixel in those units.
QImage paintCell(uint32_t cp, int W, int H, double scale)
{
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(scale, scale);
    PR::paint(p, cp, QRectF(0, 0, W / scale, H / scale), scale, scale, 1 / scale, Qt::white);
    // Painting has to be finished before the image is handed out, as the painter still refers to
    // it.
    p.end();
    return image;
}

} // namespace

TEST(PowerlineRenderer, shapesCoverTheTableAndLeaveTheRestToTheFont)
{
    struct Case {
        uint32_t cp;
        PR::Kind kind;
        int side;
    };
    // Side 1 shapes have their base on the left edge and side 0 on the right, as the arrow and
    // seam tests show for the solid ones. The backslash and slash lines have two code points each
    // that map to the same kind and side.
    const Case cases[] = {
        {0xE0B0, PR::Kind::solidArrow, 1},      {0xE0B2, PR::Kind::solidArrow, 0},
        {0xE0B1, PR::Kind::lineArrow, 1},       {0xE0B3, PR::Kind::lineArrow, 0},
        {0xE0B4, PR::Kind::solidHalfCircle, 1}, {0xE0B6, PR::Kind::solidHalfCircle, 0},
        {0xE0B5, PR::Kind::lineHalfCircle, 1},  {0xE0B7, PR::Kind::lineHalfCircle, 0},
        {0xE0B8, PR::Kind::lowerTriangle, 1},   {0xE0BA, PR::Kind::lowerTriangle, 0},
        {0xE0BC, PR::Kind::upperTriangle, 1},   {0xE0BE, PR::Kind::upperTriangle, 0},
        {0xE0B9, PR::Kind::backslashLine, 1},   {0xE0BF, PR::Kind::backslashLine, 1},
        {0xE0BB, PR::Kind::slashLine, 0},       {0xE0BD, PR::Kind::slashLine, 0},
        {0xE0C0, PR::Kind::solidFlame, 1},      {0xE0C2, PR::Kind::solidFlame, 0},
        {0xE0C1, PR::Kind::lineFlame, 1},       {0xE0C3, PR::Kind::lineFlame, 0},
        {0xE0D6, PR::Kind::invertedArrow, 0},   {0xE0D7, PR::Kind::invertedArrow, 1},
    };
    for (const Case& c : cases) {
        const auto s = PR::shape(c.cp);
        ASSERT_TRUE(s) << std::hex << c.cp;
        EXPECT_EQ(s->kind, c.kind) << std::hex << c.cp;
        EXPECT_EQ(s->side, c.side) << std::hex << c.cp;
        // The kind sits above the low byte and the side in it, so two shapes share an encoded
        // value only if both parts agree.
        EXPECT_EQ(s->encoded(), static_cast<int>(c.kind) * 256 + c.side);
    }
    // These code points lie between the last flame and the inverted arrows; a range check from
    // first to last would wrongly claim them.
    for (uint32_t cp = 0xE0C4; cp <= 0xE0D5; ++cp) {
        EXPECT_FALSE(PR::shape(cp)) << std::hex << cp;
    }
    EXPECT_FALSE(PR::shape(0xE0AF));
    EXPECT_FALSE(PR::shape(0xE0D8));
    EXPECT_FALSE(PR::path(0xE0C4, QRectF(0, 0, 8, 16), 1, 1));
    EXPECT_FALSE(PR::joinRect(0xE0C4, QRectF(0, 0, 8, 16)));
    // 0xE0D6 is a known shape, yet it has no seam bar. The two calls after it show that a zero or
    // negative scale yields no path.
    EXPECT_FALSE(PR::joinRect(0xE0D6, QRectF(0, 0, 8, 16)));
    EXPECT_FALSE(PR::path(0xE0B0, QRectF(0, 0, 8, 16), 0, 1));
    EXPECT_FALSE(PR::path(0xE0B0, QRectF(0, 0, 8, 16), 1, -2));
}

TEST(PowerlineRenderer, arrowPathsSnapTheirEdgesToDevicePixels)
{
    // At scale 2 the cell spans 20.4 to 36.4 device pixels. The expected edges 10 and 18.5 are
    // device pixels 20 and 37, so the arrow reaches outward to whole pixels and leaves no partly
    // covered column. The fourth element is the line back to the start.
    const auto right = PR::path(0xE0B0, QRectF(10.2, 0, 8, 17), 2, 2);
    ASSERT_TRUE(right);
    ASSERT_EQ(right->elementCount(), 4);
    EXPECT_EQ(QPointF(right->elementAt(0)), QPointF(10, 0));
    EXPECT_EQ(QPointF(right->elementAt(1)), QPointF(18.5, 8.5));
    EXPECT_EQ(QPointF(right->elementAt(2)), QPointF(10, 17));
    const auto left = PR::path(0xE0B2, QRectF(10.2, 0, 8, 17), 2, 2);
    ASSERT_TRUE(left);
    EXPECT_EQ(QPointF(left->elementAt(0)), QPointF(18.5, 0));
    EXPECT_EQ(QPointF(left->elementAt(1)), QPointF(10, 8.5));
}

TEST(PowerlineRenderer, seamBarsSitOutsideTheBaseEdgeOfSolidShapes)
{
    // The cell spans x 20 to 30. Side 1 has its base at 20, so the bar covers 19 to 20; side 0 has
    // it at 30, so the bar covers 30 to 31.
    EXPECT_EQ(PR::joinRect(0xE0B4, QRectF(20, 0, 10, 16)), QRectF(19, 0, 1, 16));
    EXPECT_EQ(PR::joinRect(0xE0B6, QRectF(20, 0, 10, 16)), QRectF(30, 0, 1, 16));
    for (const uint32_t cp : {0xE0B0u, 0xE0B8u, 0xE0BCu, 0xE0C0u}) {
        EXPECT_TRUE(PR::joinRect(cp, QRectF(0, 0, 8, 16))) << std::hex << cp;
    }
    // Outline kinds have no filled base to join to a neighbour, hence no bar.
    for (const uint32_t cp : {0xE0B1u, 0xE0B5u, 0xE0B9u, 0xE0BBu, 0xE0C1u}) {
        EXPECT_FALSE(PR::joinRect(cp, QRectF(0, 0, 8, 16))) << std::hex << cp;
    }
}

TEST(PowerlineRenderer, sideZeroFlameMirrorsSideOne)
{
    const QRectF cell(4, 0, 9, 18);
    const auto one = PR::path(0xE0C0, cell, 1, 1);
    const auto zero = PR::path(0xE0C2, cell, 1, 1);
    ASSERT_TRUE(one && zero);
    ASSERT_EQ(one->elementCount(), zero->elementCount());
    // Mirroring about the cell's middle maps x to left + right - x: here the axis sum is 4 + 13 =
    // 17, so x = 4 lands on 13 and the y values stay.
    const double axis = cell.left() + cell.right();
    for (int i = 0; i < one->elementCount(); ++i) {
        EXPECT_NEAR(zero->elementAt(i).x, axis - one->elementAt(i).x, 1e-9) << i;
        EXPECT_NEAR(zero->elementAt(i).y, one->elementAt(i).y, 1e-9) << i;
    }
    // The flame overhangs the cell by one device pixel above and below: its bottom-left corner
    // lies at y = -1 and its top-left corner at y = 19.
    bool bottomCorner = false;
    bool topCorner = false;
    for (int i = 0; i < one->elementCount(); ++i) {
        const QPointF p = one->elementAt(i);
        bottomCorner |= std::abs(p.x() - 4) < 1e-9 && std::abs(p.y() + 1) < 1e-9;
        topCorner |= std::abs(p.x() - 4) < 0.01 && std::abs(p.y() - 19) < 1e-9;
    }
    EXPECT_TRUE(bottomCorner);
    EXPECT_TRUE(topCorner);
}

TEST(PowerlineRenderer, filledShapesPaintTheirGeometryPixelForPixelAtSeveralCellSizes)
{
    // The sizes cover an even height, an odd one and a doubled scale. For the odd height 19 the
    // middle 9.5 rounds to 10, so the apex rests on a pixel boundary; the doubled cell has its
    // middle at 17.
    for (const auto& [W, H, scale] : {std::tuple{8, 16, 1.0}, std::tuple{9, 19, 1.0}, std::tuple{16, 34, 2.0}}) {
        // In the image (y down) the solid arrow is the triangle (0, 0), (W, H / 2), (0, H) with the
        // apex on the nearest whole pixel row.
        const double mid = std::round(H * 0.5);
        QPainterPath arrow;
        arrow.moveTo(0, 0);
        arrow.lineTo(W, mid);
        arrow.lineTo(0, H);
        arrow.closeSubpath();
        expectRegionPixels(paintCell(0xE0B0, W, H, scale), arrow, "U+E0B0");

        // The lower triangle (y up: base-left bottom corner, tip bottom-right, top-left) in the image.
        QPainterPath lower;
        lower.moveTo(0, H);
        lower.lineTo(W, H);
        lower.lineTo(0, 0);
        lower.closeSubpath();
        expectRegionPixels(paintCell(0xE0B8, W, H, scale), lower, "U+E0B8");

        // The inverted arrow is the cell minus the arrow pointing left from the right edge.
        QPainterPath inverted;
        inverted.addRect(0, 0, W, H);
        QPainterPath notch;
        notch.moveTo(W, 0);
        notch.lineTo(0, mid);
        notch.lineTo(W, H);
        notch.closeSubpath();
        expectRegionPixels(paintCell(0xE0D6, W, H, scale), inverted.subtracted(notch), "U+E0D6");
    }
}

TEST(PowerlineRenderer, outlinesAreStrokedInsideTheCell)
{
    // The samples are the start of the upper arm, the apex at the right edge, the open mouth on
    // the left, and the corner above the arm.
    const QImage angle = paintCell(0xE0B1, 8, 16, 1);
    EXPECT_GT(qAlpha(angle.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(angle.pixel(7, 8)), 0);
    EXPECT_EQ(qAlpha(angle.pixel(0, 8)), 0) << "the angle is an outline, not a fill";
    EXPECT_EQ(qAlpha(angle.pixel(7, 1)), 0);
}
