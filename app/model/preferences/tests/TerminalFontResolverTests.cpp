/*
 * Checks how font names in the settings become fonts to draw with. A fallback list is read from
 * user defaults and normalized, then resolve turns the primary name, the list and a size into a
 * primary face and a cascade of installed fallbacks. The resolving and catalogue tests depend on
 * the fonts installed on the machine, while the list tests need only the temporary defaults file.
 */
#include "app/model/LocalizedCompare.h"
#include "app/model/preferences/tests/PreferencesFixture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

using namespace corvane;
using corvane::testing::PreferencesTest;
using Json = UserDefaults::Json;
namespace R = TerminalFontResolver;

TEST(TerminalFontResolver, normalizesFallbackLists)
{
    struct Case {
        std::vector<std::string> input;
        std::vector<std::string> expected;
    };
    // Names are trimmed, newlines included, blanks are dropped, and duplicates are found ignoring
    // letter case, with the first spelling kept. The limit of eight counts what is left after
    // that: in the last row "A" goes first, so "h" is still the eighth name and only "i" is cut.
    // Cutting first would end the list at "g".
    const std::vector<Case> cases = {
        {{"  PingFang SC ", "pingfang sc", "", "SF Mono"}, {"PingFang SC", "SF Mono"}},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {{"\n\t", " "}, {}},
        {{"Ärger", "ärger", "Noto\n"}, {"Ärger", "Noto"}},
        {{"a", "A", "b", "c", "d", "e", "f", "g", "h", "i"}, {"a", "b", "c", "d", "e", "f", "g", "h"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::normalizeFallbackFontFamilies(c.input), c.expected);
}

TEST_F(PreferencesTest, fallbackListsLoadFromTheNewKeyTheOlderKeyOrTheDefault)
{
    // A list made up of strings decides the result even when nothing remains of it, so {"", " "}
    // gives an empty list and "Old" is ignored. A list with a number in it, or a value that is no
    // list, is passed over for the older single-name key, and without that key the default
    // applies.
    const std::vector<std::pair<Json, std::vector<std::string>>> cases = {
        {Json::object(), {"PingFang SC"}},
        {{{"terminal.fallbackFontFamilies", {"A", 3}}, {"terminal.fallbackFontFamily", " Old "}}, {"Old"}},
        {{{"terminal.fallbackFontFamilies", {"", " "}}, {"terminal.fallbackFontFamily", "Old"}}, {}},
        {{{"terminal.fallbackFontFamily", "  "}}, {}},
        {{{"terminal.fallbackFontFamilies", "not a list"}}, {"PingFang SC"}},
        {{{"terminal.fallbackFontFamilies", {"B", "b", "C"}}}, {"B", "C"}},
    };
    for (const auto& [values, expected] : cases) {
        SCOPED_TRACE(values.dump());
        // Seeding adds to the file that is there, so keys of the previous case would leak into the
        // next. The blank older key of the fourth case, for one, would turn the default expected
        // in the fifth into an empty list.
        std::filesystem::remove(home.defaultsFile());
        seed(values);
        EXPECT_EQ(R::loadFallbackFontFamilies(defaults()), expected);
    }
}

TEST_F(PreferencesTest, assigningFallbacksNormalizesAndWritesBothKeys)
{
    seed({{"terminal.fallbackFontFamily", "Legacy Font"}});
    TerminalPreferences p(defaults());
    EXPECT_EQ(p.fallbackFontFamilies(), std::vector<std::string>{"Legacy Font"});
    std::vector<std::vector<std::string>> published;
    auto c = p.fallbackFontFamilies.changes().connect([&](const auto& list) { published.push_back(list); });
    p.fallbackFontFamilies.set({" X ", "x", "Y"});
    // The list goes out twice, first as assigned and then normalized, so listeners must cope with
    // an untidy list for a moment.
    EXPECT_EQ(published, (std::vector<std::vector<std::string>>{{" X ", "x", "Y"}, {"X", "Y"}}));
    EXPECT_EQ(stored()["terminal.fallbackFontFamilies"], Json({"X", "Y"}));
    // The older key holds a single name, the first of the list. An emptied list leaves an empty
    // array and an empty text behind; neither key is removed.
    EXPECT_EQ(stored()["terminal.fallbackFontFamily"], "X");
    p.fallbackFontFamilies.set({});
    EXPECT_EQ(stored()["terminal.fallbackFontFamilies"], Json::array());
    EXPECT_EQ(stored()["terminal.fallbackFontFamily"], "");
}

// The machine has DejaVu and Noto CJK (scripts/packages.txt); "SF Mono" and "PingFang SC" are
// not installed here.
TEST(TerminalFontResolver, resolvesInstalledFontsAndFallsBackToTheMonospacedSystemFont)
{
    const auto plain = R::resolve("DejaVu Sans Mono", {}, 13);
    EXPECT_EQ(plain.primary.family, "DejaVu Sans Mono");
    EXPECT_TRUE(plain.cascade.empty());
    EXPECT_EQ(plain.size, 13);

    // A full name with its style selects that very face, not the regular one of the family.
    const auto byName = R::resolve("DejaVu Sans Mono Bold", {}, 12);
    EXPECT_EQ(byName.primary.postscriptName, "DejaVuSansMono-Bold");

    const auto system = FontCatalog::monospacedSystemFace();
    // Noto Color Emoji is installed and works as a fallback further down, yet it is refused as the
    // primary font just like the missing names.
    for (const char* family : {"", "SF Mono", "Menlo", "No Such Family", "Noto Color Emoji"}) {
        const auto font = R::resolve(family, {"No Such Fallback"}, 14);
        EXPECT_EQ(font.primary, system) << family;
        EXPECT_TRUE(font.cascade.empty()) << "no installed fallback: the primary font alone";
        EXPECT_EQ(font.size, 14);
    }

    // macOS names stand for the faces Linux has in their place.
    const auto cascade = R::resolve(
        "DejaVu Sans Mono", {"PingFang SC", " noto sans mono cjk sc ", "Apple Color Emoji", "DejaVu Serif"}, 14);
    // The cascade keeps the order of the list, and a name matches in spite of outer spaces and
    // lower case. The size is asserted because the next lines index up to 3.
    ASSERT_EQ(cascade.cascade.size(), 4u);
    EXPECT_EQ(cascade.cascade[0].family, "Noto Sans CJK SC");
    EXPECT_EQ(cascade.cascade[1].family, "Noto Sans Mono CJK SC");
    EXPECT_EQ(cascade.cascade[2].family, "Noto Color Emoji");
    EXPECT_EQ(cascade.cascade[3].family, "DejaVu Serif");
    EXPECT_EQ(R::resolve("SF Mono", {"PingFang SC"}, 14).cascade, std::vector{cascade.cascade[0]})
        << "the defaults resolve to fonts this machine has";
}

TEST(TerminalFontResolver, installedFacesAndTheNamesTheyAnswerTo)
{
    struct Case {
        const char* name;
        const char* family; // "" for none
        bool named;         // drawn under the name asked for
    };
    // A face answers to its family, its full name or its PostScript name, ignoring case, and then
    // counts as named. A substitute does not: asking for "SF Mono" yields DejaVu Sans Mono, whose
    // own names differ from the one requested.
    const std::vector<Case> cases = {
        {"DejaVu Sans Mono", "DejaVu Sans Mono", true},    {"dejavu sans mono bold", "DejaVu Sans Mono", true},
        {"DejaVuSansMono-Bold", "DejaVu Sans Mono", true}, {"SF Mono", "DejaVu Sans Mono", false},
        {"PingFang TC", "Noto Sans CJK TC", false},        {"Hiragino Sans", "Noto Sans CJK JP", false},
        {"Apple Color Emoji", "Noto Color Emoji", false},  {"No Such Family", "", false},
    };
    for (const auto& c : cases) {
        const auto face = R::installedFace(c.name);
        // An empty expected family stands for no face at all, and the loop has to move on before
        // the result is dereferenced.
        if (!*c.family) {
            EXPECT_FALSE(face) << c.name;
            continue;
        }
        ASSERT_TRUE(face) << c.name;
        EXPECT_EQ(face->family, c.family) << c.name;
        EXPECT_EQ(R::isNamed(*face, c.name), c.named) << c.name;
    }
}

TEST(TerminalFontResolver, availableFamiliesSortIgnoringLetterCase)
{
    const auto families = TerminalPreferences::availableFontFamilies();
    ASSERT_FALSE(families.empty());
    // Every family: proportional and emoji ones are what fallback lists hold.
    for (const char* family : {"DejaVu Sans Mono", "DejaVu Serif", "Noto Sans CJK SC", "Noto Color Emoji"})
        EXPECT_NE(std::find(families.begin(), families.end(), family), families.end()) << family;
    const auto colorOnly = R::colorOnlyFontFamilies();
    EXPECT_EQ(colorOnly, std::vector<std::string>{"Noto Color Emoji"});
    for (std::size_t i = 1; i < families.size(); ++i)
        EXPECT_LE(localizedCaseInsensitiveCompare(families[i - 1], families[i]), 0) << families[i];
    // A lower-case name sorts among the others by its letters.
    EXPECT_LT(localizedCaseInsensitiveCompare("apple", "Banana"), 0);
    // Byte order would pass this line too, since 'z' is above 'B'. The check before it tells the
    // two orders apart: 'a' is 97 and 'B' is 66, so by bytes "apple" would come last.
    EXPECT_GT(localizedCaseInsensitiveCompare("zed", "Banana"), 0);
}

TEST_F(PreferencesTest, resolvedFontFollowsTheSettings)
{
    TerminalPreferences p(defaults());
    p.fontFamily.set("DejaVu Sans Mono");
    p.fontSize.set(16);
    p.fallbackFontFamilies.set({"Noto Sans Mono CJK SC"});
    const auto font = p.resolvedFont();
    EXPECT_EQ(font.primary.family, "DejaVu Sans Mono");
    EXPECT_EQ(font.size, 16);
    // The assigned list replaced the default PingFang SC, hence one fallback and not two.
    ASSERT_EQ(font.cascade.size(), 1u);
}
