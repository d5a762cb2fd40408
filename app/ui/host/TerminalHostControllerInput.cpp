// The host controller's input roads for tools and AI agents, and the tab's activation.
#include "app/ui/host/TerminalHostController.h"

#include "Vorlith/view/TerminalView.h"
#include "app/model/session/TerminalSession.h"
#include "Vorlith/view/TerminalViewMouse.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostContainer.h"
#include "runtime-core/codec/Failure.h"

#include <algorithm>
#include <cctype>

namespace corvane::ui {

namespace {

TerminalHostController::InputError inputError(const TerminalRuntimeClientError& error)
{
    // Each alternative is passed on with its own type, so every kind of client error must be
    // convertible to InputError or this does not compile.
    return std::visit([](const auto& e) -> TerminalHostController::InputError { return e; }, error);
}

// The error of the Failure in flight (call inside a catch block).
TerminalHostController::InputError thrownInputError()
{
    try {
        // Throws the current exception again to find its type. With none in flight this would end
        // the program, and a type other than these two passes on to the caller.
        throw;
    } catch (const Failure<TerminalAIControlError>& failure) {
        return failure.error;
    } catch (const Failure<TerminalToolError>& failure) {
        return failure.error;
    }
}

} // namespace

bool TerminalHostController::sessionTunnelActive() const
{
    auto session = session_.lock();
    const auto status = session ? session->sessionTunnelStatus.get() : std::nullopt;
    // A status can remain after the tunnel has ended, so the phase decides and not its mere
    // presence.
    return status && isActive(status->phase);
}

bool TerminalHostController::fileTransferBusy() const
{
    auto session = session_.lock();
    const auto status = session ? session->fileTransferStatus.get() : std::nullopt;
    // Likewise, the status of a finished transfer does not make the tab busy.
    return status && status->isActive();
}

std::optional<std::string> TerminalHostController::runtimeInputErrorCode() const
{
    return runtime_ ? runtime_->inputErrorCode() : std::nullopt;
}

void TerminalHostController::setPendingRuntimeToolInputObserver(InputCompletion observer)
{
    // Serves one input only: completeRuntimeToolInput takes it out at the next completion.
    pendingRuntimeToolInputObserver_ = std::move(observer);
}

std::shared_ptr<TerminalRuntimeSessionHandle> TerminalHostController::runtimeHandle() const
{
    return runtime_ ? runtime_->handle() : nullptr;
}

// Turns the errors thrown on both roads into calls of the completion, so the caller has one place
// to look. With a daemon session only failures before queueing are reported here; the result of an
// accepted input comes later from the queue.
void TerminalHostController::submitToolInput(std::string bytes, std::optional<std::string> owner,
                                             InputCompletion completion)
{
    if (runtime_ && runtime_->handle()) {
        try {
            // The completion is copied, not moved, because the handlers below still need it when
            // this throws.
            sendRuntimeToolInput(std::move(bytes), std::move(owner), completion);
        } catch (const Failure<TerminalAIControlError>&) {
            if (completion)
                completion(thrownInputError());
        } catch (const Failure<TerminalToolError>&) {
            if (completion)
                completion(thrownInputError());
        }
        return;
    }
    std::optional<InputError> outcome;
    try {
        sendToolInput(std::move(bytes), owner);
    } catch (const Failure<TerminalAIControlError>&) {
        outcome = thrownInputError();
    } catch (const Failure<TerminalToolError>&) {
        outcome = thrownInputError();
    }
    if (completion)
        completion(outcome);
}

// Checks in a fixed order, session, AI control, process, tunnel, and throws the first failure. It
// returns normally only when the queue has accepted the bytes; the completion and the final action
// follow once the queue is done with them.
void TerminalHostController::sendRuntimeToolInput(std::string bytes, std::optional<std::string> owner,
                                                  InputCompletion completion, std::function<void()> finalAction)
{
    if (!runtime_ || !runtime_->handle())
        fail(TerminalAIControlError::inputRejected);
    if (auto session = session_.lock())
        session->requireAIControl(owner);
    if (!isProcessRunning())
        fail(TerminalToolError::processUnavailable);
    if (sessionTunnelActive())
        fail(TerminalToolError::sessionTunnelActive);
    // File transfer does not block this road: the daemon and the gate judge the bytes.
    const auto& queue = runtime_->inputQueue();
    std::weak_ptr<bool> alive = alive_;
    auto done = [this, alive, completion = std::move(completion),
                 finalAction = std::move(finalAction)](const std::optional<TerminalRuntimeClientError>& error) {
        // If the controller is gone by then, neither the completion nor the final action runs.
        if (alive.lock())
            completeRuntimeToolInput(error, completion, finalAction);
    };
    if (!queue
        || !queue->enqueue(std::move(bytes), TerminalRuntimeInputSource::ai, std::move(owner), std::nullopt, false,
                           false, false, std::move(done)))
        fail(TerminalAIControlError::inputRejected);
}

void TerminalHostController::completeRuntimeToolInput(const std::optional<TerminalRuntimeClientError>& error,
                                                      const InputCompletion& completion,
                                                      const std::function<void()>& finalAction)
{
    // Taken out before anything is called, so a callback may set an observer for the next input
    // without losing it. It is used up even when the input's own completion goes first and it is
    // not called.
    auto observer = std::exchange(pendingRuntimeToolInputObserver_, nullptr);
    const std::optional<InputError> outcome = error ? std::optional(inputError(*error)) : std::nullopt;
    if (completion)
        completion(outcome);
    else if (observer)
        observer(outcome);
    if (error && runtime_)
        runtime_->recordInputFailure(*error);
    // Runs after a failure too, and after the failure has been recorded.
    if (finalAction)
        finalAction();
}

void TerminalHostController::sendToolInput(std::string bytes, const std::optional<std::string>& owner)
{
    if (runtime_ && runtime_->handle())
        fail(TerminalAIControlError::inputRejected);
    // Asked before the process, so an agent without control learns that and not the state of the
    // tab.
    if (auto session = session_.lock())
        session->requireAIControl(owner);
    // Every process of a tab runs in a daemon session here: a tab without one runs nothing.
    (void)bytes;
    fail(TerminalToolError::processUnavailable);
}

// Reports refusals through the completion, where sendRuntimeToolInput throws. It also refuses
// during a file transfer, which the text road lets through.
void TerminalHostController::submitToolMouseEvent(std::string report, std::string owner, InputCompletion completion)
{
    auto rejected = [&](InputError error) {
        if (completion)
            completion(error);
    };
    if (!runtime_ || !runtime_->handle())
        return rejected(TerminalAIControlError::inputRejected);
    try {
        if (auto session = session_.lock())
            session->requireAIControl(owner);
    } catch (const Failure<TerminalAIControlError>& failure) {
        return rejected(failure.error);
    }
    if (!isProcessRunning())
        return rejected(TerminalToolError::processUnavailable);
    if (sessionTunnelActive())
        return rejected(TerminalToolError::sessionTunnelActive);
    if (fileTransferBusy())
        return rejected(TerminalAIControlError::inputRejected);
    const auto& queue = runtime_->inputQueue();
    std::weak_ptr<bool> alive = alive_;
    // Copies the completion, because the refusal below still needs it if the queue does not accept
    // the report.
    auto done = [this, alive, completion](const std::optional<TerminalRuntimeClientError>& error) {
        if (!alive.lock())
            return;
        if (error && runtime_)
            runtime_->recordInputFailure(*error);
        if (completion)
            completion(error ? std::optional(inputError(*error)) : std::nullopt);
    };
    if (!queue
        || !queue->enqueue(std::move(report), TerminalRuntimeInputSource::ai, std::move(owner), std::nullopt, true,
                           false, false, std::move(done)))
        return rejected(TerminalAIControlError::inputRejected);
}

// Asks again what submitToolMouseEvent has checked, since the process, a tunnel, a transfer or the
// AI control may have changed meanwhile. It answers with false and does not throw. Without a
// session there is no control to violate, and the event is approved.
bool TerminalHostController::approveRuntimeMouseEvent(const std::optional<std::string>& owner)
{
    if (!started_ || !isProcessRunning() || sessionTunnelActive() || fileTransferBusy())
        return false;
    auto session = session_.lock();
    return !session || session->tryRequireAIControl(owner);
}

std::string TerminalHostController::toolMouseReport(TerminalToolMouseButton button, std::int64_t column,
                                                    std::int64_t row)
{
    auto* view = terminalView();
    // Both sides must agree: the view must allow mouse reporting here, and the program must have
    // switched it on, which the next check reads from the terminal's state.
    if (!view || !view->mouse().allowMouseReporting)
        fail(TerminalToolError::mouseReportingUnavailable);
    const auto state = view->inputStateSnapshot();
    if (!state || state->mouseMode == vorlith::Terminal::MouseMode::off)
        fail(TerminalToolError::mouseReportingUnavailable);
    // Tools count from 1 and the view from 0. On a screen of 80 columns, column 1 becomes 0,
    // column 80 becomes 79, and 0 or 81 is refused.
    if (column < 1 || column > state->dimensions.cols || row < 1 || row > state->dimensions.rows)
        fail(TerminalToolError::mousePositionOutOfBounds);
    using Button = vorlith::TerminalViewMouseButton;
    // Whatever is neither middle nor right is reported as left.
    const auto viewButton = button == TerminalToolMouseButton::middle  ? Button::middle
                            : button == TerminalToolMouseButton::right ? Button::right
                                                                       : Button::left;
    auto report = view->synthesizeMouseClickReport(viewButton, column - 1, row - 1);
    if (!report)
        fail(TerminalToolError::mouseReportingUnavailable);
    return std::move(*report);
}

// Returns true only when the tab has newly come into view, because it was hidden or now sits in
// another window. Only then is the size announced; a repeated activation changes nothing.
bool TerminalHostController::applyActiveState(bool active)
{
    QWidget* container = container_ ? static_cast<QWidget*>(container_.data()) : view_;
    if (!container)
        return false;
    // A widget without a parent is its own window; one not shown anywhere has none.
    QWidget* window = container->parentWidget() || container->isVisible() ? container->window() : nullptr;
    // Having no window now counts as a change only if one was remembered.
    const bool windowChanged = window ? window != lastActiveWindow_ : !lastActiveWindow_.isNull();
    bool result = false;
    if (active) {
        // Must be read before setHidden below, which would make the container look visible
        // already.
        const bool wasHidden = container->isHidden();
        lastActiveWindow_ = window;
        result = wasHidden || windowChanged;
    }
    container->setHidden(!active);
    if (!result)
        return false;
    announceActiveSize();
    // Once more after the window has laid the views out.
    const auto token = ++activationToken_;
    // Several activations in quick succession each post a call, but only the one with the newest
    // token announces the size.
    std::weak_ptr<bool> alive = alive_;
    environment_.main.post([this, alive, token] {
        if (alive.lock() && token == activationToken_)
            announceActiveSize();
    });
    return true;
}

void TerminalHostController::announceActiveSize()
{
    if (!view_ || view_->isHidden() || !view_->window())
        return;
    // A view that has not been laid out yet can be tiny, and its grid would make the program
    // rearrange its screen for nothing. A view of 100 by 300 is skipped, one of 120 by 80 passes.
    if (view_->width() < 120 || view_->height() < 80 || !isProcessRunning())
        return;
    // A grid without columns or rows is never passed on.
    const auto grid = view_->dimensions();
    if (grid.cols > 0 && grid.rows > 0)
        view_->scheduleStableResize(grid.cols, grid.rows);
}

} // namespace corvane::ui
