#pragma once

#include "app/model/session/TerminalFileTransferStatus.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Why a transfer was ended from this side.
enum class ZModemBridgeEndReason { none, userCancelled, timedOut };

// Runs a local lrzsz tool as a child process and relays bytes: what the remote tool sent goes
// to the tool's standard input, the tool's standard output goes to `onOutput` for the remote
// side, and its standard error is parsed into progress reports. An idle watchdog ends a
// transfer without activity. The owner calls the operations on its own thread and keeps the
// bridge until `onExit`; a bridge it drops stops its tool and calls nothing more.
//
// Threads: `onOutput` runs on the output queue ("app.corvane.zmodem.stdout"), or on the
// caller's thread inside cancel; `onProgress` on the standard-error reader's thread; `onExit`
// once, on the output queue, after the output that came before it.
class ZModemBridgeProcess {
public:
    using Output = std::function<void(std::string bytes)>;
    using Progress = std::function<void(TerminalFileTransferProgress progress)>;
    using Exit = std::function<void(std::int32_t status, ZModemBridgeEndReason reason)>;

    static constexpr double defaultIdleTimeout = 30;
    // How much of the tool's output is read ahead of what the owner has passed on.
    static constexpr std::size_t maxOutputInFlight = 1u << 20;
    // How long the output left in the pipe is read after the tool ended: a process the tool
    // left behind may hold the pipe open.
    static constexpr double exitDrainSeconds = 1;
    static constexpr std::string_view writeQueueLabel = "app.corvane.zmodem.stdin";
    static constexpr std::string_view outputQueueLabel = "app.corvane.zmodem.stdout";
    // Eight CAN bytes and eight backspaces: the ZModem abort that makes the remote tool give up.
    [[nodiscard]] static const std::string& cancelSequence();

    // Starts the tool with this process's environment; throws std::system_error when it
    // cannot be started (nothing runs then and no callback is ever called). An idle time-out
    // of 0 or less has no watchdog.
    [[nodiscard]] static std::shared_ptr<ZModemBridgeProcess> make(const std::string& executable,
                                                                   const std::vector<std::string>& arguments,
                                                                   const std::optional<std::string>& workingFolder,
                                                                   Output onOutput, Progress onProgress,
                                                                   double idleTimeout, Exit onExit);
    ~ZModemBridgeProcess();
    ZModemBridgeProcess(const ZModemBridgeProcess&) = delete;
    ZModemBridgeProcess& operator=(const ZModemBridgeProcess&) = delete;

    // Bytes from the remote tool, written in call order; ignored when empty or once the
    // bridge no longer accepts remote bytes.
    void write(std::string bytes);
    // Ends the transfer from this side: the first reason given is kept, the abort sequence
    // goes to `onOutput` (again on every call) and a running tool is terminated.
    void cancel(ZModemBridgeEndReason reason);
    [[nodiscard]] bool isAcceptingRemoteBytes() const;
    // The owner has passed on that many bytes of the tool's output (to the remote side, or
    // dropped them): the tool may write as much again. Any thread.
    void outputDelivered(std::size_t bytes);

private:
    struct Shared;
    ZModemBridgeProcess(Output onOutput, Progress onProgress, Exit onExit);
    void start(const std::string& executable, const std::vector<std::string>& arguments,
               const std::optional<std::string>& workingFolder, double idleTimeout);

    std::shared_ptr<Shared> shared_;
    std::weak_ptr<ZModemBridgeProcess> weakSelf_;
    Output onOutput_;
    Progress onProgress_;
    Exit onExit_;
};

} // namespace corvane
