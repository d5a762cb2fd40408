// Which renderer a tab's view draws with: opacity decides, GL is configured once per opaque
// period, and a view that cannot make a GL context keeps drawing on the CPU path.
#include "Vorlith/view/TerminalView.h"
#include "app/ui/host/TerminalRendererChoice.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::ui;

TEST(TerminalRendererChoice, opacityAndTheOpaquePeriodDecide)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double opacity;
        bool glActive;
        bool didConfigureGl;
        RendererChoice expected;
    };
    const Case cases[] = {
        {0.999, false, false, {RendererSwitch::turnGlOn, true}},
        {1.0, false, false, {RendererSwitch::turnGlOn, true}},
        {1.0, true, true, {RendererSwitch::none, true}},
        {1.0, false, true, {RendererSwitch::none, true}}, // on failed earlier in this period: not again
        {0.998, false, false, {RendererSwitch::none, false}},
        {0.998, true, true, {RendererSwitch::turnGlOff, false}},
        {0.9, false, true, {RendererSwitch::none, false}}, // the period ends even without GL
        {0.0, true, false, {RendererSwitch::turnGlOff, false}},
        {nan, true, true, {RendererSwitch::turnGlOff, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.opacity << " active " << c.glActive << " configured " << c.didConfigureGl);
        EXPECT_EQ(chooseRenderer(c.opacity, c.glActive, c.didConfigureGl), c.expected);
    }
}

namespace {

class RendererChoiceOnAView : public ::testing::Test {
protected:
    void SetUp() override
    {
        corvane::testing::offscreenApplication();
        view = std::make_unique<vorlith::TerminalView>();
        view->resize(320, 160);
        view->show();
        corvane::setSystemLogSink([this](std::string_view line) {
            std::lock_guard guard(mutex);
            lines.emplace_back(line);
        });
    }

    void TearDown() override
    {
        corvane::setSystemLogSink({});
        (void)view->setGlRenderingEnabled(false);
    }

    std::vector<std::string> logged()
    {
        std::lock_guard guard(mutex);
        return lines;
    }

    std::unique_ptr<vorlith::TerminalView> view;
    std::mutex mutex;
    std::vector<std::string> lines;
};

} // namespace

TEST_F(RendererChoiceOnAView, anOpaqueTerminalDrawsWithGlOncePerOpaquePeriod)
{
    ASSERT_EQ(view->setUsesGlLayerSurface(true), std::nullopt);
    bool configured = applyRendererChoice(*view, 1.0, false);
    EXPECT_TRUE(configured);
    ASSERT_TRUE(view->isGlRendererActive()) << view->lastRenderSurfaceFailure();
    EXPECT_EQ(view->glBufferingMode(), vorlith::MetalBufferingMode::perFrameAggregated);

    // Switched off by hand: the same opaque period does not switch it on again.
    ASSERT_EQ(view->setGlRenderingEnabled(false), std::nullopt);
    configured = applyRendererChoice(*view, 1.0, configured);
    EXPECT_FALSE(view->isGlRendererActive());

    // Translucent ends the period; opaque again turns GL on again.
    configured = applyRendererChoice(*view, 0.9, configured);
    EXPECT_FALSE(configured);
    configured = applyRendererChoice(*view, 0.999, configured);
    EXPECT_TRUE(view->isGlRendererActive());
    configured = applyRendererChoice(*view, 0.998, configured);
    EXPECT_FALSE(view->isGlRendererActive());
    EXPECT_FALSE(configured);
    EXPECT_TRUE(logged().empty());
}

TEST_F(RendererChoiceOnAView, withoutAGlContextTheViewKeepsTheCpuPathAndTheReasonIsLogged)
{
    // The GL widget surface needs a context from the windowing system, which the offscreen
    // platform cannot make.
    ASSERT_EQ(view->setUsesGlLayerSurface(false), std::nullopt);
    const bool configured = applyRendererChoice(*view, 1.0, false);
    EXPECT_TRUE(configured) << "not tried again in this opaque period";
    EXPECT_FALSE(view->isGlRendererActive());
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Corvane: the terminal draws on the CPU path: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(vorlith::renderSurfaceErrorText(vorlith::RenderSurfaceError::deviceUnavailable)),
              std::string::npos)
        << lines[0];

    // The CPU path still draws the terminal.
    view->feed("\x1b[41m  \x1b[0m");
    view->frameTick();
    const QImage frame = view->captureFrame();
    const QSizeF cell = view->cellDimension().value_or(QSizeF(8, 16));
    const vorlith::Color red = view->terminal().terminalLock.withLock(
        [&] { return *view->terminal().paletteColor(1); });
    EXPECT_EQ(frame.pixelColor(static_cast<int>(cell.width() / 2), static_cast<int>(cell.height() / 2)).rgb(),
              QColor::fromRgba64(red.red, red.green, red.blue).rgb());
}
