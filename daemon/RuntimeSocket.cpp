/*
 * Sets up the daemon's listening Unix socket in a private folder and admits only clients of the
 * same user. The constructor works in a fixed order: check the folder, take the lock, remove a
 * leftover socket, publish a fresh capability file, then bind and listen. Holding the lock is what
 * entitles it to replace the other files, so the lock is kept until destruction. After that,
 * acceptClient hands out non-blocking connections and authorizes compares a presented capability
 * with the one generated at start.
 */
#include "daemon/RuntimeSocket.h"

#include "common/Crypto.h"
#include "common/Uuid.h"
#include "daemon/RuntimeFailure.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace corvane {
namespace {

constexpr std::size_t maximumSocketPathBytes = 99;
constexpr int listenBacklog = 16;

// mkdir -p with 0700 for every folder it makes; existing folders are left as they are.
void createDirectories(const std::string& path)
{
    // Searching from index 1 skips the leading slash: "/a/b" makes "/a", then the whole path on
    // the last round.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "mkdir");
        if (slash == std::string::npos)
            return;
    }
}

// 077 covers all group and other bits: mode 0700 passes, while 0750 leaves 050 and fails.
bool privateToUs(const struct stat& st) { return st.st_uid == getuid() && (st.st_mode & 077) == 0; }

void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

RuntimeSocket::RuntimeSocket(const std::string& root) : root_(root)
{
    // An embedded NUL would cut the path short at c_str(), so the system calls would act on a
    // different path from the one held here.
    if (root.empty() || root.front() != '/' || root.find('\0') != std::string::npos)
        fail(RuntimeFailure::invalidRequest);
    createDirectories(root);

    struct stat st {};
    // createDirectories accepts whatever already exists, so type, owner and mode are checked here.
    // lstat does not follow a link in the last path component.
    if (lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !privateToUs(st))
        fail(RuntimeFailure::invalidCapability);

    path_ = root + "/runtime.sock";
    // Keeps the path, with its final zero, inside sun_path for the copy below. "/runtime.sock"
    // takes 13 bytes, which leaves 86 for root.
    if (path_.size() > maximumSocketPathBytes)
        fail(RuntimeFailure::invalidRequest);

    const std::string lockPath = root + "/runtime.lock";
    // The 0600 applies only when the file is created, so an existing one is checked through the
    // open descriptor below.
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0)
        fail(RuntimeFailure::unavailable);
    struct stat lockStat {};
    if (fstat(lock, &lockStat) != 0 || !S_ISREG(lockStat.st_mode) || !privateToUs(lockStat)
        || flock(lock, LOCK_EX | LOCK_NB) != 0) {
        closeQuietly(lock);
        fail(RuntimeFailure::unavailable);
    }
    // The lock lasts as long as this descriptor stays open. The kernel drops it when the process
    // dies, so a crash leaves no stale lock behind.
    lockFD_ = lock;

    int listener = -1;
    // The destructor does not run when this constructor throws, so both descriptors have to be
    // closed by hand, the lock last.
    auto failAfterLock = [&](RuntimeFailure failure) {
        closeQuietly(listener);
        closeQuietly(lockFD_);
        fail(failure);
    };

    capability_ = Uuid::random().toString() + Uuid::random().toString();

    listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0)
        failAfterLock(RuntimeFailure::unavailable);
    try {
        nonblocking(listener);
    } catch (const RuntimeError& error) {
        failAfterLock(error.error);
    }

    // Only after the lock is ours, so a second daemon never touches a running one's socket. A
    // crashed daemon's socket goes before the new capability is written: a client never reaches
    // this daemon with the capability of the one before.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
        failAfterLock(RuntimeFailure::unavailable);

    const std::string temporary = root + "/capability-" + Uuid::random().toString();
    // Written under a temporary name and renamed when complete, so a reader of ui-capability never
    // finds half a value.
    int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        failAfterLock(RuntimeFailure::unavailable);
    std::size_t written = 0;
    while (written < capability_.size()) {
        const ssize_t n = ::write(file, capability_.data() + written, capability_.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved before close and unlink can overwrite errno. A write of 0 bytes sets no errno,
            // so EIO stands in for it.
            const int error = n < 0 ? errno : EIO;
            ::close(file);
            ::unlink(temporary.c_str());
            closeQuietly(listener);
            closeQuietly(lockFD_);
            throw std::system_error(error, std::generic_category(), "write capability");
        }
        written += static_cast<std::size_t>(n);
    }
    // close can still report a write error, so the file is published only after it succeeds.
    if (::close(file) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        closeQuietly(listener);
        closeQuietly(lockFD_);
        throw std::system_error(error, std::generic_category(), "close capability");
    }
    if (::rename(temporary.c_str(), (root + "/ui-capability").c_str()) != 0) {
        ::unlink(temporary.c_str());
        failAfterLock(RuntimeFailure::unavailable);
    }

    // The socket comes last: once it answers, the capability beside it is this daemon's.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed above, so the copied path ends in a zero byte.
    std::memcpy(address.sun_path, path_.data(), path_.size());
    // The mode is narrowed before listen, and until listen no client can connect.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(path_.c_str(), 0600) != 0 || ::listen(listener, listenBacklog) != 0)
        failAfterLock(RuntimeFailure::unavailable);
    fd_ = listener;
    // A spare descriptor for acceptClient to give up when the process runs out. If it cannot be
    // opened, the daemon works without it.
    reserveFD_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// The socket file goes while the lock is still held; otherwise a successor could have bound its
// own socket at this path, and that one would be removed.
RuntimeSocket::~RuntimeSocket()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    closeQuietly(lockFD_);
    closeQuietly(reserveFD_);
}

void RuntimeSocket::nonblocking(int fd)
{
    // Linux has no per-socket no-SIGPIPE option: every write to a client passes MSG_NOSIGNAL
    // and the daemon ignores SIGPIPE.
    const int fdFlags = fcntl(fd, F_GETFD);
    // Adds to the flags already set instead of replacing them. Close-on-exec keeps programs
    // started by the daemon from inheriting the descriptor.
    if (fdFlags < 0 || fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) != 0)
        fail(RuntimeFailure::unavailable);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        fail(RuntimeFailure::unavailable);
}

RuntimeSocket::Acceptance RuntimeSocket::acceptClient()
{
    Acceptance result;
    int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) {
        // Other failures, such as no client waiting, give back the untouched result.
        if (errno != EMFILE && errno != ENFILE)
            return result;
        result.outOfDescriptors = true;
        if (reserveFD_ >= 0) {
            // At the descriptor limit the waiting client would stay in the queue and keep the
            // socket readable, so a polling loop would spin. Giving up the spare makes room to
            // accept that client and close it at once.
            closeQuietly(reserveFD_);
            client = ::accept(fd_, nullptr, nullptr);
            if (client >= 0) {
                ::close(client);
                result.refused = true;
            }
            // Taken back for the next time; if this fails, -1 makes the next call skip the
            // refusal.
            reserveFD_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        return result;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's user id, so the client cannot choose it. A client of another
    // user is closed without an answer.
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer
        || peer.uid != getuid()) {
        ::close(client);
        return result;
    }
    try {
        nonblocking(client);
    } catch (const RuntimeError&) {
        ::close(client);
        return result;
    }
    result.fd = client;
    return result;
}

bool RuntimeSocket::authorizes(const std::optional<std::string>& capability) const
{
    // A missing capability or one of another length is refused here, so the comparison gets two
    // strings of equal size.
    if (!capability || capability->size() != capability_.size())
        return false;
    return constantTimeEquals(*capability, capability_);
}

} // namespace corvane
