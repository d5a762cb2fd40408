/*
 * Gives client tests a private directory, tabs that record what their handles report, and helpers
 * to find, watch and stop the daemon process. A test makes a tab, starts a shell session on it and
 * turns the loop with runUntil() until the recorded fields show the expected result. Teardown
 * depends on order: tabs go first, then the daemon, then the directory that holds its socket.
 */
#pragma once

// A temporary runtime root, the real daemon from the build tree and a main loop the test
// thread turns. The daemon is started by the client under test; the fixture only stops it.

#include "app/runtime/CorvaneLegacyCompatibility.h"
#include "app/runtime/TerminalRuntimeConnection.h"
#include "app/runtime/TerminalRuntimeService.h"
#include "app/runtime/TerminalRuntimeSessionHandle.h"
#include "common/LoopMainQueue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace corvane::testing {

// Generous: the suite must pass on a loaded two-core machine.
inline constexpr double patience = 30;

inline std::string daemonExecutable()
{
    return (std::filesystem::path(CORVANE_BINARY_DIR) / "daemon" / "corvane-runtime").string();
}

inline std::string readWholeFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, which processAlive() relies on when a
    // process vanishes.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pid of whoever listens on the root's socket, from the socket's peer credentials.
inline pid_t daemonPid(const std::string& root)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array, and snprintf would cut a longer path. The fixture's root
    // under /tmp keeps the whole path at 37 characters.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (root + "/runtime.sock").c_str());
    // Stays -1 when nobody listens or the credentials cannot be read, so callers test for a
    // positive pid.
    pid_t pid = -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
            pid = peer.pid;
    }
    ::close(fd);
    return pid;
}

inline bool processAlive(pid_t pid)
{
    // Signal 0 only probes for existence, and pid > 0 keeps 0 and -1 from addressing whole process
    // groups. A zombie still answers the probe, so the state after the parenthesised command name
    // in stat is checked as well. If the process disappears between the two steps, this call still
    // says alive and the next poll corrects it.
    return pid > 0 && ::kill(pid, 0) == 0
           && readWholeFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") == std::string::npos;
}

// Tests the condition before the deadline, so it is evaluated at least once. It sleeps without
// turning the main loop; conditions that depend on a handle's callbacks need runUntil() instead.
inline bool waitFor(const std::function<bool()>& done, double seconds = patience)
{
    const double deadline = monotonicSeconds() + seconds;
    while (!done()) {
        if (monotonicSeconds() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class RuntimeClientTest : public ::testing::Test {
protected:
    RuntimeClientTest()
    {
        // mkdtemp writes the generated name into its argument, so this must be a writable array
        // and not a literal pointer.
        char pattern[] = "/tmp/cvcl-XXXXXX";
        base_ = ::mkdtemp(pattern);
        root_ = base_ + "/Runtime";
    }
    ~RuntimeClientTest() override
    {
        // Releases the fixture's tabs, then gives the loop 50 ms for work still queued. The daemon
        // is stopped before the directory goes because stopDaemon() reaches it through the socket
        // in there.
        handles_.clear();
        main_.runFor(0.05);
        stopDaemon();
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }

    // Closes every session and lets the daemon leave; kills it when it will not.
    void stopDaemon()
    {
        // Taken before the shutdown request, since the pid cannot be looked up through the socket
        // once the daemon has gone.
        const pid_t pid = daemonPid(root_);
        if (pid <= 0)
            return;
        // Failures here are swallowed because the wait below decides the outcome: a daemon still
        // alive after 10 seconds is killed.
        try {
            TerminalRuntimeConnection connection(root_);
            TerminalRuntimeRequest list(TerminalRuntimeAction::list);
            const auto listed = connection.send(list);
            for (const auto& s : listed.sessions.value_or(std::vector<TerminalRuntimeSessionInfo>{})) {
                TerminalRuntimeRequest close(TerminalRuntimeAction::close);
                // The close request names the session together with the generation and control
                // epoch just listed for it.
                close.sessionID = s.id;
                close.generation = s.generation;
                close.controlEpoch = s.controlEpoch;
                (void)connection.send(close);
            }
            (void)connection.send(TerminalRuntimeRequest(TerminalRuntimeAction::shutdownIfEmpty));
        } catch (const std::exception&) {
        }
        if (!waitFor([&] { return !processAlive(pid); }, 10)) {
            ::kill(pid, SIGKILL);
            // Waits again after the kill so that the directory is not removed while the process is
            // still ending.
            waitFor([&] { return !processAlive(pid); }, 10);
        }
    }

    // A new handle on the fixture's root (or on `root`), with output collected into `output`.
    struct Tab {
        std::shared_ptr<TerminalRuntimeSessionHandle> handle;
        std::string output; // every byte delivered to the consumer
        std::string fresh;  // bytes past historicalByteCount
        int failures = 0;
        int recoveries = 0;
        std::optional<TerminalRuntimeClientError> lastFailure;
        int creationRequests = 0;
        std::optional<Uuid> lastCreationEpoch;
        int states = 0;
    };

    std::shared_ptr<Tab> makeTab(const Uuid& id = Uuid::random(), const std::optional<std::string>& root = std::nullopt)
    {
        auto tab = std::make_shared<Tab>();
        tab->handle = TerminalRuntimeSessionHandle::make(main_, id, root.value_or(root_), daemonExecutable());
        // The callbacks capture a raw pointer. A shared_ptr would form a cycle, tab to handle to
        // callback to tab, and the tab would not be freed.
        Tab* t = tab.get();
        t->handle->onOutput = [t](const TerminalRuntimeResponse& response, std::int64_t historical, auto acknowledge) {
            const std::string data = response.data.value_or("");
            t->output += data;
            // Skips the historical prefix: 10 bytes with historical 4 add the last 6. The minimum
            // handles a prefix longer than the data, for instance 15 against 10, which adds
            // nothing; substr would throw for a start past the end.
            t->fresh += data.substr(
                static_cast<std::size_t>(std::min<std::int64_t>(historical, static_cast<std::int64_t>(data.size()))));
            acknowledge();
        };
        t->handle->onFailure = [t](const TerminalRuntimeClientError& error) {
            ++t->failures;
            t->lastFailure = error;
        };
        t->handle->onRecovering = [t] { ++t->recoveries; };
        t->handle->onState = [t](const TerminalRuntimeSessionInfo&) { ++t->states; };
        t->handle->onCreationRequested = [t](std::optional<Uuid> epoch) -> std::optional<TerminalRuntimeClientError> {
            ++t->creationRequests;
            t->lastCreationEpoch = epoch;
            return std::nullopt;
        };
        // This shared ownership keeps the tab, and so the callbacks' raw pointer, valid until
        // teardown even if the test drops its own copy.
        handles_.push_back(tab);
        return tab;
    }

    static TerminalRuntimeLaunch shellLaunch(const std::string& script)
    {
        TerminalRuntimeLaunch launch("/bin/sh", "/tmp");
        launch.arguments = {"-c", script};
        // Spelled out here so that the script does not depend on the environment of whoever runs
        // the tests.
        launch.environment = {{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
        return launch;
    }

    // A new session: no generation, not required to exist.
    static void startNew(Tab& tab, const TerminalRuntimeLaunch& launch)
    {
        tab.handle->start(launch, std::nullopt, false, std::nullopt, std::nullopt, false, std::nullopt);
    }

    bool runUntil(const std::function<bool()>& done, double seconds = patience)
    {
        return main_.runUntil(done, seconds);
    }

    std::string base_;
    std::string root_;
    LoopMainQueue main_;
    // Declared after main_, so it is destroyed before the queue its handles were made with.
    std::vector<std::shared_ptr<Tab>> handles_;
};

} // namespace corvane::testing
