// The main window's views over real workspaces and sessions (whose host controllers only
// record), on the offscreen platform.

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/projects/TerminalProjectCanvas.h"
#include "app/features/ssh/SSHConnectionStore.h"
#include "app/ui/sidebar/ElidedLabel.h"
#include "app/ui/tablist/SidebarSectionList.h"
#include "app/ui/tablist/SidebarView.h"
#include "app/ui/tablist/TabRowView.h"
#include "app/ui/window/ContentView.h"
#include "app/ui/window/MainWindow.h"
#include "app/ui/window/SSHReconnectOverlay.h"
#include "app/ui/window/TerminalPaneView.h"
#include "app/ui/window/TerminalWindowCloseCoordinator.h"
#include "app/ui/window/TerminalWindowCloseState.h"
#include "app/ui/tests/WindowWorkspaceTest.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QSplitter>
#include <QToolButton>
#include <QToolTip>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Each pane test starts from these helpers. Clicks and published changes take effect through the
// main queue and the Qt event loop, so a helper ends with settle(), and a test has to settle again
// after its own change before it looks at widgets.
class WindowViews : public WindowWorkspaceTest {
protected:
    // The size is set before the pane is shown, so the first layout already has 900 by 600 pixels.
    // The divider test relies on that room: it pulls the divider 200 pixels to the left of where
    // the split put it.
    void showPane(TerminalPaneView& pane)
    {
        pane.resize(900, 600);
        pane.show();
        settle();
    }

    // Shows the pane, opens its first tab with the new-tab button and splits that tab right once;
    // returns the first tab.
    std::shared_ptr<TerminalSession> showPaneWithASplitTab(TerminalPaneView& pane,
                                                           const std::shared_ptr<TerminalWorkspace>& w)
    {
        // The workspace must have no tabs yet, because the tab opened here is read back as
        // tabs().at(0), which throws if the click opened none. The split button is looked up by
        // the tab's id, so the pane must be built first; that is why settle() runs between the two
        // clicks. Afterwards the workspace holds two tabs, the second one made by the split.
        showPane(pane);
        pane.canvas()->newTabButton()->click();
        settle();
        const auto first = w->tabs().at(0);
        pane.canvas()
            ->findChild<QToolButton*>(QStringLiteral("pane-split-right-")
                                      + QString::fromStdString(first->id.toString()))
            ->click();
        settle();
        return first;
    }
};

} // namespace

TEST(TabRowPresentationTest, marksAndShortcutsFollowTheRules)
{
    LoopMainQueue main;
    auto log = std::make_shared<ControllerLog>();
    auto tab = TerminalSession::make(
        main, 1, TerminalLaunchConfiguration::localShell(), Uuid::random(),
        [log](std::weak_ptr<TerminalSession>) { return std::make_unique<RecordingHostController>(log); });
    // Attention stays set for the whole table, so a row that expects no mark can only get that
    // from being selected or from badges being off.
    tab->hasUnreadAttention.set(true);
    // The first three fields go into TabRowPresentation::make, the last two are what must come
    // out. Positions 9 and 10 stand on either side of the limit: 9 still gives "Ctrl+Shift+9", 10
    // gives an empty text, just as no number at all does.
    struct Case {
        bool selected;
        bool badges;
        std::optional<int> number;
        bool unread;
        std::string shortcut;
    };
    const std::vector<Case> cases{
        {false, true, 1, true, "Ctrl+Shift+1"},
        {true, true, 9, false, "Ctrl+Shift+9"}, // a selected tab never shows the mark
        {false, false, 3, false, "Ctrl+Shift+3"},
        {false, true, 10, true, ""}, // past the ninth position: no number
        {false, true, std::nullopt, true, ""},
    };
    for (const auto& c : cases) {
        const auto p = TabRowPresentation::make(*tab, c.selected, c.badges, c.number);
        EXPECT_EQ(p.showsUnreadMark, c.unread);
        EXPECT_EQ(p.shortcutText, c.shortcut);
        // The help text is the title, with a space and the shortcut after it if there is one.
        // Without a shortcut no trailing space may remain.
        EXPECT_EQ(p.compactHelp(), c.shortcut.empty() ? p.title : p.title + " " + c.shortcut);
    }

    // The tab stays ended for the tunnel checks below, so they also show that tunnelActive comes
    // from the tunnel's phase and not from whether the shell runs.
    tab->state.set(TerminalSession::State::exited(1));
    EXPECT_FALSE(TabRowPresentation::make(*tab, false, true, 1).running);
    // A tunnel that is stopping still counts as active; of the phases tried here, only failed does
    // not.
    for (const auto& [phase, active] :
         std::vector<std::pair<SessionTunnelPhase, bool>>{{SessionTunnelPhase::starting, true},
                                                          {SessionTunnelPhase::running, true},
                                                          {SessionTunnelPhase::stopping, true},
                                                          {SessionTunnelPhase::failed, false}}) {
        tab->sessionTunnelStatus.set(SessionTunnelStatus{phase});
        EXPECT_EQ(TabRowPresentation::make(*tab, false, true, 1).tunnelActive, active);
    }
    EXPECT_FALSE(TabRowPresentation::make(*tab, false, true, 1).showsEnvironmentBadge) << "a local tab";
}

TEST_F(WindowViews, theBadgeNamesTheForegroundJobWhileItRunsAndTheShellOtherwise)
{
    LoopMainQueue main;
    auto log = std::make_shared<ControllerLog>();
    auto tab = TerminalSession::make(
        main, 1, TerminalLaunchConfiguration::localShell(), Uuid::random(),
        [log](std::weak_ptr<TerminalSession>) { return std::make_unique<RecordingHostController>(log); });
    // The detected shell is the name to fall back on. The foreground process name covers it for a
    // while without replacing it, which is why "bash" returns below without being detected again.
    tab->commands().shellDetected("bash");
    auto p = TabRowPresentation::make(*tab, false, true, 1);
    EXPECT_EQ(p.shellName, "bash");
    EXPECT_FALSE(p.badgeNamesForegroundJob);

    tab->foregroundProcessName.set("top");
    p = TabRowPresentation::make(*tab, false, true, 1);
    EXPECT_EQ(p.shellName, "top");
    EXPECT_TRUE(p.badgeNamesForegroundJob);
    // The badge formats its tooltip from the key it is given, with the shown name as the argument.
    // It has no parent and lives on the stack, so it goes when the test ends.
    ShellBadge badge(QString::fromStdString(*p.shellName), TerminalVisualSkin(), nullptr, "tab.foreground.help");
    EXPECT_EQ(badge.toolTip().toStdString(), L10n::format("tab.foreground.help", {std::string("top")}));

    tab->foregroundProcessName.set(std::nullopt);
    EXPECT_EQ(TabRowPresentation::make(*tab, false, true, 1).shellName, "bash") << "the job ended";
    // The job's name is set again and left in place while the tab ends. So the last check depends
    // on the state alone: a leftover "top" must not show once the tab has exited.
    tab->foregroundProcessName.set("top");
    tab->state.set(TerminalSession::State::exited(0));
    EXPECT_EQ(TabRowPresentation::make(*tab, false, true, 1).shellName, "bash") << "an ended tab runs no job";
}

// A menu button without its arrow draws as the same button without a menu, in whichever
// colour scheme its window has now.
TEST_F(WindowViews, aMenuButtonWithoutItsArrowDrawsPlainAndFollowsTheColourScheme)
{
    QWidget window;
    // Both buttons come from the same lambda, with equal text, auto-raise and size, so that the
    // menu is the only difference left when their images are compared pixel by pixel. The window
    // owns them.
    const auto button = [&window] {
        auto* b = new QToolButton(&window);
        b->setText(QStringLiteral("\u22EF"));
        b->setAutoRaise(true);
        b->setFixedSize(24, 22);
        return b;
    };
    QToolButton* plain = button();
    QToolButton* withMenu = button();
    withMenu->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership of the menu, so the button is made its parent and deletes
    // it.
    withMenu->setMenu(new QMenu(withMenu));
    hideMenuIndicator(withMenu);
    for (const TerminalVisualSkin skin :
         {TerminalVisualSkin(TerminalVisualSkin::midnight), TerminalVisualSkin(TerminalVisualSkin::seaSalt)}) {
        // The palette changes after hideMenuIndicator has run, and twice. Colours fixed at the
        // time of that call would fail in at least one of the two schemes.
        window.setPalette(skinPalette(skin));
        EXPECT_EQ(withMenu->palette().color(QPalette::ButtonText), primaryTextColor(skin.isDarkColorScheme()));
        EXPECT_EQ(withMenu->grab().toImage(), plain->grab().toImage()) << skin.rawValue();
    }
}

// A view's tooltip inherits its style sheet's text colour (the inspector's buttons use the
// skin's secondary text): on the skin's tooltip fill it is readable in a dark and a light skin.
TEST_F(WindowViews, tooltipsTakeTheSkinsColoursAndStayReadable)
{
    // Relative luminance of an sRGB colour, from 0 for black to 1 for white: each channel is made
    // linear first, then weighted. With the 0.05 added below, black against white gives 1.05 /
    // 0.05 = 21, and equal colours give 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    for (const TerminalVisualSkin skin :
         {TerminalVisualSkin(TerminalVisualSkin::midnight), TerminalVisualSkin(TerminalVisualSkin::seaSalt)}) {
        QApplication::setPalette(skinPalette(skin));
        QToolTip::setPalette(skinPalette(skin));
        QWidget window;
        window.resize(300, 200);
        auto* button = new QPushButton(QStringLiteral("Copy"), &window);
        QColor secondary = primaryTextColor(skin.isDarkColorScheme());
        secondary.setAlphaF(0.62);
        // The colour is written with its alpha (HexArgb). The plain form of name() would drop it,
        // and the button would have the full primary colour instead of the translucent one this
        // test is about.
        button->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
        window.show();
        QToolTip::showText(button->mapToGlobal(QPoint(4, 4)), QStringLiteral("Copy the command"), button);
        // Qt shows a tooltip in a private top-level widget that has no public accessor, so it is
        // found by its class name among the visible top-level widgets.
        QWidget* tip = nullptr;
        for (auto* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                tip = top;
        ASSERT_NE(tip, nullptr);
        const QImage image = tip->grab().toImage();
        // A point two pixels in from the left edge, at half the height, lies before the text
        // starts and so gives the tooltip's fill.
        const QColor fill = image.pixelColor(2, image.height() / 2);
        double strongest = 1;
        // The scan runs along the middle row, which crosses the text, and keeps the strongest
        // contrast with the fill. Smoothed glyph edges mix text and fill and score lower, so the
        // maximum comes closest to the real text colour. It starts at 1, the ratio of a colour
        // with itself.
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, image.height() / 2);
            const double a = luminance(pixel), b = luminance(fill);
            strongest = std::max(strongest, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
        }
        EXPECT_GT(strongest, 4.5) << skin.rawValue() << ": text against " << fill.name().toStdString();
        // Contrast alone would also pass for a light tooltip in a dark skin, so the fill itself
        // must be on the skin's side of the middle lightness.
        EXPECT_EQ(fill.lightness() < 128, skin.isDarkColorScheme()) << fill.name().toStdString();
        QToolTip::hideText();
    }
}

// The bounds are 220 and 420. A drag is the width at its start plus the whole offset, clamped
// afterwards: 300 + 50 gives 350, 300 - 500 = -200 gives 220, and 300 + 500 = 800 gives 420. NaN
// needs a rule of its own, since every comparison with it is false and a plain range check can let
// it through; it becomes the lower bound.
TEST(SidebarWidthTest, theWidthStaysWithinItsBoundsAndDragsFromTheStart)
{
    EXPECT_EQ(SidebarWidth::clamped(100), 220);
    EXPECT_EQ(SidebarWidth::clamped(900), 420);
    EXPECT_EQ(SidebarWidth::clamped(300), 300);
    EXPECT_EQ(SidebarWidth::clamped(std::nan("")), 220);
    EXPECT_EQ(SidebarWidth::dragged(300, 50), 350);
    EXPECT_EQ(SidebarWidth::dragged(300, -500), 220);
    EXPECT_EQ(SidebarWidth::dragged(300, 500), 420);
}

TEST_F(WindowViews, theSidebarListsTheTabsAndSwitchesBetweenItsModes)
{
    auto w = workspace();
    auto a = w->openNewTab();
    auto b = w->openNewTab();
    // The first tab is selected explicitly, so that the press on the second row further down has a
    // selection to change.
    w->select(a);
    // The width is stored before the sidebar exists, so the sidebar has to clamp what it reads at
    // construction and not only what a drag gives it.
    preferences.sidebarExpandedWidth.set(1000);
    SidebarView sidebar(w, *profiles, preferences, {});
    settle();
    EXPECT_EQ(sidebar.width(), 420) << "a stored width outside the bounds shows clamped";
    ASSERT_EQ(sidebar.rows().size(), 2u);
    EXPECT_TRUE(sidebar.rows()[0]->isSelected());
    EXPECT_FALSE(sidebar.rows()[1]->isSelected());
    EXPECT_TRUE(sidebar.button("magnifyingglass"));
    EXPECT_TRUE(sidebar.button("server.rack"));

    // Clicking a row selects its tab; the new-tab button opens one.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The press is sent straight to the row widget, so the sidebar need not be shown. No release
    // follows: the press by itself selects the tab.
    QApplication::sendEvent(sidebar.rows()[1], &press);
    EXPECT_EQ(w->selectedID(), b->id);
    // The new title and the new tab are both handled by the one settle() below. The row must then
    // carry the title although the list grew in the same pass.
    b->title.set("renamed");
    sidebar.button("plus")->click();
    settle();
    EXPECT_EQ(w->tabs().size(), 3u);
    ASSERT_EQ(sidebar.rows().size(), 3u);
    EXPECT_EQ(sidebar.rows()[1]->presentation().title, b->displayTitle());

    // The button named "sidebar.left" folds the sidebar and "sidebar.right" unfolds it. Folding is
    // also written to the preferences, and the compact width is 88 whatever expanded width is
    // stored.
    sidebar.button("sidebar.left")->click();
    settle();
    EXPECT_TRUE(sidebar.isCompact());
    EXPECT_FALSE(preferences.showsTabList());
    EXPECT_EQ(sidebar.width(), 88);
    EXPECT_FALSE(sidebar.button("magnifyingglass")) << "no inspector button in compact mode";
    EXPECT_FALSE(sidebar.button("server.rack"));
    EXPECT_TRUE(sidebar.findChild<QToolButton*>("sessionTunnelCreateButton"));
    EXPECT_TRUE(sidebar.findChild<QToolButton*>("terminal-preview-open"));
    sidebar.button("sidebar.right")->click();
    settle();
    EXPECT_FALSE(sidebar.isCompact());
}

// Changes of a tab that no row shows (the daemon's reports with every keystroke) leave the rows
// in place; a shown change still reaches its row.
// A sidebar at its narrowest and too short for its tabs and open sections scrolls: its scroll
// bar has room of its own beside the resize handle, the list is no wider than what shows of
// it (the right-hand controls were under the bar), and texts that do not fit are elided.
TEST_F(WindowViews, aScrollingSidebarCoversNoControlAndElidesWhatDoesNotFit)
{
    auto w = workspace();
    for (int i = 0; i < 4; ++i)
        (void)w->openNewTab();
    // Opening four sections under four tabs makes the list taller than the 480 pixels given below.
    // Without that there would be no scroll bar and nothing to test.
    preferences.sidebarSectionExpansionOverrides.set({SidebarSectionKind::shortcuts, SidebarSectionKind::fileTransfer,
                                                      SidebarSectionKind::profiles, SidebarSectionKind::sshHosts});
    std::vector<SSHConnectionProfile> hosts;
    for (const auto& [name, address, user] :
         {std::tuple{"build-runner", "ci-runner-07.build.example.internal", "deploy"},
          std::tuple{"db", "10.20.30.40", "postgres"}}) {
        SSHConnectionProfile host;
        host.name = name;
        host.host = address;
        host.user = user;
        hosts.push_back(host);
    }
    // Order of declaration matters here: the section list refers to this store and, through its
    // callback, to the hosts vector. Locals are destroyed in reverse, so the sidebar and the
    // sections inside it go first.
    SSHConnectionStore store(defaults);
    for (const auto& host : hosts)
        store.upsert(host);
    SidebarView sidebar(w, *profiles, preferences, {});
    auto* sections = new SidebarSectionList(w, *profiles, preferences, [&] { return hosts; }, nullptr, nullptr,
                                            {.sshStore = &store});
    sidebar.sectionArea()->addWidget(sections);
    // Only the height is forced; the width stays what the sidebar chose, and the assertion below
    // makes sure that this is the narrowest one.
    sidebar.resize(sidebar.width(), 480);
    sidebar.show();
    settle();
    ASSERT_EQ(sidebar.width(), 220);

    // Only direct children are searched, so a scroll area nested deeper inside a section cannot be
    // taken for the sidebar's own.
    auto* scroll = sidebar.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the list is taller than the sidebar";
    auto* handle = sidebar.findChild<SidebarResizeHandle*>();
    ASSERT_TRUE(handle && handle->isVisible());
    // The scroll bar is nested inside the scroll area, so its place is mapped into the sidebar's
    // coordinates before it is compared with the handle's geometry.
    EXPECT_FALSE(QRect(bar->mapTo(&sidebar, QPoint()), bar->size()).intersects(handle->geometry()))
        << "the resize handle lies over the scroll bar";
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "part of the list is under the scroll bar";

    // The controls at the right of the headers lie inside what shows of the list.
    const QRect shown = scroll->viewport()->rect();
    int controls = 0;
    for (auto* control : scroll->widget()->findChildren<QWidget*>()) {
        const QString name = control->objectName();
        if ((name != "chevron" && name != "project-create" && name != "sshRowMenu") || !control->isVisibleTo(&sidebar))
            continue;
        ++controls;
        // Positions are mapped into the viewport, the part of the list that shows. QRect::right()
        // is the last pixel inside the rectangle on both sides of the comparison, so a control
        // that ends exactly at the edge passes: in a viewport 200 wide, x 176 and width 24 give
        // 199 against 199.
        const QRect at(control->mapTo(scroll->viewport(), QPoint()), control->size());
        EXPECT_LE(at.right(), shown.right()) << name.toStdString() << " is cut off at the right";
    }
    // The loop passes trivially if no control matches, for instance after an object name changes.
    // The count makes sure that there were controls to check.
    EXPECT_GE(controls, 8);

    // Every elided text fits its label and ends in an ellipsis where it gave way; the long
    // address gave way.
    bool addressElided = false;
    // (ElidedLabel has no meta-object of its own: found as a QLabel, told apart by its type.)
    for (auto* found : scroll->widget()->findChildren<QLabel*>()) {
        auto* label = dynamic_cast<ElidedLabel*>(found);
        if (!label || !label->isVisibleTo(&sidebar))
            continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->fullText().toStdString();
        if (label->text() != label->fullText()) {
            EXPECT_TRUE(label->text().contains(QChar(0x2026)))
                << label->text().toStdString() << " for " << label->fullText().toStdString();
        }
        // The start of the address must survive the eliding, so a label reduced to a bare ellipsis
        // does not count. If no visible label has this full text, the flag stays false and the
        // test fails as well.
        if (label->fullText() == "deploy@ci-runner-07.build.example.internal")
            addressElided = label->text() != label->fullText() && label->text().startsWith("dep");
    }
    EXPECT_TRUE(addressElided);
}

TEST_F(WindowViews, theTabRowsAreRebuiltOnlyWhenWhatTheyShowChanged)
{
    auto w = workspace();
    auto a = w->openNewTab();
    auto b = w->openNewTab();
    SidebarView sidebar(w, *profiles, preferences, {});
    settle();
    // The row pointers are kept, not what they show. The comparison after the reports is by
    // address, so it fails if any row was replaced, even by one that looks the same.
    const auto before = sidebar.rows();
    ASSERT_EQ(before.size(), 2u);
    for (std::uint64_t sequence = 1; sequence <= 3; ++sequence) {
        TerminalRuntimeSessionInfo info;
        info.id = b->id;
        // Only the input sequence differs from one report to the next, and no row shows it. Each
        // report is settled on its own, so that three separate notifications are handled and not
        // one merged change.
        info.nextInputSequence = sequence;
        b->runtimeInfo.set(info);
        settle();
    }
    EXPECT_EQ(sidebar.rows(), before);

    // One change that a row does show, with its name for the failure message.
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes{
        {"title", [&] { b->title.set("ada@far-away-host"); }},
        {"state", [&] { b->state.set(TerminalSession::State::exited(0)); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        // This is a copy, taken before the change. The row is fetched again afterwards, because a
        // shown change may replace the row widget and leave an older pointer dangling.
        const auto shown = sidebar.rows()[1]->presentation();
        change.apply();
        settle();
        ASSERT_EQ(sidebar.rows().size(), 2u);
        EXPECT_NE(sidebar.rows()[1]->presentation(), shown);
        EXPECT_TRUE(sidebar.rows()[1]->showsCurrentState());
    }
    EXPECT_EQ(sidebar.rows()[1]->presentation().title, b->displayTitle());
    EXPECT_FALSE(sidebar.rows()[1]->presentation().running);
    (void)a;
}

TEST(RightPanelTest, panelsToggleAndAnActiveTunnelKeepsItsPanel)
{
    LoopMainQueue main;
    auto log = std::make_shared<ControllerLog>();
    auto tab = TerminalSession::make(
        main, 1, TerminalLaunchConfiguration::localShell(), Uuid::random(),
        [log](std::weak_ptr<TerminalSession>) { return std::make_unique<RecordingHostController>(log); });
    TerminalRightPanelState state;
    // The three ways a toggle can go, in order: from nothing it opens the panel, with another
    // panel open it replaces that one, and on the open panel it closes it.
    state.toggle(TerminalRightPanel::commandInspector, tab.get());
    EXPECT_EQ(state.current(), TerminalRightPanel::commandInspector);
    state.toggle(TerminalRightPanel::tasks, tab.get());
    EXPECT_EQ(state.current(), TerminalRightPanel::tasks) << "another panel replaces it";
    state.toggle(TerminalRightPanel::tasks, tab.get());
    EXPECT_EQ(state.current(), std::nullopt);

    // While the tab's tunnel runs, asking for the inspector ends on the tunnel panel, even though
    // no panel was open just before.
    tab->sessionTunnelStatus.set(SessionTunnelStatus{SessionTunnelPhase::running});
    state.toggle(TerminalRightPanel::commandInspector, tab.get());
    EXPECT_EQ(state.current(), TerminalRightPanel::sessionTunnel);

    // A failed tunnel shows its panel on selection; a tab without one hides it, other panels stay.
    tab->sessionTunnelStatus.set(SessionTunnelStatus{SessionTunnelPhase::failed});
    // The panel is cleared first, so that it can only come back through selectionChanged, which
    // opens it for a failed tunnel.
    state.set(std::nullopt);
    state.selectionChanged(tab.get());
    EXPECT_EQ(state.current(), TerminalRightPanel::sessionTunnel);
    // With no tab selected the tunnel panel has nothing to show and closes. The tasks panel set
    // next does not depend on a tunnel and stays through the same call.
    state.selectionChanged(nullptr);
    EXPECT_EQ(state.current(), std::nullopt);
    state.set(TerminalRightPanel::tasks);
    state.selectionChanged(nullptr);
    EXPECT_EQ(state.current(), TerminalRightPanel::tasks);
}

TEST_F(WindowViews, closingTheWindowClosesTheSelectedTabFirst)
{
    // The flag is shared by the whole process. It is set at the start so that the test does not
    // depend on those run before it, and reset at the end so that later windows close tabs again.
    TerminalWindowCloseState::isTerminating = false;
    auto w = workspace();
    auto a = w->openNewTab();
    auto b = w->openNewTab();
    auto c = w->openNewTab();
    // The middle tab is selected, so closing the first or the last one by position would be
    // noticed.
    w->select(b);
    MainWindow window({w, *profiles, profiles, preferences});
    window.show();
    settle();

    // QWidget::close() returns false if the close was refused. Here the request was spent on tab
    // b, which leaves a and c.
    EXPECT_FALSE(window.close()) << "the window stays";
    EXPECT_EQ(w->tabs().size(), 2u);
    EXPECT_TRUE(b->sessionWasClosed);
    EXPECT_FALSE(a->sessionWasClosed);

    // Terminating: the window closes and the tabs stay for the daemon.
    TerminalWindowCloseState::isTerminating = true;
    // The same call now goes through, and the count remains 2: no session is closed along with the
    // window.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(w->tabs().size(), 2u);
    EXPECT_FALSE(c->sessionWasClosed);
    TerminalWindowCloseState::isTerminating = false;
}

TEST_F(WindowViews, theWindowClosesWhenItsLastTabHasGone)
{
    TerminalWindowCloseState::isTerminating = false;
    auto w = workspace();
    auto only = w->openNewTab();
    MainWindow window({w, *profiles, profiles, preferences});
    window.show();
    settle();
    ASSERT_TRUE(window.isVisible());
    // The fixture's clock is moved by hand. Without this step the close would fall inside the
    // guard period that follows the tab's opening.
    uptime += 1; // past the close-key guard
    // Even for the last tab the call itself reports a refusal. It only closes the tab; the window
    // follows while settle() runs, once the workspace is empty.
    EXPECT_FALSE(window.close());
    settle();
    EXPECT_TRUE(w->tabs().empty());
    EXPECT_FALSE(window.isVisible()) << "closed on the next turn";

    // Without a configured window, the last tab ends the application.
    int terminations = 0;
    TerminalWindowCloseCoordinator coordinator;
    // The callback is replaced by a counter, so the test can see the request to end the
    // application without ending itself.
    coordinator.terminateApplication = [&] { ++terminations; };
    auto other = workspace();
    coordinator.attach(other);
    auto tab = other->openNewTab();
    // Nothing is settled between this call and the check, so the coordinator must react to the
    // last tab's closing within closeTab, and exactly once.
    other->closeTab(tab, true);
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(coordinator.windowShouldClose(std::nullopt)) << "a window without tabs closes at once";
}

TEST_F(WindowViews, theCanvasShowsTheSelectedLayoutTabAndItsSplits)
{
    auto w = workspace();
    TerminalPaneView pane(w, preferences);
    showPane(pane);
    auto* canvas = pane.canvas();
    // A new workspace has no layout tab, so the canvas has no leaves and offers its new-tab button
    // instead. The button hides as soon as there is a leaf.
    EXPECT_TRUE(canvas->leaves().empty());
    ASSERT_TRUE(canvas->newTabButton()->isVisible()) << "nothing to show: the new-tab button";
    canvas->newTabButton()->click();
    settle();
    ASSERT_EQ(w->tabs().size(), 1u);
    ASSERT_EQ(canvas->leaves().size(), 1u);
    EXPECT_FALSE(canvas->newTabButton()->isVisible());
    const auto first = w->tabs()[0];

    auto* split = canvas->findChild<QToolButton*>(QStringLiteral("pane-split-right-")
                                                  + QString::fromStdString(first->id.toString()));
    ASSERT_TRUE(split);
    split->click();
    settle();
    EXPECT_EQ(canvas->leaves().size(), 2u) << "both halves of the split are shown";
    // At least two, not exactly two: the recorder may also count a repeated start of a terminal
    // that already runs.
    EXPECT_GE(controllerLog->starts, 2) << "every placed terminal is started (starting twice does nothing)";
    // One split of two panes has one split id, and the divider's object name is built from it.
    // Finding the widget by that name ties what is drawn to the layout in the workspace.
    const auto splitIDs = w->projectLayout().selectedTab()->layout.splitIDs();
    ASSERT_EQ(splitIDs.size(), 1u);
    EXPECT_TRUE(
        canvas->findChild<QWidget*>(QStringLiteral("pane-divider-") + QString::fromStdString(splitIDs[0].toString())));
}

// The focused pane's header stands on the skin's tab selection fill; an attach-only terminal
// cannot be split (the workspace refuses it), so its split buttons are off.
TEST_F(WindowViews, theFocusedPaneHeaderIsFilledAndAnAttachOnlyPaneCannotBeSplit)
{
    auto w = workspace();
    TerminalPaneView pane(w, preferences);
    const auto first = showPaneWithASplitTab(pane, w);
    const auto button = [&](const char* prefix, const std::shared_ptr<TerminalSession>& tab) {
        return pane.canvas()->findChild<QToolButton*>(QString::fromLatin1(prefix)
                                                      + QString::fromStdString(tab->id.toString()));
    };
    const auto leaves = pane.canvas()->leaves();
    ASSERT_EQ(leaves.size(), 2u);
    // Reads one pixel of the header from an image of the whole leaf. The title's place is relative
    // to the header, so the header's own offset is added: a header at x 1 with the title at x 8 is
    // sampled at 1 + 8 + 2 = 11.
    const auto headerColour = [&](TerminalProjectLeaf* leaf) {
        const auto* title = leaf->findChild<QToolButton*>(QStringLiteral("pane-focus-")
                                                          + QString::fromStdString(leaf->session()->id.toString()));
        // Left of the title's text: the header's own background.
        const QImage image = leaf->grab().toImage();
        return image.pixelColor(title->parentWidget()->x() + title->x() + 2, title->parentWidget()->y() + 2).rgb();
    };
    // The fill (translucent) lies on the focused header only, and follows the focus.
    const auto focusedLeaf = [&] { return leaves[0]->session()->id == w->selectedID() ? leaves[0] : leaves[1]; };
    const auto otherLeaf = [&] { return focusedLeaf() == leaves[0] ? leaves[1] : leaves[0]; };
    const auto focusedBefore = headerColour(focusedLeaf());
    const auto clearBefore = headerColour(otherLeaf());
    EXPECT_NE(focusedBefore, clearBefore);
    w->select(otherLeaf()->session());
    settle();
    EXPECT_EQ(headerColour(focusedLeaf()), focusedBefore);
    EXPECT_EQ(headerColour(otherLeaf()), clearBefore);

    const auto second = w->tabs()[1];
    EXPECT_TRUE(button("pane-split-right-", second)->isEnabled());
    // This is a plain field, so assigning it tells nobody. Selecting the first tab and then the
    // second gives a real change of selection whichever was selected before, and the canvas brings
    // its buttons up to date from that.
    second->runtimeAttachOnly = true;
    w->select(first);
    w->select(second);
    settle();
    EXPECT_FALSE(button("pane-split-right-", second)->isEnabled());
    EXPECT_FALSE(button("pane-split-down-", second)->isEnabled());
    // The limit belongs to the one terminal: its neighbour in the same split can still be split,
    // and the attach-only pane can still be closed.
    EXPECT_TRUE(button("pane-split-right-", first)->isEnabled());
    EXPECT_TRUE(button("pane-close-", second)->isEnabled());
}

// The divider being dragged stays under the pointer the whole way: the ratios it proposes,
// a change of focus and a ratio set elsewhere move panes without building them again.
TEST_F(WindowViews, aDividerFollowsTheWholeDragAndFocusOrRatiosRebuildNoPane)
{
    auto w = workspace();
    TerminalPaneView pane(w, preferences);
    (void)showPaneWithASplitTab(pane, w);
    auto* canvas = pane.canvas();
    const auto splitID = w->projectLayout().selectedTab()->layout.splitIDs().at(0);
    // A QPointer turns null when its widget is deleted. That is how this test notices a rebuild,
    // where a raw pointer would dangle.
    QPointer<QSplitterHandle> handle = canvas->findChild<QSplitterHandle*>(
        QStringLiteral("pane-divider-") + QString::fromStdString(splitID.toString()));
    ASSERT_TRUE(handle);
    const auto before = handle->splitter()->sizes();
    ASSERT_EQ(before.size(), 2);
    // The ratio is read from the workspace's layout, not from the splitter, so the checks cover
    // what the drag stored and not only what it shows.
    const auto ratio = [&] { return w->projectLayout().selectedTab()->layout.splitNode()->ratio; };

    // Pointer places on the screen: the handle moves under the pointer as it is dragged.
    const QPoint start = handle->mapToGlobal(handle->rect().center());
    // The place is given on the screen and turned into the handle's own coordinates for each
    // event. The handle moves during the drag, so a local position worked out once would soon be
    // wrong.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(handle->mapFromGlobal(at)), QPointF(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Eight moves of 25 pixels make the 200 that the release and the expected values use.
    for (int step = 1; step <= 8; ++step) {
        send(QEvent::MouseMove, start - QPoint(25 * step, 0), Qt::LeftButton);
        settle(); // each proposed ratio is published and handled between the moves
        ASSERT_TRUE(handle) << "the divider was rebuilt during the drag, at step " << step;
    }
    send(QEvent::MouseButtonRelease, start - QPoint(200, 0), Qt::NoButton);
    settle();
    ASSERT_TRUE(handle);
    // The left pane's share after losing 200 pixels; the total does not change. If both sides had
    // 447 pixels, this would be (447 - 200) / 894, about 0.276. The tolerance covers rounding in
    // the ratio, while the pixel size below must match exactly.
    const double expected = static_cast<double>(before[0] - 200) / static_cast<double>(before[0] + before[1]);
    EXPECT_NEAR(ratio(), expected, 0.01);
    EXPECT_EQ(handle->splitter()->sizes()[0], before[0] - 200);

    // Focus moves to the other pane, and a ratio comes from elsewhere: the same divider moves.
    w->select(w->tabs()[1]);
    settle();
    EXPECT_EQ(w->selectedID(), w->tabs()[1]->id);
    // Sets the ratio through the workspace, as a change from outside the splitter would. The panes
    // must move to 70 percent on the left with the same handle still alive.
    w->resizeProjectSplit(splitID, 0.7);
    settle();
    ASSERT_TRUE(handle);
    const auto sizes = handle->splitter()->sizes();
    EXPECT_NEAR(static_cast<double>(sizes[0]) / static_cast<double>(sizes[0] + sizes[1]), 0.7, 0.01);
}

namespace {

// Counts the paint events a widget receives.
class PaintCount final : public QObject {
public:
    int paints = 0;

protected:
    // Returning false lets the event go on to the widget, so watching the paints does not prevent
    // them.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// A pane paints its border again when the focus or the skin moves it, not on every change of
// its tab (the daemon's reports come with each keystroke).
TEST_F(WindowViews, aPaneRepaintsItsBorderOnlyWhenTheBorderChanges)
{
    auto w = workspace();
    TerminalPaneView pane(w, preferences);
    const auto first = showPaneWithASplitTab(pane, w);
    const auto leaves = pane.canvas()->leaves();
    ASSERT_EQ(leaves.size(), 2u);
    // The counters are held by pointer because a QObject can be neither copied nor moved, and the
    // filters need fixed addresses. Declared after the pane, they are destroyed before it; Qt
    // drops a filter object from its widget when the filter is deleted.
    std::vector<std::unique_ptr<PaintCount>> counts;
    for (auto* leaf : leaves) {
        counts.push_back(std::make_unique<PaintCount>());
        // The filter sits on the leaf itself, so it sees the leaf's own paint events and not those
        // of the widgets inside it. It is installed after the pane has settled, so the first
        // paints are not counted.
        leaf->installEventFilter(counts.back().get());
    }
    const auto total = [&] {
        int sum = 0;
        for (const auto& c : counts)
            sum += c->paints;
        return sum;
    };

    for (std::uint64_t sequence = 1; sequence <= 3; ++sequence) {
        TerminalRuntimeSessionInfo info;
        info.id = first->id;
        info.nextInputSequence = sequence;
        first->runtimeInfo.set(info);
        settle();
    }
    EXPECT_EQ(total(), 0);

    // Picks the session that does not have the focus. If the first tab is selected, that is the
    // session of whichever leaf is not the first tab's; otherwise it is the first tab. Selecting
    // the focused one again would move nothing and cause no repaint.
    const auto other = w->selectedID() == first->id
                           ? leaves[0]->session() == first ? leaves[1]->session() : leaves[0]->session()
                           : first;
    w->select(other);
    settle();
    EXPECT_GT(total(), 0) << "the focus moved to the other pane";
}

TEST_F(WindowViews, theReconnectCardIsOnlyForEndedSSHTabs)
{
    auto w = workspace();
    auto local = w->openNewTab();
    // An ended local tab is not enough: there is no connection to bring back, so the card stays
    // away.
    local->state.set(TerminalSession::State::exited(0));
    EXPECT_FALSE(needsManualSSHReconnect(*local));

    auto ssh = w->openSSHTab(sshProfile("deploy", "web1"));
    EXPECT_FALSE(needsManualSSHReconnect(*ssh)) << "running";
    ssh->state.set(TerminalSession::State::exited(255));
    EXPECT_TRUE(needsManualSSHReconnect(*ssh));
    // The same ended SSH tab no longer asks for a reconnect once this issue is set. It is cleared
    // again below, so that the overlay starts from a tab that does need one.
    ssh->runtimeConnectionIssue.set(TerminalRuntimePresentationIssue::sessionEnded);
    EXPECT_FALSE(needsManualSSHReconnect(*ssh)) << "the runtime says the session ended";
    ssh->runtimeConnectionIssue.set(std::nullopt);

    // One press reconnects; a second finds the tab running and does nothing.
    SSHReconnectOverlay overlay(ssh, preferences.skin());
    // The two clicks follow each other with no settle() between them, so the first must put the
    // tab back to running at once for the second to find it so.
    overlay.button()->click();
    overlay.button()->click();
    EXPECT_EQ(controllerLog->reconnects, 1);
    EXPECT_TRUE(ssh->state().running);
}
