// What a screen reader hears of a view, on both roads of a frame (prepared on the main thread,
// and drawn by the GL render thread): a notice when a frame changed the text, left out for a
// scroll that asked for quiet, and one when the selection changed. Accessibility switches on
// only on a platform that has it: these run on the X display with a session bus.

#include "Vorlith/view/TerminalView.h"

#include "Vorlith/view/tests/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace vorlith;
using vorlith::testing::pumpFor;
using vorlith::testing::pumpUntil;

namespace {

struct Heard {
    QAccessible::Event type;
    const QObject* object;
};

std::vector<Heard>& heard()
{
    static std::vector<Heard> events;
    return events;
}

void record(QAccessibleEvent* event) { heard().push_back({event->type(), event->object()}); }

struct Notices {
    int values = 0;
    int selections = 0;
};

class TerminalViewAccessibility : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display (run under xvfb-run)";
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "vorlith-view-surface-tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        QFont font("DejaVu Sans Mono");
        font.setPointSizeF(12);
        view = std::make_unique<TerminalView>(nullptr, font);
        view->show();
        const QSizeF cell = *view->cellDimension();
        view->QWidget::resize(static_cast<int>(std::ceil(40 * cell.width() + view->reservedScrollerWidth())),
                              static_cast<int>(std::ceil(10 * cell.height())));
        ASSERT_TRUE(pumpUntil([&] { return view->dimensions() == FrameTerminalSize{40, 10}; }));
        if (GetParam()) {
            ASSERT_EQ(view->setUsesGlLayerSurface(true), std::nullopt);
            ASSERT_EQ(view->setGlRenderingEnabled(true), std::nullopt) << view->lastRenderSurfaceFailure();
            ASSERT_TRUE(view->usesRenderLoop());
        }
        // As when a screen reader is listening.
        QAccessible::installUpdateHandler(&record);
        // The platform's bridge switches on once the session's accessibility bus is there and
        // says a screen reader listens (or, with this switch, always); the handler then takes
        // every event before the bridge would send it.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        ASSERT_EQ(std::system("dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus "
                              "org.a11y.Bus.GetAddress >/dev/null"),
                  0)
            << "the accessibility bus (at-spi2-core) did not start";
        ASSERT_TRUE(pumpUntil([] { return QAccessible::isActive(); })) << "the accessibility bridge stayed off";
        settle();
    }
    void TearDown() override
    {
        QAccessible::installUpdateHandler(nullptr);
        if (view && GetParam())
            (void)view->setGlRenderingEnabled(false);
    }

    // Lets the frames asked for so far be drawn and their effects applied: the driver pauses
    // once its frames are done, and a rendered frame's effects come back a turn later.
    void settle()
    {
        (void)pumpUntil([&] {
            const auto* driver = view->frameDriver();
            return !driver || (!driver->isDirty() && !driver->isRunning());
        });
        pumpFor(400);
    }
    // The notices of the view's next frames.
    Notices next()
    {
        heard().clear();
        view->requestFrame();
        settle();
        Notices n;
        for (const auto& event : heard()) {
            if (event.object != view.get())
                continue;
            n.values += event.type == QAccessible::ValueChanged;
            n.selections += event.type == QAccessible::TextSelectionChanged;
        }
        return n;
    }

    std::unique_ptr<TerminalView> view;
};

} // namespace

TEST_P(TerminalViewAccessibility, newTextIsAnnouncedAndAQuietScrollIsNot)
{
    view->feed(std::string_view("hello\r\n"));
    EXPECT_GE(next().values, 1) << "new text";
    EXPECT_EQ(next().values, 0) << "frames that changed nothing";

    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    view->feed(lines);
    EXPECT_GE(next().values, 1);

    // Scrolling shows other text: announced unless the caller asked for quiet.
    view->scrollTo(0, false);
    EXPECT_EQ(next().values, 0) << "quiet scroll";
    view->scrollTo(5, true);
    EXPECT_GE(next().values, 1) << "scroll that tells accessibility";
    view->feed(std::string_view("more\r\n"));
    EXPECT_GE(next().values, 1) << "new text after the quiet scroll";
}

TEST_P(TerminalViewAccessibility, aChangedSelectionIsAnnouncedOnceAndAnUnchangedOneIsNot)
{
    view->feed(std::string_view("alpha beta gamma\r\n"));
    (void)next();

    view->selectAll();
    EXPECT_EQ(next().selections, 1) << "selected";
    EXPECT_EQ(next().selections, 0) << "the same selection";

    view->selectNone();
    EXPECT_EQ(next().selections, 1) << "cleared";
    view->selectNone();
    EXPECT_EQ(next().selections, 0) << "cleared again";
}

INSTANTIATE_TEST_SUITE_P(Roads, TerminalViewAccessibility, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "renderThread" : "mainThread"; });
