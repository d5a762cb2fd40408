/*
 * Ties a view, its child process and the adapter between them into one session. Creation wraps the
 * caller's handlers, then builds the view, the adapter and the process in that order, as each
 * needs the one before. Output runs from the process through the adapter into the view; replies
 * come back through the send handler and user input through sendInput. Grid and cell size changes
 * meet in updateProcessWindowSize, which compares them with the size stored in the adapter.
 */
#include "Vorlith/pipeline/LocalProcessViewSession.h"

#include "Vorlith/pipeline/Precondition.h"

#include <algorithm>
#include <cmath>

namespace vorlith {

namespace {

// The pixel fields are 16 bits wide: larger grids report the largest size that fits.
unsigned short pixelExtent(int64_t cells, double cellSize, double scale)
{
    // For example, 80 cells of 8.5 points at scale 2 give 1360, while 10000 cells of 8 points at
    // scale 2 give 160000 and are reported as 65535. The limit is applied before the cast, because
    // converting a double that does not fit is undefined. The negated test also turns NaN into 0.
    const double pixels = static_cast<double>(cells) * cellSize * scale;
    if (!(pixels > 0))
        return 0;
    return static_cast<unsigned short>(std::min(std::trunc(pixels), 65535.0));
}

bool sameSize(const winsize& a, const winsize& b)
{
    // winsize is a plain C struct without an equality operator, so its fields are compared one by
    // one.
    return a.ws_row == b.ws_row && a.ws_col == b.ws_col && a.ws_xpixel == b.ws_xpixel && a.ws_ypixel == b.ws_ypixel;
}

} // namespace

std::shared_ptr<LocalProcessViewSession>
LocalProcessViewSession::create(std::shared_ptr<corvane::MainQueue> mainQueue, TerminalOptions options,
                                FramePipelineView::Handlers handlers, std::weak_ptr<LocalProcessViewDelegate> delegate,
                                LocalProcess::DuplicateDescriptor duplicateDescriptor)
{
    if (!mainQueue->isCurrent())
        pipelineMisuse("local process view made off the main thread");
    auto session = std::make_shared<LocalProcessViewSession>(Token{}, mainQueue, std::move(delegate));
    // The callbacks below hold the session weakly. The session owns the view, which keeps these
    // handlers, so a strong pointer would form a cycle and the session would never be destroyed.
    std::weak_ptr<LocalProcessViewSession> weak = session;

    handlers.send = [weak](std::span<const uint8_t> bytes) {
        if (const auto self = weak.lock())
            self->send(bytes);
    };
    // On a resize the pseudo-terminal is updated first, then the delegate is told, and the
    // caller's own handler runs last. That handler runs for every frame, resized or not, and even
    // when the session is gone.
    handlers.frameApplied = [weak, applied = std::move(handlers.frameApplied)](const MainFrameEffects& effects) {
        if (const auto self = weak.lock(); self && effects.resizedTo) {
            self->updateProcessWindowSize();
            if (const auto d = self->delegate_.lock())
                d->sizeChanged(*self, effects.resizedTo->cols, effects.resizedTo->rows);
        }
        if (applied)
            applied(effects);
    };
    handlers.titleChanged = [weak, changed = std::move(handlers.titleChanged)](const std::string& title) {
        if (const auto self = weak.lock())
            if (const auto d = self->delegate_.lock())
                d->setTerminalTitle(*self, title);
        if (changed)
            changed(title);
    };
    session->view_ = FramePipelineView::create(mainQueue, std::move(options), std::move(handlers));

    session->adapter_ = std::make_shared<LocalProcessViewAdapter>(
        session->view_, mainQueue,
        [weak](const LocalProcessError& error) {
            if (const auto self = weak.lock())
                self->handleLaunchFailure(error);
        },
        [weak](std::optional<int32_t> exitCode) {
            if (const auto self = weak.lock())
                self->handleProcessExit(exitCode);
        });
    if (!duplicateDescriptor)
        duplicateDescriptor = LocalProcess::duplicateWithCloseOnExec;
    session->process_ = LocalProcess::create(session->adapter_, nullptr, true, std::move(duplicateDescriptor));
    // Needs the view, whose grid it reads. The cell size is still 0 here, so the pixel fields stay
    // 0 until setCellMetrics is called.
    session->adapter_->setWindowSize(session->computeWindowSize());
    return session;
}

LocalProcessViewSession::LocalProcessViewSession(Token, std::shared_ptr<corvane::MainQueue> mainQueue,
                                                 std::weak_ptr<LocalProcessViewDelegate> delegate)
    : mainQueue_(std::move(mainQueue)), delegate_(std::move(delegate))
{}

LocalProcessViewSession::~LocalProcessViewSession()
{
    // The process ends a child that still runs; the view stops its threads.
    process_.reset();
    if (view_)
        view_->shutdown();
}

std::optional<LocalProcessError> LocalProcessViewSession::launch(const std::string& executable,
                                                                 const std::vector<std::string>& arguments,
                                                                 std::optional<std::vector<std::string>> environment,
                                                                 std::optional<std::string> programName,
                                                                 std::optional<std::string> startDirectory)
{
    // Stored without resizeWindow, as there may be no child yet. It does not count as a window
    // resize, and a later update with the same size does nothing.
    adapter_->setWindowSize(computeWindowSize());
    // Other failures also arrive through the adapter, like every other report of the process.
    return process_->launch(executable, arguments, std::move(environment), std::move(programName),
                            std::move(startDirectory), true);
}

void LocalProcessViewSession::requestTermination() { process_->requestTermination(); }

void LocalProcessViewSession::setLoggingDirectory(std::optional<std::string> path)
{
    process_->setLoggingDirectory(std::move(path));
}

void LocalProcessViewSession::setProcessInput(std::function<void(std::span<const uint8_t>)> input)
{
    processInput_.withLock([&](auto& stored) { stored = std::move(input); });
}

void LocalProcessViewSession::sendInput(std::span<const uint8_t> bytes)
{
    // Noted before the bytes are sent, so the note is in place by the time the child can answer
    // them.
    view_->owner().noteSentInput(bytes);
    process_->send(bytes);
}

void LocalProcessViewSession::send(std::span<const uint8_t> bytes)
{
    // Works on a copy, so another thread may replace the function while this one is being called.
    const auto input = processInput_.load();
    if (input)
        input(bytes);
    else
        process_->send(bytes);
}

void LocalProcessViewSession::setCellMetrics(double cellWidth, double cellHeight, double scale)
{
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
    // Zero, negative and NaN scales fall back to 1.
    scale_ = scale > 0 ? scale : 1;
    updateProcessWindowSize();
}

winsize LocalProcessViewSession::computeWindowSize()
{
    const FrameTerminalSize size = view_->owner().dimensions();
    winsize out{};
    out.ws_row = static_cast<unsigned short>(std::clamp<int64_t>(size.rows, 0, 65535));
    out.ws_col = static_cast<unsigned short>(std::clamp<int64_t>(size.cols, 0, 65535));
    out.ws_xpixel = pixelExtent(size.cols, cellWidth_, scale_);
    out.ws_ypixel = pixelExtent(size.rows, cellHeight_, scale_);
    return out;
}

void LocalProcessViewSession::updateProcessWindowSize()
{
    const winsize size = computeWindowSize();
    if (sameSize(size, adapter_->windowSize()))
        return; // repeated layout passes do not reach the pseudo-terminal
    // Stored before the process is told, so currentWindowSize already gives the new size during
    // the resize.
    adapter_->setWindowSize(size);
    ++windowResizes_;
    process_->resizeWindow(size);
}

void LocalProcessViewSession::handleLaunchFailure(const LocalProcessError& error)
{
    // The leading line break keeps the message off a line that already holds text.
    view_->feed("\r\nProcess launch failed: " + error.description() + "\r\n");
    if (const auto d = delegate_.lock())
        d->processLaunchFailed(*this, error);
}

void LocalProcessViewSession::handleProcessExit(std::optional<int32_t> exitCode)
{
    ViewTerminal& terminal = view_->terminal();
    // The lock covers only the terminal's change of state; the delegate is called after its
    // release.
    terminal.terminalLock.withLock([&] { terminal.programStatusProcessExited(); });
    if (const auto d = delegate_.lock())
        d->processTerminated(*this, exitCode);
}

} // namespace vorlith
