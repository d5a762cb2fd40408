#pragma once

// A TCP relay on a loopback port in front of another loopback port, for one test: it passes
// bytes both ways and, on request, drops every open connection with a reset, as a network
// failure would. New connections are relayed again afterwards.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::testing {

class LoopbackResetRelay {
public:
    explicit LoopbackResetRelay(int targetPort) : target_(targetPort)
    {
        // The close-on-exec flag keeps child processes started by the test from inheriting the
        // socket and holding connections open.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel pick a free port, which getsockname reads back below, so parallel
        // tests do not collide.
        sockaddr_in address = loopback(0);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 8) != 0)
            throw std::runtime_error("relay: cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Non-blocking, so a caller of reset() is never held up by a full pipe.
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("relay: pipe");
        // Started last, because run() uses the listener and the pipe at once.
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackResetRelay()
    {
        // Set before the byte is written, so the woken thread finds it true. Without the byte,
        // poll could sleep for up to another second. The descriptors are closed only after the
        // join, when nobody polls them any more.
        stop_ = true;
        (void)!::write(wake_[1], "q", 1);
        thread_.join();
        for (auto [a, b] : pairs_) {
            ::close(a);
            ::close(b);
        }
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    LoopbackResetRelay(const LoopbackResetRelay&) = delete;
    LoopbackResetRelay& operator=(const LoopbackResetRelay&) = delete;

    [[nodiscard]] int port() const { return port_; }
    // Counts the connections relayed since the start; a reset does not lower it.
    [[nodiscard]] int connections() const { return accepted_; }
    // Resets every open connection on the client's side.
    void reset() { (void)!::write(wake_[1], "r", 1); }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    void run()
    {
        while (!stop_) {
            // Rebuilt on each round in a fixed layout: listener, pipe, then two entries per pair.
            // Pair i sits at 2 + 2i and 3 + 2i, so pair 1 has entries 4 and 5.
            std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            for (auto [client, server] : pairs_) {
                fds.push_back({client, POLLIN, 0});
                fds.push_back({server, POLLIN, 0});
            }
            // A timeout or an interrupted call just leads back to the stop_ check.
            if (::poll(fds.data(), fds.size(), 1000) <= 0)
                continue;
            if (fds[1].revents) {
                char command[16];
                const auto n = ::read(wake_[0], command, sizeof command);
                for (ssize_t i = 0; i < n; ++i)
                    if (command[i] == 'r')
                        resetAll();
                // resetAll may have emptied pairs_, so the polled entries no longer match it and a
                // new round must begin.
                continue;
            }
            if (fds[0].revents & POLLIN)
                acceptOne();
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                const auto [client, server] = pairs_[i];
                const auto& c = fds[2 + 2 * i];
                const auto& s = fds[3 + 2 * i];
                if ((c.revents && !pass(client, server)) || (s.revents && !pass(server, client))) {
                    ::close(client);
                    ::close(server);
                    pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(i));
                    // Erasing shifts the later pairs away from their polled entries. Their pending
                    // data is not lost, as the next poll reports it again.
                    break;
                }
            }
        }
    }

    void acceptOne()
    {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(target_);
        // If the target refuses, the client is closed too and is not counted.
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        pairs_.emplace_back(client, server);
        // Raised only after the pair is stored, so a reset requested once a test sees the new
        // count includes that connection.
        ++accepted_;
    }

    static bool pass(int from, int to)
    {
        char buffer[16384];
        const auto n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        // A write may take only part of the data: of 10000 bytes, a first write of 4000 leaves
        // 6000 for the next turn.
        for (ssize_t done = 0; done < n;) {
            const auto w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w <= 0)
                return false;
            done += w;
        }
        return true;
    }

    void resetAll()
    {
        // Lingering switched on with a time of zero makes close send a reset instead of an orderly
        // end. Only the client's socket gets this; the target sees a normal close. The listener
        // stays open.
        for (auto [client, server] : pairs_) {
            linger hard{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(client);
            ::close(server);
        }
        pairs_.clear();
    }

    int target_;
    int listener_ = -1;
    int port_ = 0;
    // The relay thread polls and reads end 0, while other threads write to end 1.
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<std::pair<int, int>> pairs_;
    std::thread thread_;
};

} // namespace corvane::testing
