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
    EXPECT_EQ(published, (std::vector<std::vector<std::string>>{{" X ", "x", "Y"}, {"X", "Y"}}));
    EXPECT_EQ(stored()["terminal.fallbackFontFamilies"], Json({"X", "Y"}));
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

    const auto byName = R::resolve("DejaVu Sans Mono Bold", {}, 12);
    EXPECT_EQ(byName.primary.postscriptName, "DejaVuSansMono-Bold");

    const auto system = FontCatalog::monospacedSystemFace();
    for (const char* family : {"", "SF Mono", "No Such Family"}) {
        const auto font = R::resolve(family, {"PingFang SC"}, 14);
        EXPECT_EQ(font.primary, system) << family;
        EXPECT_TRUE(font.cascade.empty()) << "no installed fallback: the primary font alone";
        EXPECT_EQ(font.size, 14);
    }

    const auto cascade = R::resolve("DejaVu Sans Mono", {"PingFang SC", " noto sans mono cjk sc ", "DejaVu Serif"}, 14);
    ASSERT_EQ(cascade.cascade.size(), 2u);
    EXPECT_EQ(cascade.cascade[0].family, "Noto Sans Mono CJK SC");
    EXPECT_EQ(cascade.cascade[1].family, "DejaVu Serif");
}

TEST(TerminalFontResolver, availableFamiliesSortIgnoringLetterCase)
{
    const auto families = TerminalPreferences::availableFontFamilies();
    ASSERT_FALSE(families.empty());
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans Mono"), families.end());
    for (std::size_t i = 1; i < families.size(); ++i)
        EXPECT_LE(localizedCaseInsensitiveCompare(families[i - 1], families[i]), 0) << families[i];
    // A lower-case name sorts among the others by its letters.
    EXPECT_LT(localizedCaseInsensitiveCompare("apple", "Banana"), 0);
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
    ASSERT_EQ(font.cascade.size(), 1u);
}
