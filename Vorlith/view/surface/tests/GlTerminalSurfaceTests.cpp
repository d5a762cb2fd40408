// The GL drawing surface of the view; needs a display with OpenGL (the tests run under xvfb-run).
#include "Vorlith/render/gl/GlTerminalRenderer.h"
#include "Vorlith/view/CaretView.h"
#include "Vorlith/view/GlSurfaceParityCheck.h"
#include "Vorlith/view/GlTerminalSurface.h"
#include "Vorlith/view/TerminalView.h"

#include "Vorlith/view/tests/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdlib>

using namespace vorlith;

namespace {

// Checks the GL widget surface, which draws when its widget paints and has no render loop. The
// tests drive it themselves: frameTick() and captureFrame() bring out a frame, whose sampled
// pixels are compared with an earlier CPU capture or with the caret colour, while the parity test
// sets the widget against the layer surface. A view test must choose the widget with
// setUsesGlLayerSurface(false) before it turns GL on. Without DISPLAY the tests skip before
// application() is reached, so no QApplication is built then.
QApplication* application()
{
    static int argc = 1;
    static char name[] = "vorlith-view-surface-tests";
    static char* argv[] = {name, nullptr};
    // Built on the first call and reused after that; argc and argv are static because QApplication
    // keeps references to them.
    static QApplication* app = [] { return new QApplication(argc, argv); }();
    return app;
}

using vorlith::testing::pumpUntil;

class GlTerminalSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display (run under xvfb-run)";
        application();
        QFont font("DejaVu Sans Mono");
        font.setPointSizeF(12);
        view = std::make_unique<TerminalView>(nullptr, font);
        view->show();
        const QSizeF cell = *view->cellDimension();
        // Rounded up, since truncating could leave room for 19 whole columns instead of 20.
        view->QWidget::resize(static_cast<int>(std::ceil(20 * cell.width())),
                              static_cast<int>(std::ceil(4 * cell.height())));
        ASSERT_TRUE(pumpUntil([&] { return view->dimensions() == FrameTerminalSize{20, 4}; }));
    }

    // Reads near the top of the cell, above the body of a letter; a full-block caret covers this
    // point too.
    QColor cellColor(const QImage& image, int col, int row)
    {
        const QSizeF cell = *view->cellDimension();
        const double scale = image.devicePixelRatio();
        return image.pixelColor(static_cast<int>((col + 0.5) * cell.width() * scale),
                                static_cast<int>((row + 0.1) * cell.height() * scale));
    }

    std::unique_ptr<TerminalView> view;
};

} // namespace

TEST_F(GlTerminalSurfaceTest, theGlSurfaceDrawsTheSameCellsAsTheCpuPath)
{
    view->feed("\x1b[41m  \x1b[0m ab \x1b[44m c \x1b[0m\r\n\x1b[42mgreen\x1b[0m");
    view->frameTick();
    // The CPU reference has to be taken before GL is on; the last check of the test compares with
    // it again.
    const QImage cpu = view->captureFrame();

    ASSERT_EQ(view->setUsesGlLayerSurface(false), std::nullopt); // the GL widget drawn when it paints
    ASSERT_EQ(view->setGlRenderingEnabled(true), std::nullopt) << view->lastRenderSurfaceFailure();
    ASSERT_TRUE(view->isGlRendererActive());
    GlTerminalSurface* surface = view->glSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(view->setGlRenderingEnabled(true), std::nullopt); // twice: still one surface
    EXPECT_EQ(view->glSurface(), surface);
    EXPECT_FALSE(view->caretView()->isVisibleTo(view.get())); // the GL renderer draws the cursor
    ASSERT_NE(surface->renderer(), nullptr);
    EXPECT_FALSE(view->usesRenderLoop());
    EXPECT_EQ(view->glRenderTarget(), static_cast<GlRenderTarget*>(surface));
    EXPECT_FALSE(surface->canDrawImmediately());

    view->frameTick();
    const QImage gl = view->captureFrame();
    ASSERT_FALSE(gl.isNull());
    // Shows that GL drew the picture, as a capture painted by the CPU would pass the colour checks
    // too.
    EXPECT_GT(surface->completedFrames(), 0);
    // Cell backgrounds and the default background agree (glyph pixels are not compared).
    for (const auto& [col, row] :
         std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {3, 0}, {8, 0}, {10, 0}, {2, 1}, {15, 2}, {19, 3}}) {
        SCOPED_TRACE(::testing::Message() << col << "," << row);
        const QColor a = cellColor(cpu, col, row);
        const QColor b = cellColor(gl, col, row);
        EXPECT_NEAR(a.red(), b.red(), 2);
        EXPECT_NEAR(a.green(), b.green(), 2);
        EXPECT_NEAR(a.blue(), b.blue(), 2);
    }
    // Ties the colour to palette entry 1, which code 41 selects, as two paths that agree could
    // still share a wrong colour.
    const Color red = view->terminal().terminalLock.withLock([&] { return *view->terminal().paletteColor(1); });
    EXPECT_NEAR(cellColor(gl, 0, 0).red(), QColor::fromRgba64(red.red, red.green, red.blue).red(), 2);

    // Off again: the view paints itself and the caret comes back.
    EXPECT_EQ(view->setGlRenderingEnabled(false), std::nullopt);
    EXPECT_FALSE(view->isGlRendererActive());
    EXPECT_EQ(view->glSurface(), nullptr);
    view->frameTick();
    EXPECT_TRUE(view->caretView()->isVisibleTo(view.get()));
    // Both captures come from the CPU path, so they must match exactly, with no tolerance.
    EXPECT_EQ(cellColor(view->captureFrame(), 0, 0).rgb(), cellColor(cpu, 0, 0).rgb());
}

TEST_F(GlTerminalSurfaceTest, theCaretBlinksInTheWidgetsFrames)
{
    view->setCaretColor(QColor(255, 0, 255));
    view->feed("\x1b[1 q"); // DECSCUSR: blinking block
    ASSERT_EQ(view->setUsesGlLayerSurface(false), std::nullopt);
    ASSERT_EQ(view->setGlRenderingEnabled(true), std::nullopt) << view->lastRenderSurfaceFailure();
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    view->setViewHasFocus(true);
    ASSERT_TRUE(pumpUntil([&] { return view->viewHasFocus(); }, 5000)) << "the window never became active";
    view->frameTick();
    // An unwritten cell gives the colour that a hidden caret must leave behind.
    const QColor background = cellColor(view->captureFrame(), 10, 2);
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
               && std::abs(a.blue() - b.blue()) <= 2;
    };
    // One capture shows one phase, so the flags gather both over repeated captures.
    bool shown = false, hidden = false;
    EXPECT_TRUE(pumpUntil([&] {
        // The style sequence prints nothing, so the cursor still stands at column 0 of row 0.
        const QColor caret = cellColor(view->captureFrame(), 0, 0);
        shown |= near(caret, QColor(255, 0, 255));
        hidden |= near(caret, background);
        return shown && hidden;
    }));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hidden);
}

TEST(GlSurfaceParity, aSampleDrawnThroughTheWidgetAndTheLayerSurfaceGivesTheSamePixels)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display (run under xvfb-run)";
    application();
    const GlSurfaceComparison comparison = glSurfaceParityCheck(320, 120);
    ASSERT_EQ(comparison.unavailableReason, std::nullopt);
    EXPECT_EQ(comparison.totalPixels, 320 * 120);
    // Two blank pictures would match as well, so the sample must contain something drawn.
    EXPECT_GT(comparison.nonUniformPixels, 0);
    // No tolerance here: not one of the 38400 pixels may differ.
    EXPECT_EQ(comparison.differingPixels, 0);
    EXPECT_TRUE(comparison.matches());
}
