/*
 * Checks how a terminal row becomes plain text: one byte for each column plus runs of columns that
 * share a look. Text with escape sequences is fed to a small terminal, and the builder then either
 * returns bytes and runs or declines the row. Colours stay as raw bytes where possible and become
 * resolved components once contrast, dimming or transparency changes them. Selection, hidden text,
 * links and inverse video each have their own test. The builder keeps colour caches between calls,
 * and the contrast test depends on that.
 */
#include "TextBuilderFixture.h"

#include "Vorlith/render/colors/MinimumContrast.h"

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

// The expected palette is a plain ramp in red, so a colour shows its index: entry 4 is 4/255 red.
RenderColor palette(int i) { return {i / 255.0, 0, 0, 1}; }

// Passes the row's index along with the row, because the link ranges in the context are matched by
// row number.
std::optional<PlainRowText> plainOf(const TerminalRows& rows, const SnapshotRenderContext& context,
                                    SnapshotTextBuilder& builder, size_t row = 0)
{
    return builder.plainRuns(rows.row(row), static_cast<int64_t>(row), context);
}

} // namespace

TEST(PlainRunsTest, declinesRowsThatAreNotNarrowPrintableAscii)
{
    struct Case {
        const char* name;
        const char* input;
        bool accepted;
    };
    // Blank cells do not cause a refusal: a row holding only backgrounds, or nothing at all, is
    // accepted and comes back as spaces.
    const Case cases[] = {
        {"ascii", "hello ~", true},
        {"e acute", "caf\xc3\xa9", false},
        {"wide", "a\xe4\xb8\x80", false},
        {"cluster", "e\xcc\x81", false},
        {"coloured blanks", "\x1b[41m\x1b[2K\x1b[44m   ", true},
        {"empty", "", true},
    };
    const auto context = makeContext(8);
    for (const Case& c : cases) {
        TerminalRows rows(8);
        rows.feed(c.input);
        SnapshotTextBuilder builder(16);
        const auto plain = plainOf(rows, context, builder);
        EXPECT_EQ(plain.has_value(), c.accepted) << c.name;
        if (plain) {
            // The runs must cover the row without gaps or overlap: the first starts at 0, the last
            // ends at 8, and each one begins where its neighbour ended.
            EXPECT_EQ(plain->bytes.size(), 8u) << c.name;
            EXPECT_EQ(plain->runs.front().start, 0) << c.name;
            EXPECT_EQ(plain->runs.back().end, 8) << c.name;
            for (size_t i = 1; i < plain->runs.size(); ++i)
                EXPECT_EQ(plain->runs[i].start, plain->runs[i - 1].end) << c.name;
        }
    }

    // A control code stored in a cell (the terminal never stores one, a reflowed or restored line might).
    TerminalRows rows(4);
    rows.feed("abcd");
    // Works on a copy, so the terminal's own line keeps "abcd" and can be reused for the bidi
    // check below.
    auto line = BufferLine::copying(*rows.row().line);
    line->setCell(1, CharData(Attribute{}, 0x07, 1));
    TerminalSnapshot::Row controlRow;
    controlRow.line = line;
    SnapshotTextBuilder builder(16);
    EXPECT_FALSE(builder.plainRuns(controlRow, 0, makeContext(4)));

    // A row with a bidi layout.
    const std::vector<BidiVisualCell> layout{{0, 1, {}}, {1, 1, {}}, {2, 1, {}}, {3, 1, {}}};
    EXPECT_FALSE(builder.plainRuns(rows.row(), 0, makeContext(4), &layout));
}

TEST(PlainRunsTest, runsOfStylesBytesAndColours)
{
    TerminalRows rows(8);
    // "ab" plain, "c" red on blue, "d" direct colour, rest blank with a palette background.
    rows.feed("ab\x1b[31;44mc\x1b[38;2;10;20;30;49md\x1b[42m\x1b[K");
    const auto context = makeContext(8);
    SnapshotTextBuilder builder(16);
    const auto plain = plainOf(rows, context, builder);
    ASSERT_TRUE(plain);
    // The blank cells after "d" are written as spaces, so a byte's position is also its column.
    EXPECT_EQ(plain->bytes, "abcd    ");
    // Columns 0 to 2, 2 to 3, 3 to 4 and 4 to 8, with exclusive ends.
    ASSERT_EQ(plain->runs.size(), 4u);
    EXPECT_EQ(plain->runs[0].start, 0);
    EXPECT_EQ(plain->runs[0].end, 2);
    EXPECT_EQ(plain->runs[0].style.foreground, PlainColor::color(kForeground));
    EXPECT_EQ(plain->runs[0].style.background, PlainColor::color(kBackground));
    // The background colour is filled in either way. This flag tells a default background from one
    // that the cell asked for.
    EXPECT_FALSE(plain->runs[0].style.explicitBackground);
    EXPECT_EQ(plain->runs[1].style.foreground, PlainColor::color(palette(1)));
    EXPECT_EQ(plain->runs[1].style.background, PlainColor::color(palette(4)));
    EXPECT_TRUE(plain->runs[1].style.explicitBackground);
    // Direct colours stay raw (red in the low byte) when the ratio is 1.
    EXPECT_EQ(plain->runs[2].style.foreground, PlainColor::rgb(10, 20, 30));
    EXPECT_EQ(plain->runs[2].style.shapeColor, PlainColor::rgb(10, 20, 30));
    // 10 + 20 * 256 + 30 * 65536 gives 0x1E140A, so blue ends up in the high byte and not red.
    EXPECT_EQ(plain->runs[2].style.foreground.rgbValue, 0x1E140Au);
    EXPECT_EQ(plain->runs[3].start, 4);
    EXPECT_EQ(plain->runs[3].style.background, PlainColor::color(palette(2)));
    EXPECT_TRUE(plain->runs[3].style.explicitBackground);
}

TEST(PlainRunsTest, cellsThatOnlyDifferInIdentityMergeIntoOneRun)
{
    TerminalRows rows(6);
    // An underline colour without the underline bit: a new attribute number, the same look.
    rows.feed("abc\x1b[58;5;3mdef");
    SnapshotTextBuilder builder(16);
    const auto plain = plainOf(rows, makeContext(6), builder);
    ASSERT_TRUE(plain);
    // Runs are joined by what is visible, not by attribute number, so the unused underline colour
    // must not split the row.
    ASSERT_EQ(plain->runs.size(), 1u);
    EXPECT_EQ(plain->runs[0].end, 6);
}

TEST(PlainRunsTest, selectionSplitsARun)
{
    TerminalRows rows(4);
    rows.feed("\x1b[4;9mabcd");
    // The selection goes from column 1 up to but not including column 2, so only "b" is selected.
    const auto context = makeContext(4, {}, {true, {1, 0}, {2, 0}, false});
    SnapshotTextBuilder builder(16);
    const auto plain = plainOf(rows, context, builder);
    ASSERT_TRUE(plain);
    // All four cells have the same attributes, so the two splits come from the selection alone.
    ASSERT_EQ(plain->runs.size(), 3u);
    EXPECT_EQ(plain->runs[1].start, 1);
    EXPECT_EQ(plain->runs[1].end, 2);
    const PlainRunStyle& s = plain->runs[1].style;
    // The fill is stored apart from the cell's background, while text, shapes, underline and
    // strikethrough all switch to the selected text colour.
    EXPECT_EQ(s.selectionBackground, kSelectionFill);
    EXPECT_EQ(s.foreground, PlainColor::color(kSelectedText));
    EXPECT_EQ(s.shapeColor, PlainColor::color(kSelectedText));
    EXPECT_EQ(s.underline->color, PlainColor::color(kSelectedText));
    EXPECT_EQ(s.strikethrough, PlainColor::color(kSelectedText));
    // The runs on both sides are untouched: no fill, and the underline keeps the normal
    // foreground.
    EXPECT_FALSE(plain->runs[0].style.selectionBackground);
    EXPECT_EQ(plain->runs[2].style.underline->color, PlainColor::color(kForeground));
}

TEST(PlainRunsTest, hiddenCellsAreSpacesInTheClearColourWithoutDecorations)
{
    struct Case {
        const char* name;
        const char* input;
        bool blinkVisible;
        bool hidden;
    };
    // Blinking text is hidden only in its off phase. Concealed text stays hidden even with the
    // blink phase set to visible.
    const Case cases[] = {
        {"blink, hidden phase", "\x1b[5;4;9mab", false, true},
        {"blink, visible phase", "\x1b[5;4;9mab", true, false},
        {"concealed", "\x1b[8;4;9mab", true, true},
    };
    for (const Case& c : cases) {
        TerminalRows rows(2);
        rows.feed(c.input);
        auto context = makeContext(2);
        context.textBlinkVisible = c.blinkVisible;
        SnapshotTextBuilder builder(16);
        const auto plain = plainOf(rows, context, builder);
        ASSERT_TRUE(plain) << c.name;
        ASSERT_EQ(plain->runs.size(), 1u) << c.name;
        const PlainRunStyle& s = plain->runs[0].style;
        if (c.hidden) {
            // The letters are replaced in the bytes, so the hidden text is not merely drawn in a
            // clear colour. The row is still accepted and keeps its length.
            EXPECT_EQ(plain->bytes, "  ") << c.name;
            EXPECT_EQ(s.foreground, PlainColor::color(RenderColor::clear())) << c.name;
            EXPECT_FALSE(s.underline) << c.name;
            EXPECT_FALSE(s.strikethrough) << c.name;
        } else {
            EXPECT_EQ(plain->bytes, "ab") << c.name;
            EXPECT_TRUE(s.underline) << c.name;
        }
    }
}

TEST(PlainRunsTest, linksKeepTheirColourAndGainADashedUnderline)
{
    TerminalRows rows(6);
    // The hyperlink covers "cd", columns 2 and 3. The hover ranges below cover columns 1 and 2
    // instead, so the result shows which of the two sources was used.
    rows.feed("ab\x1b]8;;http://x\x1b\\cd\x1b]8;;\x1b\\ef");
    struct Case {
        const char* name;
        LinkHighlightMode mode;
        bool commandActive;
        // Row, start column and exclusive end column. {0, 3, 3} is therefore empty and must not
        // underline column 3.
        std::vector<LinkHighlightRange> ranges;
        std::vector<std::pair<int64_t, int64_t>> linked; // runs with a link underline
    };
    // The hover modes follow the supplied range and ignore the stored hyperlink, while the other
    // modes follow the hyperlink and need no range. The variants with a modifier do nothing until
    // commandActive is set.
    const Case cases[] = {
        {"hover", LinkHighlightMode::hover, false, {{0, 1, 3}}, {{1, 3}}},
        {"hover on another row", LinkHighlightMode::hover, false, {{1, 1, 3}}, {}},
        {"hover, empty range", LinkHighlightMode::hover, false, {{0, 3, 3}}, {}},
        {"hover with modifier, no modifier", LinkHighlightMode::hoverWithModifier, false, {{0, 1, 3}}, {}},
        {"hover with modifier", LinkHighlightMode::hoverWithModifier, true, {{0, 1, 3}}, {{1, 3}}},
        {"always", LinkHighlightMode::always, false, {}, {{2, 4}}},
        {"always with modifier, no modifier", LinkHighlightMode::alwaysWithModifier, false, {}, {}},
        {"always with modifier", LinkHighlightMode::alwaysWithModifier, true, {}, {{2, 4}}},
    };
    for (const Case& c : cases) {
        auto context = makeContext(6);
        context.linkColor = RenderColor{0, 0, 1, 1}; // the plain path does not recolour links
        context.linkHighlightMode = c.mode;
        context.commandActive = c.commandActive;
        context.linkHighlightRange = c.ranges;
        SnapshotTextBuilder builder(16);
        const auto plain = plainOf(rows, context, builder);
        ASSERT_TRUE(plain) << c.name;
        std::vector<std::pair<int64_t, int64_t>> linked;
        for (const PlainRun& run : plain->runs) {
            EXPECT_EQ(run.style.foreground, PlainColor::color(kForeground)) << c.name;
            // The text itself has no underline, so one found here can only come from link
            // highlighting.
            if (run.style.underline) {
                EXPECT_EQ(run.style.underline->nsStyle, 1) << c.name;
                EXPECT_EQ(run.style.underline->style, UnderlineStyle::dashed) << c.name;
                EXPECT_EQ(run.style.underline->color, PlainColor::color(kForeground)) << c.name;
                linked.emplace_back(run.start, run.end);
            }
        }
        // Compares the whole list, so a missing, extra or split link run fails as well.
        EXPECT_EQ(linked, c.linked) << c.name;
    }
}

TEST(PlainRunsTest, dimAndMinimumContrastAreCachedPerColourPair)
{
    TextColorOptions options;
    options.minimumContrastRatio = 4.5;
    const auto context = makeContext(4, options);
    SnapshotTextBuilder builder(16);
    TerminalRows rows(4);
    // "a" is dark, "b" is the same colour dimmed, and "c" ends the dimming with a bright colour.
    // The fourth cell stays blank in the default colours.
    rows.feed("\x1b[38;2;40;40;40ma\x1b[2mb\x1b[22;38;2;250;250;250mc");
    const auto plain = plainOf(rows, context, builder);
    ASSERT_TRUE(plain);
    ASSERT_GE(plain->runs.size(), 3u);
    const RenderColor dark = RenderColor::fromBytes(40, 40, 40);
    // Too dark on the dark background: adjusted, shape colour raw.
    EXPECT_EQ(plain->runs[0].style.shapeColor, PlainColor::rgb(40, 40, 40));
    EXPECT_EQ(plain->runs[0].style.foreground,
              PlainColor::color(MinimumContrast::contrastAdjusted(dark, 4.5, kBackground)));
    // Dim: blended with the background first.
    EXPECT_EQ(plain->runs[1].style.shapeColor, PlainColor::color(dark.mixed(kBackground)));
    // Already bright enough: the raw value itself.
    EXPECT_EQ(plain->runs[2].style.foreground, PlainColor::rgb(250, 250, 250));
    EXPECT_EQ(builder.dimmedColorCount(), 1u);
    const size_t contrasted = builder.contrastedColorCount();
    // "a", dimmed "b", "c" and the default foreground, each paired with the same background. "c"
    // takes an entry although its colour is left unchanged.
    EXPECT_EQ(contrasted, 4u); // three text colours and the blank cell's default colour

    // The same row again adds nothing; another ratio starts over.
    (void)plainOf(rows, context, builder);
    EXPECT_EQ(builder.contrastedColorCount(), contrasted);
    options.minimumContrastRatio = 7;
    (void)plainOf(rows, makeContext(4, options), builder);
    // The count is 4 again and not 8, so the entries for the old ratio were dropped and cannot be
    // returned for the new one.
    EXPECT_EQ(builder.contrastedColorCount(), contrasted);
    // Ratio 1: no adjustment and no cache use.
    EXPECT_EQ(builder.contrastedColor(PlainColor::rgb(40, 40, 40), PlainColor::color(kBackground), makeContext(4)),
              PlainColor::rgb(40, 40, 40));
}

TEST(PlainRunsTest, sameColourAcrossRawAndResolvedForms)
{
    const auto context = makeContext(4);
    SnapshotTextBuilder builder(16);
    // Raw and resolved colours are compared by value: 255/255 equals 1, so the two forms of opaque
    // red match.
    EXPECT_TRUE(builder.sameColor(PlainColor::rgb(255, 0, 0), PlainColor::color({1, 0, 0, 1}), context));
    EXPECT_FALSE(builder.sameColor(PlainColor::rgb(255, 0, 0), PlainColor::rgb(254, 0, 0), context));
    // A raw colour is opaque, so the same red at half alpha is a different colour.
    EXPECT_FALSE(builder.sameColor(PlainColor::rgb(255, 0, 0), PlainColor::color({1, 0, 0, 0.5}), context));

    PlainRunStyle a;
    a.foreground = a.shapeColor = PlainColor::rgb(255, 0, 0);
    a.background = PlainColor::color(kBackground);
    PlainRunStyle b = a;
    b.foreground = b.shapeColor = PlainColor::color({1, 0, 0, 1});
    EXPECT_TRUE(builder.sameStyle(a, b, context));
    // Only the font slot differs now. Slots are compared by the font they hold, so the result
    // depends on the context's font set.
    b.fontIndex = 1;
    EXPECT_FALSE(builder.sameStyle(a, b, context));
    auto sameFonts = context;
    sameFonts.fonts[1] = sameFonts.fonts[0]; // a family without a bold face
    EXPECT_TRUE(builder.sameStyle(a, b, sameFonts));
    // Goes back to equal styles, so that the underline is the only difference in the checks that
    // follow.
    b = a;
    b.underline = PlainUnderline{};
    EXPECT_FALSE(builder.sameStyle(a, b, context));
    // Both underlines have the same colour and differ only in style, which must be enough to keep
    // the runs apart.
    a.underline = PlainUnderline{PlainColor::color({0, 0, 0, 1}), 9, UnderlineStyle::double_};
    b.underline = PlainUnderline{PlainColor::color({0, 0, 0, 1}), 1, UnderlineStyle::single};
    EXPECT_FALSE(builder.sameStyle(a, b, context));
}

TEST(PlainRunsTest, inverseDefaultsAndTranslucentBackgrounds)
{
    TerminalRows rows(4);
    // "a" is inverse with default colours, "b" has palette background 4, "c" has direct colours,
    // and the last cell is blank.
    rows.feed("\x1b[7ma\x1b[27;44mb\x1b[0;38;2;1;2;3;48;2;9;8;7mc");
    SnapshotTextBuilder builder(16);
    const auto opaque = plainOf(rows, makeContext(4), builder);
    ASSERT_TRUE(opaque);
    ASSERT_EQ(opaque->runs.size(), 4u);
    EXPECT_EQ(opaque->runs[0].style.foreground, PlainColor::color(kBackground));
    EXPECT_EQ(opaque->runs[0].style.background, PlainColor::color(kForeground));
    // Inverse video counts as an explicit background although no colour was set, because the cell
    // now shows the foreground colour behind its text.
    EXPECT_TRUE(opaque->runs[0].style.explicitBackground);
    EXPECT_EQ(opaque->runs[2].style.background, PlainColor::rgb(9, 8, 7));

    TextColorOptions options;
    options.translucentCellBackgrounds = true;
    const RenderColor glass{0.1, 0.1, 0.1, 0.6};
    const auto context = makeContext(4, options, {}, glass);
    const auto translucent = plainOf(rows, context, builder);
    ASSERT_TRUE(translucent);
    // The inverted default background stays opaque; palette and direct backgrounds take the alpha.
    EXPECT_EQ(translucent->runs[0].style.background, PlainColor::color(kForeground));
    // The inverted text takes the background's colour but not its alpha of 0.6, otherwise the
    // letters would be see-through.
    EXPECT_EQ(translucent->runs[0].style.foreground, PlainColor::color({0.1, 0.1, 0.1, 1}));
    EXPECT_EQ(translucent->runs[1].style.background, PlainColor::color(palette(4).withAlpha(0.6)));
    // A raw colour holds just three bytes and cannot carry an alpha, so a direct background is
    // resolved before the alpha is applied.
    EXPECT_EQ(translucent->runs[2].style.background, PlainColor::color(RenderColor::fromBytes(9, 8, 7).withAlpha(0.6)));
    // The blank cell uses the default background as it is, with the 0.6 it already has and not
    // multiplied a second time.
    EXPECT_EQ(translucent->runs[3].style.background, PlainColor::color(glass));
}

TEST(PlainRunsTest, translucentBackgroundsCompositeTheSelectionFill)
{
    TextColorOptions options;
    options.translucentCellBackgrounds = true;
    SnapshotNativeColors colors;
    colors.effectiveBackgroundColor = {0, 0, 0, 0.5};
    colors.selectedTextBackgroundColor = {1, 1, 1, 0.5};
    const auto context = SnapshotRenderContext::make(frameFonts(), colors, {}, options, 4);
    EXPECT_EQ(context.translucentCellBackgroundAlpha, 0.5);
    // The selection is laid over the background: 0.5 + 0.5 * (1 - 0.5) = 0.75.
    EXPECT_DOUBLE_EQ(context.selectionFillColor.alpha, 0.75);
    // White at half alpha contributes 0.5 and the black background 0. Dividing by the combined
    // alpha turns the sum back into an unmultiplied colour, about 0.67.
    EXPECT_DOUBLE_EQ(context.selectionFillColor.red, 0.5 / 0.75);
    options.translucentCellBackgrounds = false;
    const auto plain = SnapshotRenderContext::make(frameFonts(), colors, {}, options, 4);
    // With the option off there is no cell alpha, and the selection colour passes through
    // unblended with its own alpha of 0.5.
    EXPECT_FALSE(plain.translucentCellBackgroundAlpha);
    EXPECT_EQ(plain.selectionFillColor, colors.selectedTextBackgroundColor);
}
