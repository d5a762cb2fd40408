/*
 * Runs the port scan against real sockets, held by this process and by forked children, and reads
 * the result back by pid. The fallback tests point the scan at an empty proc directory and at
 * small shell scripts that print or fail as lsof might. The model tests pass their own lister to
 * LocalServiceScanner and run the main queue by hand, since a scan's result shows up only once
 * that queue has run.
 */
#include "app/features/ports/LocalServiceScanner.h"
#include "app/model/L10n.h"
#include "common/LoopMainQueue.h"
#include "common/Uuid.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A listening socket on loopback (v4 or v6) or the any address; the port the kernel chose.
struct Listener {
    int fd = -1;
    int port = 0;
    // Uses EXPECT because the ASSERT macros return from the function and cannot be used in a
    // constructor. The any flag affects IPv4 only.
    explicit Listener(int family, bool any = false)
    {
        // Close-on-exec does not cover fork: a forked child keeps a copy of this socket, so one
        // port can belong to several pids. That is why the lookups below ask for the pid too.
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, which asks the kernel for a free one;
        // getsockname then reads back which it chose.
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&address);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(any ? INADDR_ANY : INADDR_LOOPBACK);
            length = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in6*>(&address);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            length = sizeof *a;
        }
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(fd, 4), 0);
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    ~Listener()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A child process that listens on its own port and waits until it is killed.
struct ListeningChild {
    pid_t pid = -1;
    int port = 0;
    ListeningChild()
    {
        // The child sends its port through this pipe after listen(), so once the constructor
        // returns the socket is ready to be scanned.
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            Listener listener(AF_INET);
            const int port = listener.port;
            (void)!::write(ready[1], &port, sizeof port);
            ::close(ready[1]);
            // pause() returns after a handled signal, hence the loop. It also keeps the child from
            // ever returning into the test code.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        // The parent has closed its own write end, so a child that dies early gives end of file
        // here and not an endless wait.
        EXPECT_EQ(::read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
        ::close(ready[0]);
    }
    void stop()
    {
        // A failed fork leaves pid at -1, and kill() with -1 would signal every process this user
        // may signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            // Makes a second call, such as the one from the destructor, do nothing.
            pid = -1;
        }
    }
    ~ListeningChild() { stop(); }
};

// The result points into the given vector and is valid only until that vector is changed or
// reassigned.
const LocalListeningPort* find(const std::vector<LocalListeningPort>& ports, pid_t pid, int port)
{
    const auto it = std::ranges::find_if(ports, [&](const auto& p) { return p.pid == pid && p.port == port; });
    return it == ports.end() ? nullptr : &*it;
}

// The kernel may give a v4 and a v6 listener the same port number: those are told apart by
// their endpoint.
const LocalListeningPort* find(const std::vector<LocalListeningPort>& ports, pid_t pid, const std::string& endpoint)
{
    const auto it = std::ranges::find_if(ports, [&](const auto& p) { return p.pid == pid && p.endpoint == endpoint; });
    return it == ports.end() ? nullptr : &*it;
}

TEST(ListeningPortScan, FindsRealListenersOfSeveralProcesses)
{
    Listener v4(AF_INET);
    Listener v6(AF_INET6);
    Listener any(AF_INET, true);
    ListeningChild first;
    ListeningChild second;
    ListeningChild leaving;

    // With the fallback off, a failure to read /proc cannot be hidden by ss or lsof.
    auto ports = listListeningPorts({.allowFallback = false});
    const auto* own4 = find(ports, ::getpid(), "127.0.0.1:" + std::to_string(v4.port));
    const auto* own6 = find(ports, ::getpid(), "[::1]:" + std::to_string(v6.port));
    const auto* ownAny = find(ports, ::getpid(), "*:" + std::to_string(any.port));
    ASSERT_TRUE(own4 && own6 && ownAny);
    EXPECT_EQ(own4->port, v4.port);
    EXPECT_EQ(own4->protocolName, "TCP");
    EXPECT_EQ(own4->workingDirectory, fs::current_path().string());
    // The kernel cuts this name to 15 characters, so the expected value is read from the same
    // place and not taken from the program's file name.
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(own4->command, name);
    for (const auto* child : {&first, &second, &leaving})
        EXPECT_TRUE(find(ports, child->pid, child->port)) << child->port;
    EXPECT_TRUE(std::ranges::is_sorted(ports, {}, &LocalListeningPort::port));

    // A process that ends between two scans leaves the list; the others stay.
    const pid_t gone = leaving.pid;
    const int gonePort = leaving.port;
    // stop() also reaps the child, so its pid has left /proc before the next scan. It sets pid to
    // -1 as well, which is why the old value was copied first.
    leaving.stop();
    // Reassigning the vector ends the life of own4, own6 and ownAny.
    ports = listListeningPorts({.allowFallback = false});
    EXPECT_FALSE(find(ports, gone, gonePort));
    EXPECT_TRUE(find(ports, first.pid, first.port));
    EXPECT_TRUE(find(ports, second.pid, second.port));
    EXPECT_TRUE(find(ports, ::getpid(), "[::1]:" + std::to_string(v6.port)));
}

TEST(ListeningPortScan, ScansWhileProcessesComeAndGo)
{
    Listener v4(AF_INET);
    std::atomic<bool> stop = false;
    // Processes appear and vanish during the scans, so a pid seen in the /proc listing may be gone
    // when its descriptors are read. The scan must neither throw nor lose this process's own port.
    std::thread churn([&] {
        while (!stop) {
            ListeningChild child;
            child.stop();
        }
    });
    for (int i = 0; i < 20; ++i) {
        const auto ports = listListeningPorts({.allowFallback = false});
        EXPECT_TRUE(find(ports, ::getpid(), v4.port));
    }
    stop = true;
    churn.join();
}

class ToolFallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("port-scan-" + Uuid::random().toString());
        // The directory exists but stays empty, so there is no net/tcp to read and the scan has to
        // fall back.
        fs::create_directories(root_ / "proc");
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string script(const std::string& name, const std::string& body)
    {
        const auto path = root_ / name;
        // The temporary stream closes at the end of this statement; Linux refuses to execute a
        // file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }
    LocalServiceScanSources sources() const
    {
        return {.procRoot = (root_ / "proc").string(), .ssPaths = {}, .lsofPaths = {}};
    }
    fs::path root_;
};

TEST_F(ToolFallbackTest, UsesSsThenLsofWhenProcIsUnreadable)
{
    Listener v4(AF_INET);
    auto withSs = sources();
    // The missing first path checks that the search moves on to the next one.
    withSs.ssPaths = {(root_ / "missing").string(), "/usr/bin/ss", "/bin/ss"};
    withSs.procRoot = "/nonexistent-proc";
    if (fs::exists("/usr/bin/ss") || fs::exists("/bin/ss")) {
        const auto ports = listListeningPorts(withSs);
        EXPECT_TRUE(find(ports, ::getpid(), v4.port));
    }
    auto withLsof = sources();
    // The backslashes pass through three readers: C++ leaves two, printf prints one, and the lsof
    // decoder turns the remaining \x20 into the space of "web srv".
    withLsof.lsofPaths = {script("lsof", "printf 'p77\\ncweb\\\\x20srv\\nPTCP\\nn*:8080\\n'")};
    const auto ports = listListeningPorts(withLsof);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].command, "web srv");
    EXPECT_EQ(ports[0].serviceName, "http-alt");
}

TEST_F(ToolFallbackTest, ToolFailures)
{
    EXPECT_THROW((void)listListeningPorts(sources()), LocalServiceScannerError);
    auto silent = sources();
    // A failure status with no output and no error text means nothing was found, not an error;
    // lsof itself exits with 1 when nothing matches.
    silent.lsofPaths = {script("silent", "exit 1")};
    EXPECT_TRUE(listListeningPorts(silent).empty());
    auto loud = sources();
    loud.lsofPaths = {script("loud", "echo '  lsof: WARNING, permission denied  ' >&2; exit 3")};
    try {
        (void)listListeningPorts(loud);
        ADD_FAILURE() << "no error";
    } catch (const LocalServiceToolError& error) {
        EXPECT_EQ(error.status, 3);
        EXPECT_STREQ(error.what(), "lsof: WARNING, permission denied");
    }
    auto partial = sources();
    // Records win over the failure: output was printed, so the status and the error text do not
    // throw.
    partial.lsofPaths = {script("partial", "printf 'p5\\ncx\\nn*:22\\n'; echo oops >&2; exit 1")};
    EXPECT_EQ(listListeningPorts(partial).size(), 1u);
}

TEST(LocalServiceScannerModel, PublishesResultsAndKeepsThemOnFailure)
{
    LoopMainQueue main;
    std::mutex lock;
    std::condition_variable wake;
    bool release = false;
    bool shouldFail = false;
    int runs = 0;
    // The lister blocks until letGo(), so the test can look at the model in the middle of a scan.
    auto scanner = LocalServiceScanner::make(main, [&] {
        std::unique_lock guard(lock);
        ++runs;
        wake.wait(guard, [&] { return release; });
        // Used up by this run, so that the next scan waits for its own letGo().
        release = false;
        if (shouldFail)
            throw std::runtime_error("scan broke");
        return std::vector<LocalListeningPort>{{.pid = 1, .endpoint = "*:80", .port = 80}};
    });
    auto letGo = [&] {
        std::lock_guard guard(lock);
        release = true;
        wake.notify_all();
    };
    scanner->refresh();
    EXPECT_TRUE(scanner->isScanning());
    scanner->refresh(); // dropped
    letGo();
    ASSERT_TRUE(main.runUntil([&] { return !scanner->isScanning(); }, 10));
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(scanner->ports().size(), 1u);
    const auto firstUpdate = scanner->updatedAt();
    ASSERT_TRUE(firstUpdate);

    // Written without the lock because no scan is running at this point.
    shouldFail = true;
    scanner->refresh();
    letGo();
    ASSERT_TRUE(main.runUntil([&] { return !scanner->isScanning(); }, 10));
    EXPECT_EQ(scanner->errorMessage(), "scan broke");
    EXPECT_EQ(scanner->ports().size(), 1u);
    // A failed scan leaves both the old ports and their time in place.
    EXPECT_EQ(scanner->updatedAt(), firstUpdate);

    shouldFail = false;
    scanner->refresh();
    // The old error goes as soon as a scan starts; this one is still held back by the lister.
    EXPECT_TRUE(scanner->errorMessage().empty());
    letGo();
    // Waits for the last scan to end, because its lister uses this function's locals by reference.
    ASSERT_TRUE(main.runUntil([&] { return !scanner->isScanning(); }, 10));
}

TEST(LocalServiceScannerModel, MissingToolsGiveTheLocalizedMessage)
{
    LoopMainQueue main;
    // The return type is written out because a body that only throws would be deduced as void.
    auto scanner = LocalServiceScanner::make(
        main, []() -> std::vector<LocalListeningPort> { throw LocalServiceScannerError(); });
    scanner->refresh();
    ASSERT_TRUE(main.runUntil([&] { return !scanner->isScanning(); }, 10));
    EXPECT_EQ(scanner->errorMessage(), L10n::string("task_panel.error_lsof_unavailable"));
    EXPECT_FALSE(scanner->updatedAt());
}

} // namespace
} // namespace corvane
