// The main window's terminal holds whole rows: the grid fits the part of the view the window
// shows, at the minimum size and at others. The tab's host controller is real; its shell never
// starts (no daemon).

#include "app/ui/host/TerminalHostController.h"
#include "app/ui/projects/TerminalProjectCanvas.h"
#include "app/ui/tests/WindowWorkspaceTest.h"
#include "app/ui/window/MainWindow.h"
#include "app/ui/window/TerminalPaneView.h"

#include "Vorlith/view/TerminalView.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <cmath>
#include <string>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

class WindowGrid : public WindowWorkspaceTest {
protected:
    std::shared_ptr<TerminalWorkspace> hostedWorkspace()
    {
        auto* environment = &environment_;
        auto w = TerminalWorkspace::make({.main = main,
                                          .makeController =
                                              [environment](std::weak_ptr<TerminalSession> s) {
                                                  return std::make_unique<TerminalHostController>(*environment,
                                                                                                  std::move(s));
                                              },
                                          .uptime = [this] { return uptime; },
                                          .tabCloseConfirmer = confirmer,
                                          .sshProfiles = [this] { return storedSSHProfiles; }},
                                         false, profiles, std::nullopt, true);
        held_.push_back(w);
        return w;
    }

    TerminalHostEnvironment environment_{main, (home.root() / "runtime").string(), "/bin/false", &preferences};
};

// The view's rectangle in the window, cut by every widget it sits in and by the window itself.
QRect shownRect(const QWidget* view)
{
    QRect shown = view->rect();
    QPoint offset(0, 0);
    for (const QWidget* w = view; w && !w->isWindow(); w = w->parentWidget()) {
        offset += w->pos();
        shown = shown.translated(w->pos()) & QRect(QPoint(0, 0), w->parentWidget()->size());
    }
    return shown.translated(-offset);
}

TEST_F(WindowGrid, theTerminalHoldsWholeRowsTheWindowShowsAtEverySize)
{
    auto w = hostedWorkspace();
    MainWindow window(ContentView::Stores{w, *profiles, profiles, preferences});
    window.show();
    settle();
    window.content()->pane()->canvas()->newTabButton()->click();
    settle();
    auto leaves = window.content()->pane()->canvas()->leaves();
    ASSERT_EQ(leaves.size(), 1u);
    auto* view = dynamic_cast<vorlith::TerminalView*>(leaves[0]->terminalView());
    ASSERT_NE(view, nullptr);

    const QSize smallest = window.minimumSize();
    // The last size stands for a window manager that makes the window smaller than it asks.
    for (const QSize size : {smallest, QSize(920, 600), QSize(1003, 701), QSize(1200, 760), QSize(920, 540)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        if (size.height() < smallest.height())
            window.setMinimumSize(size);
        window.resize(size);
        settle();
        ASSERT_EQ(window.size(), size);
        // The content view keeps its own minimum inside the window, under the menu bar.
        if (size.height() >= smallest.height()) {
            EXPECT_GE(window.content()->width(), ContentView::minimumWidth);
            EXPECT_GE(window.content()->height(), ContentView::minimumHeight);
        }
        EXPECT_LE(window.content()->geometry().bottom(), window.rect().bottom());

        const QRect shown = shownRect(view);
        EXPECT_EQ(shown.top(), 0) << "the first row is not cut either";
        const auto cell = view->cellDimension();
        ASSERT_TRUE(cell);
        const int64_t rows = view->terminal().terminalLock.withLock([&] { return view->terminal().rows(); });
        EXPECT_LE(static_cast<double>(rows) * cell->height(), shown.height()) << "no row lies outside the window";
        EXPECT_EQ(rows, static_cast<int64_t>(std::floor(shown.height() / cell->height())))
            << "every row that fits is used";
    }
    // The window goes no smaller than its minimum, where the content view has exactly its own.
    window.setMinimumSize(smallest);
    window.resize(ContentView::minimumWidth - 50, ContentView::minimumHeight - 50);
    settle();
    EXPECT_EQ(window.size(), window.minimumSize());
    EXPECT_EQ(window.content()->size(), QSize(ContentView::minimumWidth, ContentView::minimumHeight));
    for (const auto& tab : w->tabs())
        tab->close();
    settle();
}

} // namespace
