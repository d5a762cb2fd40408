// An SSH tab run by its host controller through the real daemon: the OpenSSH client on the
// profile's generated configuration reaches a real sshd on loopback and types the profile's
// start-up commands there.

#include "Vorlith/view/QtMainQueue.h"
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/features/ssh/SSHConnectionStore.h"
#include "app/features/ssh/tests/LoopbackSSHServer.h"
#include "app/model/session/TerminalSession.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/tests/DaemonTabs.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/host/tests/LoopbackResetRelay.h"
#include "app/model/L10n.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "app/ui/window/SSHReconnectOverlay.h"
#include "common/tests/TemporaryHome.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

class HostControllerSSH : public RuntimeClientTest, protected DaemonTabs {
protected:
    HostControllerSSH() : DaemonTabs(root_)
    {
        std::filesystem::create_directories(home_.root() / "run");
        ::setenv("XDG_RUNTIME_DIR", (home_.root() / "run").c_str(), 1);
    }
    ~HostControllerSSH() override
    {
        if (session_)
            session_->close();
        spin(0.1);
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    void start(const SSHConnectionProfile& profile)
    {
        session_ = TerminalSession::make(qtMain_, 1, TerminalLaunchConfiguration::ssh(profile), Uuid::random(),
                                         [this](std::weak_ptr<TerminalSession> s) {
                                             return std::make_unique<TerminalHostController>(environment_,
                                                                                             std::move(s));
                                         });
        auto* view = hostController(*session_)->terminalView();
        window_.resize(800, 480);
        view->setParent(&window_);
        view->setGeometry(0, 0, 800, 480);
        window_.show();
        spin(0.05);
        session_->startProcessIfNeeded();
    }

    [[nodiscard]] vorlith::TerminalView& view() { return *hostController(*session_)->terminalView(); }
    // The tab's whole text, scrollback included, with wrapped lines joined.
    [[nodiscard]] std::string history()
    {
        auto text = hostController(*session_)->runtime()->refreshHistoryText();
        std::erase(text, '\n');
        return text;
    }
    [[nodiscard]] bool shows(std::string text)
    {
        std::erase(text, '\n');
        return history().find(text) != std::string::npos;
    }
    [[nodiscard]] std::size_t count(std::string text)
    {
        std::erase(text, '\n');
        const auto screen = history();
        std::size_t n = 0;
        for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1))
            ++n;
        return n;
    }
    [[nodiscard]] static SSHConnectionProfile loopbackProfile(const LoopbackSSHServer& server, int port)
    {
        SSHConnectionProfile profile;
        profile.host = "127.0.0.1";
        profile.port = port;
        profile.user = LoopbackSSHServer::userName();
        profile.identityFiles = {server.userKey()};
        profile.extraOptions = server.clientOptions();
        profile.connectionReuseEnabled = false;
        profile.startupCommands = {"echo corvane-$((40 + 2))"};
        return profile;
    }

    std::shared_ptr<TerminalSession> session_;
};

TEST_F(HostControllerSSH, aSavedHostOpensAWorkingSSHTab)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home_.root() / "sshd");
    SSHConnectionProfile profile;
    profile.host = "127.0.0.1";
    profile.port = server.port();
    profile.user = LoopbackSSHServer::userName();
    profile.identityFiles = {server.userKey()};
    profile.extraOptions = server.clientOptions();
    profile.connectionReuseEnabled = false;
    profile.startupCommands = {"echo corvane-$((40 + 2))"};
    start(profile);
    ASSERT_TRUE(spinUntil([&] { return screenText(view()).find("corvane-42") != std::string::npos; }))
        << screenText(view());
    EXPECT_TRUE(std::filesystem::exists(profile.configURL()));
}

TEST_F(HostControllerSSH, aConfigurationThatCannotBeWrittenIsShownInTheTab)
{
    // A file where the SSH folder belongs: nothing can be written and nothing is started.
    std::filesystem::create_directories(home_.root() / "data/Corvane");
    std::ofstream(home_.root() / "data/Corvane/SSH") << "in the way";
    SSHConnectionProfile profile;
    profile.host = "127.0.0.1";
    start(profile);
    ASSERT_TRUE(spinUntil([&] { return screenText(view()).find("could not be started") != std::string::npos; }))
        << screenText(view());
    EXPECT_FALSE(hostController(*session_)->didStart());
}

TEST_F(HostControllerSSH, remoteCommandsBecomeCommandBlocksOnceTheHooksAreIn)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    // The tab's own terminal is raw under ssh: only the remote hooks open blocks there. Fish is
    // not the login shell here: it names itself in the shell report.
    struct Case {
        std::string shell;
        std::string startup;
        std::string command;
        std::string folder;
        // What the shell report says; bash and zsh report the login shell, whatever it is.
        std::optional<std::string> reported;
        // Fish, started while the tab's grid is still on its way to the terminal, may draw its
        // line for the old width (the window test reads fish's screen in a settled window).
        bool readsScreen = true;
    };
    for (const auto& c : std::vector<Case>{
             {"/usr/bin/zsh -f -i", "echo corvane-$((40 + 2))", "echo remote-$((6 * 7)); (exit 5)", "zsh", {}},
             {"/bin/bash --norc -i", "echo corvane-$((40 + 2))", "echo remote-$((6 * 7)); (exit 5)", "bash", {}},
             {"/usr/bin/fish -i", "echo corvane-(math 40 + 2)", "echo remote-(math 6 \\* 7); sh -c 'exit 5'", "fish",
              "fish", false}}) {
        SCOPED_TRACE(c.shell);
        if (!std::filesystem::exists(c.shell.substr(0, c.shell.find(' '))))
            continue;
        LoopbackSSHServer server(home_.root() / ("sshd-" + c.folder),
                                 "ForceCommand echo welcome-$((6 * 7)); exec " + c.shell + "\n");
        auto profile = loopbackProfile(server, server.port());
        profile.startupCommands = {c.startup};
        start(profile);
        ASSERT_TRUE(spinUntil([&] {
            return session_->commands().didFinishStartupCommands() && count("corvane-42") == 1;
        })) << history();
        // Of what was typed before the host's own command nothing is left: the server's greeting
        // is followed by one prompt and that command.
        if (c.readsScreen) {
            const auto text = history();
            EXPECT_EQ(text.find("FISH_VERSION"), std::string::npos) << text;
            EXPECT_EQ(text.find("head -c"), std::string::npos) << text;
            const auto greeting = text.find("welcome-42");
            const auto own = text.find(c.startup);
            ASSERT_NE(greeting, std::string::npos) << text;
            ASSERT_NE(own, std::string::npos) << text;
            for (const char* typed : {"printf", "stty", "eval"})
                EXPECT_EQ(text.substr(greeting, own - greeting).find(typed), std::string::npos) << typed << "\n"
                                                                                                << text;
        }
        // The remote shell reported itself and its context.
        ASSERT_TRUE(spinUntil([&] { return session_->shellName().has_value(); })) << history();
        if (c.reported) {
            EXPECT_EQ(session_->shellName(), c.reported);
        }

        const auto list = [&] {
            std::string text;
            for (const auto& b : session_->commandBlocks())
                text += b.command + " -> " + (b.exitCode ? std::to_string(*b.exitCode) : "open") + "\n";
            return text;
        };
        const auto before = session_->commandBlocks().size();
        hostController(*session_)->sendInput(c.command + "\r");
        ASSERT_TRUE(spinUntil([&] {
            const auto& blocks = session_->commandBlocks();
            return blocks.size() > before && blocks.back().exitCode == 5;
        })) << list();
        const auto& block = session_->commandBlocks().back();
        EXPECT_EQ(block.completionSource, TerminalCommandCompletionSource::shellIntegration);
        EXPECT_EQ(block.command, c.command);
        EXPECT_NE(block.outputTail.find("remote-42"), std::string::npos) << block.outputTail;
        // Neither the start-up lines nor the bootstrap became blocks of their own, nor was the
        // bootstrap shown.
        for (const auto& b : session_->commandBlocks())
            EXPECT_EQ(b.command.find("_corvane"), std::string::npos) << list();
        EXPECT_EQ(history().find("_corvane"), std::string::npos) << history();
        session_->close();
        session_.reset();
        spin(0.2);
    }
}

// Untracked (in the preferences or in the profile), the remote shell gets no hooks, yet the
// report line typed to learn it is taken off the screen as well; the host's own command follows,
// and nothing typed becomes a block.
TEST_F(HostControllerSSH, anUntrackedRemoteShellKeepsNothingTypedOnTheScreenAndMakesNoBlocks)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    struct Case {
        std::string shell;
        std::string startup;
        std::string folder;
        bool trackingPreference;
        std::optional<std::string> reported;
        bool readsScreen = true; // as above, fish may draw for the old width
        // A shell that cannot name itself gives no report: only the report line is typed, and
        // stays, and the host's own command follows.
        bool reports = true;
    };
    for (const auto& c : std::vector<Case>{
             {"/bin/bash --norc -i", "echo corvane-$((40 + 2))", "bash", false, {}},
             {"/usr/bin/zsh -f -i", "echo corvane-$((40 + 2))", "zsh", true, {}},
             {"/usr/bin/dash -i", "echo corvane-$((40 + 2))", "dash", false, {}},
             {"/usr/bin/fish -i", "echo corvane-(math 40 + 2)", "fish", false, "fish", false},
             {"/usr/bin/env -u SHELL /usr/bin/dash -i", "echo corvane-$((40 + 2))", "unnamed", false, {}, true, false}}) {
        SCOPED_TRACE(c.shell);
        if (!std::filesystem::exists(c.shell.substr(0, c.shell.find(' '))))
            continue;
        preferences_->sshRemoteCommandTrackingEnabled.set(c.trackingPreference);
        LoopbackSSHServer server(home_.root() / ("sshd-untracked-" + c.folder),
                                 "ForceCommand echo welcome-$((6 * 7)); exec " + c.shell + "\n");
        auto profile = loopbackProfile(server, server.port());
        profile.startupCommands = {c.startup};
        // Off in one place or the other.
        profile.remoteShellIntegrationEnabled = !c.trackingPreference;
        start(profile);
        ASSERT_TRUE(spinUntil([&] {
            return session_->commands().didFinishStartupCommands() && count("corvane-42") == 1;
        })) << history();
        // The script has read its answer: the host's own command ran as a command, not as the
        // number of rows.
        if (c.readsScreen) {
            const auto text = history();
            for (const char* report : {"FISH_VERSION", "Corvane;shell"})
                EXPECT_EQ(text.find(report) == std::string::npos, c.reports) << report << "\n" << text;
            for (const char* typed : {"head -c", "stty", "corv_rows"})
                EXPECT_EQ(text.find(typed), std::string::npos) << typed << "\n" << text;
            const auto greeting = text.find("welcome-42");
            const auto own = text.find(c.startup);
            ASSERT_NE(greeting, std::string::npos) << text;
            ASSERT_NE(own, std::string::npos) << text;
            EXPECT_EQ(text.substr(greeting, own - greeting).find("eval"), std::string::npos) << text;
            if (c.reports) {
                EXPECT_EQ(text.substr(greeting, own - greeting).find("printf"), std::string::npos) << text;
            }
        }
        if (c.reports) {
            ASSERT_TRUE(spinUntil([&] { return session_->shellName().has_value(); })) << history();
            if (c.reported) {
                EXPECT_EQ(session_->shellName(), c.reported);
            }
        }
        hostController(*session_)->sendInput(c.startup + "0\r");
        // A block of the line would have been opened when the line was taken, before its output.
        ASSERT_TRUE(spinUntil([&] { return count("corvane-420") == 1; })) << history();
        std::string blocks;
        for (const auto& b : session_->commandBlocks())
            blocks += b.command + "\n";
        EXPECT_TRUE(blocks.empty()) << blocks;
        EXPECT_EQ(history().find("_corvane"), std::string::npos) << history();
        session_->close();
        session_.reset();
        spin(0.2);
    }
    preferences_->sshRemoteCommandTrackingEnabled.set(true);
}

TEST_F(HostControllerSSH, aDroppedConnectionReconnectsByThePolicyAndTheShellComesBack)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home_.root() / "sshd");
    LoopbackResetRelay relay(server.port());
    auto profile = loopbackProfile(server, relay.port());
    profile.automaticReconnectAttempts = 2;
    profile.automaticReconnectDelaySeconds = 1;
    start(profile);
    auto* controller = hostController(*session_);
    ASSERT_TRUE(spinUntil([&] { return count("corvane-42") == 1; })) << screenText(view());

    // The network drops the connection: the tab says why and when it tries again, and stays running.
    relay.reset();
    ASSERT_TRUE(spinUntil([&] { return controller->sshReconnectAttemptCount() == 1; })) << screenText(view());
    EXPECT_TRUE(
        shows(L10n::format("ssh.reconnect.scheduled_with_reason", {title(SSHDisconnectReasonKind::networkInterrupted),
                                                                   std::int64_t{1}, std::int64_t{2}, std::int64_t{1}})))
        << history();
    EXPECT_FALSE(session_->state().isExited());

    // A second after, the same host is reached again and its start-up commands run there again.
    ASSERT_TRUE(spinUntil([&] { return count("corvane-42") == 2; })) << history();
    EXPECT_EQ(relay.connections(), 2);
    EXPECT_TRUE(controller->isProcessRunning());
    EXPECT_TRUE(shows(L10n::format("ssh.reconnect.attempting", {std::int64_t{1}})));
    EXPECT_FALSE(session_->state().isExited());
}

// The host is edited while its tab is open: the next connection, a reconnect after a drop, is
// made with the saved host as it stands then.
TEST_F(HostControllerSSH, anEditOfTheSavedHostReachesTheOpenTabsReconnect)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home_.root() / "sshd");
    LoopbackResetRelay relay(server.port());
    SSHConnectionStore store(defaults_);
    environment_.savedSSHProfile = [&store](const Uuid& id) -> std::optional<SSHConnectionProfile> {
        for (const auto& p : store.profiles())
            if (p.id == id)
                return p;
        return std::nullopt;
    };
    auto profile = loopbackProfile(server, relay.port());
    profile.automaticReconnectDelaySeconds = 1;
    store.upsert(profile);
    start(profile);
    ASSERT_TRUE(spinUntil([&] { return count("corvane-42") == 1; })) << screenText(view());

    auto edited = store.profiles().front();
    edited.startupCommands = {"echo edited-$((40 + 2))"};
    store.upsert(edited);
    relay.reset();
    ASSERT_TRUE(spinUntil([&] { return count("edited-42") == 1; })) << history();
    EXPECT_EQ(count("corvane-42"), 1u) << history();
    environment_.savedSSHProfile = {};
}

// Closing the last tab of a host stops the forwards its shared master holds; the master itself
// stays for the next tab.
TEST_F(HostControllerSSH, closingTheLastTabOfAHostStopsItsMastersForwards)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home_.root() / "sshd");
    auto profile = loopbackProfile(server, server.port());
    profile.connectionReuseEnabled = true;
    const int forwarded = unusedLoopbackPort();
    profile.portForwards = {SSHPortForward{.kind = SSHPortForwardKind::local,
                                           .bindHost = "127.0.0.1",
                                           .bindPort = forwarded,
                                           .destinationHost = "127.0.0.1",
                                           .destinationPort = server.port()}};
    const auto listening = [&] { return corvane::testing::loopbackPortAccepts(forwarded); };
    start(profile);
    ASSERT_TRUE(spinUntil([&] { return count("corvane-42") == 1; })) << screenText(view());
    ASSERT_TRUE(spinUntil(listening)) << history();

    session_->close();
    session_.reset();
    EXPECT_TRUE(spinUntil([&] { return !listening(); }));
    const auto d = SSHConfigMaterializer::launchDescriptor(profile);
    EXPECT_EQ(runProgram({"/usr/bin/ssh", "-F", d.configURL, "-O", "check", d.args.back()}).status, 0);
    (void)runProgram({"/usr/bin/ssh", "-F", d.configURL, "-O", "exit", d.args.back()});
}

TEST_F(HostControllerSSH, aCleanLogoutStaysClosedUntilTheUserReconnects)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home_.root() / "sshd");
    start(loopbackProfile(server, server.port()));
    auto* controller = hostController(*session_);
    ASSERT_TRUE(spinUntil([&] { return count("corvane-42") == 1; })) << screenText(view());

    controller->sendInput("exit\r");
    ASSERT_TRUE(spinUntil([&] { return session_->state().isExited(); })) << screenText(view());
    EXPECT_EQ(session_->state().exitCode, 0);
    EXPECT_FALSE(controller->isSSHReconnectScheduled());
    EXPECT_FALSE(shows("Reconnecting")) << history();
    EXPECT_TRUE(session_->canReconnectSSH());

    // The pane's card at the bottom of the tab; its button reconnects through this controller.
    ASSERT_TRUE(needsManualSSHReconnect(*session_));
    SSHReconnectOverlay card(session_, preferences_->skin(), &window_);
    const int h = card.sizeHint().height();
    card.setGeometry(0, window_.height() - h, window_.width(), h);
    card.show();
    card.raise();
    spin(0.05);
    if (const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR"))
        window_.grab().save(QString(folder) + "/ssh-reconnect-card.png");
    card.button()->click();
    EXPECT_FALSE(session_->state().isExited());
    EXPECT_TRUE(shows(L10n::string("ssh.reconnect.manual_start")));
    ASSERT_TRUE(spinUntil([&] { return count("corvane-42") == 2; })) << history();
    EXPECT_TRUE(controller->isProcessRunning());
    EXPECT_FALSE(session_->canReconnectSSH());
}

TEST_F(HostControllerSSH, aRefusedKeyIsExplainedOnceAndNeverRetried)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home_.root() / "sshd");
    auto profile = loopbackProfile(server, server.port());
    profile.identityFiles = {server.strangerKey()};
    profile.automaticReconnectDelaySeconds = 1;
    start(profile);
    ASSERT_TRUE(spinUntil([&] { return session_->state().isExited(); })) << screenText(view());
    EXPECT_TRUE(shows(L10n::string("ssh.diagnostic.permissionDenied.title"))) << history();
    EXPECT_TRUE(shows(L10n::format("ssh.reconnect.stopped_with_reason",
                                   {title(SSHDisconnectReasonKind::authenticationOrSecurityStopped)})))
        << history();
    EXPECT_EQ(hostController(*session_)->sshReconnectAttemptCount(), 0);
    EXPECT_FALSE(hostController(*session_)->isSSHReconnectScheduled());
    EXPECT_EQ(count(L10n::string("ssh.diagnostic.permissionDenied.title")), 1u);
}

TEST_F(HostControllerSSH, aRefusedFirstConnectIsExplainedOnceAndNotRetried)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home_.root() / "sshd");
    auto profile = loopbackProfile(server, unusedLoopbackPort());
    profile.automaticReconnectDelaySeconds = 1;
    start(profile);
    ASSERT_TRUE(spinUntil([&] { return session_->state().isExited(); })) << screenText(view());
    spin(1.5);
    const auto refused = L10n::string("ssh.diagnostic.connectionRefused.summary");
    EXPECT_EQ(count(refused), 1u) << history();
    EXPECT_FALSE(shows(title(SSHDisconnectReasonKind::networkInterrupted))) << history();
    EXPECT_TRUE(
        shows(L10n::format("ssh.reconnect.stopped_with_reason", {title(SSHDisconnectReasonKind::unknownFailure)})))
        << history();
    EXPECT_EQ(hostController(*session_)->sshReconnectAttemptCount(), 0);
    EXPECT_FALSE(hostController(*session_)->isSSHReconnectScheduled());
    EXPECT_TRUE(session_->state().isExited());
    EXPECT_TRUE(needsManualSSHReconnect(*session_));
}

TEST_F(HostControllerSSH, refusalsWhileReconnectingAfterADropAreRetriedAndExplainedOnce)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home_.root() / "sshd");
    auto relay = std::make_unique<LoopbackResetRelay>(server.port());
    auto profile = loopbackProfile(server, relay->port());
    profile.automaticReconnectAttempts = 2;
    profile.automaticReconnectDelaySeconds = 1;
    start(profile);
    auto* controller = hostController(*session_);
    ASSERT_TRUE(spinUntil([&] { return count("corvane-42") == 1; })) << screenText(view());

    // The host goes away after the drop (once the drop is seen as one: a relay gone before its
    // reset would close the connection cleanly): both attempts are refused, and tried.
    relay->reset();
    ASSERT_TRUE(spinUntil([&] { return controller->sshReconnectAttemptCount() == 1; })) << history();
    relay.reset();
    ASSERT_TRUE(spinUntil([&] { return session_->state().isExited(); }, 30)) << history();
    EXPECT_EQ(controller->sshReconnectAttemptCount(), 2);
    EXPECT_EQ(count(L10n::string("ssh.diagnostic.connectionRefused.summary")), 1u) << history();
    EXPECT_TRUE(shows(
        L10n::format("ssh.reconnect.exhausted_with_reason", {title(SSHDisconnectReasonKind::networkInterrupted)})))
        << history();
}

// A first connection asks about the host key: nothing is typed into that question, and once the
// person answers, the start-up list runs in the remote shell without the bootstrap on the screen.
TEST_F(HostControllerSSH, nothingIsTypedIntoTheHostKeyQuestionAndTheBootstrapIsNeverShown)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home_.root() / "sshd", "ForceCommand exec /bin/bash --norc -i\n");
    // Without reuse; with reuse, as the master; then through that master, which asks nothing.
    for (const auto& [reuse, firstContact] : {std::pair{false, true}, {true, true}, {true, false}}) {
        SCOPED_TRACE(::testing::Message() << "reuse " << reuse << ", first contact " << firstContact);
        if (firstContact)
            std::filesystem::remove(server.knownHostsFile());
        auto profile = loopbackProfile(server, server.port());
        profile.connectionReuseEnabled = reuse;
        profile.extraOptions = {"StrictHostKeyChecking ask", "UserKnownHostsFile " + server.knownHostsFile(),
                                "GlobalKnownHostsFile /dev/null", "ConnectTimeout 20"};
        start(profile);
        if (firstContact) {
            ASSERT_TRUE(spinUntil([&] { return shows("(yes/no/[fingerprint])?"); })) << screenText(view());
            spin(2.0);
            EXPECT_FALSE(shows("Please type")) << history();
            EXPECT_FALSE(shows("printf")) << history();
            hostController(*session_)->sendInput("yes\r");
        }
        ASSERT_TRUE(spinUntil([&] { return count("corvane-42") == 1; })) << history();
        ASSERT_TRUE(spinUntil([&] { return session_->commands().didFinishStartupCommands(); })) << history();
        EXPECT_FALSE(shows("_corvane_remote_hex")) << history();
        EXPECT_FALSE(shows("PROMPT_COMMAND")) << history();
        // The hooks are in: the remote shell reports a command's end and its directory.
        hostController(*session_)->sendInput("cd /tmp && echo done-$((6 * 7))\r");
        ASSERT_TRUE(spinUntil([&] { return count("done-42") == 1; })) << history();
        EXPECT_TRUE(spinUntil([&] { return session_->currentDirectory() == std::optional<std::string>("/tmp"); }))
            << history();
        session_->close();
        session_.reset();
        spin(0.2);
    }
}

} // namespace
