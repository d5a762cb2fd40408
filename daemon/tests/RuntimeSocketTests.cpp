/*
 * Exercises the daemon's listening socket in a real temporary directory: what a start leaves on
 * disk, which roots it refuses, which capabilities and peers it admits, and what happens when
 * descriptors run out. TestRoot is declared before RuntimeSocket, so the socket object goes away
 * before its directory does. connectTo and acceptWithin can play both ends of a connection in one
 * thread, because a Unix stream connect completes once it is queued, before it is accepted.
 */
#include "daemon/RuntimeFailure.h"
#include "daemon/RuntimeSocket.h"
#include "daemon/tests/TestRoot.h"

#include "common/PrivateFiles.h"

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using corvane::RuntimeError;
using corvane::RuntimeFailure;
using corvane::RuntimeSocket;
using corvane::testing::TestRoot;

namespace {

// The socket object is destroyed at the end of the try block, so nullopt stands for a full start
// and stop. Exceptions other than RuntimeError pass through and fail the test.
std::optional<RuntimeFailure> failureOf(const std::string& root)
{
    try {
        RuntimeSocket socket(root);
    } catch (const RuntimeError& error) {
        return error.error;
    }
    return std::nullopt;
}

std::string readAll(const std::string& path)
{
    std::string out;
    (void)corvane::readFileBounded(path, 4096, out);
    return out;
}

// Returns a descriptor the caller must close, or -1. snprintf cuts a path too long for sun_path
// but still ends it with a null byte.
int connectTo(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits at most 200 rounds of 20 ms, about four seconds. It calls acceptClient once, at the first
// readiness, so nullopt means either that nothing arrived or that the connection was refused.
std::optional<int> acceptWithin(RuntimeSocket& socket)
{
    for (int i = 0; i < 200; ++i) {
        pollfd p{socket.fd(), POLLIN, 0};
        if (poll(&p, 1, 20) > 0)
            return socket.acceptClient().fd;
    }
    return std::nullopt;
}

// lstat judges a symbolic link itself, not its target. If it fails, the zeroed st gives mode 0,
// which no caller expects, so a missing file fails the check.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode;
}

} // namespace

TEST(RuntimeSocket, startPublishesAPrivateSocketAndAFreshCapability)
{
    TestRoot root;
    std::string first;
    {
        RuntimeSocket socket(root.path() + "/nested/Runtime");
        const std::string dir = root.path() + "/nested/Runtime";
        EXPECT_EQ(modeOf(root.path() + "/nested") & 0777, 0700u);
        EXPECT_TRUE(S_ISSOCK(modeOf(dir + "/runtime.sock")));
        EXPECT_EQ(modeOf(dir + "/runtime.sock") & 0777, 0600u);
        EXPECT_EQ(modeOf(dir + "/runtime.lock") & 0777, 0600u);
        EXPECT_EQ(modeOf(dir + "/ui-capability") & 0777, 0600u);

        first = readAll(dir + "/ui-capability");
        EXPECT_EQ(first, socket.capability());
        ASSERT_EQ(first.size(), 72u);
        for (std::size_t i = 0; i < first.size(); ++i) {
            // The capability has the shape of two 36-character UUIDs joined without a separator:
            // hyphens fall at 8, 13, 18 and 23, then at 36 + 8 = 44, 49, 54 and 59. The other
            // characters must be upper-case hex digits.
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23 || i == 44 || i == 49 || i == 54 || i == 59;
            const char c = first[i];
            EXPECT_TRUE(hyphen ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) << i;
        }
    }
    const std::string dir = root.path() + "/nested/Runtime";
    // Of the three files, a stopping daemon removes just the socket; the capability and the lock
    // stay for the next start.
    EXPECT_FALSE(std::filesystem::exists(dir + "/runtime.sock"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/ui-capability"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/runtime.lock"));

    RuntimeSocket again(dir);
    EXPECT_NE(again.capability(), first);
}

TEST(RuntimeSocket, secondInstanceOnTheSameRootIsRefusedAndTouchesNothing)
{
    TestRoot root;
    RuntimeSocket first(root.path());
    const auto capability = readAll(root / "ui-capability");
    // Both instances live in this process, so the refusal has to work between two objects here,
    // not just between two processes.
    EXPECT_EQ(failureOf(root.path()), RuntimeFailure::unavailable);
    EXPECT_EQ(readAll(root / "ui-capability"), capability);
    const int client = connectTo(root / "runtime.sock");
    ASSERT_GE(client, 0);
    EXPECT_TRUE(acceptWithin(first).has_value());
    close(client);
}

TEST(RuntimeSocket, staleSocketFileFromADeadDaemonIsReplaced)
{
    TestRoot root;
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (root / "runtime.sock").c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound Unix socket leaves its file behind, and a plain bind on that path would then
    // fail with EADDRINUSE.
    close(stale);
    RuntimeSocket socket(root.path());
    const int client = connectTo(root / "runtime.sock");
    ASSERT_GE(client, 0);
    EXPECT_TRUE(acceptWithin(socket).has_value());
    close(client);
}

TEST(RuntimeSocket, whenTheSocketAppearsTheCapabilityBesideItIsAlreadyTheNewDaemons)
{
    // A dead daemon's files: its socket and its capability.
    TestRoot root;
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (root / "runtime.sock").c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    const std::string old(72, 'a');
    {
        const int file = open((root / "ui-capability").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_EQ(write(file, old.data(), old.size()), static_cast<ssize_t>(old.size()));
        close(file);
    }

    // A client woken by the new socket reads the capability at once, as the application's
    // start-up does.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch must exist before the daemon starts. It reports created names, and the stale
    // socket predates it, so a runtime.sock event can only come from the new daemon.
    ASSERT_GE(inotify_add_watch(watch, root.path().c_str(), IN_CREATE), 0);
    std::string seen;
    std::thread client([&] {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd p{watch, POLLIN, 0};
            // After five seconds without an event the thread gives up; seen stays empty and the
            // final comparison fails instead of hanging.
            if (poll(&p, 1, 5000) <= 0)
                return;
            const ssize_t n = read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name) == "runtime.sock") {
                    seen = readAll(root / "ui-capability");
                    return;
                }
                // Events are packed with varying sizes: len counts the name with its padding
                // nulls, so the next event starts after the header plus len bytes.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    });
    RuntimeSocket socket(root.path());
    // The join orders the thread's write to seen before the comparison, so no lock is needed.
    client.join();
    close(watch);
    EXPECT_EQ(seen, socket.capability()) << "the dead daemon's capability was still there";
}

TEST(RuntimeSocket, unsafeOrMalformedRootsAreRefused)
{
    TestRoot root;
    mkdir((root / "private").c_str(), 0700);
    symlink((root / "private").c_str(), (root / "link").c_str());
    mkdir((root / "shared").c_str(), 0700);
    chmod((root / "shared").c_str(), 0750);
    std::FILE* f = std::fopen((root / "file").c_str(), "w");
    std::fclose(f);
    mkdir((root / "locklink").c_str(), 0700);
    symlink("/tmp/elsewhere", (root / "locklink/runtime.lock").c_str());

    const std::pair<std::string, RuntimeFailure> cases[] = {
        {root / "link", RuntimeFailure::invalidCapability},
        {root / "shared", RuntimeFailure::invalidCapability},
        {root / "file", RuntimeFailure::invalidCapability},
        {"relative/root", RuntimeFailure::invalidRequest},
        {"", RuntimeFailure::invalidRequest},
        {root / "locklink", RuntimeFailure::unavailable},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(failureOf(path), expected) << path;
    EXPECT_EQ(modeOf(root / "shared") & 0777, 0750u) << "never repaired";
}

TEST(RuntimeSocket, socketPathMayBeNinetyNineBytes)
{
    TestRoot root;
    const std::string suffix = "/runtime.sock";
    std::string fits = root.path() + "/";
    // Pads the root until the socket path is exactly 99 bytes. With the 15-byte /tmp/cvd-XXXXXX
    // and its slash that takes 99 - 13 - 16 = 70 letters; one more makes 100 and is refused.
    fits.append(99 - suffix.size() - fits.size(), 'r');
    ASSERT_EQ((fits + suffix).size(), 99u);
    EXPECT_EQ(failureOf(fits), std::nullopt);
    EXPECT_EQ(failureOf(fits + "x"), RuntimeFailure::invalidRequest);
}

TEST(RuntimeSocket, capabilityMustMatchExactly)
{
    TestRoot root;
    RuntimeSocket socket(root.path());
    const std::string good = socket.capability();
    std::string flipped = good;
    // Index 40 is the fifth character of the second half, a hex digit and not a hyphen, and the
    // swap changes it whatever it was.
    flipped[40] = flipped[40] == 'A' ? 'B' : 'A';
    EXPECT_TRUE(socket.authorizes(good));
    EXPECT_FALSE(socket.authorizes(std::nullopt));
    EXPECT_FALSE(socket.authorizes(std::string()));
    EXPECT_FALSE(socket.authorizes(good.substr(0, 71)));
    EXPECT_FALSE(socket.authorizes(good + "0"));
    EXPECT_FALSE(socket.authorizes(flipped));
}

TEST(RuntimeSocket, connectionsOfAnotherUserAreClosedAtOnce)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TestRoot root;
    RuntimeSocket socket(root.path());
    // Let another user reach the socket file; the peer check must still refuse it.
    chmod(root.path().c_str(), 0711);
    chmod((root / "runtime.sock").c_str(), 0666);
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(gate[0]);
        // The group goes first: once the user id is no longer root, setgid would be denied.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const int fd = connectTo(root / "runtime.sock");
        char verdict = 'x';
        if (fd >= 0) {
            char byte;
            verdict = read(fd, &byte, 1) == 0 ? 'c' : 'o'; // closed by the daemon, or still open
        }
        [[maybe_unused]] auto w = write(gate[1], &verdict, 1);
        // _exit skips destructors, so the child doesn't remove the directory the parent still
        // uses.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read below return 0
    // and fail, not block.
    close(gate[1]);
    const auto accepted = acceptWithin(socket);
    // An empty result could also be a timeout; the child's 'c' tells a refusal from that.
    EXPECT_FALSE(accepted.has_value());
    char verdict = 0;
    ASSERT_EQ(read(gate[0], &verdict, 1), 1);
    EXPECT_EQ(verdict, 'c');
    close(gate[0]);
    waitpid(child, nullptr, 0);
}

TEST(RuntimeSocket, outOfDescriptorsAWaitingConnectionIsClosedAndTheListenerGoesQuiet)
{
    TestRoot root;
    RuntimeSocket socket(root.path());
    const int client = connectTo(root / "runtime.sock");
    ASSERT_GE(client, 0);
    pollfd listener{socket.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&listener, 1, 5000), 1);

    // Every descriptor below the lowest free one is taken: the soft limit there leaves none.
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit tight = limit;
    // The limit is one above the highest descriptor allowed. If 7 is the lowest free, a limit of 7
    // permits 0 to 6, all in use.
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // acceptClient must get rid of the waiting connection without a free descriptor; left in the
    // queue, it would keep poll reporting the listener ready.
    const auto starved = socket.acceptClient();
    listener.revents = 0;
    const int stillReady = poll(&listener, 1, 0);
    // The limit covers the whole process, so it is restored before an assertion can leave the test
    // early.
    setrlimit(RLIMIT_NOFILE, &limit);

    EXPECT_FALSE(starved.fd.has_value());
    EXPECT_TRUE(starved.outOfDescriptors);
    EXPECT_TRUE(starved.refused);
    EXPECT_EQ(stillReady, 0) << "the refused connection no longer keeps the listener ready";
    char byte = 0;
    EXPECT_EQ(read(client, &byte, 1), 0) << "the client sees its connection closed";
    close(client);

    // With descriptors to spare again, connections are accepted as before.
    const int next = connectTo(root / "runtime.sock");
    ASSERT_GE(next, 0);
    const auto accepted = acceptWithin(socket);
    ASSERT_TRUE(accepted.has_value());
    close(*accepted);
    close(next);
}
