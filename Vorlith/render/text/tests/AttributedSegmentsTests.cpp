/*
 * Checks how SnapshotTextBuilder turns one terminal row into segments, attribute runs, glyph items
 * and image placeholders. Each test feeds UTF-8 text and escape sequences into a TerminalRows,
 * builds the row with a context from makeContext, and compares the result with exact values.
 * Columns count screen cells, while run starts and lengths count UTF-16 units, so the two differ
 * wherever a character needs more than one unit or cell. Some tests build twice with one builder
 * to check that a changed context takes effect.
 */
#include "TextBuilderFixture.h"

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

// The numbers 0 to n - 1: the ordinals expected when every character of a segment is a single
// UTF-16 unit.
std::vector<int64_t> range(int64_t n)
{
    std::vector<int64_t> out;
    for (int64_t i = 0; i < n; ++i)
        out.push_back(i);
    return out;
}

// Segment column, width and text.
struct SegmentShape {
    int64_t column;
    int64_t width;
    std::u16string text;
    friend bool operator==(const SegmentShape&, const SegmentShape&) = default;
};

// Leaves out runs and ordinals, so a mismatch points to the splitting or the text alone.
std::vector<SegmentShape> shapes(const AttributedRow& row)
{
    std::vector<SegmentShape> out;
    for (const auto& s : row.segments)
        out.push_back({s.column, s.columnWidth, s.text});
    return out;
}

} // namespace

TEST(AttributedSegmentsTest, oneStyleOfNarrowCellsIsOneSegmentWithOneRun)
{
    TerminalRows rows(80);
    rows.feed(std::string(80, 'x'));
    SnapshotTextBuilder builder(16);
    const auto row = builder.attributedSegments(rows.row(), 0, makeContext(80));
    ASSERT_EQ(row.segments.size(), 1u);
    const ViewLineSegment& s = row.segments[0];
    EXPECT_EQ(s.column, 0);
    EXPECT_EQ(s.columnWidth, 1);
    EXPECT_EQ(s.text, std::u16string(80, u'x'));
    // Counts appends, not characters: the 80 equal cells arrive in a single append.
    EXPECT_EQ(s.characterCount, 1);
    ASSERT_EQ(s.runs.size(), 1u);
    EXPECT_EQ(s.runs[0].length, 80);
    EXPECT_EQ(s.utf16ToCellOrdinal, range(80));
}

TEST(AttributedSegmentsTest, segmentsSplitByCellWidthAndCountUtf16Units)
{
    struct Case {
        const char* name;
        const char* input;
        int64_t cols;
        std::vector<SegmentShape> expected;
        std::vector<std::vector<int64_t>> ordinals;
    };
    // Ordinals restart at 0 in each segment and repeat for every unit of one character. In the
    // first case the two wide characters fill columns 2 to 5, so "cd" starts at 6. U+1D400 is a
    // surrogate pair, hence 0, 1, 1, 2. The emoji gains the text selector U+FE0E, which shares its
    // ordinal as the combining accent does. Literals are split before "cd" and "a" because a hex
    // escape would swallow those letters as further digits.
    const Case cases[] = {
        {"wide between narrow",
         "ab\xe4\xb8\x80\xe4\xba\x8c"
         "cd",
         8,
         {{0, 1, u"ab"}, {2, 2, u"\u4E00\u4E8C"}, {6, 1, u"cd"}},
         {{0, 1}, {0, 1}, {0, 1}}},
        {"outside the basic plane", "a\xf0\x9d\x90\x80z", 3, {{0, 1, u"a\U0001D400z"}}, {{0, 1, 1, 2}}},
        {"text-default emoji",
         "\xe2\x98\xba"
         "a",
         2,
         {{0, 1, u"\u263A\uFE0Ea"}},
         {{0, 0, 1}}},
        {"combining cluster", "e\xcc\x81z", 2, {{0, 1, u"e\u0301z"}}, {{0, 0, 1}}},
        {"empty row", "", 0, {}, {}},
    };
    for (const Case& c : cases) {
        // The empty case still needs a terminal with columns; the zero width reaches the builder
        // through the context only.
        TerminalRows rows(c.cols > 0 ? c.cols : 4);
        rows.feed(c.input);
        SnapshotTextBuilder builder(16);
        const auto row = builder.attributedSegments(rows.row(), 0, makeContext(c.cols));
        EXPECT_EQ(shapes(row), c.expected) << c.name;
        std::vector<std::vector<int64_t>> ordinals;
        for (const auto& s : row.segments)
            ordinals.push_back(s.utf16ToCellOrdinal);
        EXPECT_EQ(ordinals, c.ordinals) << c.name;
    }
}

TEST(AttributedSegmentsTest, selectionSplitsARunAndRecoloursItsDecorations)
{
    TerminalRows rows(6);
    rows.feed("\x1b[4mabcdef");
    SnapshotTextBuilder builder(16);
    // The end column is exclusive: 2 to 4 selects "cd", leaving "ab" and "ef" as the outer runs.
    const auto row = builder.attributedSegments(rows.row(), 0, makeContext(6, {}, {true, {2, 0}, {4, 0}, false}));
    ASSERT_EQ(row.segments.size(), 1u);
    const auto& runs = row.segments[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].start, 2);
    EXPECT_EQ(runs[1].length, 2);
    EXPECT_EQ(runs[1].attributes->selectionBackgroundColor, kSelectionFill);
    EXPECT_EQ(runs[1].attributes->foreground, kSelectedText);
    EXPECT_EQ(runs[1].attributes->shapeColor, kSelectedText);
    // The underline has no colour of its own, so it follows the text colour: the selected one
    // here, the normal one in run 2.
    EXPECT_EQ(runs[1].attributes->underlineColor, kSelectedText);
    EXPECT_FALSE(runs[0].attributes->selectionBackgroundColor);
    EXPECT_EQ(runs[2].attributes->underlineColor, kForeground);
}

TEST(AttributedSegmentsTest, hiddenCellsKeepTheirCellsAsClearSpaces)
{
    TerminalRows rows(4);
    // "bc" is blinking, underlined and struck through; the reset before 8 leaves "d" concealed
    // only.
    rows.feed("a\x1b[5;4;9mbc\x1b[0;8md");
    auto context = makeContext(4);
    context.textBlinkVisible = false;
    SnapshotTextBuilder builder(16);
    const auto row = builder.attributedSegments(rows.row(), 0, context);
    ASSERT_EQ(row.segments.size(), 1u);
    const auto& s = row.segments[0];
    // Spaces stand in for the hidden characters, so the row keeps its four cells and later columns
    // do not shift.
    EXPECT_EQ(s.text, u"a   ");
    EXPECT_EQ(s.utf16ToCellOrdinal, range(4));
    // Blinking and concealed cells look alike once hidden: one run after "a".
    ASSERT_EQ(s.runs.size(), 2u);
    EXPECT_EQ(s.runs[1].length, 3);
    for (size_t i : {size_t{1}}) {
        EXPECT_EQ(s.runs[i].attributes->foreground, RenderColor::clear());
        EXPECT_FALSE(s.runs[i].attributes->underlineColor);
        EXPECT_EQ(s.runs[i].attributes->underlineStyle, PlatformUnderline::none);
        EXPECT_FALSE(s.runs[i].attributes->engineUnderlineStyle);
        EXPECT_FALSE(s.runs[i].attributes->strikethroughColor);
    }
    // The visible phase draws the blinking text.
    context.textBlinkVisible = true;
    // Only the phase flag changed and the context identity was not recomputed, yet the same
    // builder must show "bc" again. The concealed "d" stays a space in both phases.
    EXPECT_EQ(builder.attributedSegments(rows.row(), 0, context).segments[0].text, u"abc ");
}

TEST(AttributedSegmentsTest, customGlyphsBecomeItemsAndSpaces)
{
    TerminalRows rows(6);
    // Box drawing, a block element, a powerline separator, then text; red foreground.
    rows.feed("\x1b[31m\xe2\x94\x80\xe2\x96\x88\xee\x82\xb0x");
    SnapshotTextBuilder builder(16);
    const auto on = builder.attributedSegments(rows.row(), 0, makeContext(6));
    ASSERT_EQ(on.segments.size(), 1u);
    // Each custom glyph leaves a space in the text and is drawn from its own item list, so "x"
    // stays at column 3.
    EXPECT_EQ(on.segments[0].text, u"   x  ");
    EXPECT_EQ(on.segments[0].characterCount, 5); // three spaces, "x", then the two blanks in one append
    EXPECT_EQ(on.segments[0].utf16ToCellOrdinal, range(6));
    // SGR 31 selects palette index 1, which resolves to this colour in the test context.
    const RenderColor red{1 / 255.0, 0, 0, 1};
    ASSERT_EQ(on.boxDrawings.size(), 1u);
    EXPECT_EQ(on.boxDrawings[0], (BoxDrawingRenderItem{0, 1, 0x2500, red.toQColor()}));
    ASSERT_EQ(on.blockElements.size(), 1u);
    EXPECT_EQ(on.blockElements[0], (BlockElementRenderItem{1, 1, 0x2588, *blockElementRects(0x2588), red.toQColor()}));
    ASSERT_EQ(on.powerlineGlyphs.size(), 1u);
    EXPECT_EQ(on.powerlineGlyphs[0], (PowerlineRenderItem{2, 1, 0xE0B0, red.toQColor()}));

    // Off, with a minimum contrast: text drawn in the uncorrected shape colour.
    TextColorOptions options;
    options.customBlockGlyphs = false;
    options.minimumContrastRatio = 4.5;
    const auto off = builder.attributedSegments(rows.row(), 0, makeContext(6, options));
    EXPECT_TRUE(off.boxDrawings.empty());
    ASSERT_EQ(off.segments.size(), 1u);
    EXPECT_EQ(off.segments[0].text, u"\u2500\u2588\uE0B0x  ");
    const auto& runs = off.segments[0].runs;
    // The three glyphs, the contrast-adjusted "x" and the two trailing blanks.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].length, 3);
    EXPECT_EQ(runs[0].attributes->foreground, red);
    EXPECT_NE(runs[1].attributes->foreground, red); // "x": adjusted for contrast
}

TEST(AttributedSegmentsTest, bidiRowsIsolateArabicAndUseDisplayCharacters)
{
    TerminalRows rows(5);
    // The literal is split because "c" and "d" would otherwise be read as part of the hex escape.
    rows.feed("ab\xd8\xa8"
              "cd");
    SnapshotTextBuilder builder(16);
    const auto context = makeContext(5);
    // Without a layout the letter stays in the segment.
    EXPECT_EQ(shapes(builder.attributedSegments(rows.row(), 0, context)),
              (std::vector<SegmentShape>{{0, 1, u"ab\u0628cd"}}));
    // Visual order reversed; the Arabic cell shown in its final form.
    const std::vector<BidiVisualCell> layout{
        {4, 1, {}}, {3, 1, {}}, {2, 1, std::u32string(U"\uFE90")}, {1, 1, {}}, {0, 1, {}}};
    const auto row = builder.attributedSegments(rows.row(), 0, context, &layout);
    // The layout lists source columns in visual order: its first entry names column 4, so "d"
    // lands at column 0. The Arabic cell gets a segment of its own although its width equals its
    // neighbours', which splits the row at columns 2 and 3.
    EXPECT_EQ(shapes(row), (std::vector<SegmentShape>{{0, 1, u"dc"}, {2, 1, u"\uFE90"}, {3, 1, u"ba"}}));
}

TEST(AttributedSegmentsTest, hoveredLinksAndGlyphFallbacksStartRuns)
{
    TerminalRows rows(6);
    rows.feed("ab\xee\x82\xa0"
              "cd");
    auto context = makeContext(6);
    context.linkHighlightMode = LinkHighlightMode::hover;
    context.linkHighlightRange = {{0, 3, 5}};
    context.linkColor = RenderColor{0, 0, 1, 1};
    SnapshotTextBuilder builder(16);
    auto row = builder.attributedSegments(rows.row(), 0, context);
    ASSERT_EQ(row.segments.size(), 1u);
    auto runs = row.segments[0].runs;
    // The hovered range covers columns 3 and 4, its upper bound 5 being exclusive. That gives the
    // text before the link, "cd", and the trailing blank.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].start, 3);
    EXPECT_EQ(runs[1].attributes->foreground, *context.linkColor);
    EXPECT_EQ(runs[1].attributes->engineUnderlineStyle, UnderlineStyle::dashed);

    // An empty hovered range highlights nothing.
    context.linkHighlightRange = {{0, 4, 4}};
    // Without a highlight, the text and the trailing blank share one run, so the earlier splits
    // came from the link alone.
    EXPECT_EQ(builder.attributedSegments(rows.row(), 0, context).segments[0].runs.size(), 1u);
}

TEST(AttributedSegmentsTest, kittyPlaceholdersAreCollectedWithThePreviousCell)
{
    TerminalRows rows(4);
    // The four-byte sequence is U+10EEEE, placed at columns 1 and 2 between two ordinary letters.
    rows.feed("a\xf4\x8e\xbb\xae\xf4\x8e\xbb\xae"
              "b");
    auto context = makeContext(4);
    std::vector<bool> hadPrevious;
    context.kittyPlaceholders = [&](std::u32string_view text, const Attribute&, int64_t row, int64_t col,
                                    const KittyPlaceholderCell* previous) -> std::optional<KittyPlaceholderCell> {
        if (text != U"\U0010EEEE")
            return std::nullopt;
        hadPrevious.push_back(previous != nullptr);
        KittyPlaceholderCell cell;
        cell.row = row;
        cell.col = col;
        cell.imageId = 5;
        // Continues from the placeholder on the left, so the two cells get image columns 0 and 1.
        cell.placeholderCol = previous ? previous->placeholderCol + 1 : 0;
        return cell;
    };
    SnapshotTextBuilder builder(16);
    // The row number 2 is only the index handed to the builder; it must reach the callback and
    // come back in the placeholder.
    const auto row = builder.attributedSegments(rows.row(), 2, context);
    ASSERT_EQ(row.placeholders.size(), 2u);
    EXPECT_EQ(row.placeholders[0].col, 1);
    EXPECT_EQ(row.placeholders[1].placeholderCol, 1);
    EXPECT_EQ(row.placeholders[1].row, 2);
    // The cell before the first placeholder is the letter "a", which does not count as a previous
    // one.
    EXPECT_EQ(hadPrevious, (std::vector<bool>{false, true}));
    EXPECT_EQ(row.segments[0].text, u"a  b");
    EXPECT_EQ(row.segments[0].utf16ToCellOrdinal, range(4));
}

TEST(AttributedSegmentsTest, attributesAreSharedAcrossRowsOfOneContext)
{
    TerminalRows rows(4, 2);
    rows.feed("\x1b[32mab\r\ncd");
    SnapshotTextBuilder builder(16);
    auto context = makeContext(4);
    const auto first = builder.attributedSegments(rows.row(0), 0, context);
    const auto second = builder.attributedSegments(rows.row(1), 1, context);
    // Compares the shared pointers, not the colours: both rows must hold the same attributes
    // object.
    EXPECT_EQ(first.segments[0].runs[0].attributes, second.segments[0].runs[0].attributes);
    const size_t cached = builder.packedAttributeCacheCount();
    // A new context identity rebuilds them.
    context.ansiColors[2] = {0, 1, 0, 1};
    // The identity is a stored value, so it has to be recomputed after the colour change. Index 2
    // is the green that SGR 32 selects.
    context.identity = context.computeIdentity();
    const auto recoloured = builder.attributedSegments(rows.row(0), 0, context);
    EXPECT_EQ(recoloured.segments[0].runs[0].attributes->foreground, (RenderColor{0, 1, 0, 1}));
    // The count must not grow, so entries of the old identity cannot pile up beside the new ones.
    EXPECT_LE(builder.packedAttributeCacheCount(), cached);
}
