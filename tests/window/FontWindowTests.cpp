// Terminal text in the real window, read back from screenshots: a font with typesetting
// ligatures keeps one character per cell, and italic text is drawn with the italic face.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

using namespace corvane;
using namespace corvane::testing;

namespace {

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    [[nodiscard]] const uint8_t* at(int x, int y) const
    {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    }
};

// The screen as a binary PPM written by ImageMagick's import.
std::optional<Screenshot> capture(const std::filesystem::path& file)
{
    if (runProgram({"import", "-window", "root", "-depth", "8", "ppm:" + file.string()}) != 0)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    Screenshot shot;
    int maximum = 0;
    in >> magic >> shot.width >> shot.height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255 || shot.width <= 0 || shot.height <= 0)
        return std::nullopt;
    shot.rgb.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
    if (!in)
        return std::nullopt;
    return shot;
}

struct Box {
    int left = 0;
    int top = 0;
    int right = -1; // inclusive
    int bottom = -1;
};

// Where the magenta marker cells are drawn.
std::optional<Box> markerBox(const Screenshot& shot)
{
    Box box{shot.width, shot.height, -1, -1};
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.at(x, y);
            if (p[0] > 200 && p[1] < 70 && p[2] > 200) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    if (box.right < 0)
        return std::nullopt;
    return box;
}

// Pixels of a cell far from the background's colour (sampled in the cell's top left corner, above
// the letters).
int inkIn(const Screenshot& shot, int left, int top, int width, int height)
{
    const uint8_t* background = shot.at(left, top);
    int ink = 0;
    for (int y = top; y < top + height && y < shot.height; ++y)
        for (int x = left; x < left + width && x < shot.width; ++x) {
            const uint8_t* p = shot.at(x, y);
            const int distance = std::abs(p[0] - background[0]) + std::abs(p[1] - background[1])
                                 + std::abs(p[2] - background[2]);
            ink += distance > 150;
        }
    return ink;
}

} // namespace

// Both drawing paths: an opaque terminal draws with GL, a translucent one on the CPU.
class FontWindowTest : public WindowTest, public ::testing::WithParamInterface<double> {};

INSTANTIATE_TEST_SUITE_P(DrawingPaths, FontWindowTest, ::testing::Values(1.0, 0.86),
                         [](const auto& info) { return info.param == 1.0 ? "gl" : "cpu"; });

TEST_P(FontWindowTest, aFontWithTypesettingLigaturesKeepsEachCharacterInItsCellAndItalicIsSlanted)
{
    if (!std::filesystem::exists("/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf"))
        GTEST_SKIP() << "fonts-urw-base35 is needed (scripts/packages.txt)";
    if (::access("/usr/bin/import", X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's import is needed";
    const double opacity = GetParam();
    writeDefaultsShowingSection(
        "quickPaths",
        {{"terminal.fontFamily", "Nimbus Mono PS"}, {"terminal.fontSize", 20}, {"terminal.terminalOpacity", opacity}});
    startApplication();
    (void)ask("ready", "echo ready");
    // A marker of ten cells, then "fi" five times upright and five times in italic.
    const std::string cells = "fififififi";
    command("clear; printf '\\e[48;2;255;0;255m%10s\\e[0m\\n" + cells + "\\n\\e[3m" + cells + "\\e[0m\\n' ''");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    screenshot(opacity == 1.0 ? "font-ligatures-gl" : "font-ligatures-cpu");
    const auto shot = capture(home_.root() / "screen.ppm");
    ASSERT_TRUE(shot);
    const auto marker = markerBox(*shot);
    ASSERT_TRUE(marker) << "the marker cells are on the screen";
    const double cellWidth = (marker->right - marker->left + 1) / 10.0;
    const int cellHeight = marker->bottom - marker->top + 1;
    ASSERT_GT(cellWidth, 6) << "a 20 pt font";
    ASSERT_GT(cellHeight, 12);

    auto rowInk = [&](int row) {
        std::vector<int> ink;
        for (int i = 0; i < 10; ++i)
            ink.push_back(inkIn(*shot, marker->left + static_cast<int>(i * cellWidth), marker->top + row * cellHeight,
                                static_cast<int>(cellWidth), cellHeight));
        return ink;
    };
    const auto upright = rowInk(1);
    const auto italic = rowInk(2);
    for (int i = 0; i < 10; ++i) {
        EXPECT_GT(upright[static_cast<std::size_t>(i)], 3) << "cell " << i << " of \"" << cells << "\" is empty";
        EXPECT_GT(italic[static_cast<std::size_t>(i)], 3) << "italic cell " << i << " is empty";
    }

    // The italic row is not the upright one drawn again: its letters lean, so their pixels differ.
    int differing = 0;
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < static_cast<int>(10 * cellWidth); ++x) {
            const uint8_t* a = shot->at(marker->left + x, marker->top + cellHeight + y);
            const uint8_t* b = shot->at(marker->left + x, marker->top + 2 * cellHeight + y);
            differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 150;
        }
    EXPECT_GT(differing, 20) << "italic is drawn upright";
}
