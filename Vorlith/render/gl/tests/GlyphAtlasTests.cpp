/*
 * Tests how glyph bitmaps get their place in a square texture and what happens as that texture
 * fills up. Allocation packs regions onto shelves with a one-texel gutter on every side; when a
 * region no longer fits, the atlas doubles its size, resets at its maximum, or refuses while
 * frozen. Uploading then flips a bitmap into its region and repeats its border into the gutter. A
 * memory device stands in for the GPU, so texels can be read through data(), and a log sink
 * catches the messages about growth, resets and refusals.
 */
#include "Vorlith/render/gl/GlyphAtlas.h"

#include "common/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace vorlith;

namespace {

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so it must
// not be copied or moved, and the destructor removes the sink before the lines are destroyed.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture()
    {
        corvane::setSystemLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { corvane::setSystemLogSink({}); }
};

// Uses EXPECT because the ASSERT macros need a function returning void; a failed make is reported
// here and null is passed on.
std::unique_ptr<GlyphAtlas> atlas(MemoryGpuDevice& device, int64_t size, int64_t max,
                                  GlyphAtlasFormat format = GlyphAtlasFormat::grayscale)
{
    auto a = GlyphAtlas::make(device, size, max, format);
    EXPECT_NE(a, nullptr);
    return a;
}

} // namespace

TEST(GlyphAtlas, constructionClampsInitialAndMaximumSize)
{
    MemoryGpuDevice device;
    // Sizes below 256 are raised to 256, so 100 and 200 both end there, and an initial 4096 above
    // the maximum of 2048 is cut to 2048.
    struct Case {
        int64_t initial, max, size, maxSize;
    } cases[] = {{1024, 8192, 1024, 8192}, {100, 200, 256, 256}, {4096, 2048, 2048, 2048}};
    for (const auto& c : cases) {
        auto a = atlas(device, c.initial, c.max);
        EXPECT_EQ(a->size(), c.size) << c.initial;
        EXPECT_EQ(a->maxSize(), c.maxSize) << c.initial;
        EXPECT_EQ(a->texture()->width(), c.size);
        // Grayscale stores one byte per texel.
        EXPECT_EQ(a->data().size(), static_cast<size_t>(c.size * c.size));
    }
}

TEST(GlyphAtlas, aDeviceWithoutTexturesGivesNoAtlas)
{
    // The device's limit of 128 is below the smallest atlas size of 256, so no texture can be
    // made.
    MemoryGpuDevice tiny(128);
    EXPECT_EQ(GlyphAtlas::make(tiny, 1024, 8192, GlyphAtlasFormat::bgra), nullptr);
}

TEST(GlyphAtlas, maximumSizeFromTheEnvironment)
{
    // Numbers are held between 256 and 16384 on a big device, or 8192 otherwise; a leading sign is
    // accepted. Text such as "abc", a trailing space or a number too large for the type falls back
    // to the defaults, 8192 for grayscale and 4096 for colour.
    struct Case {
        const char* value; // nullptr: unset
        bool big;
        int64_t gray, color;
    } cases[] = {{nullptr, false, 8192, 4096},  {"100", false, 256, 256},
                 {"20000", true, 16384, 16384}, {"20000", false, 8192, 8192},
                 {"abc", true, 8192, 4096},     {"", true, 8192, 4096},
                 {"12 ", true, 8192, 4096},     {"+2048", false, 2048, 2048},
                 {"-5", false, 256, 256},       {"99999999999999999999", true, 8192, 4096}};
    for (const auto& c : cases) {
        if (c.value) {
            setenv("VORLITH_ATLAS_MAX", c.value, 1);
        } else {
            unsetenv("VORLITH_ATLAS_MAX");
        }
        EXPECT_EQ(GlyphAtlas::maximumSize(GlyphAtlasFormat::grayscale, c.big), c.gray) << (c.value ? c.value : "unset");
        EXPECT_EQ(GlyphAtlas::maximumSize(GlyphAtlasFormat::bgra, c.big), c.color) << (c.value ? c.value : "unset");
    }
    // The environment belongs to the whole process, so the variable must not leak into later
    // tests.
    unsetenv("VORLITH_ATLAS_MAX");
}

TEST(GlyphAtlas, shelfPackingGivesExactRectangles)
{
    MemoryGpuDevice device;
    auto a = atlas(device, 1024, 8192);
    // With gutters a 10 x 20 region takes 12 x 22, so x goes 1, 13, 25 and the next shelf starts
    // at 22. The 3 x 3 region opens a shelf at 29, although the first shelf still has 988 texels
    // of width free. Empty or negative sizes are refused and use up no space.
    struct Step {
        int64_t w, h;
        std::optional<AtlasRegion> expected;
    } steps[] = {
        {10, 20, AtlasRegion{1, 1, 10, 20}},
        {10, 20, AtlasRegion{13, 1, 10, 20}},
        {10, 20, AtlasRegion{25, 1, 10, 20}},
        {1020, 5, AtlasRegion{1, 23, 1020, 5}}, // new shelf at y = 22
        {0, 5, std::nullopt},
        {5, -1, std::nullopt},
        {3, 3, AtlasRegion{1, 30, 3, 3}}, // the wide one filled its shelf
    };
    for (const auto& s : steps) {
        EXPECT_EQ(a->allocate(s.w, s.h), s.expected) << s.w << "x" << s.h;
        EXPECT_FALSE(a->didReset());
    }
    EXPECT_EQ(a->size(), 1024);
}

TEST(GlyphAtlas, growthKeepsPlacedTexelsAndCoordinates)
{
    MemoryGpuDevice device;
    LogCapture log;
    auto a = atlas(device, 1024, 8192);
    const auto first = a->allocate(2, 1);
    ASSERT_TRUE(first);
    const std::vector<uint8_t> px{0, 0, 0, 40, 0, 0, 0, 80};
    a->upload(*first, px.data(), 2, 1);
    // Fill the atlas with shelves of 1000-texel-tall strips until the next one cannot fit.
    ASSERT_TRUE(a->allocate(1020, 1000));
    // The shelves so far end at 3 and 1005. Another 102 rows would pass 1024, so the atlas doubles
    // and the region starts at 1005 + 1.
    const auto grown = a->allocate(1020, 100);
    ASSERT_TRUE(grown);
    EXPECT_EQ(a->size(), 2048);
    EXPECT_FALSE(a->didReset());
    EXPECT_EQ(*grown, (AtlasRegion{1, 1006, 1020, 100}));
    // The texel at (1, 1) keeps its coordinates, but its index now uses a row length of 2048, so
    // growing has to copy row by row.
    EXPECT_EQ(a->data()[1 * 2048 + 1], 40);
    EXPECT_EQ(a->data()[1 * 2048 + 2], 80);
    EXPECT_EQ(a->texture()->width(), 2048);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("glyph atlas (grayscale) grow: 1024 -> 2048"), std::string::npos);
}

TEST(GlyphAtlas, growthSkipsDoublingsForALargeGlyph)
{
    MemoryGpuDevice device;
    auto a = atlas(device, 256, 8192);
    // With gutters the glyph needs 3002 texels of width. 2048 is still too small, so the atlas
    // goes from 256 straight to 4096.
    ASSERT_TRUE(a->allocate(3000, 10));
    EXPECT_EQ(a->size(), 4096);
}

TEST(GlyphAtlas, fullAtTheMaximumResetsLoggingOnce)
{
    MemoryGpuDevice device;
    LogCapture log;
    auto a = atlas(device, 256, 256);
    ASSERT_TRUE(a->allocate(254, 200));
    // The first shelf takes 202 of 256 rows and this one needs 102. The atlas is already at its
    // maximum, so it is emptied and the region lands at the origin.
    const auto afterReset = a->allocate(254, 100);
    EXPECT_TRUE(a->didReset());
    EXPECT_EQ(afterReset, (AtlasRegion{1, 1, 254, 100}));
    ASSERT_TRUE(a->allocate(254, 100));
    // The flag describes the latest allocation alone: the second strip fits after the first, the
    // third overflows and resets again.
    EXPECT_FALSE(a->didReset());
    EXPECT_TRUE(a->allocate(254, 100));
    EXPECT_TRUE(a->didReset());
    // Two resets leave one line, so a busy atlas does not flood the log.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("glyph atlas (grayscale) reset at size 256"), std::string::npos);
    // Larger than the maximum: never placed, nothing cleared.
    EXPECT_FALSE(a->allocate(255, 1));
    EXPECT_FALSE(a->didReset());
}

TEST(GlyphAtlas, frozenAndFullRefusesWithoutGrowingOrResetting)
{
    MemoryGpuDevice device;
    LogCapture log;
    auto a = atlas(device, 256, 1024, GlyphAtlasFormat::bgra);
    ASSERT_TRUE(a->allocate(254, 200));
    a->frozen = true;
    // Takes 12 of the 54 rows left below the first shelf. The strips that follow need 102 and are
    // refused.
    EXPECT_TRUE(a->allocate(10, 10)); // still fits beside it
    EXPECT_FALSE(a->allocate(254, 100));
    EXPECT_FALSE(a->allocate(254, 100));
    EXPECT_FALSE(a->didReset());
    EXPECT_EQ(a->size(), 256);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("glyph atlas (bgra) frozen and full"), std::string::npos);
    a->frozen = false;
    // Once thawed, the same request grows the atlas, since 512 is within the maximum of 1024.
    EXPECT_TRUE(a->allocate(254, 100));
    EXPECT_EQ(a->size(), 512);
}

TEST(GlyphAtlas, uploadFlipsRowsKeepsAlphaAndFillsTheGutter)
{
    MemoryGpuDevice device;
    auto a = atlas(device, 256, 256);
    // 3 x 2 bitmap, alpha 1..6, top row first.
    std::vector<uint8_t> px;
    // The three colour bytes hold 9, a value that must not appear in the grayscale texels.
    for (uint8_t alpha = 1; alpha <= 6; ++alpha) {
        px.insert(px.end(), {9, 9, 9, alpha});
    }
    a->upload(AtlasRegion{5, 7, 3, 2}, px.data(), 3, 2);
    auto at = [&](int x, int y) { return int(a->data()[y * 256 + x]); };
    const int expected[4][5] = {
        // columns 4..8, rows 6..9: row 7 is the bitmap's bottom row (4 5 6)
        {4, 4, 5, 6, 6},
        {4, 4, 5, 6, 6},
        {1, 1, 2, 3, 3},
        {1, 1, 2, 3, 3},
    };
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 5; ++col) {
            EXPECT_EQ(at(4 + col, 6 + row), expected[row][col]) << "x " << 4 + col << " y " << 6 + row;
        }
    }
    // The four texels just outside the gutter stay zero, so the border is exactly one texel wide
    // and cannot damage a neighbour.
    EXPECT_EQ(at(3, 7), 0);
    EXPECT_EQ(at(9, 7), 0);
    EXPECT_EQ(at(5, 5), 0);
    EXPECT_EQ(at(5, 10), 0);
    // A region of another size than the bitmap changes nothing.
    const auto before = a->data();
    a->upload(AtlasRegion{20, 20, 2, 2}, px.data(), 3, 2);
    EXPECT_EQ(a->data(), before);
}

TEST(GlyphAtlas, colourUploadCopiesAllFourBytes)
{
    MemoryGpuDevice device;
    auto a = atlas(device, 256, 256, GlyphAtlasFormat::bgra);
    const std::vector<uint8_t> px{10, 20, 30, 255};
    a->upload(AtlasRegion{1, 1, 1, 1}, px.data(), 1, 1);
    // A single texel and its gutter make a 3 x 3 block, and every texel in it has to carry the
    // same four bytes.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const size_t i = (y * 256 + x) * 4;
            EXPECT_EQ(std::vector<uint8_t>(a->data().begin() + i, a->data().begin() + i + 4), px) << x << "," << y;
        }
    }
}
