// The relay script under a real python3, its standard input and output on pipes, relaying to a
// real echo server.

#include "app/features/tunnel/SessionTunnelFrameCodec.h"
#include "app/features/tunnel/SessionTunnelScripts.h"
#include "app/features/tunnel/tests/TunnelTestSupport.h"
#include "common/Base64.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <spawn.h>

extern char** environ;

using namespace corvane;
using namespace corvane::testing;
using Message = SessionTunnelProtocolMessage;

namespace {

const std::string token = "relaytoken42";

class RelayScript : public ::testing::Test {
protected:
    void start(int port, const std::string& host = "127.0.0.1")
    {
        const auto script = home_.root() / "relay.py";
        std::ofstream(script) << SessionTunnelScripts::relay();
        int in[2], out[2];
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> argv{"/usr/bin/python3", script.string(), host, std::to_string(port), token};
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        reader_ = std::thread([this] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(output_, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                std::lock_guard guard(lock_);
                for (auto& frame : decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n))))
                    frames_.push_back(std::move(frame));
                changed_.notify_all();
            }
        });
    }
    void TearDown() override
    {
        if (input_ >= 0)
            ::close(input_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable())
            reader_.join();
        if (output_ >= 0)
            ::close(output_);
    }

    void send(const std::string& line)
    {
        ASSERT_TRUE([&] {
            std::string_view rest = line;
            while (!rest.empty()) {
                const ssize_t n = ::write(input_, rest.data(), rest.size());
                if (n <= 0)
                    return false;
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
            return true;
        }());
    }
    void send(Message frame)
    {
        if (frame.token.empty())
            frame.token = token;
        send(*SessionTunnelFrameCodec::encode(frame));
    }
    void sendData(std::uint32_t channel, std::string_view bytes)
    {
        std::string line;
        SessionTunnelFrameCodec::appendDataFrame(line, token, channel, bytes);
        send(line);
    }

    // Waits for a frame matching `match` among those not yet taken, and takes it.
    std::optional<Message> next(const std::function<bool(const Message&)>& match, double seconds = 30)
    {
        std::unique_lock lock(lock_);
        std::optional<Message> found;
        changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            for (auto it = frames_.begin(); it != frames_.end(); ++it) {
                if (match(*it)) {
                    found = *it;
                    frames_.erase(it);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::optional<Message> next(const std::string& type, std::optional<std::uint32_t> channel = std::nullopt)
    {
        return next([&](const Message& m) { return m.type == type && (!channel || m.channel == channel); });
    }
    // The payload of every "data" frame of the channel taken so far, until `count` bytes came.
    std::string received(std::uint32_t channel, std::size_t count, double seconds = 60)
    {
        std::string bytes;
        while (bytes.size() < count) {
            const auto frame = next([&](const Message& m) { return m.type == "data" && m.channel == channel; },
                                    seconds);
            if (!frame)
                break;
            bytes += base64Decode(*frame->data).value_or("?");
        }
        return bytes;
    }
    int exitStatus()
    {
        ::close(input_);
        input_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TemporaryHome home_;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable changed_;
    SessionTunnelFrameCodec::Decoder decoder_;
    std::vector<Message> frames_;
};

TEST_F(RelayScript, relaysChannelsAndSkipsWhatIsNotItsFrame)
{
    EchoServer echo;
    start(echo.port());
    ASSERT_TRUE(next("ready"));
    send("plain text between frames\n");
    send(Message{.version = 2, .type = "ping"});
    send(Message{.token = "othertoken", .type = "ping"});
    send(Message{.type = "ping"});
    ASSERT_TRUE(next("pong"));
    // Data for a channel never opened goes nowhere.
    sendData(9, "lost");
    send(Message{.type = "open", .channel = 1});
    ASSERT_TRUE(next("opened", 1));
    const auto payload = randomBytes(200000, 1);
    for (std::size_t at = 0; at < payload.size(); at += 12288)
        sendData(1, std::string_view(payload).substr(at, 12288));
    EXPECT_EQ(received(1, payload.size()), payload);
    EXPECT_EQ(echo.accepted(), 1);

    // A second open of the open channel is refused: no second connection, the first still works.
    send(Message{.type = "open", .channel = 1});
    sendData(1, "still here");
    EXPECT_EQ(received(1, 10), "still here");
    EXPECT_EQ(echo.accepted(), 1);
    EXPECT_FALSE(next([](const Message& m) { return m.type == "opened" || m.channel == 9u; }, 0.5));

    // The application's close is not answered, but the channel's pump still ends with one close.
    send(Message{.type = "close", .channel = 1});
    const auto closed = next("close", 1);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->message);

    send(Message{.type = "shutdown"});
    ASSERT_TRUE(next("stopped"));
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(RelayScript, failuresCarryTheirErrorText)
{
    const int refused = unusedLoopbackPort();
    start(refused);
    ASSERT_TRUE(next("ready"));
    send(Message{.type = "open", .channel = 3});
    const auto failed = next("open_failed", 3);
    ASSERT_TRUE(failed);
    ASSERT_TRUE(failed->message);
    EXPECT_NE(failed->message->find("refused"), std::string::npos) << *failed->message;
    // End of input ends the run like a shutdown.
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_TRUE(next("stopped"));
}

TEST_F(RelayScript, aTargetThatStopsReadingLosesOnlyItsOwnChannel)
{
    // The first connection stops reading after 64 KiB; the second keeps echoing.
    EchoServer echo(std::pair{0, std::size_t{65536}});
    start(echo.port());
    ASSERT_TRUE(next("ready"));
    send(Message{.type = "open", .channel = 1});
    ASSERT_TRUE(next("opened", 1));
    send(Message{.type = "open", .channel = 2});
    ASSERT_TRUE(next("opened", 2));
    const auto block = randomBytes(12288, 2);
    // Far more than the stalled target and the relay's queue take: its channel closes.
    std::optional<Message> limit;
    for (int i = 0; i < 6000 && !limit; ++i) {
        sendData(1, block);
        if (i % 64 == 0)
            limit = next([](const Message& m) { return m.type == "close" && m.channel == 1u && m.message; }, 0);
    }
    if (!limit)
        limit = next([](const Message& m) { return m.type == "close" && m.channel == 1u && m.message; });
    ASSERT_TRUE(limit);
    EXPECT_EQ(*limit->message, "channel closed: more than 4194304 bytes waiting for the target");
    // Meanwhile the other channel was never held up.
    const auto payload = randomBytes(500000, 3);
    for (std::size_t at = 0; at < payload.size(); at += 12288)
        sendData(2, std::string_view(payload).substr(at, 12288));
    EXPECT_EQ(received(2, payload.size()), payload);
}

} // namespace
