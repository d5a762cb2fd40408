/*
 * Renders small frames through a surfaceless OpenGL context and compares the pixels read back with
 * exact colours. The fixture makes a fresh renderer for a test; draw submits hand-built DrawData
 * to a 10 x 10 target, and pixel reads the result back on first use. Tests that create textures or
 * buffers themselves first make the context current and release it before drawing. The last test
 * has a second thread hold the context to show how a frame that cannot be drawn is reported and
 * later repeated.
 */
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/gl/GlTerminalRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vorlith;

namespace {

using Pixel = std::array<int, 4>;

class GlRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A context that could not be made arrives here as null, and make then returns null too,
        // so one check covers both steps. A fatal failure in SetUp keeps the test body from
        // running.
        renderer = GlTerminalRenderer::make(GlContext::makeSurfaceless(&error), FontLookup::shared(), &error);
        ASSERT_NE(renderer, nullptr) << error;
        // Tests look at completedRenderCount straight after a draw, so drawing has to wait for
        // completion.
        renderer->waitForCompletionAfterCommit = true;
    }

    // Cells are placed with y upwards while the read-back starts with the top row, so y is turned
    // round here: in a target 10 high, yFromBottom 0 is row 9, which starts at byte 9 * 10 * 4 =
    // 360.
    Pixel pixel(int x, int yFromBottom)
    {
        // One read-back serves many calls, such as the 100 in a full scan. It stays valid because
        // draw empties the cache.
        if (pixels.empty()) {
            pixels = renderer->readPixels();
        }
        const int y = renderer->targetHeight() - 1 - yFromBottom;
        const size_t i = (static_cast<size_t>(y) * renderer->targetWidth() + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    bool draw(const DrawData& data, const RenderColor& background = {0, 0, 0, 1}, bool translucent = false)
    {
        // Without this, pixel would go on returning the colours of the previous frame.
        pixels.clear();
        return renderer->drawData(data, background, 10, 10, translucent);
    }

    std::unique_ptr<GlTerminalRenderer> renderer;
    std::vector<uint8_t> pixels;
};

// Having a frame, even an empty one, selects the aggregated path; DrawData without one is drawn
// from its rows.
DrawData aggregated()
{
    DrawData data;
    data.frame.emplace();
    return data;
}

} // namespace

TEST(GlContextTest, aContextThatCannotBeMadeReportsWhy)
{
    std::string error;
    EXPECT_EQ(GlContext::makeSurfaceless(GlContext::Options{9, 9}, &error), nullptr);
    EXPECT_NE(error.find("no OpenGL 9.9 core context"), std::string::npos) << error;
    // Emptied so that the next message is known to come from the renderer and not from the failed
    // context.
    error.clear();
    EXPECT_EQ(GlTerminalRenderer::make(nullptr, FontLookup::shared(), &error), nullptr);
    EXPECT_EQ(error, "No OpenGL context is available.");
}

TEST_F(GlRendererTest, anEmptyFrameClearsToThePremultipliedBackground)
{
    // Colours are multiplied by alpha before clearing: 0.2 * 255 is 51, and red at alpha 0.5 gives
    // 127.5, stored as 128 in both the red and alpha channels.
    struct Case {
        RenderColor background;
        Pixel expected;
    } cases[] = {{{0.2, 0.4, 0.6, 1}, {51, 102, 153, 255}}, {{1, 0, 0, 0.5}, {128, 0, 0, 128}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(draw(aggregated(), c.background));
        EXPECT_EQ(pixel(0, 0), c.expected);
        EXPECT_EQ(pixel(9, 9), c.expected);
    }
    EXPECT_EQ(renderer->completedRenderCount(), 2);
}

TEST_F(GlRendererTest, cellBackgroundsCoverExactlyTheirPixels)
{
    DrawData data = aggregated();
    // Position and size differ on both axes, so swapped axes or a flipped y would show up. The
    // cell covers x 2 to 5 and y 3 to 7, the upper bounds being exclusive.
    data.frame->backgroundCells.push_back(ColorCell{{2, 3}, {4, 5}, {1, 0, 0, 1}});
    ASSERT_TRUE(draw(data));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            EXPECT_EQ(pixel(x, y), (inside ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 255})) << x << "," << y;
        }
    }
}

TEST_F(GlRendererTest, blendingOfTheBackgroundPipelines)
{
    // Straight alpha over the clear colour, or replacing it when cell backgrounds are translucent.
    DrawData data = aggregated();
    data.frame->backgroundCells.push_back(ColorCell{{0, 0}, {10, 10}, {0, 0, 1, 0.25f}});
    ASSERT_TRUE(draw(data, {0, 0, 0, 1}, false));
    // Blended over black, blue becomes 0.25 * 255, about 64, and the target stays opaque.
    EXPECT_EQ(pixel(5, 5), (Pixel{0, 0, 64, 255}));
    ASSERT_TRUE(draw(data, {0, 0, 0, 1}, true));
    // Here the cell replaces the clear colour, so blue keeps its full 255 and the cell's own
    // alpha, 64, lands in the target.
    EXPECT_EQ(pixel(5, 5), (Pixel{0, 0, 255, 64}));
}

TEST_F(GlRendererTest, grayscaleGlyphCoverageTintsWithTheTextColour)
{
    auto& atlas = renderer->builder().grayscaleAtlas();
    // Uploading writes to a GL texture, which needs the context to be current on this thread.
    ASSERT_TRUE(renderer->context().makeCurrent());
    auto region = atlas.allocate(4, 4);
    ASSERT_TRUE(region);
    std::vector<uint8_t> bitmap(4 * 4 * 4, 0);
    // The grayscale atlas takes its coverage from the alpha byte, so the other three bytes stay
    // zero.
    for (size_t i = 3; i < bitmap.size(); i += 4) {
        bitmap[i] = 128;
    }
    atlas.upload(*region, bitmap.data(), 4, 4);
    renderer->context().doneCurrent();
    const float size = static_cast<float>(atlas.size());
    DrawData data = aggregated();
    // The texture rectangle runs from the centre of texel 1 to the centre of texel 2 inside the 4
    // x 4 region. Filtering therefore never reaches past the uniform bitmap, and the coverage is
    // 128 everywhere in the cell.
    data.frame->glyphCellsGray.push_back(TextCell{{1, 1},
                                                  {4, 4},
                                                  {(region->x + 1.5f) / size, (region->y + 1.5f) / size},
                                                  {1.0f / size, 1.0f / size},
                                                  {1, 0, 0, 1}});
    ASSERT_TRUE(draw(data));
    EXPECT_EQ(pixel(2, 2), (Pixel{128, 0, 0, 255}));
    EXPECT_EQ(pixel(0, 0), (Pixel{0, 0, 0, 255}));
}

TEST_F(GlRendererTest, layersPaintInOrderWithTheCursorOnTop)
{
    DrawData data = aggregated();
    // The three layers overlap at (0, 0): red fills the target, green covers the bottom two rows
    // and the blue cursor covers column 0. Each pixel checked below has a different layer on top.
    data.frame->backgroundCells.push_back(ColorCell{{0, 0}, {10, 10}, {1, 0, 0, 1}});
    data.frame->decorationCells.push_back(ColorCell{{0, 0}, {10, 2}, {0, 1, 0, 1}});
    appendQuadVertices(data.cursorColorVertices, PlainQuad{{0, 0}, {1, 10}}, Float4{0, 0, 1, 1});
    ASSERT_TRUE(draw(data));
    EXPECT_EQ(pixel(0, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixel(5, 1), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixel(5, 5), (Pixel{255, 0, 0, 255}));
}

TEST_F(GlRendererTest, imageDrawsShowTheirPremultipliedTexture)
{
    ASSERT_TRUE(renderer->context().makeCurrent());
    GlDevice device;
    auto texture = device.makeTexture(GpuPixelFormat::rgba8, 2, 1);
    auto rows = premultipliedRows({255, 0, 0, 255, 0, 255, 0, 128}, 2, 1);
    ASSERT_TRUE(rows);
    // The last argument is the row length in bytes: 2 pixels of 4 bytes.
    texture->replace(0, 0, 2, 1, rows->data(), 8);
    renderer->context().doneCurrent();
    DrawData data = aggregated();
    auto image = imageDraw(texture, RenderLineMode::single, {}, {}, true, FRect{0, 0, 10, 10}, FRect{0, 0, 1, 1}, 0, 1);
    ASSERT_TRUE(image);
    data.frame->otherImageDraws.push_back(*image);
    ASSERT_TRUE(draw(data, {0, 0, 0, 1}));
    // The two texel centres fall at x = 2.5 and 7.5. Columns 0 and 9 lie outside that stretch, so
    // no mix of red and green reaches them.
    EXPECT_EQ(pixel(0, 5), (Pixel{255, 0, 0, 255}));
    // The stored green is already 128. Multiplying by alpha once more while blending would give
    // about 64.
    EXPECT_EQ(pixel(9, 5), (Pixel{0, 128, 0, 255}));
}

TEST_F(GlRendererTest, perRowBuffersDrawTheSameAsTheAggregatedFrame)
{
    ASSERT_TRUE(renderer->context().makeCurrent());
    GlDevice device;
    const std::vector<ColorCell> cells{{{0, 0}, {5, 10}, {1, 1, 0, 1}}, {{5, 0}, {5, 10}, {0, 1, 1, 1}}};
    // No frame is set, so the renderer draws from the row buffers added below.
    DrawData rows;
    for (const auto& cell : cells) {
        RowDrawBuffers row;
        // Each row gets a buffer of its own holding a single record. The context must still be
        // current while these are made.
        auto p = makePersistentBuffer(device, &cell, 1, sizeof cell, nullptr);
        row.backgroundBuffer = p.buffer;
        row.backgroundCount = p.count;
        rows.rows.push_back(row);
    }
    renderer->context().doneCurrent();
    ASSERT_TRUE(draw(rows));
    const auto perRow = renderer->readPixels();
    DrawData frame = aggregated();
    frame.frame->backgroundCells = cells;
    ASSERT_TRUE(draw(frame));
    EXPECT_EQ(renderer->readPixels(), perRow);
    // Equal images could both be blank, so one known colour is checked as well.
    EXPECT_EQ(pixel(2, 2), (Pixel{255, 255, 0, 255}));
}

TEST_F(GlRendererTest, aFrameWithoutItsContextIsSkippedAndRedrawnOnceTheContextIsBack)
{
    int redraws = 0;
    renderer->redrawCallback = [&] { ++redraws; };
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    // Another thread holds the context, so this one cannot make it current.
    std::thread holder([&] {
        // Made current before the flag is set, so once the main thread sees held the context is
        // already taken.
        const bool ok = renderer->context().makeCurrent();
        std::unique_lock lock(mutex);
        held = ok;
        changed.notify_all();
        // Waiting releases the mutex but leaves the context current on this thread, which is what
        // blocks the draw.
        changed.wait(lock, [&] { return release; });
        renderer->context().doneCurrent();
        // Cleared after doneCurrent, so the main thread cannot go on before the context is free.
        held = false;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    DrawData data = aggregated();
    data.frame->backgroundCells.push_back(ColorCell{{0, 0}, {10, 10}, {0, 1, 0, 1}});
    // A GL context can be current on one thread at a time. The draw reports false, marks a redraw
    // as pending, calls the callback once and counts no completed render.
    EXPECT_FALSE(draw(data));
    EXPECT_TRUE(renderer->pendingRedraw());
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(renderer->completedRenderCount(), 0);
    {
        std::unique_lock lock(mutex);
        release = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
    }
    holder.join();
    // The same data now draws, which clears the pending mark and brings the completed count to 1.
    ASSERT_TRUE(draw(data));
    EXPECT_FALSE(renderer->pendingRedraw());
    EXPECT_EQ(renderer->completedRenderCount(), 1);
    EXPECT_EQ(pixel(3, 3), (Pixel{0, 255, 0, 255}));
}
