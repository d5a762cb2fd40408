// The canvas hands the keyboard to the selected tab's terminal unless a keyboard overlay of the
// window has it. The tabs' host controllers are real; their shells never start (no daemon).

#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/projects/TerminalProjectCanvas.h"
#include "app/ui/tests/WindowWorkspaceTest.h"
#include "app/ui/window/TerminalPaneView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

class CanvasFocus : public WindowWorkspaceTest {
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

    // A helper that is no daemon: every start fails at once and the tab stays without a shell.
    TerminalHostEnvironment environment_{main, (home.root() / "runtime").string(), "/bin/false", &preferences};
};

TEST_F(CanvasFocus, theSelectedTerminalTakesTheKeyboardOnlyWhileNoOverlayHasIt)
{
    auto w = hostedWorkspace();
    TerminalPaneView pane(w, preferences);
    auto* overlayField = new QLineEdit(&pane); // stands in for a keyboard overlay
    pane.resize(900, 600);
    pane.show();
    QApplication::setActiveWindow(&pane);
    settle();
    auto* canvas = pane.canvas();
    canvas->newTabButton()->click();
    settle();
    ASSERT_EQ(canvas->leaves().size(), 1u);
    auto* terminal = dynamic_cast<FocusableLocalProcessTerminalView*>(canvas->leaves()[0]->terminalView());
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), terminal) << "the new tab's terminal takes the keys";

    // A tab opened while an overlay has the keys leaves them there.
    canvas->setKeyboardOverlayActive(true);
    overlayField->setFocus(Qt::OtherFocusReason);
    uptime += 1;
    const auto opened = w->openNewTab();
    settle();
    ASSERT_TRUE(opened);
    ASSERT_EQ(w->selectedID(), opened->id);
    ASSERT_NE(canvas->leaf(opened->id), nullptr);
    auto* second = dynamic_cast<FocusableLocalProcessTerminalView*>(canvas->leaf(opened->id)->terminalView());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, terminal);
    EXPECT_EQ(QApplication::focusWidget(), overlayField) << "the overlay keeps the keys";
    EXPECT_TRUE(second->suppressesAutomaticFocus);

    canvas->setKeyboardOverlayActive(false);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), second) << "the overlay is gone: the selected terminal takes the keys";
    EXPECT_FALSE(second->suppressesAutomaticFocus);
    for (const auto& tab : w->tabs())
        tab->close();
    settle();
}

// The keyboard handed back to a terminal on window activation or when a popup closes does not
// select its tab over one selected meanwhile; the user's own focus on a pane does.
TEST_F(CanvasFocus, onlyTheUsersFocusOnAPaneSelectsItsTab)
{
    auto w = hostedWorkspace();
    TerminalPaneView pane(w, preferences);
    pane.resize(900, 600);
    pane.show();
    settle();
    auto* canvas = pane.canvas();
    const auto first = w->openNewTab();
    uptime += 1;
    const auto second = w->openNewTab();
    settle();
    ASSERT_NE(canvas->leaf(second->id), nullptr);
    auto* secondView = canvas->leaf(second->id)->terminalView();
    const struct {
        Qt::FocusReason reason;
        bool selects;
    } cases[] = {{Qt::ActiveWindowFocusReason, false},
                 {Qt::PopupFocusReason, false},
                 {Qt::MouseFocusReason, true},
                 {Qt::TabFocusReason, true},
                 {Qt::OtherFocusReason, true}};
    for (const auto& c : cases) {
        w->select(first);
        QFocusEvent focusIn(QEvent::FocusIn, c.reason);
        QCoreApplication::sendEvent(secondView, &focusIn);
        EXPECT_EQ(w->selectedID(), c.selects ? second->id : first->id) << c.reason;
    }
    for (const auto& tab : w->tabs())
        tab->close();
    settle();
}

} // namespace
