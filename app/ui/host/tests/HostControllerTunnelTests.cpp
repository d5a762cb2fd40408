// A session tunnel in a real bash tab of the real daemon: what may start it, the bootstrap
// through the tab's own terminal (the relay script: no helper builds lie beside a test program),
// channels to an echo server, a stop that gives the shell back,
// and the ends by process exit, by closing the tab and by quitting the application.

#include "Vorlith/view/QtMainQueue.h"
#include "app/features/tunnel/tests/TunnelTestSupport.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/tests/DaemonTabs.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"
#include "runtime-core/codec/Failure.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Runs session tunnels through a bash tab and moves data from loopback clients over localPort_ to
// an echo server and back. startTab has to come before a tunnel, which is refused while the tab's
// process is not running. Progress and failure are read from the session's tunnel status, while
// the controller tells whether a tunnel is still active. Polling keeps the event loop going, so
// clients that wait for their echo run on threads of their own. The ends covered are a stop, the
// shell's death, closing the tab and quitting.
class HostControllerTunnel : public RuntimeClientTest, protected DaemonTabs {
protected:
    // RuntimeClientTest is the first base and so is built first, which makes root_ ready to be
    // passed to DaemonTabs.
    HostControllerTunnel() : DaemonTabs(root_)
    {
        ::setenv("SHELL", "/bin/bash", 1);
        window_.resize(800, 480);
    }
    ~HostControllerTunnel() override
    {
        // The pointer is empty when a test has already let the tab go. The spin after the close
        // lets pending events run while the fixture still exists.
        if (tab_)
            tab_->close();
        spin(0.1);
    }

    void startTab()
    {
        // Replaces a tab made earlier, such as the unstarted one of the first test.
        tab_ = makeBashTab(qtMain_, 1, home_.root().string(), environment_);
        auto* view = hostController(*tab_)->view();
        view->setParent(&window_);
        view->setGeometry(0, 0, 800, 480);
        window_.show();
        tab_->startProcessIfNeeded();
        ASSERT_TRUE(spinUntil([&] { return controller().isProcessRunning(); }));
        // The system prompt: "$ ", or "# " for root.
        ASSERT_TRUE(spinUntil([&] {
            // A running process is not yet a shell that reads commands. The bootstrap goes through
            // this terminal, so a prompt has to be there first.
            const auto screen = screenText(*controller().view());
            return screen.find("$ ") != std::string::npos || screen.find("# ") != std::string::npos;
        })) << screenText(*controller().view());
    }
    TerminalHostController& controller() { return *hostController(*tab_); }
    SessionTunnelConfiguration configuration(int target) const
    {
        return {.name = "echo", .targetHost = "127.0.0.1", .targetPort = target, .localPort = localPort_};
    }
    std::optional<SessionTunnelPhase> phase() const
    {
        // Without a tunnel there is no status, and the empty result compares unequal to every
        // phase.
        const auto& status = tab_->sessionTunnelStatus();
        return status ? std::optional(status->phase) : std::nullopt;
    }
    // Gives the error of a refused start, or nothing if the start went through. A failure of
    // another type is not caught here and fails the test.
    template <class E>
    static std::optional<E> refusal(const std::function<void()>& start)
    {
        try {
            start();
        } catch (const Failure<E>& failure) {
            return failure.error;
        }
        return std::nullopt;
    }

    std::shared_ptr<TerminalSession> tab_;
    // Chosen once per test, so the same port can be tried again after the tunnel's end to see that
    // nothing listens there.
    int localPort_ = unusedLoopbackPort();
};

TEST_F(HostControllerTunnel, aTunnelRunsThroughTheTabAndItsStopGivesTheShellBack)
{
    EchoServer echo;
    // Made but not started, which is what the first refusal needs.
    tab_ = makeBashTab(qtMain_, 1, home_.root().string(), environment_);
    EXPECT_EQ(refusal<SessionTunnelStartError>([&] { controller().startSessionTunnel(configuration(echo.port())); }),
              SessionTunnelStartError::processUnavailable);
    startTab();
    tab_->startSessionTunnel(configuration(echo.port()));
    ASSERT_TRUE(controller().activeSessionTunnel());
    // Asked right after the first start, before the running phase is awaited: a tunnel that is
    // still being set up already blocks a second one.
    EXPECT_EQ(refusal<SessionTunnelStartError>([&] { tab_->startSessionTunnel(configuration(echo.port())); }),
              SessionTunnelStartError::tunnelAlreadyActive);
    ASSERT_TRUE(spinUntil([&] { return phase() == SessionTunnelPhase::running; }, 60))
        << screenText(*controller().view());
    // The tunnel's frames never reach the screen.
    const auto screen = screenText(*controller().view());
    EXPECT_EQ(screen.find("\"type\":\"ready\""), std::string::npos) << screen;

    // Four payloads of 1 MiB from the seeds 40 to 43, so that data delivered to the wrong channel
    // would show. The result vector has its full size from the start, and each thread writes only
    // its own element.
    std::vector<std::string> payloads, echoed(4);
    for (unsigned i = 0; i < 4; ++i)
        payloads.push_back(randomBytes(1 << 20, 40 + i));
    std::vector<std::thread> clients;
    for (unsigned i = 0; i < 4; ++i)
        clients.emplace_back([&, i] { echoed[i] = echoThrough(localPort_, payloads[i]); });
    // The main thread has to keep the event loop running until all 4 * 1,048,576 bytes are back.
    // Joining the clients first would stop the loop that their data depends on.
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto& status = tab_->sessionTunnelStatus();
            return status && status->downloadedBytes == 4 << 20;
        },
        120))
        << "uploaded " << tab_->sessionTunnelStatus()->uploadedBytes << " downloaded "
        << tab_->sessionTunnelStatus()->downloadedBytes << " clients " << tab_->sessionTunnelStatus()->clients.size();
    for (auto& client : clients)
        client.join();
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_TRUE(echoed[i] == payloads[i]) << "channel " << i << ": " << echoed[i].size() << " bytes";
    // Typed input goes nowhere while the tunnel holds the terminal.
    controller().sendInput("echo typed-$((1+1))\r");

    tab_->stopSessionTunnel();
    ASSERT_TRUE(spinUntil([&] { return !tab_->sessionTunnelStatus() && !controller().activeSessionTunnel(); }, 30));
    EXPECT_EQ(connectLoopback(localPort_), -1);
    controller().sendInput("echo back-$((40+2))\r");
    ASSERT_TRUE(spinUntil([&] { return screenText(*controller().view()).find("back-42") != std::string::npos; }))
        << screenText(*controller().view());
    // Checked after "back-42" has appeared: input typed earlier would have been run before it, so
    // its output would be on the screen by now.
    EXPECT_EQ(screenText(*controller().view()).find("typed-2"), std::string::npos);
}

TEST_F(HostControllerTunnel, theTunnelEndsWithTheShellAndWithTheTab)
{
    startTab();
    // A tunnel whose remote side never answers, ended by the shell's exit: failed, with why.
    tab_->startSessionTunnel(configuration(7));
    ASSERT_TRUE(spinUntil([&] { return tab_->sessionTunnelStatus().has_value(); }));
    // Read while the shell still runs. SIGKILL cannot be caught, so the shell gets no chance to
    // end the tunnel itself.
    const auto pid = tab_->runtimeInfo()->pid;
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return phase() == SessionTunnelPhase::failed; }, 30));
    // A failed tunnel keeps its status, so the tab can show the reason, although the controller no
    // longer has an active tunnel.
    EXPECT_EQ(tab_->sessionTunnelStatus()->errorMessage, L10n::string("session_tunnel.error.process_terminated"));
    EXPECT_FALSE(controller().activeSessionTunnel());
}

TEST_F(HostControllerTunnel, closingTheTabFreesThePortAtOnce)
{
    EchoServer echo;
    startTab();
    tab_->startSessionTunnel(configuration(echo.port()));
    ASSERT_TRUE(spinUntil([&] { return phase() == SessionTunnelPhase::running; }, 60));
    // Kept open across the close, to show that established connections end as well as the
    // listener.
    const int client = connectLoopback(localPort_);
    ASSERT_GE(client, 0);
    controller().terminate(false);
    // No event loop runs between terminate and these checks, so the state has to be cleared within
    // the call.
    EXPECT_FALSE(tab_->sessionTunnelStatus());
    EXPECT_FALSE(controller().activeSessionTunnel());
    // The listener and the connection close with the tab.
    EXPECT_EQ(readBytes(client, 1, 20), "");
    EXPECT_EQ(connectLoopback(localPort_), -1);
    ::close(client);
}

TEST_F(HostControllerTunnel, quittingEndsTheTunnelAndTheShellAnswersAfterTheRestart)
{
    EchoServer echo;
    startTab();
    tab_->startSessionTunnel(configuration(echo.port()));
    ASSERT_TRUE(spinUntil([&] { return phase() == SessionTunnelPhase::running; }, 60))
        << screenText(*controller().view());
    // Traffic on its way when the application quits: every frame of it still arrives whole.
    const auto payload = randomBytes(1 << 20, 7);
    std::string echoed;
    std::thread client([&] { echoed = echoThrough(localPort_, payload); });
    // Some bytes are back but the test does not wait for the rest, so that the quit can fall into
    // a running transfer.
    ASSERT_TRUE(spinUntil([&] { return tab_->sessionTunnelStatus()->downloadedBytes > 0; }, 60));

    // The application quits: the tab lets its daemon session go as at exit.
    const auto generation = tab_->runtimeInfo()->generation;
    controller().terminate(true);
    // join runs no events, so terminate must already have done what lets the client's connection
    // end.
    client.join();
    EXPECT_FALSE(tab_->sessionTunnelStatus());
    EXPECT_EQ(connectLoopback(localPort_), -1);

    // The restarted application attaches to the same shell, which takes typed keys again.
    TerminalProfile profile;
    profile.shell = ProfileShellKind::bash;
    profile.promptStyle = PromptStyle::system;
    // Takes over the first tab's id. Together with the generation set below it names the shell to
    // attach to.
    auto restored = TerminalSession::make(
        qtMain_, 2, TerminalLaunchConfiguration::localShell(home_.root().string(), profile), tab_->id,
        [this](std::weak_ptr<TerminalSession> s) {
            return std::make_unique<TerminalHostController>(environment_, std::move(s));
        });
    // Both fields are set before startProcessIfNeeded, so that the start looks for the old shell
    // instead of making a new one.
    restored->runtimeRequiresExisting = true;
    restored->runtimeGenerationToRestore = generation;
    auto* view = hostController(*restored)->view();
    view->setParent(&window_);
    view->setGeometry(0, 0, 800, 480);
    restored->startProcessIfNeeded();
    ASSERT_TRUE(spinUntil([&] { return hostController(*restored)->isProcessRunning(); }));
    EXPECT_EQ(restored->runtimeInfo()->generation, generation);
    hostController(*restored)->sendInput("echo alive-$((40+2))\r");
    const auto answered = [&] { return screenText(*hostController(*restored)->view()).find("alive-42"); };
    ASSERT_TRUE(spinUntil([&] { return answered() != std::string::npos; }, 30))
        << screenText(*hostController(*restored)->view());
    const auto screen = screenText(*hostController(*restored)->view());
    EXPECT_EQ(screen.find("decode input frame"), std::string::npos) << screen;
    // bash would print this if the first letter of the typed "echo" had been swallowed by
    // something still reading the terminal.
    EXPECT_EQ(screen.find("cho: command not found"), std::string::npos) << screen;
    restored->close();
    // Leaves the fixture's destructor no tab to close.
    tab_.reset();
}

} // namespace
