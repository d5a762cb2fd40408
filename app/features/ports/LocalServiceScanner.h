#pragma once

#include "app/features/ports/LocalListeningPort.h"
#include "common/Date.h"
#include "common/MainQueue.h"
#include "common/Signal.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {

// No way to list the listening sockets: /proc/net is unreadable and neither ss nor lsof is found.
struct LocalServiceScannerError : std::runtime_error {
    LocalServiceScannerError();
};

// A listing tool that ended with a failure status and only an error text.
struct LocalServiceToolError : std::runtime_error {
    LocalServiceToolError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
    int status;
};

// Where the scan looks; tests and benchmarks may point it elsewhere.
struct LocalServiceScanSources {
    std::string procRoot = "/proc";
    // Searched in order for the fallback tools; each run directly, never through a shell.
    std::vector<std::string> ssPaths{"/usr/bin/ss", "/bin/ss", "/usr/sbin/ss", "/sbin/ss"};
    std::vector<std::string> lsofPaths{"/usr/bin/lsof", "/usr/sbin/lsof", "/bin/lsof", "/sbin/lsof"};
    bool allowFallback = true;
};

// Lists the TCP ports on which this user's processes listen: sockets from /proc/net/tcp and
// tcp6, mapped to processes through /proc/<pid>/fd; ss or lsof only when /proc cannot be read.
// Blocking, any thread; throws LocalServiceScannerError, LocalServiceToolError or
// std::system_error when a tool cannot be started.
[[nodiscard]] std::vector<LocalListeningPort> listListeningPorts(const LocalServiceScanSources& sources = {});

// The process ids' current directories, read from /proc; never throws.
[[nodiscard]] std::map<std::int32_t, std::string> workingDirectories(const std::set<std::int32_t>& pids,
                                                                     const std::string& procRoot = "/proc");

// The panel's model of the scan: one scan at a time off the main thread, its result published
// on the main thread. Main thread only; held by shared_ptr so a running scan keeps it alive.
class LocalServiceScanner : public std::enable_shared_from_this<LocalServiceScanner> {
public:
    using Lister = std::function<std::vector<LocalListeningPort>()>;

    [[nodiscard]] static std::shared_ptr<LocalServiceScanner> make(MainQueue& main, Lister lister = {});

    [[nodiscard]] const std::vector<LocalListeningPort>& ports() const { return ports_; }
    [[nodiscard]] bool isScanning() const { return isScanning_; }
    [[nodiscard]] const std::string& errorMessage() const { return errorMessage_; }
    [[nodiscard]] const std::optional<Date>& updatedAt() const { return updatedAt_; }

    // Starts one scan unless one runs; returns at once.
    void refresh();

    Signal<> changed;

private:
    LocalServiceScanner(MainQueue& main, Lister lister);
    void finish(std::vector<LocalListeningPort> ports);
    void fail(std::string message);

    MainQueue& main_;
    Lister lister_;
    std::vector<LocalListeningPort> ports_;
    bool isScanning_ = false;
    std::string errorMessage_;
    std::optional<Date> updatedAt_;
};

} // namespace corvane
