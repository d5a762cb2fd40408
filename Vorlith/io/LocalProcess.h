#pragma once

#include "common/Locked.h"
#include "Vorlith/io/TerminalIOPipeline.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <sys/ioctl.h>

namespace corvane {
class SerialQueue;
}

namespace vorlith {

class LocalProcess;
class LocalProcessChildReaper;
class LocalProcessWriteChannel;

struct LocalProcessError {
    enum class Case { forkFailed, writeChannelFailed, writeFailed, alreadyRunning, notRunning };

    Case kind = Case::notRunning;
    std::int32_t code = 0;        // errno of forkFailed, writeChannelFailed and writeFailed
    std::size_t bytesWritten = 0; // writeFailed

    static LocalProcessError forkFailed(std::int32_t error) { return {Case::forkFailed, error, 0}; }
    static LocalProcessError writeChannelFailed(std::int32_t error) { return {Case::writeChannelFailed, error, 0}; }
    static LocalProcessError writeFailed(std::int32_t error, std::size_t written)
    {
        return {Case::writeFailed, error, written};
    }
    static LocalProcessError alreadyRunning() { return {Case::alreadyRunning, 0, 0}; }
    static LocalProcessError notRunning() { return {Case::notRunning, 0, 0}; }

    bool operator==(const LocalProcessError&) const = default;

    // Case name and payload: "forkFailed(35)", "writeFailed(code: 5, bytesWritten: 3)", "notRunning".
    [[nodiscard]] std::string description() const;
};

// The consumer of a local process. Held weakly by the process.
class LocalProcessDelegate {
public:
    virtual ~LocalProcessDelegate() = default;

    // The child has exited and been reaped; the exit status (0-255) when it exited normally,
    // none when a signal ended it or no status was collected. On the delivery queue.
    virtual void childExited(LocalProcess& source, std::optional<std::int32_t> exitCode) = 0;

    // A launch that asked for failure reports failed. On the delivery queue. By default the
    // failure is shown like output: "\r\nProcess launch failed: <error>\r\n".
    virtual void launchFailed(LocalProcess& source, const LocalProcessError& error);

    // A chunk of the child's output. On the reader thread with direct delivery, else on the
    // delivery queue while the reader waits.
    virtual void outputReceived(std::vector<std::uint8_t> bytes) = 0;

    // The size the pseudo-terminal is created with; once per launch, on the launching thread.
    virtual winsize currentWindowSize() = 0;
};

// A delegate that also implements this gets output without a copy whenever delivery is direct.
class LocalProcessBorrowedDataDelegate {
public:
    virtual ~LocalProcessBorrowedDataDelegate() = default;
    // Points into the pipeline's ring slot; valid only during the call.
    virtual void borrowedOutputReceived(const std::uint8_t* bytes, std::size_t count) = 0;
};

enum class LocalProcessPhase { idle, starting, running, terminating, exited, windingDown };

struct LocalProcessSessionState {
    std::uint64_t generation = 0;
    LocalProcessPhase phase = LocalProcessPhase::idle;
    int childfd = -1;
    pid_t shellPid = 0;
    bool terminateRequestedDuringStart = false;
    std::shared_ptr<LocalProcessChildReaper> reaper;
    std::shared_ptr<TerminalIOPipeline> pipeline;
    std::shared_ptr<LocalProcessWriteChannel> writeChannel;
    double drainTimeout = 0.5;
    double killEscalationDelay = 0.5;
    std::optional<std::string> loggingDirectory;
    int logFileCounter = 0;
    bool debugIO = false;
    std::size_t totalRead = 0;
};

struct LocalProcessCounters {
    std::size_t sendCount = 0;
    std::size_t totalWritten = 0;
};

// One child program at a time on a pseudo-terminal: spawned with forkpty and execve, fed
// through a serial writer, read through a TerminalIOPipeline, reaped on its own thread and
// reported to the delegate. Each launch starts a new generation; late events of an older
// generation are dropped. Destroying the process ends a running child (SIGTERM, then SIGKILL
// after killEscalationDelay) without reporting it. Always owned through a shared_ptr.
class LocalProcess final : public TerminalIOPipelineDelegate, public std::enable_shared_from_this<LocalProcess> {
public:
    using DuplicateDescriptor = std::function<int(int)>;
    using SendResult = std::variant<std::size_t, LocalProcessError>; // bytes written or the error
    using SendCompletion = std::function<void(const SendResult&)>;

    // directDelivery: output goes to the delegate on the reader thread; otherwise synchronously
    // on the delivery queue. duplicateDescriptor makes the write side from the master (default:
    // a close-on-exec duplicate); a negative result is a failure with errno set.
    static std::shared_ptr<LocalProcess> create(std::weak_ptr<LocalProcessDelegate> delegate,
                                                std::shared_ptr<corvane::SerialQueue> dispatchQueue = nullptr,
                                                bool directDelivery = false,
                                                DuplicateDescriptor duplicateDescriptor = {});
    // The given queue, or a new serial delivery queue.
    static std::shared_ptr<corvane::SerialQueue>
    makeDeliveryQueue(std::shared_ptr<corvane::SerialQueue> queue = nullptr);
    static int duplicateWithCloseOnExec(int fd);

    ~LocalProcess() override;
    LocalProcess(const LocalProcess&) = delete;
    LocalProcess& operator=(const LocalProcess&) = delete;

    [[nodiscard]] int childfd();
    [[nodiscard]] pid_t shellPid();
    [[nodiscard]] double drainTimeout();
    void setDrainTimeout(double seconds);
    [[nodiscard]] double killEscalationDelay();
    void setKillEscalationDelay(double seconds);
    [[nodiscard]] std::optional<std::set<std::uint8_t>> activeControlCharacters();
    [[nodiscard]] bool isChildActive();
    [[nodiscard]] bool isReportPending();

    // Starts the executable (a path) with argument 0 = programName or the path. Without an
    // environment the child gets childEnvironment("xterm-256color", true). Returns the error
    // of a failed launch (none on success); with reportFailure it is also reported to the delegate.
    std::optional<LocalProcessError> launch(const std::string& executable, const std::vector<std::string>& arguments,
                                            std::optional<std::vector<std::string>> environment = std::nullopt,
                                            std::optional<std::string> programName = std::nullopt,
                                            std::optional<std::string> startDirectory = std::nullopt,
                                            bool reportFailure = true);

    // Queues the bytes for the child; write errors are printed.
    void send(std::span<const std::uint8_t> bytes);
    // Queues the bytes; the completion runs on the writer queue once all are written or a write
    // failed, or at once on this thread with notRunning (no child) or 0 (no bytes).
    void send(std::span<const std::uint8_t> bytes, SendCompletion completion);

    // SIGTERM to the child (after the start when one is in progress); no escalation.
    void requestTermination();
    // Dumps every output chunk to <path>/log-<n>; none switches dumping off. Restarts at 0.
    void setLoggingDirectory(std::optional<std::string> path);
    void setDebugIO(bool on);
    // TIOCSWINSZ on the master while a child runs; true when that succeeded.
    bool resizeWindow(const winsize& size);

    [[nodiscard]] LocalProcessCounters counterValues() { return counters.load(); }

    void pipelineOutput(TerminalIOPipeline& pipeline, const std::uint8_t* bytes, std::size_t count) override;
    void pipelineEnded(TerminalIOPipeline& pipeline) override;

private:
    struct Token {};

public:
    LocalProcess(Token, std::weak_ptr<LocalProcessDelegate> delegate, std::shared_ptr<corvane::SerialQueue> queue,
                 bool directDelivery, DuplicateDescriptor duplicateDescriptor);

private:
    void handleChildExit(std::uint64_t generation, std::optional<int> status);
    void deliverExit(std::uint64_t generation, std::optional<std::int32_t> exitCode);
    bool finishWindingDown(std::uint64_t generation);
    LocalProcessError recordLaunchFailure(const LocalProcessError& error, bool report);
    void startReaperThread(std::shared_ptr<LocalProcessChildReaper> reaper, std::optional<std::uint64_t> generation);

    corvane::Locked<LocalProcessSessionState> session;
    DuplicateDescriptor duplicateDescriptor;
    corvane::Locked<LocalProcessCounters> counters;
    corvane::Locked<std::weak_ptr<LocalProcessDelegate>> delegateReference;
    std::shared_ptr<corvane::SerialQueue> dispatchQueue;
    bool directDelivery;
    std::shared_ptr<corvane::SerialQueue> writeQueue;
    corvane::Locked<std::weak_ptr<LocalProcess>> lifecycleReference;
};

} // namespace vorlith
