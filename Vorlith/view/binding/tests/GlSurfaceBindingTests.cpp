// How the view binds its GL layer surface to a window: rebuilt for a window on a screen of
// another scale, the render thread only while shown, frames drawn at once on the main thread,
// and a renderer whose context is lost for good replaced by a new one.
#include "Vorlith/render/gl/GlTerminalRenderer.h"
#include "Vorlith/view/GlSurfaceFrameRenderer.h"
#include "Vorlith/view/TerminalGlLayerView.h"
#include "Vorlith/view/TerminalView.h"
#include "Vorlith/view/tests/ViewTestSupport.h"
#include "common/Log.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryFile>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

using namespace vorlith;
using vorlith::testing::pumpUntil;

namespace {

// The offscreen platform with two screens: scale 1 on the left, scale 2 on the right.
void ensureTwoScreenApplication()
{
    // The platform and its screens are fixed when the application is created, so one made earlier
    // is kept as it is.
    if (QCoreApplication::instance())
        return;
    static QTemporaryFile file(QDir::temp().filePath(QStringLiteral("vorlith-binding-screens-XXXXXX.json")));
    if (file.open()) {
        file.write(R"({"screens": [
            {"name": "single", "x": 0, "y": 0, "width": 1000, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "double", "x": 1000, "y": 0, "width": 1000, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})");
        // The platform plugin opens the file by name, so the text has to leave the buffer first.
        file.flush();
    }
    const QString config = file.fileName();
    // Has to be set before the QApplication is made, which is when the platform is chosen.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    // QApplication keeps references to argc and argv, so they have to outlive it.
    static int argc = 1;
    static char name[] = "vorlith-view-binding-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Gives each test one window per screen and a view of 300 x 120 in the first, with the GL layer
// surface chosen; a test turns GL rendering on itself through enableGl().
class GlSurfaceBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTwoScreenApplication();
        QScreen* screens[2] = {};
        // Any screen not named "double" lands in slot 0, so the order in which Qt lists them does
        // not matter; the assertion then makes sure both were found.
        for (QScreen* screen : QGuiApplication::screens())
            screens[screen->name() == QStringLiteral("double") ? 1 : 0] = screen;
        ASSERT_TRUE(screens[0] && screens[1]);
        for (int i = 0; i < 2; ++i) {
            windows[i] = std::make_unique<QWidget>();
            windows[i]->setScreen(screens[i]);
            windows[i]->setGeometry(screens[i]->geometry().x() + 10, 10, 400, 200);
        }
        QFont font("DejaVu Sans Mono");
        font.setPointSizeF(12);
        view = new TerminalView(windows[0].get(), font);
        view->setGeometry(0, 0, 300, 120);
        windows[0]->show();
        ASSERT_TRUE(pumpUntil([&] { return view->dimensions().cols > 0; }));
        ASSERT_EQ(view->setUsesGlLayerSurface(true), std::nullopt);
    }

    void TearDown() override
    {
        // view is null when SetUp stopped at an early assertion, as TearDown still runs then.
        if (view)
            (void)view->setGlRenderingEnabled(false);
        // The sinks the tests install refer to their local variables and must not stay for the
        // next test.
        corvane::setSystemLogSink({});
    }

    // Turns GL rendering on and waits for a first presented frame, so frontImage() has a picture
    // to read afterwards. A failed assertion leaves only this helper, not the calling test.
    void enableGl()
    {
        ASSERT_EQ(view->setGlRenderingEnabled(true), std::nullopt) << view->lastRenderSurfaceFailure();
        ASSERT_NE(view->glLayerView(), nullptr);
        ASSERT_TRUE(pumpUntil([&] { return presented() > 0; }));
    }

    int64_t presented() { return view->glLayerView()->layerSurface()->presentedFrames(); }

    std::shared_ptr<GlSurfaceFrameRenderer> frameRenderer()
    {
        return std::dynamic_pointer_cast<GlSurfaceFrameRenderer>(view->renderOwner().renderer());
    }

    QColor paletteColor(int index)
    {
        // Copied under the terminal's lock, as the render thread works on the same terminal.
        const Color c = view->terminal().terminalLock.withLock([&] { return *view->terminal().paletteColor(index); });
        return QColor::fromRgba64(c.red, c.green, c.blue);
    }

    // The colour in the middle of a cell of the last presented frame.
    QColor cellColor(int col, int row)
    {
        const QImage image = view->glLayerView()->layerSurface()->frontImage();
        const QSizeF cell = *view->cellDimension();
        const double scale = image.devicePixelRatio();
        // With cells 10 wide and scale 2, column 1 is sampled at 1.5 * 10 * 2 = 30. The tests
        // write only spaces, so the middle of a cell shows its background.
        return image.pixelColor(static_cast<int>((col + 0.5) * cell.width() * scale),
                                static_cast<int>((row + 0.5) * cell.height() * scale));
    }

    // Allows a difference of 2 out of 255 per channel for rounding between the 16-bit palette and
    // the 8-bit image; alpha is not compared.
    static bool near(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
               && std::abs(a.blue() - b.blue()) <= 2;
    }

    void moveViewTo(int index)
    {
        view->setParent(windows[index].get());
        view->setGeometry(0, 0, 300, 120);
        windows[index]->show();
        // setParent() hides a widget, so the view has to be shown again explicitly.
        view->show();
    }

    std::unique_ptr<QWidget> windows[2];
    TerminalView* view = nullptr; // owned by its window
};

} // namespace

// Moves the view from the scale 1 window to the scale 2 one and back. The checks follow
// moveViewTo() without running the event loop, so rebuild and first frame have to happen inside
// that call.
TEST_F(GlSurfaceBindingTest, aWindowOnAScreenOfAnotherScaleGetsANewSurfaceAtThatScaleWithAFrameAtOnce)
{
    enableGl();
    TerminalGlLayerView* first = view->glLayerView();
    EXPECT_EQ(view->glBoundWindow(), windows[0].get());
    EXPECT_EQ(first->contentsScale(), 1);
    view->feed("\x1b[44m    \x1b[0m");

    moveViewTo(1);
    ASSERT_EQ(windows[1]->devicePixelRatioF(), 2);
    TerminalGlLayerView* second = view->glLayerView();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(view->glBoundWindow(), windows[1].get());
    EXPECT_EQ(second->contentsScale(), 2);
    EXPECT_EQ(second->drawableSize(), QSizeF(600, 240));
    // The new surface has its frame before the event loop runs again, at the new scale.
    ASSERT_GE(presented(), 1);
    const QImage image = second->layerSurface()->frontImage();
    EXPECT_EQ(image.size(), QSize(600, 240));
    EXPECT_TRUE(near(cellColor(1, 0), paletteColor(4))) << cellColor(1, 0).name().toStdString();
    EXPECT_TRUE(view->usesRenderLoop());

    // Shown again in the window it is bound to: the same surface.
    view->hide();
    view->show();
    EXPECT_EQ(view->glLayerView(), second);

    // And back to the first window: scale 1 again.
    moveViewTo(0);
    EXPECT_NE(view->glLayerView(), second);
    EXPECT_EQ(view->glLayerView()->contentsScale(), 1);
    EXPECT_EQ(view->glLayerView()->layerSurface()->frontImage().size(), QSize(300, 120));
}

// Holds the frame semaphore to play a frame in progress, so the rebind cannot get the renderer
// within its timeout and the view keeps both surface and renderer.
TEST_F(GlSurfaceBindingTest, aWindowChangeWhileTheRendererIsBusyKeepsTheCurrentSurfaceAndSaysSoOnce)
{
    enableGl();
    std::mutex mutex;
    std::vector<std::string> lines;
    corvane::setSystemLogSink([&](std::string_view line) {
        std::lock_guard guard(mutex);
        lines.emplace_back(line);
    });
    TerminalGlLayerView* first = view->glLayerView();
    const auto renderer = frameRenderer();
    view->renderOwner().rendererBusyTimeout = std::chrono::milliseconds(50);
    renderer->frameSemaphore.acquire(); // a frame that does not finish

    moveViewTo(1);
    // Given back before the checks, since the renderer needs it to draw the later frame.
    renderer->frameSemaphore.release();
    EXPECT_EQ(view->glLayerView(), first);
    EXPECT_EQ(view->renderOwner().renderer(), renderer);
    EXPECT_TRUE(view->isGlRendererActive());
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(), "Vorlith: kept the current GL surface because its renderer is busy"),
            1);
    }
    // The old surface keeps drawing.
    const int64_t before = presented();
    view->feed("\x1b[42m  \x1b[0m");
    EXPECT_TRUE(pumpUntil([&] { return presented() > before && near(cellColor(0, 0), paletteColor(2)); }));
}

TEST_F(GlSurfaceBindingTest, theRenderThreadRunsOnlyWhileTheViewIsShown)
{
    enableGl();
    EXPECT_TRUE(view->usesRenderLoop());
    view->hide();
    EXPECT_FALSE(view->usesRenderLoop());
    EXPECT_TRUE(view->isGlRendererActive());
    view->feed("\x1b[41m  \x1b[0m");
    view->frameTick(); // no thread and hidden: nothing is drawn
    // Taken while hidden, so the wait below needs a frame presented after show().
    const int64_t hidden = presented();

    view->show();
    EXPECT_TRUE(view->usesRenderLoop());
    EXPECT_TRUE(pumpUntil([&] { return presented() > hidden && near(cellColor(0, 0), paletteColor(1)); }));

    // Hiding the window hides the view: the thread stops with it.
    windows[0]->hide();
    EXPECT_FALSE(view->usesRenderLoop());
    windows[0]->show();
    EXPECT_TRUE(view->usesRenderLoop());
}

// The event loop is not run between drawing and reading the pixel, so drawGlFrameNow() has to
// present its frame before it returns.
TEST_F(GlSurfaceBindingTest, framesDrawnNowOnTheMainThreadShowTheTerminalAsItIs)
{
    enableGl();
    // A direct draw, with the thread running.
    view->feed("\x1b[45m  \x1b[0m");
    view->drawGlFrameNow();
    EXPECT_TRUE(near(cellColor(0, 0), paletteColor(5))) << cellColor(0, 0).name().toStdString();

    // Hidden, with no thread: a direct draw still shows the terminal's state.
    view->hide();
    // The carriage return puts the cursor back at column 0, so the same cells change from colour 5
    // to 6; a stale frame would fail the check.
    view->feed("\r\x1b[46m  \x1b[0m");
    view->drawGlFrameNow();
    EXPECT_TRUE(near(cellColor(0, 0), paletteColor(6))) << cellColor(0, 0).name().toStdString();
}

// Only the inner renderer and its context are replaced, on the way to the next frame; the frame
// renderer around them has to stay the same object, which the comparison with the pointer saved at
// the start checks.
TEST_F(GlSurfaceBindingTest, aContextLostForGoodIsReplacedAndTheFrameDrawnWithTheNewOne)
{
    enableGl();
    const auto renderer = frameRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->rendererRemakes(), 0);
    std::mutex mutex;
    std::vector<std::string> lines;
    corvane::setSystemLogSink([&](std::string_view line) {
        std::lock_guard guard(mutex);
        lines.emplace_back(line);
    });
    renderer->renderer().context().abandon();
    EXPECT_TRUE(renderer->renderer().contextLost());

    view->feed("\x1b[42m    \x1b[0m");
    EXPECT_TRUE(pumpUntil([&] { return near(cellColor(1, 0), paletteColor(2)); }));
    EXPECT_EQ(renderer->rendererRemakes(), 1);
    EXPECT_FALSE(renderer->renderer().contextLost());
    EXPECT_TRUE(view->isGlRendererActive());
    EXPECT_EQ(view->renderOwner().renderer(), renderer);

    // The new context draws what follows.
    view->feed("\r\x1b[43m    \x1b[0m");
    EXPECT_TRUE(pumpUntil([&] { return near(cellColor(1, 0), paletteColor(3)); }));
    EXPECT_EQ(renderer->rendererRemakes(), 1);
    std::lock_guard guard(mutex);
    // The whole list is compared, so the second frame must not have logged another line.
    EXPECT_EQ(lines, std::vector<std::string>{"Vorlith: the GL context was lost; drawing with a new context"});
}

TEST_F(GlSurfaceBindingTest, aScaleOverrideSetsTheSurfaceScaleAtLeastOne)
{
    enableGl();
    TerminalGlLayerView* layer = view->glLayerView();
    struct Case {
        std::optional<double> scale;
        double expectedScale;
        QSizeF expectedDrawable;
    };
    // 0.5 is raised to 1, and no override falls back to the window's scale, 1 on this screen. 2
    // comes last because the repeat after the loop has to equal the value in force.
    for (const Case& c : {Case{0.5, 1, {300, 120}}, Case{3, 3, {900, 360}}, Case{std::nullopt, 1, {300, 120}},
                          Case{2, 2, {600, 240}}}) {
        SCOPED_TRACE(c.scale.value_or(-1));
        view->setGlScaleFactorOverride(c.scale);
        EXPECT_EQ(layer->contentsScale(), c.expectedScale);
        EXPECT_EQ(layer->drawableSize(), c.expectedDrawable);
    }
    // The same value again changes nothing, even a drawable set apart meanwhile.
    layer->setDrawableSize(QSizeF(10, 10));
    // An applied override would bring the drawable back to 600 x 240, so 10 x 10 surviving shows
    // that the call did nothing.
    view->setGlScaleFactorOverride(2.0);
    EXPECT_EQ(layer->drawableSize(), QSizeF(10, 10));
}
