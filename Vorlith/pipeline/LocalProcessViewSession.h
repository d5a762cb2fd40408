#pragma once

#include "Vorlith/io/LocalProcess.h"
#include "Vorlith/pipeline/FramePipelineView.h"
#include "Vorlith/pipeline/LocalProcessViewAdapter.h"
#include "common/Locked.h"
#include "common/MainQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlith {

class LocalProcessViewSession;

// What the owner of a view with its own child learns. Every call runs on the main thread.
class LocalProcessViewDelegate {
public:
    virtual ~LocalProcessViewDelegate() = default;
    // After the pseudo-terminal's size followed the grid.
    virtual void sizeChanged(LocalProcessViewSession&, int64_t /*cols*/, int64_t /*rows*/) {}
    virtual void setTerminalTitle(LocalProcessViewSession&, const std::string& /*title*/) {}
    // The child exited, was reaped and its output drained.
    virtual void processTerminated(LocalProcessViewSession&, std::optional<int32_t> /*exitCode*/) {}
    virtual void processLaunchFailed(LocalProcessViewSession&, const LocalProcessError&) {}
};

// The process side of a terminal view that runs its own child: the child's output is parsed
// into the view's terminal on the reader thread, the terminal's replies and the user's input
// go to the child, the pseudo-terminal's size follows the grid and the cell size, and exits
// and launch failures reach the delegate. Made and driven on the main thread.
class LocalProcessViewSession final : public std::enable_shared_from_this<LocalProcessViewSession> {
public:
    // The view's handlers keep working; send goes to the child, size changes and titles also
    // reach the delegate. duplicateDescriptor makes the process's write side from the
    // pseudo-terminal (default: a close-on-exec duplicate).
    static std::shared_ptr<LocalProcessViewSession> create(std::shared_ptr<corvane::MainQueue> mainQueue,
                                                           TerminalOptions options,
                                                           FramePipelineView::Handlers handlers,
                                                           std::weak_ptr<LocalProcessViewDelegate> delegate,
                                                           LocalProcess::DuplicateDescriptor duplicateDescriptor = {});
    ~LocalProcessViewSession();
    LocalProcessViewSession(const LocalProcessViewSession&) = delete;
    LocalProcessViewSession& operator=(const LocalProcessViewSession&) = delete;

    [[nodiscard]] FramePipelineView& view() noexcept { return *view_; }
    [[nodiscard]] LocalProcess& process() noexcept { return *process_; }
    [[nodiscard]] LocalProcessViewAdapter& adapter() noexcept { return *adapter_; }

    // Starts the child at the current window size; a failure is shown in the terminal and
    // reported to the delegate. A launch while a child runs changes nothing and only returns
    // alreadyRunning.
    std::optional<LocalProcessError> launch(const std::string& executable, const std::vector<std::string>& arguments,
                                            std::optional<std::vector<std::string>> environment = std::nullopt,
                                            std::optional<std::string> programName = std::nullopt,
                                            std::optional<std::string> startDirectory = std::nullopt);
    void requestTermination();
    void setLoggingDirectory(std::optional<std::string> path);

    // When set, the terminal's own replies go here instead of to the child (any thread).
    void setProcessInput(std::function<void(std::span<const uint8_t>)> input);
    // The user's input: always to the child, whatever processInput is.
    void sendInput(std::span<const uint8_t> bytes);

    // The view's cell size in points and its backing scale (main thread); the pseudo-terminal
    // follows when the resulting size changed.
    void setCellMetrics(double cellWidth, double cellHeight, double scale);
    [[nodiscard]] winsize computeWindowSize();
    void updateProcessWindowSize();
    // Window sizes handed to the pseudo-terminal so far.
    [[nodiscard]] int64_t windowResizes() const noexcept { return windowResizes_; }

private:
    struct Token {};

public:
    LocalProcessViewSession(Token, std::shared_ptr<corvane::MainQueue> mainQueue,
                            std::weak_ptr<LocalProcessViewDelegate> delegate);

private:
    void send(std::span<const uint8_t> bytes);
    void handleLaunchFailure(const LocalProcessError& error);
    void handleProcessExit(std::optional<int32_t> exitCode);

    std::shared_ptr<corvane::MainQueue> mainQueue_;
    std::weak_ptr<LocalProcessViewDelegate> delegate_;
    std::shared_ptr<FramePipelineView> view_;
    std::shared_ptr<LocalProcessViewAdapter> adapter_;
    std::shared_ptr<LocalProcess> process_;
    corvane::Locked<std::function<void(std::span<const uint8_t>)>> processInput_;
    double cellWidth_ = 0;
    double cellHeight_ = 0;
    double scale_ = 1;
    int64_t windowResizes_ = 0;
};

} // namespace vorlith
