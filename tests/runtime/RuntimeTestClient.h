/*
 * Runs the daemon as a child process and exchanges one JSON object per line with it.
 * `DaemonFixture` ties the parts together: `TempRoot` supplies a directory, `Daemon` forks the
 * program there and waits until its files appear, and `Daemon::connect` opens a `Connection` that
 * carries the capability read from the root. `Connection::request` takes the next line as its
 * reply without comparing ids, so a connection that has subscribed should be used for receiving
 * only. Waits are bounded by deadlines, and failure usually shows as a null `Json` or an empty
 * optional.
 */
#pragma once

// A small client of the runtime daemon for end-to-end tests: starts the real program on a
// temporary root and speaks JSON lines over its socket.

#include "common/Base64.h"
#include "common/Uuid.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvane::e2e {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Generous: the suite must pass on a loaded two-core machine.
inline constexpr auto patience = std::chrono::seconds(20);

// CORVANE_RUNTIME_PROGRAM picks another build of the daemon, so that a benchmark can set two
// builds side by side in one run.
inline std::string daemonPath()
{
    // A variable that is set but empty counts as unset.
    if (const char* program = std::getenv("CORVANE_RUNTIME_PROGRAM"); program && *program)
        return program;
    return std::string(CORVANE_BINARY_DIR) + "/daemon/corvane-runtime";
}

// A file that can't be opened yields an empty string, which lets `Daemon` poll for a file that
// doesn't exist yet.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempRoot {
public:
    TempRoot()
    {
        // Kept short because a Unix socket path must fit in `sun_path`, 108 bytes on Linux. The
        // base takes 17 characters, `/Runtime` 8 and `/runtime.sock` 13, so 38 in all.
        char pattern[] = "/tmp/cve2e-XXXXXX";
        base_ = ::mkdtemp(pattern);
        // Only the base directory is created here; `path_` is just a name below it. Removing the
        // base clears both.
        path_ = base_ + "/Runtime";
    }
    ~TempRoot()
    {
        // The overload with an error code doesn't throw on a failed removal, which would end the
        // process from inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] const std::string& base() const { return base_; }

private:
    std::string base_;
    std::string path_;
};

// Owns one socket, plus any bytes read beyond the last line handed out. It can be moved but not
// copied, so the descriptor is closed once.
class Connection {
public:
    Connection() = default;
    explicit Connection(const std::string& socketPath, std::string capability = {}) : capability_(std::move(capability))
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            // A failed connect leaves -1, which `connected()` reports and the destructor skips.
            fd_ = -1;
        }
    }
    Connection(Connection&& other) noexcept { *this = std::move(other); }
    Connection& operator=(Connection&& other) noexcept
    {
        // Swapping hands the old socket to the source object. In `c = connect()` the source is a
        // temporary, so the earlier connection closes at the end of that statement.
        std::swap(fd_, other.fd_);
        std::swap(buffer_, other.buffer_);
        std::swap(capability_, other.capability_);
        return *this;
    }
    ~Connection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    [[nodiscard]] bool connected() const { return fd_ >= 0; }
    [[nodiscard]] int fd() const { return fd_; }
    // Affects requests built from now on; the daemon isn't told.
    void setCapability(std::string capability) { capability_ = std::move(capability); }

    // A request of `action` with a fresh id and the capability (except for hello).
    [[nodiscard]] Json make(const std::string& action, Json fields = Json::object()) const
    {
        Json request = {{"protocolVersion", 3}, {"id", Uuid::random().toString()}, {"action", action}};
        if (action != "hello" && !capability_.empty())
            request["capability"] = capability_;
        // Caller fields come last and can replace the version, the id or the capability, which
        // lets a test send a deliberately wrong value.
        for (auto& [key, value] : fields.items())
            request[key] = value;
        return request;
    }

    bool sendRaw(std::string_view bytes)
    {
        while (!bytes.empty()) {
            // A peer that has closed gives an error here instead of a SIGPIPE that would end the
            // test program. `send` may also accept only part of the bytes, hence the loop.
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // `dump()` without indentation escapes line breaks inside strings, so the added newline is the
    // only one and marks the end of the message.
    bool send(const Json& request) { return sendRaw(request.dump() + "\n"); }

    // The next line, or none when the connection closed or nothing came in time.
    std::optional<Json>
    receive(std::chrono::milliseconds timeout = std::chrono::duration_cast<std::chrono::milliseconds>(patience))
    {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            // The buffer is searched before the clock is checked, so a line that has already
            // arrived is returned even with a zero timeout. One read may bring several lines; the
            // rest stay for later calls, as does an incomplete line when time runs out.
            if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return Json::parse(line);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            // A timeout or an interrupted poll goes round again, where the deadline decides
            // whether to stop.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[65536];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // True when the daemon closes the connection within the patience.
    bool closedByPeer()
    {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            // Incoming data is thrown away and `buffer_` is bypassed, so call this only when no
            // further message from the connection is needed.
            char chunk[65536];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            // End of file and hard errors such as a reset both count as closed; an interrupted or
            // empty read doesn't.
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return true;
        }
        return false;
    }

    Json request(const std::string& action, Json fields = Json::object())
    {
        const Json r = make(action, std::move(fields));
        if (!send(r))
            return Json();
        // Null stands for a failed send, a closed connection or no answer in time. A refusal by
        // the daemon is an ordinary object and must be told apart by its fields.
        return receive().value_or(Json());
    }

private:
    int fd_ = -1;
    std::string buffer_;
    std::string capability_;
};

// The real daemon on a temporary root; shut down (or killed) at the end of the test.
class Daemon {
public:
    explicit Daemon(const std::string& root) : root_(root)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            // Standard input and output go to `/dev/null`, while standard error is inherited, so
            // the daemon's messages there still reach the test log.
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            const std::string program = daemonPath();
            ::execl(program.c_str(), program.c_str(), "--root", root.c_str(), static_cast<char*>(nullptr));
            // Reached only when `execl` fails. `_exit` skips the exit handlers and buffered output
            // copied from the test process, and the parent sees status 127.
            _exit(127);
        }
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            // The socket and capability come first; the native-tools metadata a moment later.
            if (std::filesystem::exists(root + "/runtime.sock") && readFile(root + "/ui-capability").size() == 72
                && std::filesystem::exists(root + "/native-tools/runtime.json"))
                break;
            int status = 0;
            // The daemon ended before it was ready. Clearing `pid_` makes `running()` false and
            // keeps the destructor from signalling a process id that has been reaped and may be
            // reused. A death by signal is recorded as -1.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        capability_ = readFile(root + "/ui-capability");
    }
    ~Daemon()
    {
        if (pid_ <= 0)
            return;
        // Close every session so no shell outlives the test, then ask the daemon to leave.
        // A test that filled every client slot may need a moment until its closings are seen.
        Connection c;
        Json list;
        // Each attempt uses a new connection, since one refused for lack of a slot can't be
        // reused. The pauses add up to at most 50 * 20 ms = 1 s.
        for (int attempt = 0; attempt < 50 && !list.contains("sessions"); ++attempt) {
            c = connect();
            list = c.request("list");
            if (!list.contains("sessions"))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (list.contains("sessions")) {
            for (const auto& s : list["sessions"])
                c.request(
                    "close",
                    {{"sessionID", s["id"]}, {"generation", s["generation"]}, {"controlEpoch", s["controlEpoch"]}});
            // Sent after the closings, because the request is for a daemon with no sessions left.
            c.request("shutdownIfEmpty");
        }
        // If the polite way fails, the process is killed and then reaped with a blocking wait, so
        // no zombie remains.
        if (!waitForExit(std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    [[nodiscard]] bool running() const { return pid_ > 0; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] const std::string& capability() const { return capability_; }
    [[nodiscard]] std::string socketPath() const { return root_ + "/runtime.sock"; }
    [[nodiscard]] std::optional<int> exitStatus() const { return exitStatus_; }

    [[nodiscard]] Connection connect() const { return Connection(socketPath(), capability_); }

    // Waits for the daemon to end by itself; records its status.
    bool waitForExit(std::chrono::milliseconds timeout)
    {
        // True also when the daemon was already reaped, here or in the constructor, so repeated
        // calls are harmless.
        if (pid_ <= 0)
            return true;
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::string root_;
    pid_t pid_ = -1;
    std::string capability_;
    std::optional<int> exitStatus_;
};

// Splits `argv`, which must not be empty: `{"/bin/sh", "-c", "exit 1"}` becomes executable
// `/bin/sh` with arguments `-c` and `exit 1`.
inline Json launchOf(std::vector<std::string> argv, Json environment = Json::object(), std::string directory = "/tmp")
{
    const std::string executable = argv.front();
    argv.erase(argv.begin());
    // The defaults apply only when no variables are given. A caller who passes even one gets
    // exactly that set, without `PATH` unless it is included.
    if (environment.empty())
        environment = {{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
    return {{"executable", executable}, {"arguments", argv}, {"environment", environment},
            {"directory", directory},   {"columns", 80},     {"rows", 24}};
}

// Missing data and data that doesn't decode both give an empty string, so pushes without output
// can be passed in as well.
inline std::string bytesOf(const Json& response)
{
    if (!response.contains("data"))
        return {};
    return base64Decode(response["data"].get<std::string>()).value_or("");
}

inline std::string encoded(std::string_view bytes) { return base64Encode(bytes); }

} // namespace corvane::e2e

namespace corvane::e2e {

// A daemon on a fresh root with one authorised connection.
struct DaemonFixture {
    // The order of these members matters. The root must exist before the daemon starts, and the
    // daemon must be ready before `control` connects. Destruction runs backwards: the connection
    // closes, the daemon ends, then its files are removed.
    TempRoot root;
    Daemon daemon{root.path()};
    Connection control = daemon.connect();

    // Creates a session and returns its info.
    Json create(std::vector<std::string> argv, Json environment = Json::object(), std::string directory = "/tmp")
    {
        const Json reply = control.request(
            "create", {{"launch", launchOf(std::move(argv), std::move(environment), std::move(directory))}});
        // Null when the daemon refuses, so a test can check the result before using its id.
        return reply.value("ok", false) ? reply["session"] : Json();
    }

    Json info(const std::string& sessionID)
    {
        const Json list = control.request("list");
        for (const auto& s : list.value("sessions", Json::array()))
            if (s["id"] == sessionID)
                return s;
        return Json();
    }

    // Polls `list` until the session satisfies `done`; the last info either way.
    template <class Done>
    Json waitForInfo(const std::string& sessionID, Done done)
    {
        const auto deadline = Clock::now() + patience;
        Json last;
        while (Clock::now() < deadline) {
            last = info(sessionID);
            if (!last.is_null() && done(last))
                return last;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // On a timeout this is the latest info, or null if the session wasn't listed in the last
        // poll. The caller must check the condition itself.
        return last;
    }

    // Reads the session's output with `read` until it contains `needle`.
    std::string readUntil(const Json& session, const std::string& needle)
    {
        std::string output;
        Json after;
        const auto deadline = Clock::now() + patience;
        // The search covers everything gathered so far, so a needle split between two reads is
        // still found.
        while (Clock::now() < deadline && output.find(needle) == std::string::npos) {
            Json fields = {{"sessionID", session["id"]}, {"generation", session["generation"]}};
            if (!after.is_null())
                fields["after"] = after;
            const Json reply = control.request("read", fields);
            if (!reply.value("ok", false))
                break;
            output += bytesOf(reply);
            // Passing the cursor back as `after` makes the next read continue behind these bytes
            // instead of repeating them.
            after = reply["cursor"];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return output;
    }

    Json input(const Json& session, std::string_view bytes, std::uint64_t sequence, const std::string& source = "human",
               Json extra = Json::object())
    {
        Json fields = {{"sessionID", session["id"]},
                       {"generation", session["generation"]},
                       {"controlEpoch", session["controlEpoch"]},
                       {"data", encoded(bytes)},
                       {"source", source},
                       {"inputSequence", sequence}};
        // Written last, so `extra` can replace a standard field, for example to send an outdated
        // `controlEpoch`.
        for (auto& [k, v] : extra.items())
            fields[k] = v;
        return control.request("input", fields);
    }
};

// Output pushed to a subscriber until it contains `needle`.
inline std::string receiveUntil(Connection& subscriber, const std::string& needle, Json* lastPush = nullptr)
{
    std::string output;
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline && output.find(needle) == std::string::npos) {
        auto push = subscriber.receive(std::chrono::milliseconds(500));
        if (!push)
            continue;
        output += bytesOf(*push);
        // Set for pushes without output too, and left untouched if none arrives.
        if (lastPush)
            *lastPush = *push;
    }
    return output;
}

} // namespace corvane::e2e
