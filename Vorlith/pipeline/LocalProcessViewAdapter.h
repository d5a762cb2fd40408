#pragma once

#include "Vorlith/io/LocalProcess.h"
#include "common/MainQueue.h"
#include "common/Locked.h"

#include <functional>
#include <memory>
#include <optional>

namespace vorlith {

class FramePipelineView;

// The delegate of a view's own child process: output is fed straight into the view's terminal
// on the thread that delivers it; exit and launch failure reach the handlers on the main queue.
// Holds the view weakly, so the view may own the process.
class LocalProcessViewAdapter final : public LocalProcessDelegate, public LocalProcessBorrowedDataDelegate {
public:
    LocalProcessViewAdapter(std::weak_ptr<FramePipelineView> view, std::shared_ptr<corvane::MainQueue> mainQueue,
                            std::function<void(const LocalProcessError&)> failureHandler,
                            std::function<void(std::optional<int32_t>)> terminationHandler);

    // The size the pseudo-terminal is made with (cell counts; pixels from the cell size).
    void setWindowSize(const winsize& size);
    [[nodiscard]] winsize windowSize() { return windowSize_.load(); }
    // Invoked after every parsed chunk, on the delivering thread.
    corvane::LockedVoidCallback outputHandler;

    struct Diagnostics {
        int64_t bytesFed = 0;
        int64_t batches = 0; // parsed chunks
    };
    [[nodiscard]] Diagnostics diagnostics() { return diagnostics_.load(); }

    void childExited(LocalProcess& source, std::optional<std::int32_t> exitCode) override;
    void launchFailed(LocalProcess& source, const LocalProcessError& error) override;
    void outputReceived(std::vector<std::uint8_t> bytes) override;
    void borrowedOutputReceived(const std::uint8_t* bytes, std::size_t count) override;
    winsize currentWindowSize() override;

private:
    std::weak_ptr<FramePipelineView> view_;
    std::shared_ptr<corvane::MainQueue> mainQueue_;
    std::function<void(const LocalProcessError&)> failureHandler_;
    std::function<void(std::optional<int32_t>)> terminationHandler_;
    corvane::Locked<winsize> windowSize_{winsize{}};
    corvane::Locked<Diagnostics> diagnostics_;
};

} // namespace vorlith
