#include "tunnel-helper/TcpDial.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace corvane::tunnel {

namespace {

using Clock = std::chrono::steady_clock;

struct AddressList {
    addrinfo* list = nullptr;
    ~AddressList()
    {
        if (list != nullptr)
            freeaddrinfo(list);
    }
};

// A resolution that may outlive the dial that asked for it: the resolver cannot be interrupted.
struct Resolution {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int status = 0;
    AddressList addresses;
};

bool isNumericHost(const std::string& host)
{
    in6_addr v6{};
    in_addr v4{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

// getaddrinfo with a deadline: numeric hosts inline, names on a thread of their own.
int resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline, AddressList& out,
            std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const std::string service = std::to_string(port);
    if (isNumericHost(host)) {
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &out.list);
        if (status != 0)
            error = "lookup " + host + ": " + gai_strerror(status);
        return status;
    }
    auto state = std::make_shared<Resolution>();
    try {
        std::thread([state, host, service, hints] {
            addrinfo* list = nullptr;
            const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
            const std::lock_guard lock(state->mutex);
            state->status = status;
            state->addresses.list = list;
            state->finished = true;
            state->done.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        error = "lookup " + host + ": " + e.what();
        return EAI_SYSTEM;
    }
    std::unique_lock lock(state->mutex);
    if (!state->done.wait_until(lock, deadline, [&] { return state->finished; })) {
        error = "lookup " + host + ": i/o timeout";
        return EAI_AGAIN;
    }
    if (state->status != 0) {
        error = "lookup " + host + ": " + gai_strerror(state->status);
        return state->status;
    }
    std::swap(out.list, state->addresses.list);
    return 0;
}

// One non-blocking connect, waited on until `deadline`; the socket is made blocking again.
int connectOne(const addrinfo& address, Clock::time_point deadline, std::string& error)
{
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    int status = ::connect(fd, address.ai_addr, address.ai_addrlen);
    if (status != 0 && errno == EINPROGRESS) {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                error = "i/o timeout";
                ::close(fd);
                return -1;
            }
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
            if (ready < 0 && errno != EINTR) {
                error = std::strerror(errno);
                ::close(fd);
                return -1;
            }
            if (ready > 0)
                break;
        }
        int result = 0;
        socklen_t length = sizeof result;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0)
            result = errno;
        status = result == 0 ? 0 : -1;
        errno = result;
    }
    if (status != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int dialTcp(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout, std::string& error)
{
    const auto deadline = Clock::now() + timeout;
    AddressList addresses;
    if (resolve(host, port, deadline, addresses, error) != 0)
        return -1;
    std::size_t left = 0;
    for (const addrinfo* a = addresses.list; a != nullptr; a = a->ai_next)
        ++left;
    for (const addrinfo* a = addresses.list; a != nullptr; a = a->ai_next, --left) {
        // Later addresses keep a share of the time: each attempt gets an even part of what
        // remains, but at least two seconds when that much is left.
        const auto now = Clock::now();
        if (now >= deadline) {
            error = "i/o timeout";
            break;
        }
        const auto share = (deadline - now) / static_cast<long>(left);
        const auto attempt = std::min(deadline, now + std::max<Clock::duration>(share, std::chrono::seconds(2)));
        std::string cause;
        const int fd = connectOne(*a, attempt, cause);
        if (fd >= 0)
            return fd;
        error = "dial tcp: " + cause;
    }
    if (error.empty())
        error = "dial tcp: no address for " + host;
    return -1;
}

} // namespace corvane::tunnel
