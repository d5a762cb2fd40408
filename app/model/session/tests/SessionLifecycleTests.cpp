/*
 * Checks how a single tab session behaves from creation to teardown, with no registry and no
 * daemon. Each test makes a session through the fixture, drives it by its public calls or by
 * setting its observable values directly, and then reads the controller log or the archive log.
 * Several tests depend on the controller being made late: queries must answer without one, and the
 * first start brings it into being. Others check the order of steps on close, what a detach leaves
 * in place, and which conditions refuse a tunnel or a reconnect.
 */
#include "app/model/L10n.h"
#include "common/tests/LogCapture.h"
#include "app/model/session/tests/SessionFixture.h"

#include <system_error>

using namespace corvane;
using namespace corvane::testing;

using SessionLifecycle = SessionTest;

TEST_F(SessionLifecycle, aNewTabStartsNothingAndTakesItsTitleAndDirectoryFromItsLaunch)
{
    auto local = makeSession(TerminalLaunchConfiguration::localShell("/srv/app"), 3);
    EXPECT_EQ(local->sequence, 3);
    // The default title is built from the tab's sequence number, here 3, through the localized
    // format, so the test compares with the same format call and not with a fixed text.
    EXPECT_EQ(local->title(), L10n::format("tab.default_title", {std::int64_t{3}}));
    EXPECT_EQ(local->currentDirectory(), "/srv/app");
    EXPECT_EQ(local->state(), TerminalSession::State::makeRunning());
    EXPECT_FALSE(local->didCreateController());
    EXPECT_EQ(controllerLog->made, 0);
    EXPECT_EQ(local->executionContext().targetKind, TerminalExecutionTargetKind::local);
    EXPECT_EQ(local->executionContext().workingDirectory, "/srv/app");
    EXPECT_EQ(local->executionContext().targetFingerprint, "local:system");

    auto ssh = makeSession(TerminalLaunchConfiguration::ssh(sshProfile("deploy", "web1")), 4);
    EXPECT_EQ(ssh->title(), "deploy@web1");
    // The directory on the remote host is not known from the launch, so it is empty and not a
    // local default.
    EXPECT_EQ(ssh->currentDirectory(), std::nullopt);
    EXPECT_EQ(ssh->executionContext().targetKind, TerminalExecutionTargetKind::ssh);
    EXPECT_EQ(ssh->executionContext().host, "web1");
    EXPECT_NE(local->processRunID, ssh->processRunID);
}

// The queries have answers of their own while no controller exists: false, false and no cursor.
// Detaching and refreshing must not create one either, or merely looking at a restored tab would
// start building its terminal.
TEST_F(SessionLifecycle, readingProcessStateNeverMakesTheController)
{
    auto session = makeSession();
    EXPECT_FALSE(session->isProcessRunning());
    EXPECT_FALSE(session->hasForegroundProcess());
    EXPECT_EQ(session->runtimeRenderedCursor(), std::nullopt);
    session->detachViewer();
    session->refreshAgentState();
    EXPECT_FALSE(session->didCreateController());

    session->startProcessIfNeeded();
    session->startProcessIfNeeded();
    EXPECT_TRUE(session->didCreateController());
    EXPECT_EQ(controllerLog->made, 1);
    EXPECT_EQ(controllerLog->starts, 2); // the controller ignores a second start itself
    // From here the answers come from the controller, so changing the log changes what the session
    // reports without another call to it.
    controllerLog->processRunning = true;
    controllerLog->foregroundProcess = true;
    EXPECT_TRUE(session->isProcessRunning());
    EXPECT_TRUE(session->hasForegroundProcess());
}

// The cursor has two sources. The restored one answers before a controller exists and also while
// the controller has none to give; as soon as the controller reports one, that wins.
TEST_F(SessionLifecycle, renderedCursorPrefersTheBoundHandleOverTheRestoredOne)
{
    auto session = makeSession();
    const TerminalRuntimeOutputCursor restored{Uuid::random(), 10};
    session->runtimeRenderedCursorToRestore = restored;
    EXPECT_EQ(session->runtimeRenderedCursor(), restored);
    session->startProcessIfNeeded();
    EXPECT_EQ(session->runtimeRenderedCursor(), restored);
    const TerminalRuntimeOutputCursor live{Uuid::random(), 99};
    controllerLog->renderedCursor = live;
    EXPECT_EQ(session->runtimeRenderedCursor(), live);
}

// The two callbacks append to one list, so the list shows the order between the lease ending and
// the close being announced.
TEST_F(SessionLifecycle, closeActsOnceInOrder)
{
    auto session = makeSession();
    std::vector<std::string> steps;
    // Control ends for "tab_closed" (the archive's last line) before the registry hears of it.
    auto archive = std::make_shared<ArchiveLog>();
    session->aiArchive = std::make_unique<RecordingArchive>(archive);
    session->aiLease.set(TerminalAILease{"agent", Date::now().addingSeconds(60)});
    auto leaseGone = session->aiLease.changes().connect([&](const std::optional<TerminalAILease>& lease) {
        // Reads the archive's last line at the moment the lease goes away. Getting
        // "release:tab_closed" therefore proves that the line was written before the lease was
        // cleared; the other order would show an earlier line or none.
        if (!lease)
            steps.push_back("release:" + archive->events.back());
    });
    session->onSessionClosed = [&](const Uuid& id) {
        EXPECT_EQ(id, session->id);
        // Checked inside the callback, because after close() returns the order of termination and
        // announcement could no longer be told. The flag is false: a closed tab does not preserve
        // its process.
        EXPECT_EQ(controllerLog->terminations, std::vector<bool>{false})
            << "terminated before the registry hears of it";
        steps.push_back("closed");
    };
    session->startShortcutRecording();
    ASSERT_TRUE(session->isRecordingShortcut());

    session->close();
    // The second close must add nothing: the steps stay at two and the terminations at one.
    session->close();
    EXPECT_TRUE(session->sessionWasClosed);
    EXPECT_EQ(steps, (std::vector<std::string>{"release:tab_closed", "closed"}));
    EXPECT_EQ(controllerLog->terminations, std::vector<bool>{false});
    // Closing also drops a shortcut recording that was still under way.
    EXPECT_FALSE(session->isRecordingShortcut());
    EXPECT_EQ(session->activeRecordingStartedAt(), std::nullopt);
}

// Detaching differs from closing in three ways seen here: terminate gets true for preserve, the
// close callback stays silent, and the lease value is kept.
TEST_F(SessionLifecycle, detachViewerKeepsTheTabAliveForALaterAttach)
{
    auto session = makeSession();
    auto archive = std::make_shared<ArchiveLog>();
    session->aiArchive = std::make_unique<RecordingArchive>(archive);
    // The lease runs out at the moment it is made, yet it must still be there after the detach,
    // which leaves the stored value alone.
    session->aiLease.set(TerminalAILease{"agent", Date::now()});
    int closed = 0;
    session->onSessionClosed = [&](const Uuid&) { ++closed; };
    session->startProcessIfNeeded();

    session->detachViewer();
    EXPECT_EQ(archive->events, std::vector<std::string>{"viewer_detached"});
    EXPECT_EQ(controllerLog->terminations, std::vector<bool>{true});
    EXPECT_FALSE(session->sessionWasClosed);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(session->aiLease().has_value());

    // A failing archive is logged and the detach goes on.
    archive->failFlush = true;
    captureLog();
    // The archive's append does not fail, so an event count still at 1 means the failed flush came
    // first and skipped the second "viewer_detached" line. The controller is nevertheless told to
    // terminate with preserve a second time.
    session->detachViewer();
    EXPECT_NE(capturedLog().find("Corvane could not flush detached input archive"), std::string::npos);
    EXPECT_EQ(archive->events.size(), 1u);
    EXPECT_EQ(controllerLog->terminations, (std::vector<bool>{true, true}));
}

// A second start while recording keeps the first start time and publishes nothing. The observer
// therefore sees two values in all: the start time, then none when the recording stops.
TEST_F(SessionLifecycle, recordingStartsOnceAndStopDiscardsIt)
{
    auto session = makeSession();
    std::vector<std::optional<Date>> published;
    auto c = session->activeRecordingStartedAt.changes().connect(
        [&](const std::optional<Date>& d) { published.push_back(d); });
    session->startShortcutRecording();
    const auto started = session->activeRecordingStartedAt();
    ASSERT_TRUE(started);
    session->startShortcutRecording();
    EXPECT_EQ(session->activeRecordingStartedAt(), started);
    (void)session->stopShortcutRecording();
    EXPECT_EQ(published, (std::vector<std::optional<Date>>{started, std::nullopt}));
}

// Of the three calls, the second repeats the value already set, so observers hear of two changes.
TEST_F(SessionLifecycle, unreadAttentionPublishesOnlyRealChanges)
{
    auto session = makeSession();
    int changes = 0;
    auto c = session->hasUnreadAttention.changes().connect([&](bool) { ++changes; });
    session->setUnreadAttention(true);
    session->setUnreadAttention(true);
    session->setUnreadAttention(false);
    EXPECT_EQ(changes, 2);
}

// Each case puts a fresh session into one blocking condition and expects a refusal before the
// controller hears anything. The leased case also has a running tunnel and must still answer busy,
// which fixes the order of the checks: the lease comes before the tunnel.
TEST_F(SessionLifecycle, sessionTunnelRefusals)
{
    struct Case {
        const char* name;
        bool leased;
        bool exited;
        std::optional<SessionTunnelPhase> tunnel;
        std::optional<TerminalFileTransferPhase> transfer;
        std::optional<SessionTunnelStartError> expected; // none with `leased`: busy
    } cases[] = {
        {"leased with a tunnel", true, false, SessionTunnelPhase::running, std::nullopt, std::nullopt},
        {"exited", false, true, std::nullopt, std::nullopt, SessionTunnelStartError::processUnavailable},
        {"running tunnel", false, false, SessionTunnelPhase::running, std::nullopt,
         SessionTunnelStartError::tunnelAlreadyActive},
        {"stopping tunnel", false, false, SessionTunnelPhase::stopping, std::nullopt,
         SessionTunnelStartError::tunnelAlreadyActive},
        {"transfer", false, false, std::nullopt, TerminalFileTransferPhase::transferring,
         SessionTunnelStartError::fileTransferActive},
    };
    // The spaces around name and host are there on purpose: the accepted start further down must
    // pass them on trimmed, as "web" and "localhost".
    const SessionTunnelConfiguration config{
        .name = " web ", .targetHost = " localhost ", .targetPort = 80, .localPort = 8080};
    for (const auto& c : cases) {
        auto session = makeSession();
        if (c.leased)
            session->aiLease.set(TerminalAILease{"agent", Date::now()});
        if (c.exited)
            session->state.set(TerminalSession::State::exited(0));
        if (c.tunnel)
            session->sessionTunnelStatus.set(SessionTunnelStatus{*c.tunnel});
        if (c.transfer)
            session->fileTransferStatus.set(TerminalFileTransferStatus{.phase = *c.transfer});
        // Checks the query for the unleased cases; for a leased session the expression holds
        // whatever the query returns, and the refusal is checked by the throw below.
        EXPECT_FALSE(session->canStartSessionTunnel() && !c.leased) << c.name;
        // A lease is refused with a different error type from the other conditions, so the two
        // need separate catch clauses.
        if (c.leased) {
            try {
                session->startSessionTunnel(config);
                ADD_FAILURE() << c.name;
            } catch (const Failure<TerminalAIControlError>& e) {
                EXPECT_EQ(e.error, TerminalAIControlError::busy);
            }
        } else {
            try {
                session->startSessionTunnel(config);
                ADD_FAILURE() << c.name;
            } catch (const Failure<SessionTunnelStartError>& e) {
                EXPECT_EQ(e.error, *c.expected) << c.name;
            }
        }
        // All cases share the fixture's controller log, so a tunnel started by an earlier case
        // would show up here as well.
        EXPECT_TRUE(controllerLog->tunnels.empty()) << c.name;
    }

    // A failed tunnel does not block a new one; the controller gets the validated configuration.
    auto session = makeSession();
    session->sessionTunnelStatus.set(SessionTunnelStatus{SessionTunnelPhase::failed});
    ASSERT_TRUE(session->canStartSessionTunnel());
    session->startSessionTunnel(config);
    ASSERT_EQ(controllerLog->tunnels.size(), 1u);
    EXPECT_EQ(controllerLog->tunnels[0].targetHost, "localhost");
    EXPECT_EQ(controllerLog->tunnels[0].name, "web");
    // Port 0 is reported as a configuration error, not as a start error, so callers must be ready
    // for both types.
    EXPECT_THROW(session->startSessionTunnel({.targetHost = "h", .targetPort = 0, .localPort = 1}),
                 Failure<SessionTunnelConfigurationError>);
}

// Walks one SSH tab through the conditions in turn: running is refused, exited is allowed, exited
// with the session ended is refused, and exited with a mere disconnect is allowed again. A local
// tab is refused even after it exits.
TEST_F(SessionLifecycle, sshReconnectOnlyForAnExitedSSHTabWhoseSessionDidNotEnd)
{
    auto local = makeSession();
    local->state.set(TerminalSession::State::exited(1));
    EXPECT_FALSE(local->canReconnectSSH());

    auto ssh = makeSession(TerminalLaunchConfiguration::ssh(sshProfile("u", "h")));
    EXPECT_FALSE(ssh->canReconnectSSH()) << "running";
    ssh->state.set(TerminalSession::State::exited(255));
    EXPECT_TRUE(ssh->canReconnectSSH());
    // The query answered yes without making a controller.
    EXPECT_FALSE(ssh->didCreateController());
    ssh->runtimeConnectionIssue.set(TerminalRuntimePresentationIssue::sessionEnded);
    EXPECT_FALSE(ssh->canReconnectSSH());
    // The action repeats the check itself, so a call made while reconnecting is not allowed does
    // nothing, and callers need not ask first.
    ssh->reconnectSSH();
    EXPECT_EQ(controllerLog->reconnects, 0);
    ssh->runtimeConnectionIssue.set(TerminalRuntimePresentationIssue::disconnected);
    ssh->reconnectSSH();
    EXPECT_EQ(controllerLog->reconnects, 1);
    // A controller that reports a running process is enough to make the answer no.
    controllerLog->processRunning = true;
    EXPECT_FALSE(ssh->canReconnectSSH());
}

// The index is looked up from the active block, so with no active command the result is empty and
// not 0, which would name the first block.
TEST_F(SessionLifecycle, activeCommandBlockIndexFindsTheBlockOrNothing)
{
    auto session = makeSession();
    EXPECT_EQ(session->activeCommandBlockIndex(), std::nullopt);
    // The shell reported no id for this command, yet the session still gives the block one.
    session->commands().shellIntegrationCommandStarted("make", TerminalTranscript{}, std::nullopt);
    ASSERT_TRUE(session->activeCommandBlockID());
    EXPECT_EQ(session->activeCommandBlockIndex(), 0u);
}

// Moving the pointer into the thread's lambda leaves the test without a reference, so the reset on
// that thread drops the last one. join() makes it certain that the reset is over before the log is
// read. The controller must still be alive then, and it goes away when the test thread runs the
// main queue.
TEST_F(SessionLifecycle, theLastReferenceDroppedOnAnotherThreadIsTornDownOnTheMainThread)
{
    auto session = makeSession();
    session->startProcessIfNeeded();
    std::thread([s = std::move(session)]() mutable { s.reset(); }).join();
    EXPECT_EQ(controllerLog->destroyedOn, std::nullopt) << "handed to the main queue";
    main.runPending();
    EXPECT_EQ(controllerLog->destroyedOn, std::this_thread::get_id());
}
