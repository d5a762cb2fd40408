#include "app/platform/FontCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;

// The test machine carries DejaVu and Noto CJK (scripts/packages.txt).
TEST(FontCatalog, listsInstalledFamiliesOnce)
{
    const auto families = FontCatalog::familyNames();
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans Mono"), families.end());
    auto sorted = families;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(FontCatalog, findsRegularFacesOfInstalledFamiliesOnly)
{
    const auto face = FontCatalog::regularFace("dejavu sans mono");
    ASSERT_TRUE(face);
    EXPECT_EQ(face->family, "DejaVu Sans Mono");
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
