/*
 * Checks line decorations and custom block, box and powerline glyphs by drawing them into small
 * images and reading the pixels back. The drawing tests start from a transparent canvas, end the
 * painter before reading, and mostly use inkedRows to see which rows of a column were touched.
 * Expected places come from font metrics or from the cell size times the scale. The tests that
 * need a font load DejaVu Sans Mono from its system path, so it must be installed there.
 */
#include "Vorlith/render/cpu/CoreGraphicsDecorations.h"
#include "Vorlith/render/fonts/FontLookup.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace vorlith;

namespace {

QImage canvas(int w, int h)
{
    // A new QImage has uninitialised pixels, so without the fill inkedRows could report ink that
    // nobody drew.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Rows of the image that hold any ink in column x.
std::vector<int> inkedRows(const QImage& image, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(x, y)) > 0)
            rows.push_back(y);
    return rows;
}

} // namespace

TEST(CoreGraphicsDecorationsTest, underlineStyleReadsTheEngineStyleFirstThenTheLinePattern)
{
    struct Case {
        std::optional<UnderlineStyle> engine;
        int pattern;
        UnderlineStyle expected;
    };
    // The first case sets both an engine style and a pattern, which shows that the engine style
    // wins. 0x109 joins the bits of 0x09 and 0x100, and double_ is expected to win over dotted
    // there.
    const Case cases[] = {
        {UnderlineStyle::curly, 1, UnderlineStyle::curly}, {std::nullopt, 0x09, UnderlineStyle::double_},
        {std::nullopt, 0x109, UnderlineStyle::double_},    {std::nullopt, 0x101, UnderlineStyle::dotted},
        {std::nullopt, 0x201, UnderlineStyle::dashed},     {std::nullopt, 0x401, UnderlineStyle::dashed},
        {std::nullopt, 0x01, UnderlineStyle::single},      {std::nullopt, 0x02, UnderlineStyle::single},
        {std::nullopt, 0, UnderlineStyle::none},
    };
    for (const Case& c : cases) {
        SnapshotTextAttributes a;
        a.engineUnderlineStyle = c.engine;
        a.underlineStyle = c.pattern;
        EXPECT_EQ(underlineStyle(a), c.expected) << c.pattern;
    }
}

TEST(CoreGraphicsDecorationsTest, lineWidthsRoundToDevicePixelsWithAFloorOfHalfAPoint)
{
    // 0.3 points at scale 2 are 0.6 pixels, which round to one pixel, or 0.5 points. At scale 1,
    // 0.2 would round to nothing, so the half-point floor applies.
    EXPECT_DOUBLE_EQ(decorationLineWidth(0.3, 2), 0.5);
    EXPECT_DOUBLE_EQ(decorationLineWidth(1.0, 2), 1.0);
    EXPECT_DOUBLE_EQ(decorationLineWidth(0.2, 1), 0.5);
    EXPECT_DOUBLE_EQ(decorationLineWidth(1.25, 2), 1.5); // 2.5 pixels round away from zero
}

TEST(CoreGraphicsDecorationsTest, underlinesAndStrikethroughsLieWhereTheFontPutsThem)
{
    const FontPtr font = FontLookup::shared().fontForFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0, 20);
    const double w = decorationLineWidth(font->underlineThickness(), 1);
    const DecorationContext context{font.get(), Qt::white, 1};
    const double baseline = 30;
    // The font's position is y up and the image's is y down, hence the subtraction. The cast drops
    // the fraction, which is why the check below allows one pixel either way.
    const int underlineY = static_cast<int>(baseline - font->underlinePosition());

    struct Case {
        const char* name;
        int pattern;
        bool strike;
        int strikeStyle;
        int expectedLines; // separate inked bands in a column
    };
    const Case cases[] = {
        {"single", 1, false, 0, 1},
        {"double", 0x09, false, 0, 2},
        {"strikethrough", 0, true, 1, 1},
        {"double strikethrough", 0, true, 0x09, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = canvas(40, 50);
        QPainter painter(&image);
        SnapshotTextAttributes a;
        a.underlineStyle = c.pattern;
        if (c.strike)
            a.strikethroughStyle = c.strikeStyle;
        // Two origins, each 12 wide, cover x from 0 to 24. Column 5 lies under the first, column
        // 20 under the second, and column 26 is past both.
        drawRunDecorations(painter, a, {QPointF(0, baseline), QPointF(12, baseline)}, 12, context);
        painter.end();
        const auto rows = inkedRows(image, 5);
        int bands = 0;
        // A band starts at the first inked row and after each gap: rows 33, 34, 37, 38 make two
        // bands. Counting bands rather than rows keeps the result independent of line thickness.
        for (size_t i = 0; i < rows.size(); ++i)
            if (i == 0 || rows[i] != rows[i - 1] + 1)
                ++bands;
        EXPECT_EQ(bands, c.expectedLines);
        ASSERT_FALSE(rows.empty());
        if (!c.strike) {
            // The front row is the top of the upper band, so for the double style this places its
            // first line.
            EXPECT_LE(std::abs(rows.front() - underlineY), 1);
        } else {
            // Halfway up the x-height, above the baseline.
            EXPECT_LE(std::abs(rows.front() - static_cast<int>(baseline - (w + font->xHeight()) / 2)), 1);
        }
        // Both origins are underlined over their whole span and no further.
        EXPECT_FALSE(inkedRows(image, 20).empty());
        EXPECT_TRUE(inkedRows(image, 26).empty());
    }
}

TEST(CoreGraphicsDecorationsTest, curlyUnderlinesEndAtTheLastSampleInsideTheSpan)
{
    const FontPtr font = FontLookup::shared().fontForFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0, 12);
    QImage image = canvas(40, 40);
    QPainter painter(&image);
    SnapshotTextAttributes a;
    // The pattern alone would mean a single straight line, so a wave appears only if the engine
    // style is honoured.
    a.underlineStyle = 1;
    a.engineUnderlineStyle = UnderlineStyle::curly;
    // Amplitude 1 point: samples every point; a span of 10.5 ends at x = 10.
    drawRunDecorations(painter, a, {QPointF(0, 20)}, 10.5, {font.get(), Qt::white, 1});
    painter.end();
    // Columns 9 and 11 lie on either side of the expected end at 10. Column 10 itself is not
    // checked.
    EXPECT_FALSE(inkedRows(image, 9).empty());
    EXPECT_TRUE(inkedRows(image, 11).empty());
    // The wave leaves its line.
    std::set<int> heights;
    for (int x = 0; x < 10; ++x)
        for (const int y : inkedRows(image, x))
            heights.insert(y);
    // A straight line up to one pixel thick covers at most two rows, so three different rows show
    // that the line bends.
    EXPECT_GE(heights.size(), 3u);
}

// Custom glyphs through the row drawing, pixel for pixel at several cell sizes.
TEST(CoreGraphicsDecorationsTest, blockElementsFillTheirEighthsOfTheCell)
{
    // The sizes include odd heights, whose half falls inside a pixel, and a fractional width that
    // becomes whole only at scale 2.
    const struct {
        double cellWidth, cellHeight, scale;
    } sizes[] = {{8, 16, 1}, {7, 15, 1}, {9.5, 19, 2}, {10, 21, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.cellWidth);
        // Three columns leave an empty one on each side of the drawn cell, so ink that spills
        // sideways is caught.
        const int W = static_cast<int>(std::ceil(3 * size.cellWidth * size.scale));
        const int H = static_cast<int>(std::ceil(size.cellHeight * size.scale));
        QImage image = canvas(W, H);
        // With the ratio set, the painter works in points, while image.pixel still reads device
        // pixels.
        image.setDevicePixelRatio(size.scale);
        QPainter painter(&image);
        // Upper half block in column 1.
        const BlockElementRenderItem item{1, 1, 0x2580, *blockElementRects(0x2580), QColor(255, 0, 0)};
        drawBlockElements(painter, {item}, {size.cellWidth, size.cellHeight, 0, 0, size.scale, 1}, false);
        painter.end();
        // Edges are expected to round outwards to whole pixels. A 7 × 15 cell at scale 1 fills
        // columns 7 to 13 and rows 0 to 7, as half of 15 rounds up to 8.
        const int left = static_cast<int>(std::floor(size.cellWidth * size.scale));
        const int right = static_cast<int>(std::ceil(2 * size.cellWidth * size.scale));
        const int bottom = static_cast<int>(std::ceil(size.cellHeight * size.scale / 2));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inside = x >= left && x < right && y < bottom;
                // The exact comparison also rules out half-transparent edge pixels. ASSERT ends
                // the test at the first wrong pixel instead of reporting hundreds.
                ASSERT_EQ(image.pixel(x, y), inside ? qRgb(255, 0, 0) : 0u) << x << "," << y;
            }
    }
}

TEST(CoreGraphicsDecorationsTest, boxDrawingLinesMeetTheCellEdges)
{
    const struct {
        double cellWidth, cellHeight, scale;
    } sizes[] = {{8, 16, 1}, {7, 15, 1}, {9.5, 19, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.cellWidth);
        const int W = static_cast<int>(std::round(2 * size.cellWidth * size.scale));
        const int H = static_cast<int>(std::round(size.cellHeight * size.scale));
        QImage image = canvas(W, H);
        image.setDevicePixelRatio(size.scale);
        QPainter painter(&image);
        // A horizontal line across both cells and a vertical one in the second.
        drawBoxDrawings(painter, {{0, 1, 0x2500, Qt::white}, {1, 1, 0x253C, Qt::white}},
                        {size.cellWidth, size.cellHeight, 0, 0, size.scale, 1});
        painter.end();
        // The thickness is in device pixels, so it can be compared with counts of rows and columns
        // directly.
        const int line = BoxDrawing::baseThickness(1, size.scale);
        // Every column carries the horizontal line, exactly `line` pixels thick, at one height.
        const auto first = inkedRows(image, 0);
        ASSERT_EQ(static_cast<int>(first.size()), line);
        // Only the first cell's columns are compared, because the vertical bar in the second cell
        // adds rows to some of its columns.
        for (int x = 0; x < static_cast<int>(std::round(size.cellWidth * size.scale)); ++x)
            EXPECT_EQ(inkedRows(image, x), first) << x;
        // The cross reaches the top and bottom edge of its cell.
        int fullColumns = 0;
        // A column inked over the full height belongs to the vertical bar. The number of such
        // columns is therefore the bar's width, which must equal the thickness of the horizontal
        // line.
        for (int x = static_cast<int>(std::round(size.cellWidth * size.scale)); x < W; ++x)
            if (static_cast<int>(inkedRows(image, x).size()) == H)
                ++fullColumns;
        EXPECT_EQ(fullColumns, line);
    }
}

TEST(CoreGraphicsDecorationsTest, powerlineSeamBarsAreOneDevicePixelWideInEveryMode)
{
    using Mode = BufferLine::RenderLineMode;
    for (const Mode mode : {Mode::single, Mode::doubleWidth}) {
        for (const double scale : {1.0, 2.0}) {
            // Mode and scale are folded into one number, so a failure message tells which
            // combination was running.
            SCOPED_TRACE(static_cast<int>(mode) * 10 + scale);
            // Cell in column 1 with a solid right-pointing arrow (base on the left).
            const double cw = 8;
            const double ch = 16;
            // Four columns are just enough for double width, where the cell in column 1 covers
            // columns 2 and 3 of the image.
            const int W = static_cast<int>(4 * cw * scale);
            const int H = static_cast<int>(ch * scale);
            QImage image = canvas(W, H);
            image.setDevicePixelRatio(scale);
            QPainter painter(&image);
            // The doubled painter would also double a bar drawn one pixel wide, so the drawing has
            // to allow for the transform. The empty column at cellLeft - 2 is what proves it.
            if (mode == Mode::doubleWidth)
                painter.scale(2, 1);
            drawPowerlineGlyphs(painter, {{1, 1, 0xE0B0, Qt::white}}, mode, {cw, ch, 0, 0, scale, 1});
            painter.end();
            const int factor = mode == Mode::doubleWidth ? 2 : 1;
            // At scale 2 in double width the cell starts at pixel 8 × 2 × 2 = 32 and its last
            // column is 63, the right edge of the image.
            const int cellLeft = static_cast<int>(cw * scale) * factor;
            // The seam bar: exactly one pixel column left of the cell, full height.
            EXPECT_EQ(static_cast<int>(inkedRows(image, cellLeft - 1).size()), H);
            EXPECT_TRUE(inkedRows(image, cellLeft - 2).empty());
            // The base edge is solid; the arrow's tip is at the cell's middle height on the right.
            EXPECT_EQ(static_cast<int>(inkedRows(image, cellLeft).size()), H);
            const auto tip = inkedRows(image, cellLeft + static_cast<int>(cw * scale) * factor - 1);
            ASSERT_FALSE(tip.empty());
            // Near the tip the arrow must be narrow: at a height of 16 fewer than 4 rows may be
            // inked, with the middle one within a pixel of row 8.
            EXPECT_LT(tip.size(), static_cast<size_t>(H) / 4);
            EXPECT_LE(std::abs(tip[tip.size() / 2] - H / 2), 1);
        }
    }
}
