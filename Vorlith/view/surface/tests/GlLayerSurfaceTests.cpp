// The layer surface: its geometry, and a view whose frames a render thread draws into it.
#include "Vorlith/render/gl/GlTerminalRenderer.h"
#include "Vorlith/render/text/TextBlink.h"
#include "Vorlith/view/CaretView.h"
#include "Vorlith/view/GlSurfaceFrameRenderer.h"
#include "Vorlith/view/TerminalGlLayerView.h"
#include "Vorlith/view/TerminalView.h"

#include "Vorlith/view/tests/ViewTestSupport.h"
#include "common/Base64.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace vorlith;

namespace {

// Checks the layer surface alone and then under a live view. The geometry tests give a bare
// TerminalGlLayerView sizes and scales and read back what its surface publishes. The view tests
// feed escape sequences to a TerminalView, run the event loop until presentedFrames() moves, and
// compare sampled pixels of captureFrame() with the CPU path or a known colour. Frames are drawn
// on another thread, so these tests wait on counters and conditions instead of expecting a frame
// at once. Both fixtures need the QApplication before they build a view.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so both must outlive this call.
    static int argc = 1;
    static char name[] = "vorlith-view-surface-tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the layer surface needs no display
    // Built after the platform variable is set, because the constructor picks the platform plugin.
    // It is not deleted, so later tests find it through instance().
    new QApplication(argc, argv);
}

using vorlith::testing::pumpUntil;

class GlLayerViewGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        layer = std::make_unique<TerminalGlLayerView>(nullptr);
        layer->onNeedsDisplay = [this] { ++displays; };
    }

    std::unique_ptr<TerminalGlLayerView> layer;
    int displays = 0;
};

} // namespace

TEST_F(GlLayerViewGeometryTest, aLayerWithoutAreaYieldsNoFramesAndKeepsItsDrawableWhenItShrinksToNothing)
{
    EXPECT_FALSE(layer->layerSurface()->nextDrawableFrame().has_value());
    EXPECT_EQ(layer->layerSurface()->geometry().drawableSize, QSizeF());

    // The drawable is the bounds times the scale: 100.5 by 40 at scale 2 gives 201 by 80.
    layer->applyContentsScale(2);
    layer->setFrameSize(QSizeF(100.5, 40));
    EXPECT_EQ(layer->drawableSize(), QSizeF(201, 80));
    const auto frame = layer->layerSurface()->nextDrawableFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->geometry, (GlSurfaceGeometry{QRectF(0, 0, 100.5, 40), QSizeF(201, 80), 2}));

    // Shrinking to nothing empties the bounds but leaves the last drawable of 201 by 80. Frames go
    // on, because it is the drawable and not the bounds that must have area.
    layer->setFrameSize(QSizeF(0, 0));
    EXPECT_EQ(layer->drawableSize(), QSizeF(201, 80));
    const GlSurfaceGeometry published = layer->layerSurface()->geometry();
    EXPECT_EQ(published.bounds, QRectF(0, 0, 0, 0));
    EXPECT_EQ(published.drawableSize, QSizeF(201, 80));
    EXPECT_TRUE(layer->layerSurface()->nextDrawableFrame().has_value());
}

TEST_F(GlLayerViewGeometryTest, contentsScaleChangesResizeTheDrawableOnlyForANewPositiveScale)
{
    layer->setFrameSize(QSizeF(50, 20));
    layer->applyContentsScale(2);
    ASSERT_EQ(layer->drawableSize(), QSizeF(100, 40));
    layer->setDrawableSize(QSizeF(300, 300)); // set apart from the bounds
    struct Case {
        double scale;
        double expectedScale;
        QSizeF expectedDrawable;
    };
    // One layer goes through the cases in turn, so their order matters. Scale 2 is already set and
    // 0 and -1 are refused, so the 300 by 300 drawable survives these three. Scale 1 is new and
    // derives the drawable from the bounds again, 50 by 20; scale 3 then gives 150 by 60.
    for (const Case& c : {Case{2, 2, {300, 300}}, Case{0, 2, {300, 300}}, Case{-1, 2, {300, 300}}, Case{1, 1, {50, 20}},
                          Case{3, 3, {150, 60}}}) {
        SCOPED_TRACE(c.scale);
        layer->applyContentsScale(c.scale);
        EXPECT_EQ(layer->contentsScale(), c.expectedScale);
        EXPECT_EQ(layer->drawableSize(), c.expectedDrawable);
        EXPECT_EQ(layer->layerSurface()->geometry(),
                  (GlSurfaceGeometry{QRectF(0, 0, 50, 20), c.expectedDrawable, c.expectedScale}));
    }
    // An empty or negative drawable size is refused.
    layer->setDrawableSize(QSizeF(0, 10));
    layer->setDrawableSize(QSizeF(-5, -5));
    EXPECT_EQ(layer->drawableSize(), QSizeF(150, 60));
}

TEST_F(GlLayerViewGeometryTest, displayRequestsReachTheCallbackOnlyWhenOneIsSet)
{
    displays = 0;
    layer->setFrameSize(QSizeF(10, 10));
    EXPECT_EQ(displays, 1);
    layer->backingPropertiesChanged(); // a new screen's scale: one request
    EXPECT_EQ(displays, 2);
    layer->requestDisplay();
    EXPECT_EQ(displays, 3);
    layer->onNeedsDisplay = {};
    layer->requestDisplay(); // nothing to call
    EXPECT_EQ(displays, 3);
    EXPECT_TRUE(layer->canDrawImmediately());
    EXPECT_EQ(layer->renderSurface(), layer->layerSurface().get());
}

namespace {

// A shown view of 20 by 4 cells with the layer surface chosen but GL still off, so that a test can
// capture the CPU picture before enableLayer().
class GlLayerSurfaceViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        QFont font("DejaVu Sans Mono");
        font.setPointSizeF(12);
        view = std::make_unique<TerminalView>(nullptr, font);
        view->show();
        const QSizeF cell = *view->cellDimension();
        // Rounded up because a truncated width can lose the last column: with cells 9.63 wide, 20
        // columns need 192.6, and 192 holds 19 whole ones.
        view->QWidget::resize(static_cast<int>(std::ceil(20 * cell.width() + view->reservedScrollerWidth())),
                              static_cast<int>(std::ceil(4 * cell.height())));
        ASSERT_TRUE(pumpUntil([&] { return view->dimensions() == FrameTerminalSize{20, 4}; }));
        ASSERT_EQ(view->setUsesGlLayerSurface(true), std::nullopt);
    }

    void TearDown() override
    {
        if (view)
            (void)view->setGlRenderingEnabled(false);
    }

    void enableLayer()
    {
        ASSERT_EQ(view->setGlRenderingEnabled(true), std::nullopt) << view->lastRenderSurfaceFailure();
        ASSERT_NE(view->glLayerView(), nullptr);
        ASSERT_TRUE(pumpUntil([&] { return presented() > 0; }));
    }

    int64_t presented() { return view->glLayerView()->layerSurface()->presentedFrames(); }

    // Runs the event loop until a frame presented after this call shows what test wants.
    bool waitForFrame(const std::function<bool(const QImage&)>& test, int timeoutMs = 20000)
    {
        int64_t seen = presented();
        return pumpUntil(
            [&] {
                // Several frames may pass between two looks: if the counter goes from 5 to 8, test
                // sees one capture, not three.
                const int64_t now = presented();
                if (now == seen)
                    return false;
                seen = now;
                return test(view->captureFrame());
            },
            timeoutMs);
    }

    // Samples the middle of the column and, by default, a tenth of the way down, above the body of
    // a letter; 0.5 hits the middle of a block or the cursor. The image is in device pixels: with
    // cells of 10 by 20 at scale 2, column 3 of row 1 is read at 70, 44.
    QColor cellColor(const QImage& image, int col, int row, double y = 0.1)
    {
        const QSizeF cell = *view->cellDimension();
        const double scale = image.devicePixelRatio();
        return image.pixelColor(static_cast<int>((col + 0.5) * cell.width() * scale),
                                static_cast<int>((row + y) * cell.height() * scale));
    }

    static bool near(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
               && std::abs(a.blue() - b.blue()) <= 2;
    }

    std::shared_ptr<GlSurfaceFrameRenderer> frameRenderer()
    {
        return std::dynamic_pointer_cast<GlSurfaceFrameRenderer>(view->renderOwner().renderer());
    }

    std::unique_ptr<TerminalView> view;
};

} // namespace

TEST_F(GlLayerSurfaceViewTest, theRenderThreadDrawsTheSameCellsAsTheCpuPath)
{
    // Columns 0 and 1 are red, a and b stand at 3 and 4 on the default background, 6 to 8 are blue
    // around the c, and the second row starts with five green cells.
    view->feed("\x1b[41m  \x1b[0m ab \x1b[44m c \x1b[0m\r\n\x1b[42mgreen\x1b[0m");
    view->frameTick();
    const QImage cpu = view->captureFrame();

    enableLayer();
    EXPECT_TRUE(view->isGlRendererActive());
    EXPECT_TRUE(view->usesRenderLoop());
    EXPECT_EQ(view->glSurface(), nullptr);
    EXPECT_EQ(view->glRenderTarget(), view->glLayerView());
    EXPECT_FALSE(view->caretView()->isVisibleTo(view.get())); // the GL renderer draws the cursor
    TerminalGlLayerView* layer = view->glLayerView();
    EXPECT_EQ(view->setGlRenderingEnabled(true), std::nullopt); // twice: still one surface
    EXPECT_EQ(view->glLayerView(), layer);

    const std::vector<std::pair<int, int>> cells{{0, 0}, {1, 0}, {3, 0}, {8, 0}, {10, 0}, {2, 1}, {15, 2}, {19, 3}};
    const QImage first = view->captureFrame();
    for (const auto& [col, row] : cells) {
        SCOPED_TRACE(::testing::Message() << col << "," << row);
        EXPECT_TRUE(near(cellColor(cpu, col, row), cellColor(first, col, row)))
            << cellColor(cpu, col, row).name().toStdString() << " " << cellColor(first, col, row).name().toStdString();
    }

    // New output reaches the screen through the render thread alone.
    view->feed("\x1b[3;1H\x1b[45m    \x1b[0m");
    // The sequence counts rows from 1, so its row 3 is index 2 below. Code 45 selects palette
    // entry 5, read under the lock because the render loop is running.
    const Color magenta = view->terminal().terminalLock.withLock([&] { return *view->terminal().paletteColor(5); });
    const QColor expected = QColor::fromRgba64(magenta.red, magenta.green, magenta.blue);
    EXPECT_TRUE(waitForFrame([&](const QImage& image) { return near(cellColor(image, 1, 2), expected); }));

    // Off again: the thread stops and the view paints itself.
    EXPECT_EQ(view->setGlRenderingEnabled(false), std::nullopt);
    EXPECT_FALSE(view->isGlRendererActive());
    EXPECT_FALSE(view->usesRenderLoop());
    EXPECT_EQ(view->glLayerView(), nullptr);
    EXPECT_EQ(view->renderOwner().renderer(), nullptr);
    view->frameTick();
    EXPECT_TRUE(view->caretView()->isVisibleTo(view.get()));
    EXPECT_TRUE(near(cellColor(view->captureFrame(), 1, 2), expected));
}

TEST_F(GlLayerSurfaceViewTest, caretAndTextBlinkPhasesReachTheGlFrames)
{
    view->setCaretColor(QColor(255, 0, 255));
    // A blinking full block in green, then the blinking block cursor beside it.
    view->feed("\x1b[1 q\x1b[5;38;2;0;255;0m\xe2\x96\x88\x1b[0m");
    enableLayer();
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    view->setViewHasFocus(true);
    ASSERT_TRUE(pumpUntil([&] { return view->viewHasFocus(); }, 5000)) << "the window never became active";
    view->textBlink().applicationDidBecomeActive();
    view->requestFrame();

    const QColor background = cellColor(view->captureFrame(), 10, 2);
    // The flags gather over many frames, because the two blinks need not be in step and one frame
    // shows a single phase of each.
    bool caretShown = false, caretHidden = false, textShown = false, textHidden = false;
    EXPECT_TRUE(waitForFrame([&](const QImage& image) {
        // Writing the block moved the cursor from column 0 to 1, so the caret is looked for one
        // cell to the right of the text.
        const QColor caret = cellColor(image, 1, 0, 0.5);
        const QColor text = cellColor(image, 0, 0, 0.5);
        caretShown |= near(caret, QColor(255, 0, 255));
        caretHidden |= near(caret, background);
        textShown |= near(text, QColor(0, 255, 0));
        textHidden |= near(text, background);
        return caretShown && caretHidden && textShown && textHidden;
    }));
    EXPECT_TRUE(caretShown && caretHidden) << caretShown << caretHidden;
    EXPECT_TRUE(textShown && textHidden) << textShown << textHidden;
}

TEST_F(GlLayerSurfaceViewTest, aFrameLostWithItsContextIsDrawnOnceTheContextIsBack)
{
    enableLayer();
    const auto renderer = frameRenderer();
    ASSERT_NE(renderer, nullptr);
    GlContext& context = renderer->renderer().context();

    // Another thread takes the render thread's context (as a lost context would be gone).
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    // A context can be current on one thread at a time, so makeCurrent() cannot succeed while the
    // render thread has it. The thread that took it must also call doneCurrent(), which is why
    // this one waits for release instead of ending.
    std::thread holder([&] {
        while (!context.makeCurrent())
            std::this_thread::yield(); // the render thread may be drawing
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        context.doneCurrent();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    // Counted once the context is held: the render thread cannot complete a frame from here on, so
    // both numbers must stand still.
    const int64_t before = presented();
    const int64_t drawn = view->renderOwner().completedRenderCount();
    view->feed("\x1b[42m    \x1b[0m");
    // A skip shows that the render thread tried and gave the frame up; without this wait,
    // unchanged counters could mean that it had not tried yet.
    EXPECT_TRUE(pumpUntil([&] { return renderer->skippedFrames() > 0; }));
    EXPECT_EQ(presented(), before);
    EXPECT_EQ(view->renderOwner().completedRenderCount(), drawn);
    {
        // The block drops the lock before join(): the holder needs the mutex to return from its
        // wait, so joining with it locked would hang.
        std::unique_lock lock(mutex);
        release = true;
        changed.notify_all();
    }
    holder.join();

    // Nothing else changes: the owed redraw alone brings the output to the screen.
    const Color green = view->terminal().terminalLock.withLock([&] { return *view->terminal().paletteColor(2); });
    const QColor expected = QColor::fromRgba64(green.red, green.green, green.blue);
    // Compared with the count from before the release, not through waitForFrame(): the redraw may
    // be presented before that call starts, and its fresh starting count would miss it.
    EXPECT_TRUE(
        pumpUntil([&] { return presented() > before && near(cellColor(view->captureFrame(), 1, 0), expected); }));
}

TEST_F(GlLayerSurfaceViewTest, turningGlOffWhileTheRendererStaysBusyKeepsTheLayerAndItsThread)
{
    enableLayer();
    const auto renderer = frameRenderer();
    ASSERT_NE(renderer, nullptr);
    view->renderOwner().rendererBusyTimeout = std::chrono::milliseconds(50);
    // Holding the semaphore makes the renderer look busy, so turning off gives up after the 50 ms
    // and must change nothing: layer, loop and renderer stay as they were.
    renderer->frameSemaphore.acquire(); // a frame that does not finish
    EXPECT_EQ(view->setGlRenderingEnabled(false), RenderSurfaceError::rendererBusy);
    EXPECT_NE(view->glLayerView(), nullptr);
    EXPECT_TRUE(view->usesRenderLoop());
    EXPECT_EQ(view->renderOwner().renderer(), renderer);
    // Without this the renderer would stay busy and the second attempt to turn off would be
    // refused too.
    renderer->frameSemaphore.release();

    // The renderer keeps drawing, and turns off once idle.
    const int64_t before = presented();
    view->feed("more");
    EXPECT_TRUE(pumpUntil([&] { return presented() > before; }));
    EXPECT_EQ(view->setGlRenderingEnabled(false), std::nullopt);
    EXPECT_EQ(view->glLayerView(), nullptr);
    EXPECT_FALSE(view->usesRenderLoop());
}

TEST_F(GlLayerSurfaceViewTest, kittyAndSixelImagesReachTheGlFrames)
{
    enableLayer();
    // Gives base64 of raw RGB, three bytes a pixel, as f=24 asks: 40 by 40 makes 4800 bytes and
    // 6400 characters.
    const auto pixels = [](int width, int height, std::array<uint8_t, 3> colour) {
        std::string out;
        for (int i = 0; i < width * height; ++i)
            out.append(reinterpret_cast<const char*>(colour.data()), 3);
        return corvane::base64Encode(out);
    };
    const auto pixel = [&](const QImage& image, int x, int y) {
        const double scale = image.devicePixelRatio();
        return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    const QSizeF cell = *view->cellDimension();
    // A green Kitty image at the top-left corner, a red sixel image from column 10.
    view->feed("\x1b_Ga=T,f=24,s=40,v=40,i=3,q=2;" + pixels(40, 40, {0, 255, 0}) + "\x1b\\");
    // Column 11 counted from 1 is index 10. Each !30~ paints 30 columns of six pixels and - starts
    // the next band, so two bands give 30 by 12 in colour 1, defined as 100 percent red.
    view->feed("\x1b[1;11H\x1bPq\"1;1;30;12#1;2;100;0;0#1!30~-#1!30~\x1b\\");
    // Ten pixels inside the image's left edge; the height of 6 used below is past the first
    // six-pixel band.
    const int sixelX = static_cast<int>(10 * cell.width()) + 10;
    EXPECT_TRUE(waitForFrame([&](const QImage& image) {
        return near(pixel(image, 20, 20), QColor(0, 255, 0)) && near(pixel(image, sixelX, 6), QColor(255, 0, 0));
    })) << pixel(view->captureFrame(), 20, 20).name().toStdString()
        << " " << pixel(view->captureFrame(), sixelX, 6).name().toStdString();
    // Deleted, the Kitty image leaves the frame.
    view->feed("\x1b_Ga=d,d=I,i=3,q=2\x1b\\");
    EXPECT_TRUE(waitForFrame([&](const QImage& image) { return !near(pixel(image, 20, 20), QColor(0, 255, 0)); }));
}
