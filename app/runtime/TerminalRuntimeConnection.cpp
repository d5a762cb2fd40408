/*
 * Opens a local stream socket to the daemon and exchanges framed requests and replies over it,
 * with a deadline for each exchange. The constructor connects, checks the peer, reads the
 * capability and says hello through the same send that later requests use. Requests pass through
 * frameOf and writeAll, replies through roundTrip, and both directions wait in waitReady, which
 * also notices cancellation. A mutex guards the descriptor and the cancelled flag; the reader has
 * no lock, so requests must not overlap.
 */
#include "app/runtime/TerminalRuntimeConnection.h"

#include "common/Date.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane {

namespace {

using Kind = TerminalRuntimeConnectionError::Kind;

constexpr std::size_t readChunk = 16384;
constexpr auto maximumResponse = static_cast<std::size_t>(TerminalRuntimeLimits::maximumResponseBytes);
constexpr int pollSliceMilliseconds = 250;

TerminalRuntimeConnectionError fromReader(const TerminalRuntimeResponseError& e)
{
    switch (e.failure) {
    case TerminalRuntimeResponseFailure::frameTooLarge: return Kind::frameTooLarge;
    case TerminalRuntimeResponseFailure::invalidResponse: return Kind::invalidResponse;
    case TerminalRuntimeResponseFailure::incompatibleProtocol: return Kind::incompatibleProtocol;
    case TerminalRuntimeResponseFailure::serviceChanged: return Kind::serviceChanged;
    case TerminalRuntimeResponseFailure::rejected: return TerminalRuntimeConnectionError::rejected(e.code);
    }
    return Kind::invalidResponse;
}

} // namespace

bool TerminalRuntimeConnection::isPrivateDirectory(const std::string& path)
{
    // lstat does not follow a link at the path, so a link to a directory fails S_ISDIR. Mode 0700
    // passes; 0750 leaves 050 under the 077 mask and fails.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string TerminalRuntimeConnection::readCapability(const std::string& root)
{
    const std::string path = root + "/ui-capability";
    // O_NONBLOCK keeps the open from hanging on a FIFO with no writer, and O_NOFOLLOW refuses a
    // link as the last part of the path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail(Kind::invalidCapability);
    struct stat st {};
    char buffer[capabilityBytes];
    ssize_t got = -1;
    // The checks use the open descriptor, so they hold for the very file that is read. If one
    // fails, `got` stays -1 and ends in the same error as a short read.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0
        && st.st_size == static_cast<off_t>(capabilityBytes))
        got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got != static_cast<ssize_t>(capabilityBytes))
        fail(Kind::invalidCapability);
    for (const char c : buffer) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == '-';
        if (!ok)
            fail(Kind::invalidCapability);
    }
    return std::string(buffer, sizeof buffer);
}

TerminalRuntimeConnection::TerminalRuntimeConnection(const std::string& root)
{
    if (!isPrivateDirectory(root))
        fail(Kind::invalidCapability);

    const std::string path = root + "/runtime.sock";
    sockaddr_un address{};
    // "/runtime.sock" adds 13 characters, so `root` may have at most 86. A zero byte inside would
    // cut the path short for the kernel.
    if (path.size() > 99 || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos)
        fail(Kind::unavailable);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        fail(Kind::unavailable);
    // No SIGPIPE: every write passes MSG_NOSIGNAL.
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Until descriptor_ is set the socket belongs to this function alone, so a failure has to
    // close it here.
    const auto closeAndFail = [fd](Kind kind) {
        ::close(fd);
        fail(kind);
    };
    // A local socket whose listener's backlog is full answers EAGAIN without connecting:
    // on Linux that is the pending connect, so it is tried again until the same deadline.
    const double connectDeadline = monotonicSeconds() + 1.0;
    int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EAGAIN) {
        if (monotonicSeconds() >= connectDeadline)
            closeAndFail(Kind::timedOut);
        ::usleep(5000);
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    if (connected != 0) {
        if (errno != EINPROGRESS)
            closeAndFail(Kind::unavailable);
        pollfd p{fd, POLLOUT, 0};
        int ready = -1;
        do
            ready = ::poll(&p, 1, 1000);
        while (ready < 0 && errno == EINTR);
        if (ready == 0)
            closeAndFail(Kind::timedOut);
        int error = 0;
        socklen_t length = sizeof error;
        // Writable only means the connect has ended; SO_ERROR tells whether it succeeded.
        if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            closeAndFail(Kind::unavailable);
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
        closeAndFail(Kind::invalidCapability);
    descriptor_ = fd;
    try {
        // Read once connected: a daemon writes its capability before its socket answers, so the
        // file is the listener's own. Read before, it could be the one of a daemon that died while
        // another was starting.
        capability_ = readCapability(root);
        (void)send(TerminalRuntimeRequest(TerminalRuntimeAction::hello));
    } catch (...) {
        // A constructor that throws runs no destructor, so the socket is closed here.
        close();
        throw;
    }
}

TerminalRuntimeConnection::~TerminalRuntimeConnection() { close(); }

bool TerminalRuntimeConnection::cancelled()
{
    std::lock_guard guard(stateLock_);
    return wasCancelled_;
}

// Shuts the socket down but leaves the descriptor open: a poll on it wakes at once, and its number
// cannot go to another file meanwhile. The flag is not reset, so a cancelled connection stays
// cancelled.
void TerminalRuntimeConnection::cancel()
{
    std::lock_guard guard(stateLock_);
    wasCancelled_ = true;
    if (descriptor_ >= 0)
        ::shutdown(descriptor_, SHUT_RDWR);
}

void TerminalRuntimeConnection::close()
{
    std::lock_guard guard(stateLock_);
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

// Waits in slices of at most 250 ms and looks at the flag and the descriptor again between them.
// With 1.2 s left it polls for 250 ms, with 0.1 s left for about 100 ms.
int TerminalRuntimeConnection::waitReady(short events, double deadline)
{
    for (;;) {
        int fd = -1;
        {
            std::lock_guard guard(stateLock_);
            if (wasCancelled_)
                fail(Kind::cancelled);
            fd = descriptor_;
        }
        if (fd < 0)
            fail(Kind::unavailable);
        const double remaining = deadline - monotonicSeconds();
        if (remaining <= 0)
            fail(Kind::timedOut);
        const int slice = std::min(pollSliceMilliseconds, static_cast<int>(remaining * 1000));
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, slice);
        // Saved because cancelled() takes a lock and may change errno.
        const int pollError = errno;
        if (cancelled())
            fail(Kind::cancelled);
        if (ready < 0) {
            if (pollError == EINTR)
                continue;
            fail(Kind::unavailable);
        }
        // Tested before the hang-up flags: a peer that answered and then closed reports both, and
        // its last bytes can still be read.
        if (ready > 0 && (p.revents & events))
            return fd;
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            fail(Kind::unavailable);
    }
}

void TerminalRuntimeConnection::writeAll(const std::string& frame, double deadline)
{
    std::size_t written = 0;
    while (written < frame.size()) {
        const int fd = waitReady(POLLOUT, deadline);
        const ssize_t n = ::send(fd, frame.data() + written, frame.size() - written, MSG_NOSIGNAL);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            fail(Kind::unavailable);
    }
}

// Writes the capability into the caller's request before encoding, replacing any value it had;
// hello goes without one. An encoding or size failure throws before a byte is written.
std::string TerminalRuntimeConnection::frameOf(TerminalRuntimeRequest& request)
{
    if (request.action == TerminalRuntimeAction::hello)
        request.capability.reset();
    else
        request.capability = capability_;
    std::string frame;
    try {
        frame = request.encodedFrame();
    } catch (const JsonEncodeError&) {
        fail(Kind::invalidResponse);
    }
    if (frame.size() > static_cast<std::size_t>(TerminalRuntimeLimits::maximumFrameBytes))
        fail(Kind::frameTooLarge);
    return frame;
}

TerminalRuntimeConnection::Answer TerminalRuntimeConnection::sendRefusable(TerminalRuntimeRequest request)
{
    const std::string frame = frameOf(request);
    const double deadline = monotonicSeconds() + TerminalRuntimeLimits::requestDeadline;
    try {
        writeAll(frame, deadline);
        try {
            return roundTrip(request.id, request.action, deadline);
        } catch (const TerminalRuntimeConnectionError& error) {
            // A refusal is a complete reply, so the connection can go on. Everything else is
            // rethrown into the outer handler, which closes.
            if (error.kind() != Kind::rejected)
                throw;
            return error;
        }
    } catch (...) {
        close();
        throw;
    }
}

TerminalRuntimeResponse TerminalRuntimeConnection::send(TerminalRuntimeRequest request)
{
    const std::string frame = frameOf(request);
    const double deadline = monotonicSeconds() + TerminalRuntimeLimits::requestDeadline;
    try {
        writeAll(frame, deadline);
        return roundTrip(request.id, request.action, deadline);
    } catch (...) {
        // After a failure the reply may still arrive and would be read when the next request waits
        // for its own, so the connection ends. Here that includes a refusal.
        close();
        throw;
    }
}

TerminalRuntimeResponse TerminalRuntimeConnection::receive(const Uuid& id, TerminalRuntimeAction action, double timeout)
{
    // NaN must stop here, since the test for remaining time would never be true for it. This
    // failure leaves the connection open, unlike a time-out below.
    if (!std::isfinite(timeout) || timeout < 0)
        fail(Kind::timedOut);
    const double deadline = monotonicSeconds() + std::min(timeout, maximumReceiveTimeout);
    try {
        return roundTrip(id, action, deadline);
    } catch (...) {
        close();
        throw;
    }
}

TerminalRuntimeResponse TerminalRuntimeConnection::roundTrip(const Uuid& id, TerminalRuntimeAction action,
                                                             double deadline)
{
    if (cancelled())
        fail(Kind::cancelled);
    for (;;) {
        try {
            // Looks at buffered bytes first, as one recv may have brought more than one frame.
            // With a timeout of 0 a reply already buffered can still be returned.
            if (auto response = reader_.next(id, action))
                return std::move(*response);
        } catch (const TerminalRuntimeResponseError& e) {
            throw fromReader(e);
        }
        const int fd = waitReady(POLLIN, deadline);
        char chunk[readChunk];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n == 0)
            fail(Kind::unavailable);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            fail(Kind::unavailable);
        }
        // Checked before the append, so the buffer never grows past the largest response plus one
        // chunk of 16384 bytes.
        if (reader_.bufferedBytes() + static_cast<std::size_t>(n) > maximumResponse + readChunk)
            fail(Kind::frameTooLarge);
        reader_.append(std::string_view(chunk, static_cast<std::size_t>(n)));
        if (cancelled())
            fail(Kind::cancelled);
    }
}

} // namespace corvane
