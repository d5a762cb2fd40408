/*
 * Runs the real ssh client with generated configurations against a local sshd, and checks how its
 * exit status and output are judged. A profile is turned into a command line by the materializer,
 * run, and its output passed on to the classifiers for issue, disconnect reason and reconnect
 * decision. With connection reuse on, a run leaves a master connection behind that later runs and
 * control commands reach through the same configuration file. Tests therefore have to end the
 * master they opened, either with "-O exit" or by killing the server's connections.
 */
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/features/ssh/SSHConnectionIssue.h"
#include "app/features/ssh/tests/LoopbackSSHServer.h"
#include "app/features/ssh/tests/SSHTestSupport.h"

#include <csignal>
#include <future>

using namespace corvane;
using corvane::testing::LoopbackSSHServer;
using corvane::testing::runProgram;

// The generated configuration against a real sshd on 127.0.0.1.
class SSHLoopbackTest : public corvane::testing::SSHTestHome {
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, so the bodies may use server without
        // a null check.
        if (!LoopbackSSHServer::available())
            GTEST_SKIP() << "openssh-server is not installed";
        server = std::make_unique<LoopbackSSHServer>(home.root() / "sshd");
    }

    // Every call makes a profile with a new id. Connection reuse stays at its default, which is
    // on; a test that needs a connection of its own has to switch it off.
    [[nodiscard]] SSHConnectionProfile profile() const
    {
        SSHConnectionProfile p;
        p.host = "127.0.0.1";
        p.port = server->port();
        p.user = LoopbackSSHServer::userName();
        p.identityFiles = {server->userKey()};
        p.extraOptions = server->clientOptions();
        return p;
    }

    // The tab's command line with a remote command added.
    static corvane::testing::ProgramResult run(const SSHConnectionProfile& p, const std::string& remoteCommand)
    {
        const auto d = SSHConfigMaterializer::launchDescriptor(p);
        std::vector<std::string> argv{d.executable};
        argv.insert(argv.end(), d.args.begin(), d.args.end());
        // The last of the descriptor's arguments is the destination, so ssh takes whatever follows
        // it as the remote command.
        argv.push_back(remoteCommand);
        return runProgram(argv);
    }

    std::unique_ptr<LoopbackSSHServer> server;
};

TEST_F(SSHLoopbackTest, aProfileConnectsWithItsKeyThroughTheSharedConnection)
{
    auto p = profile();
    // The remote shell does the sum. "corvane-42" is not in the command's own text, so finding it
    // shows that the command ran and was not merely echoed in an error.
    const auto first = run(p, "echo corvane-$((40 + 2))");
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("corvane-42"), std::string::npos) << first.output;
    EXPECT_EQ(SSHConnectionIssueClassifier::classify(first.output), std::nullopt) << first.output;

    // The master connection lives in the control socket folder; a second run goes through it.
    const auto d = SSHConfigMaterializer::launchDescriptor(p);
    // "-O check" only asks a running master and does not log in. It needs the same configuration
    // file, because that is where the control socket's path is set.
    const auto check = runProgram({"/usr/bin/ssh", "-F", d.configURL, "-O", "check", d.args.back()});
    EXPECT_EQ(check.status, 0) << check.output;
    const auto second = run(p, "echo again");
    EXPECT_NE(second.output.find("again"), std::string::npos) << second.output;
    (void)runProgram({"/usr/bin/ssh", "-F", d.configURL, "-O", "exit", d.args.back()});
}

TEST_F(SSHLoopbackTest, aProfileWithAnotherKeyNeverLogsInThroughAnotherProfilesMaster)
{
    const auto good = profile();
    const auto first = run(good, "echo first");
    ASSERT_EQ(first.status, 0) << first.output;
    const auto d = SSHConfigMaterializer::launchDescriptor(good);
    // Without an open master the refusal below would prove nothing about keeping the two profiles
    // apart.
    ASSERT_EQ(runProgram({"/usr/bin/ssh", "-F", d.configURL, "-O", "check", d.args.back()}).status, 0);

    // Same host, port and user, a key the server does not know: refused although the other
    // profile's master is open.
    auto stranger = profile();
    stranger.identityFiles = {server->strangerKey()};
    const auto denied = run(stranger, "echo through-the-master");
    EXPECT_NE(denied.status, 0) << denied.output;
    EXPECT_EQ(denied.output.find("through-the-master"), std::string::npos) << denied.output;
    EXPECT_EQ(SSHConnectionIssueClassifier::classify(denied.output), SSHConnectionIssueKind::permissionDenied)
        << denied.output;
    (void)runProgram({"/usr/bin/ssh", "-F", d.configURL, "-O", "exit", d.args.back()});

    // The tag follows the profile and its keys; it stays short enough for a socket path.
    const auto name = SSHConfigMaterializer::controlSocketName(good.normalized());
    EXPECT_NE(name, SSHConfigMaterializer::controlSocketName(stranger.normalized()));
    auto sameProfileOtherKey = good;
    sameProfileOtherKey.identityFiles = {server->strangerKey()};
    // Here the id is the same and only the key differs, so the key must count on its own; the
    // stranger above differs in both.
    EXPECT_NE(name, SSHConfigMaterializer::controlSocketName(sameProfileOtherKey.normalized()));
    // ssh replaces %C with a hash of connection details such as host, port and user. Those are
    // equal for both profiles, so only the tag in front keeps their sockets apart.
    EXPECT_TRUE(name.starts_with("cm-") && name.ends_with("-%C")) << name;
    // Three characters, eight for the tag and three more make 14 before ssh expands %C.
    EXPECT_EQ(name.size(), std::string("cm-").size() + 8 + std::string("-%C").size()) << name;
}

TEST_F(SSHLoopbackTest, aWrongPortAndAWrongKeyAreClassified)
{
    auto wrongPort = profile();
    // With reuse off the attempt makes a connection of its own, so the output comes from the
    // failing login itself.
    wrongPort.connectionReuseEnabled = false;
    wrongPort.port = corvane::testing::unusedLoopbackPort();
    const auto refused = run(wrongPort, "true");
    EXPECT_NE(refused.status, 0);
    // Each step feeds the next: the output gives the issue, issue and status give the reason, and
    // all of them give the decision. A refused port counts as a network interruption and is
    // retried.
    const auto refusedIssue = SSHConnectionIssueClassifier::classify(refused.output);
    EXPECT_EQ(refusedIssue, SSHConnectionIssueKind::connectionRefused) << refused.output;
    const auto refusedReason = SSHDisconnectReasonClassifier::classify(refusedIssue, refused.status, refused.output);
    EXPECT_EQ(refusedReason, SSHDisconnectReasonKind::networkInterrupted);
    EXPECT_EQ(SSHReconnectPolicy::decision(wrongPort, refusedIssue, refused.status, 0, refusedReason),
              SSHAutomaticReconnectDecision::reconnect(3));

    auto wrongKey = profile();
    wrongKey.connectionReuseEnabled = false;
    wrongKey.identityFiles = {server->strangerKey()};
    const auto denied = run(wrongKey, "true");
    EXPECT_NE(denied.status, 0);
    const auto deniedIssue = SSHConnectionIssueClassifier::classify(denied.output);
    EXPECT_EQ(deniedIssue, SSHConnectionIssueKind::permissionDenied) << denied.output;
    EXPECT_EQ(SSHDisconnectReasonClassifier::classify(deniedIssue, denied.status, denied.output),
              SSHDisconnectReasonKind::authenticationOrSecurityStopped);
    // No reason is passed here: a denied key is enough by itself to stop automatic reconnecting.
    EXPECT_EQ(SSHReconnectPolicy::decision(wrongKey, deniedIssue, denied.status, 0, std::nullopt),
              SSHAutomaticReconnectDecision::suppress());
}

// A session's connection on the server frozen (keep-alive gives up) or killed, with and without a
// shared master: what the client printed and the master's state afterwards give the reason, and
// a frozen server is always worth another try.
TEST_F(SSHLoopbackTest, aFrozenOrKilledServerIsJudgedWithAndWithoutASharedMaster)
{
    using Reason = SSHDisconnectReasonKind;
    const struct {
        bool shared;
        int signal;
        Reason reason;
    } cases[] = {
        {false, SIGSTOP, Reason::unknownFailure},
        {false, SIGKILL, Reason::remoteClosedConnection},
        // The master's client says only "Shared connection to ... closed."; the master is gone.
        {true, SIGSTOP, Reason::unknownFailure},
        {true, SIGKILL, Reason::unknownFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shared ? "shared " : "own ") + (c.signal == SIGSTOP ? "frozen" : "killed"));
        auto p = profile();
        p.connectionReuseEnabled = c.shared;
        // One probe a second with two allowed to go unanswered lets the client give up on a frozen
        // server within seconds, long before the remote sleep of 600 ends.
        p.extraOptions.push_back("ServerAliveInterval 1");
        p.extraOptions.push_back("ServerAliveCountMax 2");
        // The server runs on this machine, so a file made by the remote command is visible here.
        // The profile's id in its name keeps a file from an earlier case from ending the wait too
        // soon.
        const auto up = home.root() / ("up-" + p.id.toString());
        // run() blocks until ssh ends, so it needs its own thread. The async policy matters: a
        // deferred call would not start until get(), and the file would never appear. The future
        // is declared after p and up, which the lambda uses by reference, and its destructor waits
        // for the thread before they go.
        auto session = std::async(std::launch::async,
                                  [&] { return run(p, "echo up > '" + up.string() + "'; sleep 600"); });
        // A future that is ready before the file exists means ssh ended early; the assertion then
        // fails instead of looping forever.
        while (!std::filesystem::exists(up))
            ASSERT_EQ(session.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        // Signalled only after the remote command has started, so there is an established session
        // to hit; an empty result would mean nothing was signalled.
        ASSERT_FALSE(server->signalConnections(c.signal).empty());
        // Waits for the client to give up before the SIGKILL that follows. That one clears away
        // processes left stopped by SIGSTOP; sent any earlier, it would turn the frozen case into
        // a killed one.
        const auto ended = session.get();
        (void)server->signalConnections(SIGKILL);
        EXPECT_NE(ended.status, 0) << ended.output;

        auto master = SSHSharedMasterState::notAsked;
        // Only output from a client that went through a master makes its state worth asking for;
        // otherwise it stays notAsked.
        if (SSHDisconnectReasonClassifier::endedThroughSharedConnection(ended.output)) {
            EXPECT_TRUE(c.shared) << ended.output;
            const auto check = runProgram({"/usr/bin/ssh", "-F", p.configURL(), "-O", "check",
                                           SSHConfigMaterializer::launchDescriptor(p).args.back()});
            master = check.status == 0 ? SSHSharedMasterState::running : SSHSharedMasterState::gone;
            EXPECT_EQ(master, SSHSharedMasterState::gone) << check.output;
        } else {
            EXPECT_FALSE(c.shared) << ended.output;
        }
        const auto issue = SSHConnectionIssueClassifier::classify(ended.output);
        const auto reason = SSHDisconnectReasonClassifier::classify(issue, ended.status, ended.output, master);
        EXPECT_EQ(reason, c.reason) << ended.output;
        // Only the kind of decision is compared, and it is derived from the expected reason, so
        // the table needs no column for it.
        EXPECT_EQ(SSHReconnectPolicy::decision(p, issue, ended.status, 0, reason).kind,
                  allowsAutomaticReconnect(c.reason) ? SSHAutomaticReconnectDecision::Kind::reconnect
                                                     : SSHAutomaticReconnectDecision::Kind::suppress)
            << ended.output;
    }
}

// The remote host ends one session while the shared master serves another: the master is still
// up, and that session was closed by the remote host.
TEST_F(SSHLoopbackTest, aSessionEndedByTheServerBesideALiveMasterIsARemoteClose)
{
    // Reuse is on by default, so this first run leaves the master that the second one goes
    // through.
    auto p = profile();
    const auto first = run(p, "true");
    ASSERT_EQ(first.status, 0) << first.output;
    // The remote shell dies of a signal; the master's connection stays.
    const auto ended = run(p, "kill -9 $$");
    EXPECT_NE(ended.status, 0) << ended.output;
    ASSERT_TRUE(SSHDisconnectReasonClassifier::endedThroughSharedConnection(ended.output)) << ended.output;
    const auto d = SSHConfigMaterializer::launchDescriptor(p);
    const auto check = runProgram({"/usr/bin/ssh", "-F", d.configURL, "-O", "check", d.args.back()});
    // The running state is passed by hand below, so it has to be true at this point.
    ASSERT_EQ(check.status, 0) << check.output;
    // The master's state decides: in the frozen and killed cases the same kind of output with the
    // master gone is an unknown failure, while with a live master it is a remote close.
    EXPECT_EQ(SSHDisconnectReasonClassifier::classify(std::nullopt, ended.status, ended.output,
                                                      SSHSharedMasterState::running),
              SSHDisconnectReasonKind::remoteClosedConnection)
        << ended.output;
    (void)runProgram({"/usr/bin/ssh", "-F", d.configURL, "-O", "exit", d.args.back()});
}
