#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::testing {

// Whether something accepts connections on the port of 127.0.0.1 now.
inline bool loopbackPortAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// A socket bound to the port of 127.0.0.1 as a server binds it (0: a port the kernel picks);
// -1 when the port is held.
inline int boundLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// A loopback port nobody holds, kept from the kernel's other picks for a minute: a port the
// kernel handed out once is handed out again to the next outgoing connection or port-0 bind on a
// busy machine before the test binds it. A closed accepted connection leaves the port in
// TIME_WAIT, which neither of those takes; a listener with SO_REUSEADDR (sshd, ssh -L, the tunnel)
// still binds it.
inline int unusedLoopbackPort()
{
    const auto fail = [](std::initializer_list<int> fds) -> int {
        for (const int fd : fds)
            if (fd >= 0)
                ::close(fd);
        throw std::runtime_error("no free port");
    };
    const int listener = boundLoopback(0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (listener < 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::listen(listener, 1) != 0)
        return fail({listener});
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail({listener, client});
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0)
        return fail({listener, client});
    // The side holding the port closes first, so that it is the one left in TIME_WAIT.
    ::close(accepted);
    ::close(client);
    ::close(listener);
    return ntohs(address.sin_port);
}

} // namespace corvane::testing
