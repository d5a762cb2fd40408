/*
 * Checks how line segments become shaped runs and when the results are shared, kept or dropped.
 * The tests build segments by hand, pass them to a new CoreGraphicsRenderCache and read back the
 * prepared runs or the cache's counters. Sharing is tested by comparing the returned line
 * pointers, eviction by counting entries before and after a limit is crossed. The counters carry
 * over from call to call, so the order of calls within a test matters.
 */
#include "Vorlith/render/cpu/CoreGraphicsRenderCache.h"
#include "Vorlith/render/fonts/FontLookup.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

// Tests compare the result with ==, so asking twice for one file has to give equal FontPtr values.
FontPtr font(const char* file = "DejaVuSansMono.ttf")
{
    return FontLookup::shared().fontForFile(std::string("/usr/share/fonts/truetype/dejavu/") + file, 0, 12);
}

// A one-width segment of the text in one run of the given attributes.
ViewLineSegment segmentOf(const std::u16string& text, SnapshotTextAttributes attributes = {})
{
    ViewLineSegment s;
    s.text = text;
    s.characterCount = static_cast<int64_t>(text.size());
    s.runs = {{0, static_cast<int64_t>(text.size()), std::make_shared<const SnapshotTextAttributes>(attributes)}};
    // Gives UTF-16 unit i the cell i, so "ab" maps to {0, 1}. A CJK character also gets a single
    // cell here, which the expected cell ranges below rely on.
    for (size_t i = 0; i < text.size(); ++i)
        s.utf16ToCellOrdinal.push_back(static_cast<int64_t>(i));
    return s;
}

} // namespace

TEST(CoreGraphicsRenderCacheTest, cellRangesFollowTheOrdinalMap)
{
    // Units 0 and 1 share cell 0, unit 2 has cell 1, and units 3 and 4 share cell 2.
    const std::vector<int64_t> map{0, 0, 1, 2, 2};
    struct Case {
        int64_t location, length;
        CellOrdinalRange expected;
    };
    // Results are half-open: location 1 with length 2 reads units 1 and 2, which are cells 0 and
    // 1, and gives {0, 2}. A length of zero gives an empty range.
    const Case cases[] = {
        {0, 0, {0, 0}}, {0, 2, {0, 1}}, {1, 2, {0, 2}},
        {3, 2, {2, 3}}, {4, 3, {2, 3}}, // units past the map read its last entry
        {9, 1, {2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellRange(c.location, c.length, map), c.expected) << c.location << "+" << c.length;
    // An empty map has no last entry to fall back on, yet one unit at 0 still has to give one
    // cell.
    EXPECT_EQ(cellRange(0, 1, {}), (CellOrdinalRange{0, 1}));
}

TEST(CoreGraphicsRenderCacheTest, runsReadTheirAttributes)
{
    CoreGraphicsRenderCache cache(FontLookup::shared());
    SnapshotTextAttributes a;
    a.font = font();
    a.background = {1, 0, 0, 1};
    // Kept false so that the explicit flag expected on the run can come only from the selection
    // colour.
    a.explicitBackground = false;
    a.selectionBackgroundColor = RenderColor{0, 0, 1, 1};
    a.strikethroughStyle = 1;
    const auto segment = segmentOf(u"ab", a);
    const auto prepared = cache.prepareSegment(segment, font());
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->runs().size(), 1u);
    const PreparedRun& run = prepared->runs()[0];
    // The selection background wins and counts as explicit.
    EXPECT_EQ(run.backgroundColor, (RenderColor{0, 0, 1, 1}));
    EXPECT_TRUE(run.hasExplicitBackground);
    EXPECT_TRUE(run.hasDecorations);
    EXPECT_EQ(run.sourceCells, (CellOrdinalRange{0, 2}));
    EXPECT_EQ(run.glyphs.size(), 2u);
    EXPECT_EQ(run.stringIndices, (std::vector<int64_t>{0, 1}));
    // Without a selection: the explicit flag decides.
    a.selectionBackgroundColor.reset();
    a.strikethroughStyle = 0;
    // segmentOf copies the attributes into an object of its own, so the edits to a reach the cache
    // only through a new segment.
    const auto plainSegment = segmentOf(u"ab", a);
    // Copies the run, since the pointer returned by prepareSegment is gone at the end of the
    // statement.
    const PreparedRun plain = cache.prepareSegment(plainSegment, font())->runs()[0];
    EXPECT_EQ(plain.backgroundColor, (RenderColor{1, 0, 0, 1}));
    EXPECT_FALSE(plain.hasExplicitBackground);
    EXPECT_FALSE(plain.hasDecorations);
    // An empty segment gives nothing.
    EXPECT_FALSE(cache.prepareSegment(ViewLineSegment{}, font()));
}

TEST(CoreGraphicsRenderCacheTest, clustersTheFontLacksBecomeRunsOfTheirFallbackFont)
{
    CoreGraphicsRenderCache cache(FontLookup::shared());
    SnapshotTextAttributes a;
    a.font = font();
    // One attribute run goes in and three prepared runs come out: "a", the CJK character that the
    // font lacks, and "b".
    ViewLineSegment s = segmentOf(u"a\u4E00b", a);
    const auto prepared = cache.prepareSegment(s, font());
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->runs().size(), 3u);
    EXPECT_EQ(prepared->runs()[0].font, font());
    // rfind from position 0 is a prefix test, so the regional variants of the family pass too.
    EXPECT_EQ(prepared->runs()[1].font->familyName().rfind("Noto Sans CJK", 0), 0u);
    EXPECT_EQ(prepared->runs()[1].sourceCells, (CellOrdinalRange{1, 2}));
    EXPECT_EQ(prepared->runs()[2].sourceCells, (CellOrdinalRange{2, 3}));
}

TEST(CoreGraphicsRenderCacheTest, colourAndLineCachesAreBoundedAndEmptiedWholesale)
{
    CoreGraphicsRenderCache cache(FontLookup::shared());
    // Steps of 1/2048 are exact in a double, so the loop makes 1024 distinct colours with red from
    // 0 to 1023/2048.
    for (size_t i = 0; i < CoreGraphicsRenderCache::colorLimit; ++i)
        (void)cache.color({static_cast<double>(i) / 2048, 0, 0, 1});
    EXPECT_EQ(cache.colorCount(), 1024u);
    (void)cache.color({0, 0, 0, 1}); // seen
    EXPECT_EQ(cache.colorCount(), 1024u);
    (void)cache.color({0, 1, 0, 1}); // the 1025th
    // A full cache is emptied before the new colour goes in, which leaves one entry rather than
    // none.
    EXPECT_EQ(cache.colorCount(), 1u);
    cache.invalidateColors();
    EXPECT_EQ(cache.colorCount(), 0u);

    SnapshotTextAttributes a;
    a.font = font();
    // The second unit runs from 0x4000 to 0x47FF, which makes 2048 different two-unit texts
    // without touching the surrogate range.
    for (char16_t i = 0; i < CoreGraphicsRenderCache::lineLimit; ++i)
        (void)cache.cachedLine(segmentOf(std::u16string{u'a', static_cast<char16_t>(0x4000 + i)}, a), font());
    EXPECT_EQ(cache.lineCount(), 2048u);
    (void)cache.cachedLine(segmentOf(u"zz", a), font()); // the 2049th
    EXPECT_EQ(cache.lineCount(), 1u);
    // Nine units are shaped every time and never stored.
    (void)cache.cachedLine(segmentOf(u"123456789", a), font());
    EXPECT_EQ(cache.lineCount(), 1u);
}

TEST(CoreGraphicsRenderCacheTest, equalShortTextsShareALineUnlessTheirFallbackFontsDiffer)
{
    CoreGraphicsRenderCache cache(FontLookup::shared());
    SnapshotTextAttributes a;
    a.font = font();
    const auto first = cache.cachedLine(segmentOf(u"ab", a), font());
    // Compares pointers: a hit returns the same line object, not an equal copy.
    EXPECT_EQ(cache.cachedLine(segmentOf(u"ab", a), font()), first);

    // The text and the font argument stay the same from here on. Only the attributes change, first
    // by gaining a glyph policy and another font, then by the font alone.
    SnapshotTextAttributes icon = a;
    icon.glyphPolicy = TerminalGlyphPlacementPolicy{};
    icon.font = font("DejaVuSansMono-Bold.ttf");
    const auto withPolicy = cache.cachedLine(segmentOf(u"ab", icon), font());
    icon.font = font("DejaVuSansMono-Oblique.ttf");
    const auto otherFont = cache.cachedLine(segmentOf(u"ab", icon), font());
    EXPECT_NE(withPolicy, first);
    EXPECT_NE(otherFont, withPolicy);
    // Four calls leave three lines because the second one was a hit.
    EXPECT_EQ(cache.lineCount(), 3u);
}

TEST(CoreGraphicsRenderCacheTest, rowTextsAreKeptByContentCellMapAndNormalFontAndBoundedWholesale)
{
    CoreGraphicsRenderCache cache(FontLookup::shared());
    SnapshotTextAttributes a;
    a.font = font();
    const ViewLineSegment row = segmentOf(u"a row of text", a);
    const auto first = cache.cachedLine(row, font());
    // The segment is rebuilt with a separate attributes object, so the hit has to come from equal
    // content and not from equal addresses.
    EXPECT_EQ(cache.cachedLine(segmentOf(u"a row of text", a), font()), first);
    EXPECT_EQ(cache.shapedLineCount(), 1);

    // What the shape depends on beside the text: each gives a line of its own.
    SnapshotTextAttributes red = a;
    red.foreground = {1, 0, 0, 1};
    ViewLineSegment ownCells = row; // a mark alone in its cell moves the cells after it
    // Units 5 to 12 move one cell on, the last from 12 to 13, so the run spans {0, 14} where the
    // untouched row spans {0, 13}.
    for (size_t i = 5; i < ownCells.utf16ToCellOrdinal.size(); ++i)
        ++ownCells.utf16ToCellOrdinal[i];
    // No font is set in these attributes, so the font argument is what must tell the two lines
    // made from this segment apart.
    ViewLineSegment noFont = segmentOf(u"a row of text");
    const std::shared_ptr<const ShapedLine> others[] = {
        cache.cachedLine(segmentOf(u"a row of texT", a), font()),
        cache.cachedLine(segmentOf(u"a row of text", red), font()),
        cache.cachedLine(ownCells, font()),
        cache.cachedLine(noFont, font()),
        cache.cachedLine(noFont, font("DejaVuSansMono-Bold.ttf")),
    };
    for (const auto& other : others)
        EXPECT_NE(other, first);
    EXPECT_NE(others[3], others[4]);
    EXPECT_EQ(others[2]->runs.front().sourceCells, (CellOrdinalRange{0, 14}));
    EXPECT_EQ(first->runs.front().sourceCells, (CellOrdinalRange{0, 13}));
    // The first row and its five variants.
    EXPECT_EQ(cache.rowLineCount(), 6u);
    EXPECT_EQ(cache.lineCount(), 0u); // short lines are kept apart

    // Starts at the current count, so adding one new text per step ends exactly at the limit.
    for (size_t i = cache.rowLineCount(); i < CoreGraphicsRenderCache::rowLineLimit; ++i)
        (void)cache.cachedLine(segmentOf(u"row number " + std::u16string(1, static_cast<char16_t>(0x4000 + i)), a),
                               font());
    EXPECT_EQ(cache.rowLineCount(), CoreGraphicsRenderCache::rowLineLimit);
    (void)cache.cachedLine(row, font()); // seen
    EXPECT_EQ(cache.rowLineCount(), CoreGraphicsRenderCache::rowLineLimit);
    (void)cache.cachedLine(segmentOf(u"one row too many", a), font());
    EXPECT_EQ(cache.rowLineCount(), 1u);
}

TEST(CoreGraphicsRenderCacheTest, attributeRunsAreShapedOncePerTextAndFontAcrossRows)
{
    CoreGraphicsRenderCache cache(FontLookup::shared());
    SnapshotTextAttributes a;
    a.font = font();
    SnapshotTextAttributes bold = a;
    bold.font = font("DejaVuSansMono-Bold.ttf");
    // Two rows of two runs each, "warning " in the same font in both.
    const auto rowOf = [&](const std::u16string& first, const std::u16string& second,
                           const SnapshotTextAttributes& secondAttributes) {
        ViewLineSegment s = segmentOf(first + second, a);
        // Replaces the single run from segmentOf by two adjoining ones. For "warning " and "first
        // row" they are {0, 8} and {8, 9}, as location and length.
        s.runs = {{0, static_cast<int64_t>(first.size()), std::make_shared<const SnapshotTextAttributes>(a)},
                  {static_cast<int64_t>(first.size()), static_cast<int64_t>(second.size()),
                   std::make_shared<const SnapshotTextAttributes>(secondAttributes)}};
        return s;
    };
    const auto one = cache.cachedLine(rowOf(u"warning ", u"first row", a), font());
    EXPECT_EQ(cache.runCount(), 2u);
    const auto two = cache.cachedLine(rowOf(u"warning ", u"second row", a), font());
    // Only "second row" is new, since "warning " is taken from the first line.
    EXPECT_EQ(cache.runCount(), 3u);
    const auto three = cache.cachedLine(rowOf(u"warning ", u"first row", bold), font());
    // "first row" was shaped before, but in another font, so the bold one is a fourth run.
    EXPECT_EQ(cache.runCount(), 4u);
    EXPECT_EQ(cache.shapedLineCount(), 3);

    // The shared run's glyphs are the ones it gets shaped alone; the second run starts after it.
    RunShaper shaper(FontLookup::shared());
    // A separate shaper gives a reference that owes nothing to the cache under test.
    const auto alone = shaper.shapeUncached(u"warning ", font());
    ASSERT_TRUE(alone);
    for (const auto& line : {one, two, three}) {
        ASSERT_GE(line->runs.size(), 2u);
        EXPECT_EQ(line->runs[0].glyphs, alone->glyphRuns.front().glyphs);
        EXPECT_EQ(line->runs[0].positions, alone->glyphRuns.front().positions);
        // Positions count from the start of the line. A cached run placed second without being
        // shifted would start at the left edge again.
        EXPECT_GT(line->runs[1].positions.front().x(), alone->glyphRuns.front().positions.back().x());
        // String indices count from the start of the segment too, and "warning " has eight units.
        EXPECT_EQ(line->runs[1].stringIndices.front(), 8);
    }
    EXPECT_EQ(three->runs[1].font, bold.font);
}
