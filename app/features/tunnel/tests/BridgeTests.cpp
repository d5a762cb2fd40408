// The tunnel bridge with real local sockets: its handshake and channels against frames fed as
// the tab's output, and whole tunnels through an interactive bash on a pseudo-terminal, once with
// the uploaded helper build and once with the python3 relay script.

#include "app/features/tunnel/SessionTunnelBridge.h"
#include "app/features/tunnel/SessionTunnelRemoteHelper.h"
#include "app/features/tunnel/tests/TunnelTestSupport.h"
#include "app/model/L10n.h"
#include "common/Base64.h"
#include "common/LoopMainQueue.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace corvane;
using namespace corvane::testing;
using Message = SessionTunnelProtocolMessage;
using Artifact = SessionTunnelBundledHelper::Artifact;

namespace {

const std::string token = "bridgetoken0123456789";

class Bridge : public ::testing::Test {
protected:
    ~Bridge() override
    {
        bridge_.reset();
        shell_.reset();
        // Work still queued may hold the bridge: it goes while the queue is whole, not from
        // inside the queue's own teardown.
        main_.runUntil(
            [&] {
                std::lock_guard guard(lock_);
                return live_.expired();
            },
            10);
    }

    SessionTunnelBridge::Parameters parameters(int targetPort = 7, bool bootstrap = false)
    {
        SessionTunnelBridge::Parameters p{
            .configuration = {
                .name = "test", .targetHost = "127.0.0.1", .targetPort = targetPort, .localPort = localPort_}};
        p.token = token;
        p.shouldSendBootstrapCommand = bootstrap;
        p.bundledHelperArtifact = [](SessionTunnelHelperPlatform) { return std::optional<Artifact>(); };
        p.sendToRemote = [this](std::string bytes) {
            if (shell_) {
                shell_->write(bytes);
                return;
            }
            std::lock_guard guard(lock_);
            sent_ += bytes;
            for (auto& frame : sentDecoder_.feed(bytes))
                sentFrames_.push_back(std::move(frame));
        };
        p.onStatus = [this](const SessionTunnelStatus& status) { status_ = status; };
        p.onFinished = [this](const std::optional<std::string>& error) {
            ++finishes_;
            finishedWith_ = error;
        };
        return p;
    }
    void make(SessionTunnelBridge::Parameters p)
    {
        bridge_ = SessionTunnelBridge::make(main_, std::move(p));
        std::lock_guard guard(lock_);
        live_ = bridge_;
    }
    // A bash on a terminal whose output goes to the bridge.
    void startShell(std::vector<std::string> environment = {"PATH=/usr/bin:/bin"})
    {
        environment.push_back("HOME=" + home_.root().string());
        environment.push_back("TERM=xterm");
        environment.push_back("PS1=$ ");
        shell_ = std::make_unique<PtyShell>(std::vector<std::string>{"/bin/bash", "--norc", "--noprofile", "-i"},
                                            std::move(environment), [this](std::string bytes) {
                                                std::shared_ptr<SessionTunnelBridge> bridge;
                                                {
                                                    std::lock_guard guard(lock_);
                                                    bridge = live_.lock();
                                                    shellOutput_ += bytes;
                                                }
                                                if (bridge)
                                                    bridge->receiveRemoteOutput(std::move(bytes));
                                            });
        // A tunnel starts on a shell at its prompt, as in a tab.
        ASSERT_TRUE(until(
            [&] {
                std::lock_guard guard(lock_);
                return shellOutput_.find("$ ") != std::string::npos;
            },
            60));
    }

    void feed(Message frame)
    {
        if (frame.token.empty())
            frame.token = token;
        bridge_->receiveRemoteOutput(*SessionTunnelFrameCodec::encode(frame));
    }
    bool until(const std::function<bool()>& condition, double seconds = 30)
    {
        return main_.runUntil(condition, seconds);
    }
    bool running() const { return status_ && status_->phase == SessionTunnelPhase::running; }
    // The first frame sent to the remote side that matches, waiting for it.
    std::optional<Message> sent(const std::string& type, std::optional<std::uint32_t> channel = std::nullopt,
                                double seconds = 30)
    {
        std::optional<Message> found;
        until(
            [&] {
                std::lock_guard guard(lock_);
                for (const auto& frame : sentFrames_)
                    if (frame.type == type && (!channel || frame.channel == channel)) {
                        found = frame;
                        return true;
                    }
                return false;
            },
            seconds);
        return found;
    }
    std::vector<Message> sentFrames()
    {
        std::lock_guard guard(lock_);
        return sentFrames_;
    }
    std::string sentBytes()
    {
        std::lock_guard guard(lock_);
        return sent_;
    }
    void runningWithoutBootstrap()
    {
        make(parameters());
        bridge_->start();
        feed({.type = "ready"});
        ASSERT_TRUE(until([&] { return running(); }));
    }
    static std::string helperBuild()
    {
        std::ifstream in(CORVANE_TUNNEL_HELPER, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TemporaryHome home_;
    LoopMainQueue main_;
    int localPort_ = unusedLoopbackPort();
    std::mutex lock_;
    std::string sent_;
    SessionTunnelFrameCodec::Decoder sentDecoder_;
    std::vector<Message> sentFrames_;
    std::string shellOutput_;
    std::optional<SessionTunnelStatus> status_;
    int finishes_ = 0;
    std::optional<std::string> finishedWith_;
    std::weak_ptr<SessionTunnelBridge> live_;
    std::shared_ptr<SessionTunnelBridge> bridge_;
    std::unique_ptr<PtyShell> shell_;
};

TEST_F(Bridge, tokensAreLettersAndDigitsOnly)
{
    for (const auto* bad : {"has-hyphen", "spa ce", "quote'", "\xc3\xa9t\xc3\xa9"}) {
        auto p = parameters();
        p.token = bad;
        EXPECT_THROW(make(std::move(p)), std::invalid_argument) << bad;
    }
    auto p = parameters();
    p.token = std::string(129, 'a');
    EXPECT_THROW(make(std::move(p)), std::invalid_argument);
    p = parameters();
    p.token = std::string(128, 'a');
    EXPECT_NO_THROW(make(std::move(p)));
    p = parameters();
    p.token.clear();
    make(std::move(p));
    EXPECT_EQ(bridge_->token().size(), 32u);
    EXPECT_TRUE(SessionTunnelBridge::isValidToken(bridge_->token()));
}

TEST_F(Bridge, withoutTheBootstrapNothingIsTypedAndReadyOpensTheLoopbackListener)
{
    make(parameters());
    bridge_->start();
    ASSERT_TRUE(until([&] { return status_.has_value(); }));
    EXPECT_EQ(status_->phase, SessionTunnelPhase::starting);
    EXPECT_EQ(connectLoopback(localPort_), -1) << "nothing listens before ready";
    feed({.token = "othertoken", .type = "ready"});
    feed({.version = 2, .type = "ready"});
    feed({.type = "ready"});
    ASSERT_TRUE(until([&] { return running(); }));
    EXPECT_TRUE(status_->startedAt);
    EXPECT_TRUE(sentBytes().empty());
    // Only the loopback address listens.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(static_cast<std::uint16_t>(localPort_));
    EXPECT_NE(::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0) << "the port is taken on every address";
    ::close(fd);
}

TEST_F(Bridge, channelsAreNumberedAndCountPayloadBytes)
{
    runningWithoutBootstrap();
    const int first = connectLoopback(localPort_);
    const int second = connectLoopback(localPort_);
    ASSERT_TRUE(sent("open", 1));
    ASSERT_TRUE(sent("open", 2));
    // 100 bytes from a local client are 100 uploaded bytes, not the 136 of their base64 text.
    const auto bytes = randomBytes(100, 5);
    ASSERT_TRUE(writeAll(first, bytes));
    const auto data = sent("data", 1);
    ASSERT_TRUE(data);
    EXPECT_EQ(base64Decode(*data->data), bytes);
    ASSERT_TRUE(until([&] { return status_->uploadedBytes == 100; }));
    // Bytes from the remote side reach the second client.
    feed({.type = "data", .channel = 2, .data = base64Encode("from the target")});
    EXPECT_EQ(readBytes(second, 15), "from the target");
    ASSERT_TRUE(until([&] { return status_->downloadedBytes == 15 && status_->clients.size() == 2; }));
    EXPECT_EQ(status_->clients[0].id, 1u);
    EXPECT_EQ(status_->clients[0].uploadedBytes, 100);
    EXPECT_EQ(status_->clients[1].downloadedBytes, 15);
    EXPECT_TRUE(status_->clients[0].endpoint.starts_with("127.0.0.1:"));
    // A local client that closes its side ends the channel with a close; numbers are not reused.
    ::close(first);
    ASSERT_TRUE(sent("close", 1));
    ASSERT_TRUE(until([&] { return status_->clients.size() == 1; }));
    const int third = connectLoopback(localPort_);
    ASSERT_TRUE(sent("open", 3));
    // Data that is not strict base64 is dropped and the channel stays open.
    feed({.type = "data", .channel = 3, .data = "bm90\nYmFzZTY0"});
    feed({.type = "data", .channel = 3, .data = "b2s="});
    EXPECT_EQ(readBytes(third, 2), "ok");
    // open_failed closes the local connection and sends nothing back; the tunnel, still
    // running, says why the client saw its connection close.
    feed({.type = "open_failed", .channel = 3, .message = "refused"});
    EXPECT_EQ(readBytes(third, 1, 10), "");
    ASSERT_TRUE(until([&] { return status_->clients.size() == 1; }));
    const auto frames = sentFrames();
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const Message& m) { return m.type == "close"; }), 1);
    ASSERT_TRUE(
        until([&] { return status_->errorMessage == "The remote side could not connect to 127.0.0.1:7: refused"; }));
    EXPECT_EQ(status_->phase, SessionTunnelPhase::running);
    // Without a message (the helper build's), and for a channel long gone: nothing new.
    const int fourth = connectLoopback(localPort_);
    ASSERT_TRUE(sent("open", 4));
    feed({.type = "open_failed", .channel = 4});
    EXPECT_EQ(readBytes(fourth, 1, 10), "");
    ASSERT_TRUE(until([&] { return status_->errorMessage == "The remote side could not connect to 127.0.0.1:7."; }));
    feed({.type = "open_failed", .channel = 3, .message = "stale"});
    // A connection that gets through clears it.
    feed({.type = "opened", .channel = 2});
    ASSERT_TRUE(until([&] { return !status_->errorMessage.has_value(); }));
    EXPECT_EQ(status_->phase, SessionTunnelPhase::running);
    ::close(second);
    ::close(third);
    ::close(fourth);
}

TEST_F(Bridge, aRemoteCloseWaitsForPendingWritesAndTooManyCloseTheChannel)
{
    runningWithoutBootstrap();
    // A local client that does not read, with small socket buffers, keeps writes pending.
    const auto slowClient = [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(localPort_));
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    };
    const int patient = slowClient();
    ASSERT_TRUE(sent("open", 1));
    const auto payload = randomBytes(2 << 20, 6);
    for (std::size_t at = 0; at < payload.size(); at += 12288)
        feed({.type = "data", .channel = 1, .data = base64Encode(std::string_view(payload).substr(at, 12288))});
    feed({.type = "close", .channel = 1});
    ASSERT_TRUE(until([&] { return status_->downloadedBytes == static_cast<std::int64_t>(payload.size()); }));
    // Reading now gets every byte, the ones still waiting at the close too, then the end.
    EXPECT_EQ(readBytes(patient, payload.size()), payload);
    EXPECT_EQ(readBytes(patient, 1, 10), "");
    ASSERT_TRUE(until([&] { return status_->clients.empty(); }));
    EXPECT_FALSE(sent("close", 1, 0.2)) << "a remote close is not answered";
    ::close(patient);

    // Past 4 MiB waiting for a client that never reads, its channel closes with a message.
    const int stuck = slowClient();
    ASSERT_TRUE(sent("open", 2));
    const auto block = base64Encode(randomBytes(12288, 7));
    for (int i = 0; i < 1000; ++i)
        feed({.type = "data", .channel = 2, .data = block});
    const auto closed = sent("close", 2);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->message, "channel closed: more than 4194304 bytes waiting for the local connection");
    ASSERT_TRUE(until([&] { return status_->clients.empty(); }));
    ::close(stuck);
}

TEST_F(Bridge, stopClosesEveryChannelBeforeTheShutdownAndEndsWithoutAnswer)
{
    runningWithoutBootstrap();
    const int a = connectLoopback(localPort_);
    const int b = connectLoopback(localPort_);
    ASSERT_TRUE(sent("open", 2));
    bridge_->stop();
    ASSERT_TRUE(sent("shutdown"));
    // The status reaches this thread on its own turn of the loop.
    EXPECT_TRUE(until([&] { return status_->phase == SessionTunnelPhase::stopping; }));
    auto frames = sentFrames();
    std::vector<std::string> order;
    for (const auto& frame : frames)
        if (frame.type != "open")
            order.push_back(frame.type + (frame.channel ? std::to_string(*frame.channel) : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"close1", "close2", "shutdown"}));
    EXPECT_EQ(connectLoopback(localPort_), -1);
    // Nothing answers: the bridge ends cleanly after its wait.
    ASSERT_TRUE(until([&] { return finishes_ == 1; }, 20));
    EXPECT_FALSE(finishedWith_);
    bridge_->stop();
    feed({.type = "error", .message = "late"});
    EXPECT_FALSE(until([&] { return finishes_ > 1; }, 0.3));
    ::close(a);
    ::close(b);
}

TEST_F(Bridge, aStopAndFinishNowHandsOverItsLastFramesBeforeItReturnsAndShutsDownOnce)
{
    // Running: each channel's close and the shutdown are all sent when it returns.
    runningWithoutBootstrap();
    const int a = connectLoopback(localPort_);
    ASSERT_TRUE(sent("open", 1));
    bridge_->stopAndFinishNow(10);
    const auto types = [&] {
        std::vector<std::string> order;
        for (const auto& frame : sentFrames())
            if (frame.type != "open")
                order.push_back(frame.type + (frame.channel ? std::to_string(*frame.channel) : ""));
        return order;
    };
    EXPECT_EQ(types(), (std::vector<std::string>{"close1", "shutdown"}));
    ASSERT_TRUE(until([&] { return finishes_ == 1; }));
    EXPECT_FALSE(finishedWith_);
    EXPECT_EQ(connectLoopback(localPort_), -1);
    ::close(a);

    // A stop asked for just before: its shutdown is the only one.
    {
        std::lock_guard guard(lock_);
        sentFrames_.clear();
    }
    runningWithoutBootstrap();
    bridge_->stop();
    bridge_->stopAndFinishNow(10);
    EXPECT_EQ(types(), (std::vector<std::string>{"shutdown"}));
    ASSERT_TRUE(until([&] { return finishes_ == 2; }));
    EXPECT_FALSE(until([&] { return finishes_ > 2; }, 0.3));
}

TEST_F(Bridge, endFramesDependOnTheRemoteRelay)
{
    struct Case {
        bool helperBuild;
        std::vector<Message> frames;
        std::optional<std::string> expected;
    };
    const auto remoteHelper = L10n::string("session_tunnel.error.remote_helper");
    // A tunnel the frames did not end is ended by a last "error" frame.
    const std::string stillRunning = "still running";
    const std::vector<Case> cases{
        {true, {{.type = "stopped"}}, stillRunning},
        {true, {{.type = "stopped"}, {.type = "shell_ready", .data = "0"}}, std::nullopt},
        {true, {{.type = "shell_ready", .data = "1"}}, remoteHelper},
        {true, {{.type = "shell_ready"}}, remoteHelper},
        {false, {{.type = "shell_ready", .data = "0"}}, stillRunning},
        {false, {{.type = "stopped"}}, std::nullopt},
        {false, {{.type = "error", .message = "it broke"}}, "it broke"},
        {true, {{.type = "error"}}, remoteHelper},
    };
    for (const auto& c : cases) {
        finishes_ = 0;
        auto p = parameters();
        p.bundledHelperArtifact = [&c](SessionTunnelHelperPlatform) {
            return c.helperBuild ? std::optional(Artifact{"#!/bin/sh\n", false}) : std::nullopt;
        };
        make(std::move(p));
        bridge_->start();
        feed({.type = "platform", .data = "Linux|x86_64"});
        for (const auto& frame : c.frames)
            feed(frame);
        feed({.type = "pong"});
        feed({.type = "error", .message = stillRunning});
        ASSERT_TRUE(until([&] { return finishes_ > 0; }));
        EXPECT_EQ(finishedWith_, c.expected) << c.frames.front().type;
        until([&] { return finishes_ > 1; }, 0.2);
        EXPECT_EQ(finishes_, 1);
    }
}

TEST_F(Bridge, thePlatformPicksTheLoaderOnceAndThePayloadGoesOnce)
{
    auto p = parameters();
    p.bundledHelperArtifact = [](SessionTunnelHelperPlatform platform) {
        return platform == SessionTunnelHelperPlatform::linuxAMD64 ? std::optional(Artifact{"program", false})
                                                                   : std::nullopt;
    };
    make(std::move(p));
    bridge_->start();
    feed({.type = "platform", .data = "Linux|x86_64"});
    feed({.type = "platform", .data = "Linux|aarch64"});
    feed({.type = "loader_ready"});
    feed({.type = "loader_ready"});
    const auto upload = SessionTunnelBundledHelper::uploadBytes("program");
    ASSERT_TRUE(until([&] { return sentBytes().find(upload) != std::string::npos; }));
    EXPECT_FALSE(until([&] { return sentBytes().rfind(upload) != sentBytes().find(upload); }, 0.3));
    const auto bytes = sentBytes();
    EXPECT_TRUE(bytes.starts_with(" /bin/sh -c 'umask 077;")) << bytes;
    EXPECT_NE(bytes.find("head -c " + std::to_string(upload.size()) + "|"), std::string::npos);
    EXPECT_EQ(bytes.find("python3"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with("\r" + upload)) << "the payload once, right after the loader";

    // No build for the platform: the python3 bootstrap, then the relay payload.
    {
        std::lock_guard guard(lock_);
        sent_.clear();
    }
    make(parameters());
    bridge_->start();
    feed({.type = "platform", .data = "Linux|aarch64"});
    feed({.type = "loader_ready"});
    ASSERT_TRUE(until([&] { return sentBytes().ends_with(SessionTunnelRemoteHelper::pythonPayload()); }));
    EXPECT_TRUE(sentBytes().starts_with(SessionTunnelRemoteHelper::pythonBootstrapBytes("127.0.0.1", 7, token)));
}

TEST_F(Bridge, theMissingPythonMarkerIsFoundInAnyBytes)
{
    const std::string marker(SessionTunnelRemoteHelper::missingPythonMarker);
    struct Case {
        std::vector<std::string> chunks;
        bool found;
    };
    const std::vector<Case> cases{
        {{"\r\n" + marker.substr(0, 20), marker.substr(20) + token + "\r\n"}, true},
        {{"\xff\xfe broken \xc3 bytes " + marker + token + "\r\n"}, true},
        {{marker + "othertoken\r\n"}, false},
        {{marker + "\r\n" + token + "\r\n"}, false},
    };
    const auto unavailable = L10n::string("session_tunnel.error.helper_unavailable");
    for (const auto& c : cases) {
        finishes_ = 0;
        make(parameters());
        bridge_->start();
        for (const auto& chunk : c.chunks)
            bridge_->receiveRemoteOutput(chunk);
        feed({.type = "error", .message = "no marker"});
        ASSERT_TRUE(until([&] { return finishes_ > 0; }));
        EXPECT_EQ(finishedWith_, c.found ? unavailable : "no marker");
    }
}

TEST_F(Bridge, theProbeFollowsTheInterruptUnlessTheBridgeEndedMeanwhile)
{
    make(parameters(7, true));
    bridge_->start();
    EXPECT_TRUE(sentBytes().starts_with("\x03\r"));
    ASSERT_TRUE(until([&] { return sentBytes().size() > 2; }));
    EXPECT_EQ(sentBytes(), "\x03\r" + SessionTunnelRemoteHelper::platformProbeBytes(token));

    {
        std::lock_guard guard(lock_);
        sent_.clear();
    }
    make(parameters(7, true));
    bridge_->start();
    feed({.type = "error", .message = "gone"});
    ASSERT_TRUE(until([&] { return finishes_ == 1; }));
    // Past the probe's time, nothing more was typed.
    EXPECT_FALSE(until([&] { return sentBytes().size() > 2; }, 2 * SessionTunnelBridge::probeDelay + 0.3));
}

TEST_F(Bridge, aPortInUseEndsTheTunnelWithTheListenerError)
{
    EchoServer holder;
    localPort_ = holder.port();
    make(parameters());
    bridge_->start();
    feed({.type = "ready"});
    ASSERT_TRUE(until([&] { return finishes_ == 1; }));
    ASSERT_TRUE(finishedWith_);
    EXPECT_EQ(*finishedWith_,
              L10n::format("session_tunnel.error.local_listener", {std::string(std::strerror(EADDRINUSE))}));
    // The same answer before a tunnel starts, for a port held and for one out of range; a
    // free port stays free after the look.
    EXPECT_EQ(SessionTunnelBridge::localPortProblem(holder.port()), *finishedWith_);
    EXPECT_EQ(SessionTunnelBridge::localPortProblem(0), L10n::string("session_tunnel.error.invalid_local_port"));
    const int free = unusedLoopbackPort();
    EXPECT_EQ(SessionTunnelBridge::localPortProblem(free), std::nullopt);
    EXPECT_EQ(SessionTunnelBridge::localPortProblem(free), std::nullopt);
}

TEST_F(Bridge, aPortAnEarlierTunnelClosedConnectionsOnOpensAgainAtOnce)
{
    runningWithoutBootstrap();
    // The bridge closes the connection first, so the port's side of it waits out TIME_WAIT.
    const int client = connectLoopback(localPort_);
    ASSERT_TRUE(sent("open", 1));
    feed({.type = "open_failed", .channel = 1});
    EXPECT_EQ(readBytes(client, 1, 10), "");
    ::close(client);
    bridge_->finish(std::nullopt);
    ASSERT_TRUE(until([&] { return finishes_ == 1; }));
    bridge_.reset();
    ASSERT_TRUE(until([&] { return connectLoopback(localPort_) < 0; }));

    EXPECT_EQ(SessionTunnelBridge::localPortProblem(localPort_), std::nullopt);
    status_.reset();
    runningWithoutBootstrap();
    EXPECT_EQ(finishes_, 1) << finishedWith_.value_or("");
}

// Whole tunnels through bash on a terminal: 8 channels at once to an echo server, then a stop.
class BridgeThroughShell : public Bridge, public ::testing::WithParamInterface<std::string> {};

TEST_P(BridgeThroughShell, relaysEightChannelsAndGivesTheShellBack)
{
    const auto relay = GetParam();
    EchoServer echo;
    auto p = parameters(echo.port(), true);
    p.bundledHelperArtifact = [relay](SessionTunnelHelperPlatform platform) -> std::optional<Artifact> {
        if (platform != SessionTunnelHelperPlatform::linuxAMD64 || relay == "python")
            return std::nullopt;
        return Artifact{helperBuild(), false};
    };
    make(std::move(p));
    startShell();
    bridge_->start();
    ASSERT_TRUE(until([&] { return running(); }, 60)) << shellOutput_;

    std::vector<std::string> payloads, echoed(8);
    std::vector<std::thread> clients;
    for (unsigned i = 0; i < 8; ++i)
        payloads.push_back(randomBytes(1 << 20, 100 + i));
    for (unsigned i = 0; i < 8; ++i)
        clients.emplace_back([&, i] { echoed[i] = echoThrough(localPort_, payloads[i]); });
    for (auto& client : clients)
        client.join();
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_TRUE(echoed[i] == payloads[i]) << "channel " << i << ": " << echoed[i].size() << " bytes";
    ASSERT_TRUE(until([&] { return status_->downloadedBytes == 8 << 20; }));
    EXPECT_EQ(status_->uploadedBytes, 8 << 20);

    bridge_->stop();
    ASSERT_TRUE(until([&] { return finishes_ == 1; }, 20));
    EXPECT_FALSE(finishedWith_) << *finishedWith_;
    // The shell is back in its normal mode.
    shell_->write("echo back-$((40+2))\r");
    ASSERT_TRUE(until(
        [&] {
            std::lock_guard guard(lock_);
            return shellOutput_.find("back-42") != std::string::npos;
        },
        20))
        << shellOutput_;
    EXPECT_EQ(connectLoopback(localPort_), -1);
}

INSTANTIATE_TEST_SUITE_P(Relays, BridgeThroughShell, ::testing::Values("helper", "python"));

TEST_F(Bridge, withoutPython3TheTunnelFailsAtOnce)
{
    make(parameters(7, true));
    startShell({"PATH=/nowhere"});
    bridge_->start();
    ASSERT_TRUE(until([&] { return finishes_ == 1; }, 60)) << shellOutput_;
    EXPECT_EQ(finishedWith_, L10n::string("session_tunnel.error.helper_unavailable"));
}

} // namespace
