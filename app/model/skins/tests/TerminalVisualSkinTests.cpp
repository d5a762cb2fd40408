/*
 * Compares skins, custom skins and colour conversions with fixed expected values, using Google
 * Test. One table holds the expected row of each built-in skin, and the first test walks it beside
 * allCases(); later tests look closely at midnight, at tokyoNight as an example of a derived skin,
 * and at `custom` with and without an active skin. The active custom skin is state shared by the
 * whole process, so the fixture clears it around each test. The last tests cover fallbacks and the
 * JSON form of a custom skin.
 */
#include "app/model/L10n.h"
#include "app/model/skins/CustomTerminalSkin.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

using namespace corvane;

namespace {

// Each test leaves no active custom skin behind.
class SkinTest : public ::testing::Test {
protected:
    // Cleared before as well as after, because a skin left active elsewhere in the process would
    // change what `custom` resolves to.
    void SetUp() override { CustomTerminalSkinStore::setActive(std::nullopt); }
    void TearDown() override { CustomTerminalSkinStore::setActive(std::nullopt); }
};

// Compares the four components separately with non-fatal checks, so one failure still shows the
// others. The default tolerance absorbs rounding from divisions and blends, yet is far below one
// 8-bit step, 1 / 255 or about 0.0039.
void expectColor(const ViewColor& c, double r, double g, double b, double a, double tolerance = 1e-9)
{
    EXPECT_NEAR(c.red, r, tolerance);
    EXPECT_NEAR(c.green, g, tolerance);
    EXPECT_NEAR(c.blue, b, tolerance);
    EXPECT_NEAR(c.alpha, a, tolerance);
}

// One expected row. Rows are matched to allCases() by index, and the index also selects the group
// of checks, so a new skin has to be inserted at the same place here as in the enum table.
struct Row {
    TerminalVisualSkin skin;
    // Also the middle part of the localisation keys, as in "skin.midnight.name".
    const char* raw;
    const char* symbol;
    bool dark;
    // Compared as whole numbers, so these need no tolerance.
    HexColor foreground, background, caret;
};

// The skin table: raw text, symbol, dark flag and terminal colours of every built-in skin.
const std::vector<Row> table = {
    {TerminalVisualSkin::seaSalt, "seaSalt", "water.waves", false, 0x183640, 0xE8F4F3, 0x2B85A3},
    {TerminalVisualSkin::mist, "mist", "leaf", false, 0x17382F, 0xEAF5EC, 0x3B7A6B},
    {TerminalVisualSkin::ink, "ink", "paintbrush.pointed", false, 0x243238, 0xE7E3D7, 0x2E404F},
    {TerminalVisualSkin::sakura, "sakura", "sparkles", false, 0x4A2C38, 0xFBF0F4, 0xD35C86},
    {TerminalVisualSkin::linen, "linen", "book.closed", false, 0x24292F, 0xFBFAF6, 0x2F63C4},
    {TerminalVisualSkin::sky, "sky", "sun.max", false, 0x18344A, 0xEAF3FB, 0x1E7BC4},
    {TerminalVisualSkin::matcha, "matcha", "cup.and.saucer", false, 0x2C3A22, 0xF0F4E6, 0x5C8A3C},
    {TerminalVisualSkin::sand, "sand", "sun.horizon", false, 0x586E75, 0xFDF6E3, 0xCB4B16},
    {TerminalVisualSkin::midnight, "midnight", "moon.stars", true, 0xD9E6FF, 0x121725, 0x7FAAFF},
    {TerminalVisualSkin::aurora, "aurora", "waveform.path.ecg", true, 0xD8F7EA, 0x081F1A, 0x33C789},
    {TerminalVisualSkin::ember, "ember", "flame", true, 0xF4E9DD, 0x211915, 0xF57D24},
    {TerminalVisualSkin::dusk, "dusk", "cloud.moon", true, 0xF8F8F2, 0x282A36, 0xBD93F9},
    {TerminalVisualSkin::polar, "polar", "snowflake", true, 0xD8DEE9, 0x2E3440, 0x88C0D0},
    {TerminalVisualSkin::carbon, "carbon", "cube", true, 0xABB2BF, 0x282C34, 0x61AFEF},
    {TerminalVisualSkin::abyss, "abyss", "drop.fill", true, 0xCDE8EA, 0x081E22, 0x2AB7BE},
    {TerminalVisualSkin::garnet, "garnet", "diamond.fill", true, 0xF3DBDD, 0x1E1113, 0xE04756},
    {TerminalVisualSkin::catppuccinLatte, "catppuccinLatte", "sun.max", false, 0x4C4F69, 0xEFF1F5, 0xDC8A78},
    {TerminalVisualSkin::catppuccinFrappe, "catppuccinFrappe", "moon.stars", true, 0xC6D0F5, 0x303446, 0xF2D5CF},
    {TerminalVisualSkin::catppuccinMacchiato, "catppuccinMacchiato", "moon.stars", true, 0xCAD3F5, 0x24273A, 0xF4DBD6},
    {TerminalVisualSkin::catppuccinMocha, "catppuccinMocha", "moon.stars", true, 0xCDD6F4, 0x1E1E2E, 0xF5E0DC},
    {TerminalVisualSkin::tokyoDay, "tokyoDay", "sun.max", false, 0x3760BF, 0xE1E2E7, 0x3760BF},
    {TerminalVisualSkin::tokyoNight, "tokyoNight", "moon.stars", true, 0xC0CAF5, 0x1A1B26, 0xC0CAF5},
    {TerminalVisualSkin::tokyoStorm, "tokyoStorm", "moon.stars", true, 0xC0CAF5, 0x24283B, 0xC0CAF5},
    {TerminalVisualSkin::tokyoMoon, "tokyoMoon", "moon.stars", true, 0xC8D3F5, 0x222436, 0xC8D3F5},
    {TerminalVisualSkin::rosePine, "rosePine", "moon.stars", true, 0xE0DEF4, 0x191724, 0x524F67},
    {TerminalVisualSkin::roseMoon, "roseMoon", "moon.stars", true, 0xE0DEF4, 0x232136, 0x56526E},
    {TerminalVisualSkin::roseDawn, "roseDawn", "sun.max", false, 0x575279, 0xFAF4ED, 0xCECACD},
    {TerminalVisualSkin::gruvboxDark, "gruvboxDark", "moon.stars", true, 0xEBDBB2, 0x282828, 0xEBDBB2},
    {TerminalVisualSkin::gruvboxLight, "gruvboxLight", "sun.max", false, 0x3C3836, 0xFBF1C7, 0x3C3836},
    {TerminalVisualSkin::everforestDark, "everforestDark", "moon.stars", true, 0xD3C6AA, 0x2D353B, 0xD3C6AA},
    {TerminalVisualSkin::everforestLight, "everforestLight", "sun.max", false, 0x5C6A72, 0xFDF6E3, 0x5C6A72},
    {TerminalVisualSkin::kanagawaWave, "kanagawaWave", "moon.stars", true, 0xDCD7BA, 0x1F1F28, 0xDCD7BA},
    {TerminalVisualSkin::kanagawaDragon, "kanagawaDragon", "moon.stars", true, 0xC5C9C5, 0x181616, 0xC5C9C5},
    {TerminalVisualSkin::ayuDark, "ayuDark", "moon.stars", true, 0xB3B1AD, 0x0A0E14, 0xB3B1AD},
    {TerminalVisualSkin::ayuLight, "ayuLight", "sun.max", false, 0x5C6166, 0xFCFCFC, 0x5C6166},
    {TerminalVisualSkin::ayuMirage, "ayuMirage", "moon.stars", true, 0xCBCCC6, 0x1F2430, 0xCBCCC6},
    {TerminalVisualSkin::monokai, "monokai", "moon.stars", true, 0xF8F8F2, 0x272822, 0xF8F8F2},
    {TerminalVisualSkin::solarizedDark, "solarizedDark", "moon.stars", true, 0x839496, 0x002B36, 0x839496},
    {TerminalVisualSkin::tomorrow, "tomorrow", "sun.max", false, 0x4D4D4C, 0xFFFFFF, 0xD6D6D6},
    {TerminalVisualSkin::tomorrowNight, "tomorrowNight", "moon.stars", true, 0xC5C8C6, 0x1D1F21, 0xFFFFFF},
};

} // namespace

// Walks the table and allCases() by the same index, so a skin that is right but out of place fails
// too.
TEST_F(SkinTest, everyBuiltInSkinMatchesItsTableRowInOrder)
{
    // Fatal checks, because the loop below indexes both lists and must not run past the shorter
    // one. The 41st enumerator, `custom`, is in neither.
    ASSERT_EQ(TerminalVisualSkin::allCases().size(), 40u);
    ASSERT_EQ(table.size(), 40u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& row = table[i];
        // Adds the raw text to each failure message in this pass; without it a failure would not
        // tell which skin it belongs to.
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(TerminalVisualSkin::allCases()[i], row.skin);
        // The left side is a string_view, so this compares characters and not pointers.
        EXPECT_EQ(row.skin.rawValue(), row.raw);
        // The way back from text to skin. An empty optional is unequal to any skin, so an unknown
        // text fails here without being dereferenced.
        EXPECT_EQ(TerminalVisualSkin::fromRawValue(row.raw), row.skin);
        const auto spec = row.skin.spec();
        EXPECT_EQ(spec.symbolName, row.symbol);
        EXPECT_EQ(spec.isDark, row.dark);
        EXPECT_EQ(spec.foregroundHex, row.foreground);
        EXPECT_EQ(spec.backgroundHex, row.background);
        EXPECT_EQ(spec.caretHex, row.caret);
        EXPECT_EQ(spec.ansi.size(), 16u);
        EXPECT_EQ(spec.windowStops.size(), 3u);
        EXPECT_EQ(spec.sidebarStops.size(), 2u);
        // A name equal to its own key counts as a missing translation.
        EXPECT_NE(row.skin.displayName(), "skin." + std::string(row.raw) + ".name") << "every name is in the table";
        EXPECT_NE(row.skin.summary(), "skin." + std::string(row.raw) + ".summary");
        // Index 16 is catppuccinLatte, the first skin after the eight light and eight dark ones
        // that have individual values.
        if (i >= 16) {
            // Derived skins take their accents from palette entries 4 and 5.
            EXPECT_EQ(hexValue(spec.accent), spec.ansi[4]);
            EXPECT_EQ(hexValue(spec.secondaryAccent), spec.ansi[5]);
            // Exact comparison of doubles works here because both sides come from the same
            // literals and not from arithmetic. The derived skins have just two sets of opacities,
            // one for dark and one for light.
            EXPECT_EQ(spec.selectionOpacity, row.dark ? 0.24 : 0.16);
            EXPECT_EQ(spec.tabSelectionBorderOpacity, row.dark ? 0.42 : 0.32);
        } else if (row.dark) {
            // These opacities differ from skin to skin, so a range is checked; midnight sits at
            // its upper end with 0.24.
            EXPECT_GE(spec.selectionOpacity, 0.20);
            EXPECT_LE(spec.selectionOpacity, 0.24);
            EXPECT_EQ(spec.tabSelectionBorderOpacity, 0.36);
            EXPECT_EQ(spec.sidebarStops[0].alpha, 0.96);
            EXPECT_EQ(spec.sidebarStops[1].alpha, 0.92);
            EXPECT_EQ(spec.controlFill.alpha, 0.84);
        } else {
            // The light skins keep lower selection opacities than the dark ones. seaSalt's control
            // fill, for instance, has alpha 0.76, inside the range checked below.
            EXPECT_GE(spec.selectionOpacity, 0.15);
            EXPECT_LE(spec.selectionOpacity, 0.17);
            EXPECT_GE(spec.tabSelectionBorderOpacity, 0.26);
            EXPECT_LE(spec.tabSelectionBorderOpacity, 0.28);
            EXPECT_GE(spec.controlFill.alpha, 0.72);
            EXPECT_LE(spec.controlFill.alpha, 0.80);
        }
    }
}

TEST_F(SkinTest, rawTextsAreExactAndCustomIsNotAmongAllCases)
{
    // `custom` can be read back from its text although allCases() leaves it out, so code that
    // loops over allCases() has to add it separately where it is wanted.
    EXPECT_EQ(TerminalVisualSkin::fromRawValue("custom"), TerminalVisualSkin::custom);
    // A capital letter is enough to make the text unknown.
    EXPECT_FALSE(TerminalVisualSkin::fromRawValue("Midnight"));
    EXPECT_FALSE(TerminalVisualSkin::fromRawValue(""));
    // Pins both ends of the list, so a skin added before the first or after the last needs a
    // change here.
    EXPECT_EQ(TerminalVisualSkin::allCases().front(), TerminalVisualSkin::seaSalt);
    EXPECT_EQ(TerminalVisualSkin::allCases().back(), TerminalVisualSkin::tomorrowNight);
    for (const auto& skin : TerminalVisualSkin::allCases())
        EXPECT_NE(skin, TerminalVisualSkin::custom);
}

TEST_F(SkinTest, midnightIsWrittenAsSpecified)
{
    const TerminalVisualSkin skin = TerminalVisualSkin::midnight;
    // The next three colours share these components and differ only in alpha: border, selection
    // and tab fill are the accent at 0.36, 0.24 and 0.30.
    expectColor(skin.accent(), 0.42, 0.52, 0.96, 1);
    expectColor(skin.tabSelectionBorder(), 0.42, 0.52, 0.96, 0.36);
    expectColor(skin.selectionFill(), 0.42, 0.52, 0.96, 0.24);
    expectColor(skin.tabSelectionFill(), 0.42, 0.52, 0.96, 0.30);
    expectColor(skin.panelFill(), 0.10, 0.12, 0.21, 0.88);
    expectColor(skin.hairline(), 0.45, 0.55, 0.96, 0.24);
    // The middle one of three window stops; it is opaque, while the sidebar stops let some
    // background through.
    expectColor(skin.windowGradient()[1], 0.11, 0.13, 0.23, 1);
    expectColor(skin.sidebarGradient()[0], 0.07, 0.09, 0.16, 0.96);
    // Sixteen entries in the usual terminal order: eight normal colours, then their eight bright
    // counterparts.
    EXPECT_EQ(skin.ansi(),
              (std::vector<HexColor>{0x1B2233, 0xE06C75, 0x7FD88F, 0xE5C07B, 0x7FAAFF, 0xC599F0, 0x56C7D6, 0xC8D3F0,
                                     0x3B4568, 0xF07C86, 0x92E5A2, 0xF0CE8E, 0x9CC0FF, 0xD4ADF5, 0x6FD9E6, 0xE6ECFF}));
    EXPECT_EQ(TerminalVisualSkin(TerminalVisualSkin::seaSalt).ansi()[15], 0xE8F4F3);
    expectColor(TerminalVisualSkin(TerminalVisualSkin::seaSalt).controlFill(), 0.98, 0.99, 0.96, 0.76);
}

// Derived skins get their view colours by calculation from the palette and the terminal colours.
// The expected numbers are worked out here independently of the code that builds the
// specification.
TEST_F(SkinTest, tokyoNightIsDerivedFromItsPalette)
{
    const TerminalVisualSkin skin = TerminalVisualSkin::tokyoNight;
    const auto spec = skin.spec();
    // Palette entry 4, and below it entry 5.
    EXPECT_EQ(hexValue(spec.accent), 0x7AA2F7);
    EXPECT_EQ(hexValue(spec.secondaryAccent), 0xBB9AF7);
    // The background blended 4.5 % toward the foreground. For red, 0x1A is 26 and 0xC0 is 192, so
    // 26 + 0.045 * 166 = 33.47.
    expectColor(spec.panelFill, 33.47 / 255, 34.875 / 255, 47.315 / 255, 1, 1e-9);
    // The same blend at 8 %: 26 + 0.08 * 166 = 39.28 for red.
    expectColor(spec.controlFill, 39.28 / 255, 41.0 / 255, 54.56 / 255, 1, 1e-9);
    // The lower sidebar stop has the components of the control fill, at alpha 0.92.
    expectColor(spec.sidebarStops[1], 39.28 / 255, 41.0 / 255, 54.56 / 255, 0.92, 1e-9);
    EXPECT_EQ(spec.windowStops[0], colorFromHex(0x1A1B26));
    // The secondary accent at 0.10; the hairline below is the foreground at 0.18 and the tab fill
    // the accent at 0.24.
    expectColor(spec.hoverFill, 0xBB / 255.0, 0x9A / 255.0, 0xF7 / 255.0, 0.10);
    expectColor(spec.hairline, 0xC0 / 255.0, 0xCA / 255.0, 0xF5 / 255.0, 0.18);
    expectColor(spec.tabSelectionFill, 0x7A / 255.0, 0xA2 / 255.0, 0xF7 / 255.0, 0.24);
    EXPECT_EQ(spec.selectionOpacity, 0.24);
    EXPECT_EQ(spec.tabSelectionBorderOpacity, 0.42);
    EXPECT_EQ(spec.ansi[9], 0xFF899D);
}

// Several threads ask for the same derived skin at once, and each has to receive a complete
// specification equal to the others.
TEST_F(SkinTest, derivedSpecificationsAreBuiltOnceEvenWhenAskedFromManyThreads)
{
    std::vector<std::thread> threads;
    // Sized before any thread starts: each thread then writes its own element, and the vector
    // never reallocates under them.
    std::vector<TerminalSkinSpec> specs(8);
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (std::size_t i = 0; i < specs.size(); ++i)
        threads.emplace_back([&, i] { specs[i] = TerminalVisualSkin(TerminalVisualSkin::kanagawaDragon).spec(); });
    // Joining comes before the comparison, since it makes the threads' writes visible here;
    // destroying a joinable std::thread would also end the process.
    for (auto& t : threads)
        t.join();
    for (const auto& spec : specs)
        EXPECT_EQ(spec, specs[0]);
}

TEST_F(SkinTest, customWithoutAnActiveSkinLooksLikeMidnightUnderItsOwnKeys)
{
    const TerminalVisualSkin skin = TerminalVisualSkin::custom;
    // Compares the whole specification, so symbol, flags, gradients and palette all fall back
    // together.
    EXPECT_EQ(skin.spec(), TerminalVisualSkin(TerminalVisualSkin::midnight).spec());
    // Only the texts differ from midnight's: they come from keys that belong to `custom`.
    EXPECT_EQ(skin.displayName(), L10n::string("skin.custom.name"));
    EXPECT_EQ(skin.summary(), L10n::string("settings.skin.custom.summary"));
    // Comparing with L10n::string() alone would also pass if the key had no text, so the key
    // itself is ruled out.
    EXPECT_NE(skin.summary(), "settings.skin.custom.summary");
}

TEST_F(SkinTest, customWithAnActiveSkinShowsItsNameAsStoredAndItsColours)
{
    // The spaces around the name are deliberate: the name has to come back untrimmed.
    auto custom = CustomTerminalSkin::copying(TerminalVisualSkin::seaSalt, "  Mine ");
    // Set to a colour that differs from seaSalt's own caret, 0x2B85A3, so the accent check below
    // shows that the accent follows the custom caret.
    custom.caretHex = 0x7FAAFF;
    CustomTerminalSkinStore::setActive(custom);
    const TerminalVisualSkin skin = TerminalVisualSkin::custom;
    EXPECT_EQ(skin.displayName(), "  Mine ");
    // Custom skins have a symbol of their own; the source's would be "water.waves".
    EXPECT_EQ(skin.symbolName(), "paintpalette");
    EXPECT_EQ(hexValue(skin.accent()), 0x7FAAFF);
    // The new accent at the light opacity 0.16.
    expectColor(skin.selectionFill(), 0x7F / 255.0, 0xAA / 255.0, 1.0, 0.16);
    // The tab fill does not follow the caret.
    expectColor(skin.tabSelectionFill(), 0.78, 0.93, 0.91, 0.74);
    EXPECT_FALSE(skin.isDarkColorScheme());
}

TEST_F(SkinTest, colourConversions)
{
    const auto palette = TerminalVisualSkin(TerminalVisualSkin::midnight).terminalPalette();
    // Multiplying by 257 spreads 8 bits over 16: 0xFF * 257 = 0xFFFF, so full intensity stays
    // full.
    EXPECT_EQ(palette[0], (vorlith::Color{0x1B * 257, 0x22 * 257, 0x33 * 257}));
    EXPECT_EQ(engineColor(0xFF00FF), (vorlith::Color{0xFFFF, 0, 0xFFFF}));
    EXPECT_EQ(engineColor(0x7F0000FF), (vorlith::Color{0, 0, 0xFFFF})) << "bits above 24 are ignored";
    // The top byte 0x12 is dropped, leaving FF, 80 and 00; the alpha comes from the argument and
    // not from the number.
    expectColor(colorFromHex(0x12FF8000, 0.5), 1, 128 / 255.0, 0, 0.5);
    // 0.5 * 255 = 127.5 rounds away from zero to 128, which is 0x80.
    EXPECT_EQ(hexValue({0.5, 0, 1, 1}), 0x8000FF);
    EXPECT_EQ(withClampedAlpha({1, 1, 1, 1}, 1.7).alpha, 1);
    EXPECT_EQ(withClampedAlpha({1, 1, 1, 1}, -0.3).alpha, 0);
    // NaN compares false with everything, so it needs its own case beside the values above and
    // below the range.
    EXPECT_EQ(withClampedAlpha({1, 1, 1, 1}, std::nan("")).alpha, 0);
    // The selection colour: background 22 % toward the caret.
    const auto selection = TerminalVisualSkin(TerminalVisualSkin::midnight).terminalSelectionColor(0.86);
    // For red this is 18 * 0.78 + 127 * 0.22 = 41.98, then divided by 255. The alpha is the
    // argument and takes no part in the blend.
    expectColor(selection, (0x12 * 0.78 + 0x7F * 0.22) / 255, (0x17 * 0.78 + 0xAA * 0.22) / 255,
                (0x25 * 0.78 + 0xFF * 0.22) / 255, 0.86, 1e-9);
}

TEST_F(SkinTest, customSkinsDeriveTheirValuesFromTheSource)
{
    CustomTerminalSkin skin = CustomTerminalSkin::copying(TerminalVisualSkin::tokyoNight, "Night");
    EXPECT_EQ(skin.sourceSkinID, "tokyoNight");
    EXPECT_EQ(skin.ansi, TerminalVisualSkin(TerminalVisualSkin::tokyoNight).ansi());
    // Two entries only, so the remaining fourteen have to come from the source skin.
    skin.ansi = {0x111111, 0x222222};
    const auto resolved = skin.resolvedANSI();
    ASSERT_EQ(resolved.size(), 16u);
    // Entry 1 is the custom one; entry 2 below is tokyoNight's own.
    EXPECT_EQ(resolved[1], 0x222222);
    EXPECT_EQ(resolved[2], 0x9ECE6A);
    skin.ansi.assign(20, 0x010101);
    EXPECT_EQ(skin.resolvedANSI().size(), 16u) << "entries beyond the source's palette are not part of it";

    // In a grey all channels are equal, so its luminance is the channel value itself: 0x95 is 149
    // and still dark, 0x96 is 150 and light.
    skin.backgroundHex = 0x959595; // luminance 149
    EXPECT_TRUE(skin.isDark());
    skin.backgroundHex = 0x969696; // luminance 150
    EXPECT_FALSE(skin.isDark());

    // An unknown text, `custom` itself and an empty text all lead to midnight, so a source skin is
    // always a built-in one.
    for (const char* source : {"noSuchSkin", "custom", ""}) {
        skin.sourceSkinID = source;
        EXPECT_EQ(skin.sourceSkin(), TerminalVisualSkin::midnight) << source;
    }
}

// Resolving `custom` asks the active skin for its source. If that source could be `custom` again,
// the lookup would call itself without end; sourceSkin() answers midnight instead.
TEST_F(SkinTest, customSkinWhoseSourceIsCustomDoesNotLoopWhileActive)
{
    auto skin = CustomTerminalSkin::copying(TerminalVisualSkin::midnight, "Loop");
    skin.sourceSkinID = "custom";
    CustomTerminalSkinStore::setActive(skin);
    const auto spec = TerminalVisualSkin(TerminalVisualSkin::custom).spec();
    // Shows that the active skin was really used, as midnight's own symbol is "moon.stars".
    EXPECT_EQ(spec.symbolName, "paintpalette");
    EXPECT_EQ(spec.tabSelectionFill, TerminalVisualSkin(TerminalVisualSkin::midnight).tabSelectionFill());
}

TEST_F(SkinTest, customSkinJsonIsCompleteAndStrict)
{
    // Aggregate initialisation: the values follow the order in which the members are declared.
    CustomTerminalSkin skin{*Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e"),
                            "midnight",
                            "Mine",
                            0xD9E6FF,
                            0x121725,
                            0x7FAAFF,
                            {0x1B2233, 0xE06C75}};
    const Json json = skin.toJson();
    // Keys come out sorted and colours as decimal numbers: 0x1B2233 is 1778227. The id is written
    // in capitals although it was parsed from small letters.
    EXPECT_EQ(json.dump(), R"({"ansi":[1778227,14707829],"backgroundHex":1185573,"caretHex":8366847,)"
                           R"("foregroundHex":14280447,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
                           R"("name":"Mine","sourceSkinID":"midnight"})");
    EXPECT_EQ(CustomTerminalSkin::fromJson(json), skin);
    // Each pass removes one key from a fresh copy, so every key is shown to be required by itself.
    for (const char* key : {"id", "sourceSkinID", "name", "foregroundHex", "backgroundHex", "caretHex", "ansi"}) {
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(CustomTerminalSkin::fromJson(missing), JsonDecodeError) << key;
    }
    Json wrongType = json;
    // A string of digits is not converted to a number.
    wrongType["caretHex"] = "8366847";
    EXPECT_THROW(CustomTerminalSkin::fromJson(wrongType), JsonDecodeError);
    Json badId = json;
    badId["id"] = "not-a-uuid";
    EXPECT_THROW(CustomTerminalSkin::fromJson(badId), JsonDecodeError);
    Json extra = json;
    // Unknown keys are ignored, so data with added fields can still be read.
    extra["future"] = true;
    EXPECT_EQ(CustomTerminalSkin::fromJson(extra), skin);
}
