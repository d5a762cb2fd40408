/*
 * Checks FontCatalog's name lookups against the fonts really installed, so the expected families
 * and styles hold only on a machine set up with them. Lookups that may miss return an empty
 * optional, which the tests assert on before reading the face.
 */
#include "app/platform/FontCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;

// The test machine carries DejaVu and Noto CJK (scripts/packages.txt).
TEST(FontCatalog, listsInstalledFamiliesOnce)
{
    const auto families = FontCatalog::familyNames();
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans Mono"), families.end());
    // adjacent_find sees only neighbouring duplicates, so a copy is sorted first.
    auto sorted = families;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(FontCatalog, findsRegularFacesOfInstalledFamiliesOnly)
{
    // The lookup ignores case, and the face reports the family in its installed spelling.
    const auto face = FontCatalog::regularFace("dejavu sans mono");
    ASSERT_TRUE(face);
    EXPECT_EQ(face->family, "DejaVu Sans Mono");
    // A regular face need not be styled "Regular": this family calls it "Book".
    EXPECT_EQ(face->style, "Book");
    EXPECT_FALSE(face->file.empty());
    EXPECT_FALSE(FontCatalog::regularFace("SF Mono")) << "a substitute is not the family";
    EXPECT_FALSE(FontCatalog::regularFace(""));
}

TEST(FontCatalog, findsFacesByFullOrPostScriptName)
{
    const auto bold = FontCatalog::faceNamed("DejaVu Sans Mono Bold");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->family, "DejaVu Sans Mono");
    const auto byPostScript = FontCatalog::faceNamed("DejaVuSansMono-Bold");
    ASSERT_TRUE(byPostScript);
    // The full name and the PostScript name must lead to the same file.
    EXPECT_EQ(byPostScript->file, bold->file);
    EXPECT_FALSE(FontCatalog::faceNamed("No Such Font Face"));
    EXPECT_FALSE(FontCatalog::faceNamed(""));
}

TEST(FontCatalog, monospacedSystemFaceIsAnInstalledMonospacedFont)
{
    const auto face = FontCatalog::monospacedSystemFace();
    EXPECT_FALSE(face.file.empty());
    EXPECT_EQ(face.family, "DejaVu Sans Mono");
}

TEST(FontCatalog, tellsColourFacesAndMapsMacFamilies)
{
    const auto emoji = FontCatalog::regularFace("Noto Color Emoji");
    ASSERT_TRUE(emoji);
    EXPECT_TRUE(emoji->color);
    EXPECT_FALSE(FontCatalog::regularFace("DejaVu Sans Mono")->color);
    const auto colour = FontCatalog::colorFamilyNames();
    EXPECT_NE(std::find(colour.begin(), colour.end(), "Noto Color Emoji"), colour.end());
    EXPECT_EQ(std::find(colour.begin(), colour.end(), "DejaVu Sans"), colour.end());

    // Mapping ignores case too. A family without a mapping gives an empty list, as the last check
    // shows.
    EXPECT_EQ(FontCatalog::linuxEquivalents("sf mono"), std::vector<std::string>{"monospace"});
    const auto cjk = FontCatalog::linuxEquivalents("PingFang SC");
    // Stops the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(cjk.empty());
    EXPECT_EQ(cjk.front(), "Noto Sans CJK SC");
    EXPECT_TRUE(FontCatalog::linuxEquivalents("DejaVu Sans Mono").empty());
}
