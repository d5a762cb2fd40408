#pragma once

#include "tunnel-helper/Arguments.h"
#include "tunnel-helper/Frame.h"
#include "tunnel-helper/TargetConnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::tunnel {

// The remote end of one session tunnel: frames in on one descriptor, frames out on another, one
// TCP connection to the fixed target per channel.
class TunnelHelper {
public:
    static constexpr auto kDialTimeout = std::chrono::seconds(10);
    // How long the end of a run waits for queued bytes to reach their targets before dropping them.
    static constexpr auto kDrainTimeout = std::chrono::seconds(10);
    static constexpr std::size_t kReadSize = 12288;

    TunnelHelper(Arguments target, int output);
    TunnelHelper(const TunnelHelper&) = delete;
    TunnelHelper& operator=(const TunnelHelper&) = delete;

    // Serves frames read from `input` until it ends or a "shutdown" frame; the error text when
    // reading the input or writing the first or last frame fails.
    [[nodiscard]] std::optional<std::string> run(int input);

private:
    using Channel = std::uint32_t;
    using Connection = std::shared_ptr<TargetConnection>;
    enum class Ending { drain, abort }; // write what is queued first, or drop it

    void handle(const Frame& frame);
    void open(Channel channel);
    void runChannel(Channel channel);
    [[nodiscard]] bool store(Channel channel, const Connection& connection);
    void startWriter(Channel channel, const Connection& connection);
    void pumpRemote(Channel channel, const Connection& connection);
    void write(Channel channel, std::string_view text);
    // Ends the channel's connection; `only` limits it to that connection, if it is still the channel's.
    void close(Channel channel, bool notify, Ending ending, const TargetConnection* only = nullptr);
    std::vector<Connection> closeAll();

    bool emit(std::string_view type, std::optional<Channel> channel = std::nullopt, std::string message = {},
              std::string* error = nullptr);
    bool emitLine(std::string_view line, std::string* error = nullptr);

    // Channel tasks and writers: counted so that "stopped" comes after the last of them.
    bool startTask(std::function<void()> body);
    void taskEnded();
    bool waitForTasks(std::optional<std::chrono::steady_clock::time_point> deadline);

    const std::string host_;
    const std::uint16_t port_;
    const std::string token_;
    const int output_;

    std::mutex writeMu_;

    std::mutex clientsMu_;
    std::unordered_map<Channel, Connection> clients_;
    std::unordered_map<Channel, ByteQueue> pendingWrites_;
    std::unordered_set<Channel> overflowed_; // closed for passing the queue limit; their data is dropped
    std::unordered_set<Connection> writing_; // every connection whose writer still runs

    std::mutex tasksMu_;
    std::condition_variable tasksDone_;
    std::size_t tasks_ = 0;

    std::atomic<bool> stopping_{false};
};

} // namespace corvane::tunnel
