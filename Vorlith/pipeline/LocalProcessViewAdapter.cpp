/*
 * Passes a child's output to the view on the calling thread and moves its exit and launch failure
 * to the main queue. Output given as a vector or as borrowed bytes takes the same path: feed,
 * count, then outputHandler. The window size and the counters sit behind locks, as different
 * threads may use them.
 */
#include "Vorlith/pipeline/LocalProcessViewAdapter.h"

#include "Vorlith/pipeline/FramePipelineView.h"

namespace vorlith {

LocalProcessViewAdapter::LocalProcessViewAdapter(std::weak_ptr<FramePipelineView> view,
                                                 std::shared_ptr<corvane::MainQueue> mainQueue,
                                                 std::function<void(const LocalProcessError&)> failureHandler,
                                                 std::function<void(std::optional<int32_t>)> terminationHandler)
    : view_(std::move(view)), mainQueue_(std::move(mainQueue)), failureHandler_(std::move(failureHandler)),
      terminationHandler_(std::move(terminationHandler))
{}

void LocalProcessViewAdapter::setWindowSize(const winsize& size)
{
    windowSize_.withLock([&](winsize& stored) { stored = size; });
}

void LocalProcessViewAdapter::childExited(LocalProcess&, std::optional<std::int32_t> exitCode)
{
    // The task holds its own copy of the handler and not the adapter, so it can still run after
    // the adapter is gone.
    auto handler = terminationHandler_;
    mainQueue_->post([handler, exitCode] {
        if (handler)
            handler(exitCode);
    });
}

void LocalProcessViewAdapter::launchFailed(LocalProcess&, const LocalProcessError& error)
{
    auto handler = failureHandler_;
    mainQueue_->post([handler, error] {
        if (handler)
            handler(error);
    });
}

void LocalProcessViewAdapter::outputReceived(std::vector<std::uint8_t> bytes)
{
    borrowedOutputReceived(bytes.data(), bytes.size());
}

void LocalProcessViewAdapter::borrowedOutputReceived(const std::uint8_t* bytes, std::size_t count)
{
    // The locked pointer keeps the view alive until the chunk is fed; once the view is gone, the
    // bytes are dropped.
    if (const auto view = view_.lock())
        view->feed(std::span<const uint8_t>(bytes, count));
    diagnostics_.withLock([&](Diagnostics& d) {
        d.bytesFed += static_cast<int64_t>(count);
        ++d.batches;
    });
    // Comes last, so the callback finds the chunk already fed and counted.
    outputHandler.invoke();
}

winsize LocalProcessViewAdapter::currentWindowSize() { return windowSize_.load(); }

} // namespace vorlith
