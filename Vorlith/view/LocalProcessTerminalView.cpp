/*
 * Connects a terminal view to a child process through an adapter that receives the process's
 * callbacks. Output goes from the process to the view's feed sender, input goes from the view's
 * input sender to the process, and an exit is posted to the main queue before the handler runs.
 * The window size is kept in the adapter under a lock, refreshed on each size change and again
 * before launch.
 */
#include "Vorlith/view/LocalProcessTerminalView.h"

#include <QPointer>

namespace vorlith {

class LocalProcessTerminalView::Adapter final : public LocalProcessDelegate {
public:
    Adapter(std::shared_ptr<TerminalFeedSender> feed, std::shared_ptr<corvane::MainQueue> mainQueue,
            LocalProcessTerminalView* view)
        : feed_(std::move(feed)), mainQueue_(std::move(mainQueue)), view_(view)
    {}

    void childExited(LocalProcess&, std::optional<std::int32_t> exitCode) override
    {
        // The guarded pointer is tested when the posted work runs, because the view may have been
        // destroyed while it was queued.
        QPointer<LocalProcessTerminalView> view = view_;
        mainQueue_->post([view, exitCode] {
            if (view && view->processTerminated)
                view->processTerminated(exitCode);
        });
    }
    void outputReceived(std::vector<std::uint8_t> bytes) override { feed_->feed(bytes); }
    winsize currentWindowSize() override { return size.load(); }

    // A copy of the view's size, so currentWindowSize can answer without calling into the view.
    corvane::Locked<winsize> size{winsize{}};

private:
    std::shared_ptr<TerminalFeedSender> feed_;
    std::shared_ptr<corvane::MainQueue> mainQueue_;
    QPointer<LocalProcessTerminalView> view_;
};

LocalProcessTerminalView::LocalProcessTerminalView(QWidget* parent, std::optional<QFont> font,
                                                   std::optional<TerminalOptions> options,
                                                   std::shared_ptr<corvane::MainQueue> mainQueue)
    : TerminalView(parent, std::move(font), std::move(options), std::move(mainQueue))
{
    // The parameter mainQueue hides the accessor and has already been moved from, so this-> is
    // needed to reach the base's queue.
    adapter_ = std::make_shared<Adapter>(feedSender(), this->mainQueue(), this);
    process_ = LocalProcess::create(adapter_);
    // The input sender's closure holds the process weakly: it does not prolong its life, and bytes
    // delivered after it is gone are dropped.
    std::weak_ptr<LocalProcess> weakProcess = process_;
    inputSender()->setDeliver([weakProcess](std::vector<uint8_t> bytes) {
        if (const auto process = weakProcess.lock())
            process->send(bytes);
    });
    sizeObserver = [this](int64_t, int64_t) {
        const winsize size = windowSize();
        adapter_->size.withLock([&](winsize& stored) { stored = size; });
        if (process_->isChildActive())
            (void)process_->resizeWindow(size);
    };
}

LocalProcessTerminalView::~LocalProcessTerminalView()
{
    // The observer uses process_, so it is removed before process_ is released.
    sizeObserver = nullptr;
    process_.reset();
}

winsize LocalProcessTerminalView::windowSize()
{
    const FrameTerminalSize grid = dimensions();
    // Until a cell size is known, 8 by 16 pixels is assumed: an 80 by 24 grid then reports 640 by
    // 384.
    const QSizeF cell = cellDimension().value_or(QSizeF(8, 16));
    winsize size{};
    // The winsize fields are unsigned short. Clamping turns 70000 into 65535, where a bare cast
    // would wrap to 4464.
    size.ws_col = static_cast<unsigned short>(std::clamp<int64_t>(grid.cols, 0, 0xFFFF));
    size.ws_row = static_cast<unsigned short>(std::clamp<int64_t>(grid.rows, 0, 0xFFFF));
    size.ws_xpixel = static_cast<unsigned short>(
        std::clamp<double>(static_cast<double>(grid.cols) * cell.width(), 0, 0xFFFF));
    size.ws_ypixel = static_cast<unsigned short>(
        std::clamp<double>(static_cast<double>(grid.rows) * cell.height(), 0, 0xFFFF));
    return size;
}

std::optional<LocalProcessError>
LocalProcessTerminalView::startProcess(const std::string& executable, const std::vector<std::string>& arguments,
                                       std::optional<std::vector<std::string>> environment,
                                       std::optional<std::string> startDirectory)
{
    // Stored before the launch so that currentWindowSize already answers with the present grid if
    // it is asked while the child is being set up.
    const winsize size = windowSize();
    adapter_->size.withLock([&](winsize& stored) { stored = size; });
    return process_->launch(executable, arguments, std::move(environment), std::nullopt, std::move(startDirectory));
}

void LocalProcessTerminalView::terminate() { process_->requestTermination(); }

} // namespace vorlith
