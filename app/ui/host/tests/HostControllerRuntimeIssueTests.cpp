// What a tab shows of its daemon session with the real daemon and a real bash: a session the
// daemon no longer has ends the tab, a lost daemon shows the lost connection and the tab's
// Reconnect finds out what is left, a start that could not reach a daemon starts again from
// its launch, a restored shell started anew says so, input the session refused is told in a
// tab, a detached panel and a project canvas pane, failed attention acknowledgements and raw
// writes are told too, and the daemon's terminal takes the view's grid with its first report.

#include "app/ui/host/tests/BashTabsTest.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/banner/TerminalRuntimeIssueView.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostContainer.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/panels/DetachedPanelTerminal.h"
#include "app/ui/projects/TerminalProjectCanvas.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include "Vorlith/view/QtMainQueue.h"
#include "runtime-core/attention/TerminalAttentionStore.h"
#include "runtime-core/events/TerminalSessionEventStore.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;
using Issue = TerminalRuntimePresentationIssue;

namespace {

class HostRuntimeIssues : public BashTabsTest {
protected:
    // The tab's views in `window` at 800×480 with the banner over them; starts the shell.
    TerminalRuntimeIssueView* show(const std::shared_ptr<TerminalSession>& session, QWidget& window)
    {
        auto* controller = hostController(*session);
        auto* view = controller->terminalView();
        window.resize(800, 480);
        view->setParent(&window);
        view->setGeometry(0, 0, 800, 480);
        auto* banner = new TerminalRuntimeIssueView(session, view);
        window.show();
        spin(0.05);
        session->startProcessIfNeeded();
        return banner;
    }
    static bool running(TerminalSession& session)
    {
        return session.runtimeInfo().has_value() && session.runtimeInfo()->running
               && hostController(session)->isProcessRunning();
    }
    static bool shows(TerminalSession& session, const std::string& text)
    {
        return screenText(*hostController(session)->view()).find(text) != std::string::npos;
    }
    // The prompts end in "$" for a user and "#" for root.
    static bool atPrompt(TerminalSession& session)
    {
        return running(session)
               && screenText(*hostController(session)->view()).find_first_of("$#") != std::string::npos;
    }
};

} // namespace

TEST_F(HostRuntimeIssues, aRestoredTabWhoseSessionTheDaemonLostEndsAndOffersANewLocalTerminal)
{
    auto session = makeTab();
    // Restored from a record whose daemon session is gone.
    session->runtimeRequiresExisting = true;
    session->runtimeGenerationToRestore = Uuid::random();
    int opened = 0;
    session->onNewLocalTerminal = [&] { ++opened; };
    QWidget window;
    auto* banner = show(session, window);
    ASSERT_TRUE(spinUntil([&] { return session->runtimeConnectionIssue() == Issue::sessionEnded; }))
        << (session->runtimeConnectionIssue() ? toString(*session->runtimeConnectionIssue()) : "none");
    EXPECT_FALSE(session->state().running) << "an ended session is an exited tab";
    EXPECT_EQ(session->state().exitCode, std::nullopt);
    spin(0.1);
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->actionButton()->text().toStdString(), L10n::string("runtime.new_local_terminal"));
    banner->actionButton()->click();
    EXPECT_EQ(opened, 1);
    // Typing into the ended tab waits for nothing.
    hostController(*session)->sendInput("echo late\r");
    EXPECT_TRUE(hostController(*session)->typeAhead().empty());
}

TEST_F(HostRuntimeIssues, aLostDaemonShowsTheLostConnectionAndReconnectFindsTheSessionGone)
{
    auto session = makeTab();
    QWidget window;
    auto* banner = show(session, window);
    ASSERT_TRUE(spinUntil([&] { return atPrompt(*session); }));
    spin(0.2);
    EXPECT_EQ(session->runtimeConnectionIssue(), std::nullopt) << "output cleared the connecting notice";
    EXPECT_FALSE(banner->isVisible());

    const pid_t daemon = daemonPid(root_);
    ASSERT_GT(daemon, 0);
    ::kill(daemon, SIGKILL);
    // The subscription tries again by its policy before it gives up.
    ASSERT_TRUE(spinUntil([&] { return session->runtimeConnectionIssue() == Issue::disconnected; }, 20));
    spin(0.1);
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->actionButton()->text().toStdString(), L10n::string("runtime.reconnect"));

    // The daemon took the shell with it: once the subscription cannot be taken up again, the
    // tab attaches afresh, starting a daemon, which has no such session.
    banner->actionButton()->click();
    EXPECT_EQ(session->runtimeConnectionIssue(), std::nullopt) << "recovering clears the lost connection";
    ASSERT_TRUE(spinUntil([&] { return session->runtimeConnectionIssue() == Issue::sessionEnded; }, 30))
        << (session->runtimeConnectionIssue() ? toString(*session->runtimeConnectionIssue()) : "none");
    EXPECT_FALSE(session->state().running);
    EXPECT_GT(daemonPid(root_), 0) << "the reconnect started a daemon";
    EXPECT_NE(daemonPid(root_), daemon);
}

TEST_F(HostRuntimeIssues, aStartThatFoundNoDaemonStartsAgainFromItsLaunchOnReconnect)
{
    // The daemon program is not there yet: the start gives up after its retries.
    const auto helper = std::filesystem::path(base_) / "daemon-link";
    TerminalHostEnvironment environment{qtMain_, root_, helper.string(), &preferences_};
    auto session = makeTab(environment);
    QWidget window;
    auto* banner = show(session, window);
    ASSERT_TRUE(spinUntil([&] { return session->runtimeConnectionIssue() == Issue::disconnected; }, 20));
    EXPECT_EQ(session->runtimeInfo(), std::nullopt);

    std::filesystem::create_symlink(daemonExecutable(), helper);
    spin(0.1);
    banner->actionButton()->click();
    ASSERT_TRUE(spinUntil([&] { return atPrompt(*session); }));
    hostController(*session)->sendInput("echo back-$((40+2))\r");
    EXPECT_TRUE(spinUntil([&] { return shows(*session, "back-42"); }));
    EXPECT_TRUE(spinUntil([&] { return !session->runtimeConnectionIssue().has_value(); }));
}

TEST_F(HostRuntimeIssues, aRestoredLocalShellStartedAnewSaysSoOnce)
{
    auto session = makeTab();
    session->runtimeRequiresExisting = true;
    session->runtimeGenerationToRestore = Uuid::random();
    session->runtimeRestoresLocalShell = true;
    QWidget window;
    auto* banner = show(session, window);
    ASSERT_TRUE(spinUntil([&] { return atPrompt(*session); }));
    EXPECT_TRUE(session->runtimeSessionWasReopened());
    spin(0.1);
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->message()->text().toStdString(), L10n::string("runtime.issue.sessionReopened"));
    banner->actionButton()->click();
    spin(0.1);
    EXPECT_FALSE(session->runtimeSessionWasReopened());
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(HostRuntimeIssues, aGridTakenWhileTheDaemonStartsReachesTheShellWithTheFirstReport)
{
    // A daemon that takes its time to come up, as a cold start on a busy machine does.
    const auto helper = std::filesystem::path(base_) / "slow-daemon";
    std::ofstream(helper) << "#!/bin/sh\nsleep 1\nexec '" << daemonExecutable() << "' \"$@\"\n";
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    TerminalHostEnvironment environment{qtMain_, root_, helper.string(), &preferences_};
    auto session = makeTab(environment);
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    // Started before the view has a window: the launch asks for 80 by 24.
    session->startProcessIfNeeded();
    QWidget window;
    window.resize(700, 380);
    view->setParent(&window);
    view->setGeometry(0, 0, 700, 380);
    window.show();
    // The view's grid settles while the daemon is still starting.
    spin(FocusableLocalProcessTerminalView::stableResizeMilliseconds / 1000.0 + 0.2);
    EXPECT_EQ(session->runtimeInfo(), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return atPrompt(*session); }));
    const auto grid = view->dimensions();
    ASSERT_TRUE(grid.cols != 80 || grid.rows != 24);
    const auto want = "size=" + std::to_string(grid.rows) + "x" + std::to_string(grid.cols);
    controller->sendInput("echo size=$(stty size | tr ' ' x)\r");
    EXPECT_TRUE(spinUntil([&] { return shows(*session, want); })) << want << "\n" << screenText(*view);
}

TEST_F(HostRuntimeIssues, aLocalTabKnowsItsShellFromItsLaunchWhileItsContextStaysInferred)
{
    auto session = makeTab();
    QWidget window;
    (void)show(session, window);
    EXPECT_EQ(session->shellName(), "bash") << "known at the launch, before any report";
    EXPECT_EQ(session->executionContext().shell, "bash");
    EXPECT_EQ(session->executionContext().confidence, TerminalExecutionContextConfidence::inferred);
    EXPECT_EQ(session->latestReportedContext, std::nullopt);
}

TEST_F(HostRuntimeIssues, aDetachedPanelShowsTheLostConnectionAboveItsTerminal)
{
    auto session = makeTab();
    DetachedPanelTerminal panel(session, preferences_);
    panel.resize(700, 420);
    panel.show();
    auto* banner = panel.runtimeIssueView();
    ASSERT_TRUE(banner);
    ASSERT_TRUE(spinUntil([&] { return atPrompt(*session); }));
    spin(0.2);
    EXPECT_FALSE(banner->isVisible());

    ::kill(daemonPid(root_), SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return session->runtimeConnectionIssue() == Issue::disconnected; }, 20));
    spin(0.1);
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->actionButton()->text().toStdString(), L10n::string("runtime.reconnect"));
    // Above the terminal, as wide as the panel; the terminal below it keeps every row in sight.
    EXPECT_EQ(banner->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(banner->width(), panel.width());
    EXPECT_EQ(hostController(*session)->container()->geometry().top(), banner->height());
}

TEST_F(HostRuntimeIssues, aCreationAskedForByAHandleNoLongerTheTabsIsRefused)
{
    auto session = makeTab();
    QWidget window;
    (void)show(session, window);
    ASSERT_TRUE(spinUntil([&] { return atPrompt(*session); }));
    auto runtime = hostController(*session)->runtime();
    const auto askToCreate = runtime->handle()->onCreationRequested;
    ASSERT_TRUE(askToCreate);
    const auto epoch = session->runtimePendingCreationEpoch;
    runtime->detach();
    const auto answer = askToCreate(Uuid::random());
    ASSERT_TRUE(answer.has_value()) << "nothing may be created for a handle the tab let go";
    EXPECT_TRUE(isConnectionError(*answer, TerminalRuntimeConnectionError::Kind::unavailable));
    EXPECT_EQ(session->runtimePendingCreationEpoch, epoch) << "the tab's record is left alone";
}

TEST_F(HostRuntimeIssues, aSessionClosedInTheDaemonEndsTheTabOnReconnectAndNewLocalTerminalOpensAShell)
{
    auto session = makeTab();
    std::shared_ptr<TerminalSession> opened;
    QWidget openedWindow;
    session->onNewLocalTerminal = [&] {
        opened = makeTab();
        (void)show(opened, openedWindow);
    };
    QWidget window;
    auto* banner = show(session, window);
    ASSERT_TRUE(spinUntil([&] { return atPrompt(*session); }));

    // Another client of the daemon closes the tab's session.
    {
        TerminalRuntimeConnection connection(root_);
        const auto info = *session->runtimeInfo();
        TerminalRuntimeRequest close(TerminalRuntimeAction::close);
        close.sessionID = session->id;
        close.generation = info.generation;
        close.controlEpoch = info.controlEpoch;
        (void)connection.send(close);
    }
    // The subscription ends with the daemon's refusal: the tab only knows it lost the session's
    // output, and offers Reconnect, which finds the session gone.
    ASSERT_TRUE(spinUntil([&] { return session->runtimeConnectionIssue() == Issue::disconnected; }, 20))
        << (session->runtimeConnectionIssue() ? toString(*session->runtimeConnectionIssue()) : "none");
    spin(0.1);
    ASSERT_TRUE(banner->isVisible());
    ASSERT_EQ(banner->actionButton()->text().toStdString(), L10n::string("runtime.reconnect"));
    banner->actionButton()->click();
    ASSERT_TRUE(spinUntil([&] { return session->runtimeConnectionIssue() == Issue::sessionEnded; }, 30))
        << (session->runtimeConnectionIssue() ? toString(*session->runtimeConnectionIssue()) : "none");
    EXPECT_FALSE(session->state().running);
    spin(0.1);
    ASSERT_TRUE(banner->isVisible());
    ASSERT_EQ(banner->actionButton()->text().toStdString(), L10n::string("runtime.new_local_terminal"));
    banner->actionButton()->click();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(spinUntil([&] { return atPrompt(*opened); }));
    hostController(*opened)->sendInput("echo fresh-$((6*7))\r");
    EXPECT_TRUE(spinUntil([&] { return shows(*opened, "fresh-42"); }));
}

TEST_F(HostRuntimeIssues, aTabReattachedToItsRunningShellWaitsForTheShellsOwnReport)
{
    auto first = makeTab();
    QWidget window;
    (void)show(first, window);
    ASSERT_TRUE(spinUntil([&] { return atPrompt(*first) && first->latestReportedContext.has_value(); }));
    const auto generation = first->runtimeInfo()->generation;
    // The window goes; the daemon keeps the shell at its prompt.
    hostController(*first)->runtime()->detach();

    // The tab as the next run restores it.
    auto again = TerminalSession::make(qtMain_, 2, first->launchConfiguration, first->id,
                                       [this](std::weak_ptr<TerminalSession> s) {
                                           return std::make_unique<TerminalHostController>(environment_, std::move(s));
                                       });
    sessions_.push_back(again);
    again->runtimeRequiresExisting = true;
    again->runtimeGenerationToRestore = generation;
    again->runtimeRestoresLocalShell = true;
    // What the first window drew is history for the next.
    ASSERT_TRUE(first->runtimeRenderedCursorToRestore.has_value());
    again->runtimeRenderedCursorToRestore = first->runtimeRenderedCursorToRestore;
    QWidget restored;
    (void)show(again, restored);
    ASSERT_TRUE(spinUntil([&] { return running(*again); }));
    spin(0.3);
    EXPECT_FALSE(again->runtimeSessionWasReopened()) << "the same shell";
    EXPECT_EQ(again->latestReportedContext, std::nullopt) << "nothing reported for the shell";
    EXPECT_EQ(again->executionContext().confidence, TerminalExecutionContextConfidence::inferred);

    // Its next prompt tells.
    hostController(*again)->sendInput("echo again-$((40+2))\r");
    ASSERT_TRUE(spinUntil([&] { return shows(*again, "again-42"); }));
    ASSERT_TRUE(spinUntil([&] { return again->latestReportedContext.has_value(); }));
    EXPECT_NE(again->latestReportedContext->shell.value_or("").find("bash"), std::string::npos);
    EXPECT_EQ(again->executionContext().confidence, TerminalExecutionContextConfidence::observed);
}

TEST_F(HostRuntimeIssues, refusedInputIsToldInATabADetachedPanelAndACanvasPaneUntilLaterInputIsDelivered)
{
    struct Place {
        const char* name;
        std::function<TerminalRuntimeIssueView*(const std::shared_ptr<TerminalSession>&)> show;
    };
    QWidget window;
    std::unique_ptr<QWidget> panel;
    const auto workspace = TerminalWorkspace::make({.main = qtMain_,
                                                    .makeController =
                                                        [this](std::weak_ptr<TerminalSession> s) {
                                                            return std::make_unique<TerminalHostController>(
                                                                environment_, std::move(s));
                                                        }},
                                                   false, {}, std::nullopt, true);
    const Place places[] = {
        {"tab", [&](const auto& session) { return show(session, window); }},
        {"detachedPanel",
         [&](const auto& session) {
             auto shown = std::make_unique<DetachedPanelTerminal>(session, preferences_);
             auto* banner = shown->runtimeIssueView();
             panel = std::move(shown);
             panel->resize(700, 420);
             panel->show();
             return banner;
         }},
        {"canvasPane",
         [&](const auto& session) {
             auto shown = std::make_unique<TerminalProjectLeaf>(workspace, preferences_, session);
             auto* banner = shown->runtimeIssueView();
             panel = std::move(shown);
             panel->resize(700, 420);
             panel->show();
             session->startProcessIfNeeded();
             return banner;
         }},
    };
    const auto tells = [](TerminalRuntimeIssueView* banner, const char* key) {
        return banner->isVisible() && banner->message()->text().toStdString() == L10n::string(key)
               && banner->actionButton()->text().toStdString() == L10n::string("runtime.dismiss");
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        auto session = makeTab();
        auto* banner = place.show(session);
        ASSERT_TRUE(banner);
        ASSERT_TRUE(spinUntil([&] { return atPrompt(*session); }));
        auto* controller = hostController(*session);

        // More than one input request holds: refused whole, and told.
        controller->sendInput(std::string(70'000, 'x'));
        EXPECT_EQ(session->runtimeConnectionIssue(), Issue::inputTooLarge);
        ASSERT_TRUE(spinUntil([&] { return tells(banner, "runtime.issue.inputTooLarge"); }));
        controller->sendInput("echo delivered-$((6*7))\r");
        EXPECT_TRUE(spinUntil([&] { return !session->runtimeConnectionIssue() && shows(*session, "delivered-42"); }));
        EXPECT_FALSE(shows(*session, "xxx")) << "nothing of the refused input arrived";

        // Keys past what the queue holds while the daemon reads nothing.
        const pid_t daemon = daemonPid(root_);
        ASSERT_GT(daemon, 0);
        ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
        for (int i = 0; i < 300 && !session->runtimeConnectionIssue(); ++i)
            controller->sendInput(i % 2 ? "b" : "a");
        const auto told = session->runtimeConnectionIssue();
        const bool shown = spinUntil([&] { return tells(banner, "runtime.issue.inputRejected"); });
        ASSERT_EQ(::kill(daemon, SIGCONT), 0);
        EXPECT_EQ(told, Issue::inputRejected);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(spinUntil([&] { return !session->runtimeConnectionIssue(); }, 20)) << "delivered input clears it";
        controller->sendInput("\x15"); // the keys that went, off the line again
        panel.reset();
    }
}

TEST_F(HostRuntimeIssues, inputTypedAheadWhileTheTabConnectsPastWhatItHoldsIsToldUntilTheRestArrives)
{
    // A first tab brings the daemon up; it then answers nothing while the second tab connects.
    auto first = makeTab();
    QWidget firstWindow;
    (void)show(first, firstWindow);
    ASSERT_TRUE(spinUntil([&] { return atPrompt(*first); }));
    const pid_t daemon = daemonPid(root_);
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);

    auto session = makeTab();
    QWidget window;
    auto* banner = show(session, window);
    auto* controller = hostController(*session);
    const bool connecting = spinUntil(
        [&] { return controller->runtime() && session->runtimeConnectionIssue() == Issue::connecting; });
    const std::string held(TerminalHostController::maximumTypeAhead - 100, 'a');
    controller->sendInput(held);
    controller->sendInput(std::string(1'000, 'b')); // no room left for these
    const auto told = session->runtimeConnectionIssue();
    const auto typedAhead = controller->typeAhead().size();
    const bool shown = spinUntil([&] {
        return banner->isVisible()
               && banner->message()->text().toStdString() == L10n::string("runtime.issue.inputRejected");
    });
    ASSERT_EQ(::kill(daemon, SIGCONT), 0);
    ASSERT_TRUE(connecting);
    EXPECT_EQ(told, Issue::inputRejected);
    EXPECT_EQ(typedAhead, held.size());
    EXPECT_TRUE(shown);

    // Once the tab is connected, what was held goes, and with it the notice.
    EXPECT_TRUE(spinUntil([&] { return controller->typeAhead().empty() && !session->runtimeConnectionIssue(); }, 30))
        << (session->runtimeConnectionIssue() ? toString(*session->runtimeConnectionIssue()) : "none");
    controller->sendInput("\x15");
}

TEST_F(HostRuntimeIssues, failedAcknowledgementsAndRawWritesAreToldOnTheTab)
{
    auto events = std::make_shared<TerminalSessionEventStore>();
    auto store = std::make_shared<TerminalAttentionStore>(events);
    const auto acknowledge = [&](TerminalSession& session, const Uuid& item) {
        if (const auto& forward = store->externalAcknowledgement[session.id])
            (void)forward(item, 1);
    };
    const std::string socket = root_ + "/runtime.sock";
    struct Case {
        const char* name;
        std::function<bool(TerminalSession&)> fail; // true once the failure had its effect
        std::optional<Issue> issue;
        std::optional<std::string> errorCode;
    };
    const Case cases[] = {
        // No new connection reaches the daemon; the tab's subscription stays. A request may still
        // go over the connection made for the last one while that is fresh, so it is repeated.
        {"acknowledgementCannotReachTheDaemon",
         [&](TerminalSession& session) {
             std::filesystem::rename(socket, socket + ".away");
             const bool lost = spinUntil(
                 [&] {
                     acknowledge(session, Uuid::random());
                     spin(0.2);
                     return session.runtimeConnectionIssue() == Issue::disconnected;
                 },
                 20);
             std::filesystem::rename(socket + ".away", socket);
             return lost;
         },
         Issue::disconnected, std::nullopt},
        // One already on its way answers for the second.
        {"acknowledgementAlreadyPending",
         [&](TerminalSession& session) {
             const auto item = Uuid::random();
             acknowledge(session, item);
             acknowledge(session, item);
             spin(0.5);
             return true;
         },
         std::nullopt, std::nullopt},
        // An agent holds the session: the daemon refuses the person's raw bytes.
        {"rawWriteRefusedUnderAnAgentsLease",
         [&](TerminalSession& session) {
             auto* controller = hostController(session);
             bool leased = false;
             controller->runtime()->handle()->changeControl(TerminalRuntimeAction::acquireControl, "agent-1",
                                                            [&](auto) { leased = true; });
             if (!spinUntil([&] { return leased; }))
                 return false;
             controller->runtime()->sendToBackend("\x15");
             return spinUntil([&] { return controller->runtime()->inputErrorCode().has_value(); });
         },
         Issue::inputRejected, "control_owned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = makeTab();
        session->runtimeOwnsTerminalAttention = true;
        session->attentionStore = store;
        QWidget window;
        auto* banner = show(session, window);
        ASSERT_TRUE(spinUntil([&] { return atPrompt(*session); }));
        ASSERT_TRUE(store->externalAcknowledgement.contains(session->id));
        spin(0.2);
        ASSERT_EQ(session->runtimeConnectionIssue(), std::nullopt);

        ASSERT_TRUE(c.fail(*session));
        EXPECT_EQ(session->runtimeConnectionIssue(), c.issue)
            << (session->runtimeConnectionIssue() ? toString(*session->runtimeConnectionIssue()) : "none");
        EXPECT_EQ(hostController(*session)->runtime()->inputErrorCode(), c.errorCode);
        EXPECT_TRUE(spinUntil([&] { return banner->isVisible() == c.issue.has_value(); }));
        EXPECT_TRUE(hostController(*session)->isProcessRunning()) << "the shell runs on";
    }
}
