#pragma once

// Real parts around a tunnel under test: a TCP echo server on 127.0.0.1 whose connections can be
// told to stop reading, blocking TCP clients, and an interactive shell on a pseudo-terminal.

#include "common/tests/LoopbackPort.h"
#include "common/tests/RandomBytes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

inline bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Echoes every connection, one thread each. `stallAfter` makes the n-th connection (from 0) stop
// reading once it has echoed that many bytes.
class EchoServer {
public:
    explicit EchoServer(std::optional<std::pair<int, std::size_t>> stallAfter = std::nullopt) : stallAfter_(stallAfter)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 64) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("echo server");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~EchoServer()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        std::lock_guard guard(lock_);
        for (const int fd : connections_)
            ::shutdown(fd, SHUT_RDWR);
        for (auto& worker : workers_)
            worker.detach();
    }
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] int accepted() const
    {
        std::lock_guard guard(lock_);
        return static_cast<int>(connections_.size());
    }
    [[nodiscard]] bool stalled() const { return stalled_; }

private:
    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stopping_)
                    return;
                continue;
            }
            std::lock_guard guard(lock_);
            const int index = static_cast<int>(connections_.size());
            connections_.push_back(fd);
            workers_.emplace_back([this, fd, index] { echo(fd, index); });
        }
    }
    void echo(int fd, int index)
    {
        char buffer[65536];
        std::size_t echoed = 0;
        for (;;) {
            if (stallAfter_ && stallAfter_->first == index && echoed >= stallAfter_->second) {
                stalled_ = true;
                return; // reads nothing more; the socket stays open
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            if (!writeAll(fd, std::string_view(buffer, static_cast<std::size_t>(n))))
                break;
            echoed += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_RDWR);
    }

    std::optional<std::pair<int, std::size_t>> stallAfter_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stalled_{false};
    std::thread acceptor_;
    mutable std::mutex lock_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
};

// A blocking TCP connection to 127.0.0.1; -1 when refused.
inline int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until `count` bytes came, the stream ended or `seconds` passed.
inline std::string readBytes(int fd, std::size_t count, double seconds = 60)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buffer[65536];
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Sends `payload` on a new connection while reading its echo; the bytes that came back.
inline std::string echoThrough(int port, const std::string& payload, double seconds = 120)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return {};
    std::thread writer([fd, &payload] { (void)writeAll(fd, payload); });
    auto echoed = readBytes(fd, payload.size(), seconds);
    ::shutdown(fd, SHUT_RDWR);
    writer.join();
    ::close(fd);
    return echoed;
}

// An interactive shell on a pseudo-terminal; its output goes to `onOutput` from a reader thread.
class PtyShell {
public:
    PtyShell(std::vector<std::string> argv, std::vector<std::string> environment,
             std::function<void(std::string)> onOutput)
        : onOutput_(std::move(onOutput))
    {
        winsize size{.ws_row = 24, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0)
            throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            std::vector<char*> env;
            for (auto& e : environment)
                env.push_back(e.data());
            env.push_back(nullptr);
            ::execve(args[0], args.data(), env.data());
            ::_exit(127);
        }
        reader_ = std::thread([this] {
            char buffer[65536];
            while (!stopping_) {
                pollfd entry{master_, POLLIN, 0};
                if (::poll(&entry, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return;
                onOutput_(std::string(buffer, static_cast<std::size_t>(n)));
            }
        });
    }
    ~PtyShell()
    {
        stopping_ = true;
        reader_.join();
        ::kill(-pid_, SIGKILL); // the shell's session, with whatever it started
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(master_);
    }
    PtyShell(const PtyShell&) = delete;
    PtyShell& operator=(const PtyShell&) = delete;

    // Writes to the terminal as the keyboard would; safe from any thread.
    void write(std::string_view bytes)
    {
        std::lock_guard guard(writeLock_);
        while (!bytes.empty()) {
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    [[nodiscard]] pid_t pid() const { return pid_; }

private:
    std::function<void(std::string)> onOutput_;
    int master_ = -1;
    pid_t pid_ = -1;
    std::mutex writeLock_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

} // namespace corvane::testing
