/*
 * Joins a tab's screen to its session in the daemon: it starts or attaches the session, draws
 * replayed and live output, and sends input back. startRuntimeSession builds a handle and an input
 * queue whose callbacks reach the runtime only while that handle is current. Output goes from
 * receiveOutput, which cuts it at grid changes and restarts, through routeLiveOutput, which finds
 * shell markers and queues them with the screen text of their moment; snapshots then apply them to
 * the session's commands. Delayed work carries a weak pointer and mostly a token or generation, so
 * outdated work falls away.
 */
#include "app/features/host/TerminalHostRuntime.h"
#include "app/features/gallery/TerminalGalleryProtocol.h"

#include "app/model/session/TerminalSession.h"
#include "common/Date.h"
#include "common/Log.h"
#include "runtime-core/commands/TerminalRuntimeCommandInfo.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

// A control error becomes its number, so the value 3 reads "ai_control_3". std::get throws for any
// other alternative, so a new one in the variant needs its own branch before the last line.
std::string describe(const TerminalRuntimeClientError& error)
{
    if (const auto* connection = std::get_if<TerminalRuntimeConnectionError>(&error))
        return connection->code();
    if (const auto* code = std::get_if<std::error_code>(&error))
        return code->message();
    return "ai_control_" + std::to_string(static_cast<int>(std::get<TerminalAIControlError>(error)));
}

} // namespace

// The screen's callback is set after construction because it needs a weak pointer to an object
// already owned by a shared_ptr. Being weak, it does not let the screen keep the runtime alive.
std::shared_ptr<TerminalHostRuntime> TerminalHostRuntime::make(MainQueue& main, std::weak_ptr<TerminalSession> session,
                                                               std::shared_ptr<TerminalHostScreen> screen,
                                                               std::string runtimeRoot, std::string helperExecutable,
                                                               TerminalInputGate::Hooks gateHooks)
{
    auto runtime = std::shared_ptr<TerminalHostRuntime>(
        new TerminalHostRuntime(main, std::move(session), std::move(screen), std::move(runtimeRoot),
                                std::move(helperExecutable), std::move(gateHooks)));
    // Snapshots follow what the terminal has parsed, not what is still queued for it.
    runtime->screen_->committed = [weak = std::weak_ptr<TerminalHostRuntime>(runtime)] {
        if (auto self = weak.lock(); self && !self->isTerminating_)
            self->outputCommitted();
    };
    return runtime;
}

// The session pointer is copied into session_ rather than moved, since gate_ is built from the
// same parameter afterwards.
TerminalHostRuntime::TerminalHostRuntime(MainQueue& main, std::weak_ptr<TerminalSession> session,
                                         std::shared_ptr<TerminalHostScreen> screen, std::string runtimeRoot,
                                         std::string helperExecutable, TerminalInputGate::Hooks gateHooks)
    : main_(main), session_(session), screen_(std::move(screen)), runtimeRoot_(std::move(runtimeRoot)),
      helperExecutable_(std::move(helperExecutable)), gate_(session, std::move(gateHooks))
{}

// Detaches rather than closes, so destroying the runtime does not itself ask for the daemon's
// session to end; only close() does that.
TerminalHostRuntime::~TerminalHostRuntime()
{
    isTerminating_ = true;
    stopHandle(false);
}

// Takes down the handle and whatever depends on it, and does no harm when there is none: each
// start calls it first. Held grids are released and the callbacks of unsent raw bytes are run,
// since no further output or answer will come to do either.
void TerminalHostRuntime::stopHandle(bool closeSession)
{
    releaseGrid();
    dropBackendBytes();
    if (inputQueue_)
        inputQueue_->stop();
    inputQueue_.reset();
    if (handle_) {
        // Cleared before close or detach, so that neither can call back into a runtime that is
        // halfway through letting go.
        handle_->onState = nullptr;
        handle_->onOutput = nullptr;
        handle_->onFailure = nullptr;
        handle_->onRecovering = nullptr;
        handle_->onConnectionLost = nullptr;
        handle_->onRenderedOutput = nullptr;
        handle_->onCreationRequested = nullptr;
        if (closeSession)
            handle_->close();
        else
            handle_->detach();
    }
    handle_.reset();
}

// The cursor has to be read before stopHandle, which resets handle_. A session without a rendered
// cursor keeps the value it had.
void TerminalHostRuntime::detach()
{
    isTerminating_ = true;
    // What was drawn is history for whoever attaches next: replayed, never parsed again.
    if (auto session = session_.lock(); session && handle_ && handle_->renderedCursor())
        session->runtimeRenderedCursorToRestore = handle_->renderedCursor();
    stopHandle(false);
}

void TerminalHostRuntime::close()
{
    isTerminating_ = true;
    stopHandle(true);
}

// Covers three cases. With `existing` it restarts an ended session: no attach, no generation, and
// the cursor of the old handle. Without it, it attaches when the tab must have a session or
// remembers a generation, and otherwise creates a new one. All of this is worked out before
// stopHandle, because the old handle is gone after it.
void TerminalHostRuntime::startRuntimeSession(TerminalRuntimeLaunch launch,
                                              std::optional<TerminalRuntimeSessionInfo> existing)
{
    auto session = session_.lock();
    if (!session)
        return;
    // Attach when the tab's daemon session must exist already (a restored or re-hosted tab).
    const bool attach = !existing && (session->runtimeRequiresExisting || session->runtimeGenerationToRestore);
    const bool restore = attach && session->runtimeRestoresLocalShell;
    const bool requiresExisting = session->runtimeRequiresExisting;
    // A tab that attaches, or a restored shell started anew, has had its start-up commands.
    startupCommandsRan_ = attach || session->runtimeRestoresLocalShell;
    // A restart begins a new generation, which may go on where the screen stands in the old one.
    const auto generation = existing ? std::nullopt : session->runtimeGenerationToRestore;
    auto renderedCursor = session->runtimeRenderedCursorToRestore;
    if (existing)
        renderedCursor = handle_ ? handle_->renderedCursor() : std::nullopt;
    restartedFrom_ = existing ? std::optional<Uuid>(existing->generation) : std::nullopt;

    // Kept for a later reconnect, and copied because `launch` itself is moved into the handle at
    // the end.
    lastLaunch_ = launch;
    stopHandle(false);
    // A runtime that was detached or closed may be started again; left set, this flag would make
    // it ignore committed output and scheduled snapshots.
    isTerminating_ = false;
    didStart_ = true;
    initialSizeApplied_ = false;
    manualReconnect_ = false;
    inputErrorCode_.reset();
    foregroundPID_.reset();
    startedReported_ = false;
    readyReported_ = false;
    exitReported_ = false;
    // The new stream must not complete a marker half read from the old one, nor pair its input
    // with texts, events or commands held at the old one's offsets.
    parser_ = TerminalShellIntegrationParser();
    shellEvents_.clear();
    reportedCommands_.clear();
    heldTexts_.clear();
    inputsInFlight_ = 0;

    auto handle = TerminalRuntimeSessionHandle::make(main_, session->id, runtimeRoot_, helperExecutable_);
    std::weak_ptr<TerminalHostRuntime> weakSelf = weak_from_this();
    std::weak_ptr<TerminalRuntimeSessionHandle> weakHandle = handle;
    // Gives the runtime only while `handle` is still its handle, so a late callback of a replaced
    // one finds null. The handle stores these callbacks, so they hold it weakly; a shared pointer
    // would make it own itself.
    auto current = [weakSelf, weakHandle]() -> std::shared_ptr<TerminalHostRuntime> {
        auto self = weakSelf.lock();
        auto h = weakHandle.lock();
        return self && h && self->handle_ == h ? self : nullptr;
    };

    handle->onCreationRequested =
        [current, requiresExisting](std::optional<Uuid> epoch) -> std::optional<TerminalRuntimeClientError> {
        auto self = current();
        auto session = self ? self->session_.lock() : nullptr;
        // A replaced handle, or a tab that is gone, creates nothing.
        if (!session)
            return TerminalRuntimeConnectionError(TerminalRuntimeConnectionError::Kind::unavailable);
        return session->runtimeCreationWillBegin(epoch, requiresExisting);
    };
    handle->onState = [current, weakHandle, restore](const TerminalRuntimeSessionInfo& info) {
        if (auto self = current())
            self->applyState(weakHandle.lock(), info, restore);
    };
    handle->onOutput = [current](const TerminalRuntimeResponse& response, std::int64_t historical,
                                 TerminalRuntimeSessionHandle::Acknowledge acknowledge) {
        auto self = current();
        // Acknowledged even when nobody draws the batch any more, so the sender is not left
        // waiting.
        if (!self)
            return acknowledge();
        self->receiveOutput(response, historical);
        // The next batch waits while this tab's terminal has much left to take: output piles
        // up in the daemon's journal, not here.
        self->screen_->whenBacklogAtMost(outputBacklogBytes, std::move(acknowledge));
    };
    handle->onRenderedOutput = [current, weakHandle] {
        auto self = current();
        if (self && self->events.outputRendered)
            self->events.outputRendered(weakHandle.lock());
    };
    handle->onFailure = [current](const TerminalRuntimeClientError& error) {
        systemLog("Corvane runtime session failed: " + describe(error));
        if (auto self = current())
            self->handleFailure(error);
    };
    handle->onRecovering = [current] {
        auto self = current();
        auto session = self ? self->session_.lock() : nullptr;
        if (!session)
            return;
        // Only the two connection states are cleared; a reported output gap or rejected input says
        // nothing about the connection and stays.
        const auto issue = session->runtimeConnectionIssue.get();
        if (issue == TerminalRuntimePresentationIssue::disconnected
            || issue == TerminalRuntimePresentationIssue::connecting)
            session->runtimeConnectionIssue.set(std::nullopt);
    };

    // Told at once, in every tab, while the subscription is tried again: the daemon may be gone.
    handle->onConnectionLost = [current] {
        auto self = current();
        auto session = self ? self->session_.lock() : nullptr;
        // A Reconnect the person asked for tells its own outcome.
        if (!session || self->manualReconnect_)
            return;
        session->runtimeRestoreHidden.set(false);
        session->runtimeConnectionIssue.set(TerminalRuntimePresentationIssue::disconnected);
    };

    // The queue asks the first function before it sends input, then reports a commit or a failure;
    // the fourth decides on mouse events and the last clears an input issue. Approval counts an
    // input as in flight, and both the commit and the failure take it off the count again.
    inputQueue_ = TerminalRuntimeInputQueue::make(
        main_, handle,
        [current](const std::string& bytes, bool echoEnabled, TerminalRuntimeInputSource source,
                  const std::optional<std::string>& owner, bool hook) {
            auto self = current();
            if (!self)
                return false;
            // These three describe the one input being judged and are reset right after the call,
            // so that the next keystroke is not taken for a tool's input.
            self->gate_.isSendingToolInput = source == TerminalRuntimeInputSource::ai;
            self->gate_.isSendingBuiltInSSHTrackingHook = hook;
            self->gate_.toolInputOwner = owner;
            const bool approved = self->gate_.approveProcessInput(bytes, echoEnabled);
            if (approved) {
                // Only the step from 0 to 1 in flight holds a text here, as the one before any new
                // output. While the count stays above 0, routeLiveOutput adds a text after each
                // slice. Without located output there are no daemon offsets to compare them with.
                if (self->inputsInFlight_++ == 0 && self->locatesOutput())
                    self->holdText(self->parser_.nextOffset());
                self->shellEvents_.holdForInput();
            }
            self->gate_.isSendingToolInput = false;
            self->gate_.isSendingBuiltInSSHTrackingHook = false;
            self->gate_.toolInputOwner.reset();
            self->lastApprovedEcho_ = echoEnabled;
            return approved;
        },
        [current](const std::string& bytes, TerminalRuntimeInputSource source,
                  const TerminalRuntimeResponse& response) {
            if (auto self = current())
                self->inputCommitted(bytes, source, response);
        },
        [current](const TerminalRuntimeClientError& error) {
            auto self = current();
            if (self) {
                self->inputFailed();
                self->recordInputFailure(error);
            }
            systemLog("Corvane runtime input failed: " + describe(error));
        },
        [current](const std::optional<std::string>& owner) {
            auto self = current();
            return self && self->events.approveMouseEvent && self->events.approveMouseEvent(owner);
        },
        [current](const TerminalRuntimeResponse&) {
            if (auto self = current())
                self->inputIssueCleared();
        });
    inputQueue_->replyFailed = [](const TerminalRuntimeClientError& error) {
        systemLog("Corvane runtime reply failed: " + describe(error));
    };
    // Must come before start: the callbacks compare their handle with handle_ and would drop
    // whatever start reported earlier. The connecting state is set first too, so that the outcome
    // replaces it and not the reverse.
    handle_ = handle;
    session->runtimeConnectionIssue.set(TerminalRuntimePresentationIssue::connecting);

    handle->start(std::move(launch), generation, attach, renderedCursor, std::move(existing), restore,
                  session->runtimePendingCreationEpoch);
}

// With session info the present handle takes up its subscription again, and manualReconnect_ lets
// a failure lead on to a fresh start. Without info there is nothing to take up, so the last launch
// is run again; it is passed by value, since the start overwrites lastLaunch_.
void TerminalHostRuntime::reconnect()
{
    if (handle_ && handle_->info()) {
        manualReconnect_ = true;
        handle_->reconnect();
    } else if (lastLaunch_) {
        startRuntimeSession(*lastLaunch_);
    } else if (handle_) {
        handle_->reconnect();
    }
}

void TerminalHostRuntime::handleFailure(const TerminalRuntimeClientError& error)
{
    auto session = session_.lock();
    if (!session)
        return;
    // No more of the replay comes on this subscription.
    releaseGrid();
    session->runtimeRestoreHidden.set(false);
    // A missing session is final. exitReported_ keeps applyState from announcing the exit again
    // and makes sendReply refuse further answers.
    if (isConnectionError(error, TerminalRuntimeConnectionError::Kind::sessionMissing)) {
        manualReconnect_ = false;
        // The daemon no longer has the tab's session: nothing can be reconnected.
        session->runtimeConnectionIssue.set(TerminalRuntimePresentationIssue::sessionEnded);
        exitReported_ = true;
        session->state.set(TerminalSession::State::exited());
        return;
    }
    session->runtimeConnectionIssue.set(TerminalRuntimePresentationIssue::disconnected);
    // The exchange clears the flag, so one Reconnect leads to at most one reattach and a failure
    // nobody asked to retry only shows as disconnected.
    if (std::exchange(manualReconnect_, false) && lastLaunch_) {
        // Out of the handle's own callback: the attach replaces that handle.
        main_.post([weakSelf = weak_from_this(), handle = std::weak_ptr(handle_)] {
            auto self = weakSelf.lock();
            // The handle must exist and be the one that failed: two null pointers would compare
            // equal, and a newer handle must not be replaced.
            if (self && self->handle_ && self->handle_ == handle.lock())
                self->reattachAfterFailedReconnect();
        });
    }
}

void TerminalHostRuntime::reattachAfterFailedReconnect()
{
    auto session = session_.lock();
    if (!session || isTerminating_ || !lastLaunch_)
        return;
    // The subscription could not be taken up again: the daemon may have gone with its sessions.
    // A fresh start finds out, launching it when needed, and attaches to the tab's session when
    // it still runs, from where the screen stands.
    if (handle_ && handle_->renderedCursor())
        session->runtimeRenderedCursorToRestore = handle_->renderedCursor();
    // Makes startRuntimeSession choose the attach path, which also takes the cursor stored above,
    // as no `existing` is passed.
    session->runtimeRequiresExisting = true;
    startRuntimeSession(*lastLaunch_);
}

// The answer tells only whether the queue took the bytes. The gate judges them in the queue's
// approval callback, so input that was accepted here may still be refused.
bool TerminalHostRuntime::sendInput(std::string bytes, TerminalRuntimeInputSource source,
                                    std::optional<std::string> owner, bool hook)
{
    if (!inputQueue_)
        return false;
    return inputQueue_->enqueue(std::move(bytes), source, std::move(owner), std::nullopt, false, false, hook);
}

// Answers to the program use the queue's own path for replies and are refused once the exit was
// reported. Only a refusal by the queue is logged, not an empty reply or a missing queue.
bool TerminalHostRuntime::sendReply(std::string bytes)
{
    if (!inputQueue_ || exitReported_ || bytes.empty())
        return false;
    if (inputQueue_->enqueueReply(std::move(bytes)))
        return true;
    systemLog("Corvane runtime reply failed: the session takes no input or holds the most answers waiting");
    return false;
}

// Raw bytes go straight to the handle, past the input queue and its gate. `done` means that the
// bytes are no longer held here, not that they were written: it also runs when they are dropped,
// and at once when there is nothing to send or no handle.
void TerminalHostRuntime::sendToBackend(std::string bytes, std::function<void()> done)
{
    if (bytes.empty() || !handle_) {
        if (done)
            done();
        return;
    }
    // The lengths in backendDone_ always add up to the size of backendPending_, which lets a
    // written count be shared out among the callers.
    backendDone_.emplace_back(bytes.size(), std::move(done));
    backendPending_ += bytes;
    pumpBackend();
}

// One write may cover several callers or part of one. With entries of 5 and 10 bytes and 8
// written, the first is finished and the second has 7 left, so its callback waits for a later
// write.
void TerminalHostRuntime::finishBackendBytes(std::size_t written)
{
    backendPending_.erase(0, written);
    while (!backendDone_.empty() && written > 0) {
        auto& [left, done] = backendDone_.front();
        const auto taken = std::min(left, written);
        left -= taken;
        written -= taken;
        if (left > 0)
            break;
        // Moved out and popped before it is called, because it may call sendToBackend and change
        // the deque while `done` still refers into it.
        auto finished = std::move(done);
        backendDone_.pop_front();
        if (finished)
            finished();
    }
}

// The new generation makes answers and retry timers of the dropped bytes do nothing. The callbacks
// run last and from a list already taken out, so they may queue new bytes.
void TerminalHostRuntime::dropBackendBytes()
{
    backendPending_.clear();
    backendInFlight_ = 0;
    ++backendGeneration_;
    for (auto& entry : std::exchange(backendDone_, {}))
        if (entry.second)
            entry.second();
}

// At most one write is under way, which keeps the bytes in order. They stay in backendPending_
// until the answer, so a retry sends the same ones. With the limit plus 10 bytes waiting, the
// first write takes the limit and the next the 10.
void TerminalHostRuntime::pumpBackend()
{
    if (backendInFlight_ > 0 || backendPending_.empty())
        return;
    const auto& info = handle_ ? handle_->info() : std::nullopt;
    // A session that is not connected or no longer running cannot take the bytes, so they are
    // dropped and their callers released instead of waiting for it.
    if (!handle_ || !handle_->connected() || !info || !info->running) {
        dropBackendBytes();
        return;
    }
    const auto size = std::min(backendPending_.size(),
                               static_cast<std::size_t>(TerminalRuntimeLimits::maximumOutputBytes));
    const bool sent = handle_->sendDirect(backendPending_.substr(0, size), TerminalRuntimeInputSource::human,
                                          std::nullopt,
                                          [weakSelf = weak_from_this(), generation = backendGeneration_](
                                              TerminalRuntimeResult<TerminalRuntimeResponse> result) {
                                              auto self = weakSelf.lock();
                                              if (self && self->backendGeneration_ == generation)
                                                  self->backendWritten(result);
                                          });
    if (sent)
        backendInFlight_ = size;
    else
        scheduleBackendRetry(); // other input holds the client's budget
}

// Several timers may be waiting at once without sending anything twice, since pumpBackend stops
// when a write is in flight or nothing is left.
void TerminalHostRuntime::scheduleBackendRetry()
{
    main_.postAfter(backendRetryInterval, [weakSelf = weak_from_this(), generation = backendGeneration_] {
        auto self = weakSelf.lock();
        if (self && self->backendGeneration_ == generation)
            self->pumpBackend();
    });
}

void TerminalHostRuntime::backendWritten(const TerminalRuntimeResult<TerminalRuntimeResponse>& result)
{
    // Set to 0 before the result is looked at: pumpBackend, called below or by a retry, returns at
    // once while it is above 0.
    const auto written = std::exchange(backendInFlight_, 0);
    if (const auto* error = std::get_if<TerminalRuntimeClientError>(&result)) {
        // The daemon holds as much unread input as it takes until the program reads: the
        // same bytes again shortly.
        if (const auto* connection = connectionError(*error); connection && connection->code() == "resource_limit") {
            scheduleBackendRetry();
            return;
        }
        systemLog("Corvane runtime raw input failed: " + describe(*error));
        dropBackendBytes();
        recordInputFailure(*error);
        return;
    }
    finishBackendBytes(written);
    pumpBackend();
}

// Pairs a written input with the screen as it was when the daemon wrote it, which may be earlier
// than what is shown by now. Shell events from before the input are applied first, then the input
// is recorded, then events that became ready are published.
void TerminalHostRuntime::inputCommitted(const std::string& bytes, TerminalRuntimeInputSource source,
                                         const TerminalRuntimeResponse& response)
{
    // Markers the shell printed before the input was written come first.
    const auto written = response.session ? std::optional(response.session->outputOffset) : std::nullopt;
    if (auto before = shellEvents_.release(written); !before.empty())
        applyShellEvents(std::move(before), transcript());

    // The tab's text where the daemon wrote the input: the last one held at or before it.
    std::optional<TerminalTranscript> textAtInput;
    std::optional<Date> inputAt;
    if (written) {
        // A text counts only once its bytes have reached the screen and filled it. With texts
        // ending at 100, 140 and 180 and the input written at 150, the one at 140 is chosen and
        // the one at 100 is erased.
        auto chosen = heldTexts_.end();
        for (auto it = heldTexts_.begin(); it != heldTexts_.end(); ++it)
            if (it->end <= *written && it->text->has_value())
                chosen = it;
        if (chosen != heldTexts_.end()) {
            textAtInput = **chosen->text;
            inputAt = chosen->at;
            heldTexts_.erase(heldTexts_.begin(), chosen); // kept for input written right after
        }
    }
    // With nothing in flight no later input can need the held texts.
    if (inputsInFlight_ > 0 && --inputsInFlight_ == 0)
        heldTexts_.clear();

    inputIssueCleared();
    // A gallery message arrives here as its summary: nothing the user typed.
    if (source == TerminalRuntimeInputSource::human && TerminalGalleryProtocol::isGalleryValidationText(bytes))
        return;
    const bool echo = lastApprovedEcho_;
    // Only the user's own typing builds the command line; other input resets it.
    gate_.inputCommitted(bytes, echo && source == TerminalRuntimeInputSource::human);
    auto session = session_.lock();
    // Answers the terminal gives by itself are not typed commands, so they leave the command
    // history alone.
    if (!session || source == TerminalRuntimeInputSource::protocolReply)
        return;
    session->commands().recordShortcutInput(bytes, echo);
    // The current transcript serves only when no held text matched. Both functions are for use
    // during this call: the first refers to a local variable.
    session->commands().trackTypedInput(
        bytes, echo, [this, &textAtInput] { return textAtInput ? *textAtInput : transcript(); }, inputAt,
        [this] { return screen_ ? screen_->typedInput() : std::nullopt; });
    if (source == TerminalRuntimeInputSource::ai) {
        // A failed archive is logged and no more: the input is already with the program, and the
        // events below must still be published.
        try {
            session->recordAIInput(bytes, echo);
        } catch (const std::exception&) {
            systemLog("Corvane runtime input archive failed");
        }
    }
    if (shellEvents_.hasReady())
        publishOutputSnapshot();
}

// Errors that are not connection errors get the code "input_rejected". The tab shows rejected
// input for a control error or a rejection that carries a code; for the rest it shows a lost
// connection.
void TerminalHostRuntime::recordInputFailure(const TerminalRuntimeClientError& error)
{
    const auto* connection = connectionError(error);
    inputErrorCode_ = connection ? connection->code() : std::string("input_rejected");
    auto issue = TerminalRuntimePresentationIssue::disconnected;
    if (std::holds_alternative<TerminalAIControlError>(error)
        || (connection && connection->kind() == TerminalRuntimeConnectionError::Kind::rejected
            && !connection->carried().empty()))
        issue = TerminalRuntimePresentationIssue::inputRejected;
    if (auto session = session_.lock())
        session->runtimeConnectionIssue.set(issue);
}

void TerminalHostRuntime::inputIssueCleared()
{
    inputErrorCode_.reset();
    auto session = session_.lock();
    const auto issue = session ? session->runtimeConnectionIssue.get() : std::nullopt;
    if (issue == TerminalRuntimePresentationIssue::inputRejected
        || issue == TerminalRuntimePresentationIssue::inputTooLarge)
        session->runtimeConnectionIssue.set(std::nullopt);
}

// Takes back the count the approval added. There is no write offset to sort the held shell events
// by, so the queue gets none, and what it lets go is applied with the text on the screen now.
void TerminalHostRuntime::inputFailed()
{
    if (inputsInFlight_ > 0 && --inputsInFlight_ == 0)
        heldTexts_.clear();
    if (auto events = shellEvents_.release(std::nullopt); !events.empty())
        applyShellEvents(std::move(events), transcript());
}

// Runs for each report about the session, and the first one does more: it carries on a restarted
// session's output, holds the grid for the replay and announces the start. startedReported_ is
// therefore set only after those steps have read it.
void TerminalHostRuntime::applyState(const std::shared_ptr<TerminalRuntimeSessionHandle>& handle,
                                     const TerminalRuntimeSessionInfo& info, bool wasRestore)
{
    auto session = session_.lock();
    if (!session || !handle)
        return;
    if (inputQueue_)
        inputQueue_->noteControl(info);
    // The exited session's output goes on in the new one: its grids and hidden spans with it.
    if (!startedReported_ && restartedFrom_ && handle->renderedCursor()
        && handle->renderedCursor()->generation == info.generation) {
        session->continueRuntimeOutput(*restartedFrom_, info.generation, handle->renderedCursor()->offset);
        restartShown_ = handle->renderedCursor();
    }
    // What the terminal's output from here on is written for, kept for a later replay.
    TerminalOutputGrids::remember(session->runtimeOutputGrids,
                                  {info.generation, info.outputOffset, info.columns, info.rows});
    // Before the daemon's terminal is brought to the view's grid below: what it holds was
    // written for the size it has now.
    if (!startedReported_ && !handle->createdNewPTY())
        holdGridForReplay(info);
    // A grid the view took before the session was up reaches the daemon with its first report.
    if (!initialSizeApplied_ && info.running && events.viewGrid) {
        // A view without a size yet is skipped and asked again on the next report. If both sides
        // are already 80 by 24, the size counts as applied without a resize.
        if (const auto grid = events.viewGrid(); grid && grid->first > 0 && grid->second > 0) {
            initialSizeApplied_ = true;
            if (info.columns != grid->first || info.rows != grid->second)
                handle->resize(grid->first, grid->second);
        }
    }
    if (!startedReported_) {
        startedReported_ = true;
        session->runtimeSessionStarted(info, handle->features(), wasRestore, handle->createdNewPTY());
        setUpAttention(*session, handle);
        // An attached session has no start-up to wait for and is ready now. A new one becomes
        // ready with its first output, in receiveOutput.
        if (!handle->createdNewPTY()) {
            readyReported_ = true;
            if (events.attachedExisting)
                events.attachedExisting();
        }
    } else {
        session->applyRuntimeInfo(info);
    }
    if (auto policy = events.reminderPolicy ? events.reminderPolicy() : std::nullopt)
        handle->configureReminders(*policy);
    if (!info.running && !exitReported_) {
        exitReported_ = true;
        // A stateChanged handler gets the handle below and deals with the exit itself; the
        // session's state is set here only when there is none.
        if (!events.stateChanged)
            session->state.set(TerminalSession::State::exited(info.exitStatus));
    }
    if (events.stateChanged)
        events.stateChanged(handle);
}

// Offset 0 means there is nothing to replay, and sizes outside 1 to largestSide are not used.
// gridHeldUntil_ marks where the replay ends in the stream, while gridHeld_ tells whether the
// screen still has the held size; the first ends earlier than the second.
void TerminalHostRuntime::holdGridForReplay(const TerminalRuntimeSessionInfo& info)
{
    using TerminalOutputGrids::largestSide;
    if (info.outputOffset == 0 || info.columns < 1 || info.rows < 1 || info.columns > largestSide
        || info.rows > largestSide)
        return;
    gridHeldUntil_ = info.outputOffset;
    gridHeld_ = true;
    heldGrid_ = {info.columns, info.rows};
    ++gridHoldToken_;
    screen_->holdGrid(info.columns, info.rows);
}

// Gives positions inside the batch with the grid to take there, leaving out repeats. For a batch
// of 200 bytes from 1000, held at 80 by 24, a change to 100 by 30 at 1050 gives index 50.
// heldGrid_ is the last size planned, which the screen may not have reached yet.
std::vector<std::pair<std::size_t, TerminalHostRuntime::Grid>>
TerminalHostRuntime::heldGridChanges(std::uint64_t first, std::size_t size, const Uuid& generation)
{
    std::vector<std::pair<std::size_t, Grid>> changes;
    const auto session = session_.lock();
    if (!gridHeldUntil_ || !session)
        return changes;
    const auto& grids = session->runtimeOutputGrids;
    const auto change = [&](std::size_t index, const TerminalOutputGrid& grid) {
        const Grid size{grid.columns, grid.rows};
        if (size == heldGrid_)
            return;
        heldGrid_ = size;
        changes.emplace_back(index, size);
    };
    // The grid at the batch's first byte, then every change inside it.
    if (const auto grid = TerminalOutputGrids::at(grids, generation, first))
        change(0, *grid);
    // Strictly after `first`, because the lookup above has already dealt with a change at exactly
    // that byte.
    for (const auto& grid : grids)
        if (grid.generation == generation && grid.offset > first && grid.offset < first + size)
            change(static_cast<std::size_t>(grid.offset - first), grid);
    return changes;
}

// The batch's end is left out: with 100 bytes from 500, a restart at 500 gives index 0 and one at
// 600 waits for the next batch. A found restart is marked as shown at once, so it is returned only
// once and the caller must replay each one.
std::vector<std::size_t> TerminalHostRuntime::unshownRestarts(std::uint64_t first, std::size_t size,
                                                              const Uuid& generation)
{
    std::vector<std::size_t> found;
    const auto session = session_.lock();
    if (!session)
        return found;
    for (const auto& restart : session->runtimeRestarts) {
        if (restart.generation != generation || restart.offset < first || restart.offset >= first + size)
            continue;
        if (restartShown_ && restartShown_->generation == generation && restart.offset <= restartShown_->offset)
            continue;
        found.push_back(static_cast<std::size_t>(restart.offset - first));
        restartShown_ = restart;
    }
    return found;
}

// The resize waits until the bytes before it are drawn. By then the hold may have been released or
// a newer one begun, which the flag and the token tell.
void TerminalHostRuntime::holdGridAfterCommitted(Grid grid)
{
    screen_->afterCommitted([weakSelf = weak_from_this(), token = gridHoldToken_, grid] {
        auto self = weakSelf.lock();
        if (self && self->gridHeld_ && self->gridHoldToken_ == token)
            self->screen_->holdGrid(grid.first, grid.second);
    });
}

void TerminalHostRuntime::releaseGridAfter(const std::optional<TerminalRuntimeOutputCursor>& cursor)
{
    if (!gridHeldUntil_ || !cursor || cursor->offset < *gridHeldUntil_)
        return;
    // From here on later batches plan no grid changes. gridHeld_ stays set until the callback, so
    // changes already waiting behind earlier bytes still take effect before the release.
    gridHeldUntil_.reset();
    // Once the bytes up to here are on the screen, in stream order.
    screen_->afterCommitted([weakSelf = weak_from_this(), token = gridHoldToken_] {
        auto self = weakSelf.lock();
        if (self && self->gridHoldToken_ == token)
            self->releaseGrid();
    });
}

// The screen is released once per hold, however often this is called. The new token cancels
// resizes and releases still waiting for output.
void TerminalHostRuntime::releaseGrid()
{
    gridHeldUntil_.reset();
    if (!std::exchange(gridHeld_, false))
        return;
    ++gridHoldToken_;
    screen_->releaseGrid();
}

// Tells the store which side of the tab's attention the daemon keeps, both, one or neither, and
// sets the function that passes acknowledgements on to it.
void TerminalHostRuntime::setUpAttention(TerminalSession& session,
                                         const std::shared_ptr<TerminalRuntimeSessionHandle>& handle)
{
    const auto store = session.attentionStore.lock();
    if (!store)
        return;
    // The application watches the tab's agent itself until the daemon reports one (then the
    // session takes the daemon's agent authority), so the agent side stays local until then.
    if (session.runtimeOwnsTerminalAttention && session.runtimeOwnsAgent)
        store->markRuntimeAuthorityExternal(session.id);
    else if (session.runtimeOwnsTerminalAttention)
        store->markTerminalAuthorityExternal(session.id);
    else if (session.runtimeOwnsAgent)
        store->markAgentAuthorityExternal(session.id);
    const std::weak_ptr<TerminalRuntimeSessionHandle> weakHandle = handle;
    const std::weak_ptr<TerminalAttentionStore> weakStore = store;
    const Uuid tabID = session.id;
    const std::weak_ptr<TerminalSession> weakSession = session_;
    // The store keeps this function, so it captures only weak pointers and the id. False means
    // that no connected handle could take the acknowledgement; true only that it was handed over,
    // since the result comes later in the callback.
    store->externalAcknowledgement[tabID] = [weakHandle, weakStore, weakSession, tabID](const Uuid& itemID,
                                                                                        std::int64_t version) {
        const auto handle = weakHandle.lock();
        if (!handle || !handle->connected())
            return false;
        // The daemon's change comes back with its next report; a stale mark brings its list.
        handle->acknowledgeAttention(
            itemID, version, [weakStore, weakSession, tabID](TerminalRuntimeResult<TerminalRuntimeResponse> result) {
                if (const auto* error = std::get_if<TerminalRuntimeClientError>(&result)) {
                    // One already on its way answers for this one.
                    const auto* connection = connectionError(*error);
                    const bool pending = connection
                                         && connection->kind() == TerminalRuntimeConnectionError::Kind::rejected
                                         && connection->carried()
                                                == TerminalRuntimeSessionHandle::attentionAcknowledgementPending;
                    if (const auto session = weakSession.lock(); session && !pending)
                        session->runtimeConnectionIssue.set(TerminalRuntimePresentationIssue::disconnected);
                    return;
                }
                const auto& response = std::get<TerminalRuntimeResponse>(result);
                const auto store = weakStore.lock();
                if (store && response.attention)
                    store->adoptAgentItems(*response.attention, tabID, response.eventHead);
            });
        return true;
    };
}

void TerminalHostRuntime::adoptAttention(const TerminalRuntimeResponse& response)
{
    const auto session = session_.lock();
    const auto store = session ? session->attentionStore.lock() : nullptr;
    // Before the first state report setUpAttention has not run, so the store does not know yet
    // which side the daemon keeps.
    if (!store || !response.attention || !startedReported_)
        return;
    store->adoptAgentItems(*response.attention, session->id, response.eventHead);
}

// Draws one batch: its first historicalByteCount bytes are replay, the rest is live. Hidden spans
// are left out, and grid changes and restarts are put between the bytes they belong to.
void TerminalHostRuntime::receiveOutput(const TerminalRuntimeResponse& response, std::int64_t historicalByteCount)
{
    const std::string_view data = response.data ? std::string_view(*response.data) : std::string_view();
    // Clamped to the batch, as it is used to cut the data: a count of 500 for 300 bytes makes all
    // 300 replay, and a negative one makes all of them live.
    const auto historical = static_cast<std::size_t>(
        std::clamp<std::int64_t>(historicalByteCount, 0, static_cast<std::int64_t>(data.size())));
    foregroundPID_ = response.foregroundPID;
    manualReconnect_ = false;
    if (response.session && response.session->commands)
        reportedCommands_ = *response.session->commands;
    adoptAttention(response);
    const bool gap = response.hasGap.value_or(false);
    if (auto session = session_.lock()) {
        const auto issue = session->runtimeConnectionIssue.get();
        if (gap)
            session->runtimeConnectionIssue.set(TerminalRuntimePresentationIssue::outputGap);
        else if (issue && issue != TerminalRuntimePresentationIssue::inputRejected
                 && issue != TerminalRuntimePresentationIssue::inputTooLarge)
            session->runtimeConnectionIssue.set(std::nullopt);
    }
    if (gap)
        screen_->outputGap();
    // The cursor stands behind the batch, so 300 bytes ending at 1000 begin at 700. Without a
    // usable cursor the position is unknown, and the batch is drawn whole with no grid changes or
    // restarts.
    std::optional<std::uint64_t> first;
    if (response.cursor && response.cursor->offset >= data.size())
        first = response.cursor->offset - data.size();
    // What a session tunnel took never reached the screen, and a replay leaves it out too.
    std::vector<std::pair<std::size_t, std::size_t>> pieces{{0, data.size()}};
    if (auto session = session_.lock(); session && first && !session->runtimeHiddenOutput.empty()) {
        bool changed = false;
        pieces = TerminalHiddenOutput::keptPieces(data, *first, response.cursor->generation,
                                                  session->runtimeHiddenOutput, changed);
    }
    if (!readyReported_ && !data.empty() && handle_ && handle_->createdNewPTY()) {
        readyReported_ = true;
        // Posted, so that this batch is handled before the ready handler runs. By then the handle
        // may have been replaced, in which case nobody is told.
        main_.post([weakSelf = weak_from_this(), handle = std::weak_ptr(handle_), ran = startupCommandsRan_] {
            auto self = weakSelf.lock();
            if (!self || self->handle_ != handle.lock())
                return;
            // A restored shell started anew only learns that its start-up is over.
            if (auto& ready = ran ? self->events.attachedExisting : self->events.ready)
                ready();
        });
    }
    // Replayed bytes go straight to the screen: no marker is read twice. The live rest is read
    // for markers on its way there.
    const auto commit = [&](std::size_t from, std::size_t to) {
        if (from < historical)
            screen_->commitHistorical(data.substr(from, std::min(to, historical) - from));
        const auto live = std::max(from, historical);
        if (live < to)
            routeLiveOutput(data.substr(live, to - live),
                            first ? std::optional<std::uint64_t>(*first + live) : std::nullopt);
    };
    // While the replay is held, each stretch lands at the grid it was written for.
    const auto changes = first ? heldGridChanges(*first, data.size(), response.cursor->generation)
                               : std::vector<std::pair<std::size_t, Grid>>{};
    // Where an ended process gave way to the next, the screen does what it did then, before
    // the next one's output and its grid.
    const auto restarts = first ? unshownRestarts(*first, data.size(), response.cursor->generation)
                                : std::vector<std::size_t>{};
    const bool resetModes = !restarts.empty() && [&] {
        const auto session = session_.lock();
        return session && session->launchConfiguration.isSSH();
    }();
    const auto restartAfterCommitted = [&] {
        screen_->afterCommitted([weakSelf = weak_from_this(), resetModes] {
            if (auto self = weakSelf.lock())
                self->screen_->replayRestart(resetModes);
        });
    };
    // Walks both lists forward together, and at the same byte a restart goes before a grid change.
    // With both at 40 in a piece of 100, bytes 0 to 40 are drawn, then the restart, the new grid
    // and bytes 40 to 100.
    std::size_t next = 0;
    std::size_t nextRestart = 0;
    for (const auto& [from, to] : pieces) {
        std::size_t at = from;
        for (;;) {
            const bool grid = next < changes.size() && changes[next].first < to;
            const bool restart = nextRestart < restarts.size() && restarts[nextRestart] < to;
            if (!grid && !restart)
                break;
            const bool restartFirst = restart && (!grid || restarts[nextRestart] <= changes[next].first);
            // A change inside a hidden span lies before the next piece. With 20 to 60 hidden and a
            // change at 40, the cut moves up to 60, where drawing goes on.
            const auto cut = std::max(restartFirst ? restarts[nextRestart] : changes[next].first, at);
            commit(at, cut);
            at = cut;
            if (restartFirst) {
                restartAfterCommitted();
                ++nextRestart;
            } else {
                holdGridAfterCommitted(changes[next].second);
                ++next;
            }
        }
        commit(at, to);
    }
    // What remains lies behind the last piece kept, for instance in a hidden end of the batch, and
    // must still take effect before later output.
    for (; nextRestart < restarts.size(); ++nextRestart)
        restartAfterCommitted();
    for (; next < changes.size(); ++next)
        holdGridAfterCommitted(changes[next].second);
    releaseGridAfter(response.cursor);
}

// Brings back bytes that takeLiveOutput had kept. They are offered to it again, so whoever took
// them must be ready to refuse them first, or they never reach the screen.
void TerminalHostRuntime::releaseTakenOutput(std::string_view bytes, std::optional<std::uint64_t> offset)
{
    if (!bytes.empty())
        routeLiveOutput(bytes, offset);
}

void TerminalHostRuntime::routeLiveOutput(std::string_view bytes, std::optional<std::uint64_t> offset)
{
    // Bytes taken here are neither read for markers nor drawn.
    if (events.takeLiveOutput && events.takeLiveOutput(bytes, offset))
        return;
    const bool located = offset && locatesOutput();
    // Without the daemon's offsets the parser goes on with its own count. Such events get no
    // command id or offset, since these would not match the daemon's.
    const std::uint64_t at = located ? *offset : parser_.nextOffset();
    auto found = parser_.acceptLocated(bytes, at);
    const auto generation = located ? std::optional(handle_->info()->generation) : std::nullopt;
    // The screen gets the slice in pieces that end at the markers, and each marker's text is
    // taken once its piece is on the screen.
    std::size_t committed = 0;
    for (auto& e : found) {
        if (events.shellEvent)
            events.shellEvent(e.event);
        // With the slice starting at 1000 and a marker ending at 1020, the first 20 bytes are
        // drawn before its text is taken. The clamp keeps the cut from going back over drawn bytes
        // or past the slice.
        const auto end = static_cast<std::size_t>(
            std::clamp<std::uint64_t>(e.endOffset >= at ? e.endOffset - at : 0, committed, bytes.size()));
        if (end > committed)
            screen_->commit(bytes.substr(committed, end - committed));
        committed = end;
        // Shared between the queued event and the callback that fills it once the bytes are drawn.
        // Until then it is empty, and applyShellEvents falls back on the text it was given.
        auto transcript = std::make_shared<std::optional<TerminalTranscript>>();
        screen_->afterCommitted([weakSelf = weak_from_this(), transcript] {
            if (auto self = weakSelf.lock())
                *transcript = self->transcript();
        });
        if (events.shellEventShown)
            screen_->afterCommitted([weakSelf = weak_from_this(), event = e.event] {
                if (auto self = weakSelf.lock(); self && self->events.shellEventShown)
                    self->events.shellEventShown(event);
            });
        // The event is moved only now, after the callback above has made its copy; from here on it
        // is read through `entry`.
        TerminalShellEventQueue::Entry entry{.event = std::move(e.event), .transcript = std::move(transcript)};
        if (located) {
            entry.commandID = TerminalRuntimeCommandInfo::identity(*generation, e.startOffset);
            entry.offset = e.startOffset;
            entry.at = reportedTime(entry.event, e.startOffset);
        }
        if (!entry.at)
            entry.at = Date::now();
        shellEvents_.push(std::move(entry));
    }
    if (committed < bytes.size())
        screen_->commit(bytes.substr(committed));
    // Includes everything up to the end of this slice, for an input the daemon may turn out to
    // have written at or after that point.
    if (located && inputsInFlight_ > 0)
        holdText(at + bytes.size());
    // A screen that takes its bytes in steps announces them through its committed callback, so
    // nothing is reported for it here.
    if (!screen_->feedsInSteps())
        outputCommitted();
    if (events.liveOutput)
        events.liveOutput();
}

// True also means that handle_ and its info exist, which routeLiveOutput relies on when it reads
// the generation.
bool TerminalHostRuntime::locatesOutput() const
{
    if (!handle_ || !handle_->info())
        return false;
    const auto& features = handle_->features();
    return std::find(features.begin(), features.end(), TerminalRuntimeLimits::commandLifecycleFeature)
           != features.end();
}

// Remembers the text as it will be once the stream is drawn up to `end`. When the list is full the
// oldest goes, as a later text is the closer match for new input.
void TerminalHostRuntime::holdText(std::uint64_t end)
{
    auto text = std::make_shared<std::optional<TerminalTranscript>>();
    screen_->afterCommitted([weakSelf = weak_from_this(), text] {
        if (auto self = weakSelf.lock())
            *text = self->transcript();
    });
    if (heldTexts_.size() >= maximumHeldTexts)
        heldTexts_.erase(heldTexts_.begin());
    heldTexts_.push_back({.end = end, .at = Date::now(), .text = std::move(text)});
}

// A start is matched exactly, by generation and marker offset. An end belongs to the newest
// command started before it: with commands at 100 and 300, an end at 250 closes the one at 100. No
// answer makes the caller use the present time.
std::optional<Date> TerminalHostRuntime::reportedTime(const TerminalShellIntegrationEvent& event,
                                                      std::uint64_t markerOffset) const
{
    using Event = TerminalShellIntegrationEvent;
    if (event.as<Event::CommandStarted>()) {
        const auto generation = handle_ && handle_->info() ? std::optional(handle_->info()->generation) : std::nullopt;
        for (const auto& command : reportedCommands_)
            if (generation && command.id == TerminalRuntimeCommandInfo::identity(*generation, markerOffset))
                return command.startedAt;
        return std::nullopt;
    }
    if (event.as<Event::CommandFinished>()) {
        // The end marker closed the newest command that started before it.
        const TerminalRuntimeCommandInfo* closed = nullptr;
        for (const auto& command : reportedCommands_)
            if (command.markerOffset < markerOffset && (!closed || command.markerOffset > closed->markerOffset))
                closed = &command;
        if (closed && closed->endedAt && closed->state != TerminalCommandLifecycleState::superseded)
            return closed->endedAt;
    }
    return std::nullopt;
}

// Waiting shell events are published at once, so commands do not lag behind the screen; plain
// output waits for the throttle.
void TerminalHostRuntime::outputCommitted()
{
    if (shellEvents_.hasReady())
        publishOutputSnapshot();
    else
        scheduleOutputSnapshot();
}

void TerminalHostRuntime::scheduleOutputSnapshot()
{
    if (snapshotScheduled_)
        return;
    snapshotScheduled_ = true;
    const auto token = ++snapshotToken_;
    // A tab no one sees takes its share of the main thread less often.
    const double interval = events.isShown && !events.isShown() ? backgroundOutputSnapshotInterval
                                                                : outputSnapshotThrottleInterval;
    // Measured from the last snapshot, not from now: were the interval 2 seconds and the last
    // snapshot 0.5 seconds ago, this would wait 1.5. After a longer pause it waits 0.
    const double delay = std::max(0.0, lastOutputSnapshotUptime_ + interval - monotonicSeconds());
    std::weak_ptr<TerminalHostRuntime> weakSelf = weak_from_this();
    main_.postAfter(delay, [weakSelf, token] {
        auto self = weakSelf.lock();
        // A snapshot published in the meantime has raised the token and already covers this one.
        if (!self || self->isTerminating_ || token != self->snapshotToken_)
            return;
        self->publishOutputSnapshot();
    });
}

void TerminalHostRuntime::publishOutputSnapshot()
{
    snapshotScheduled_ = false;
    ++snapshotToken_; // cancels a pending one
    lastOutputSnapshotUptime_ = monotonicSeconds();
    // Has to come first, as it also refreshes transcriptText_, which is cached next. That is the
    // tail of the history, bounded by the transcript's limits, whereas refreshHistoryText caches
    // the whole.
    const auto text = transcript();
    cachedHistoryText_ = transcriptText_;
    // Raised before the events are applied, because applyShellEvents passes the number on to the
    // session.
    ++contentRevision_;
    applyShellEvents(shellEvents_.take(), text);
    if (events.snapshotPublished)
        events.snapshotPublished();
}

// Each call also moves the count of characters above the tail forward. If 200 bytes of the
// previous text lie before the part both readings share, the characters in those 200 are added; a
// tail that reaches the top sets the count back to 0. The old text must be counted before it is
// replaced.
TerminalTranscript TerminalHostRuntime::transcript()
{
    auto tail = screen_->historyTail(transcriptMinimumBytes, transcriptMaximumRows);
    // Rows above the tail are not read again: the characters of those that left it since the
    // last reading are added to the ones counted before.
    if (tail.atTop)
        transcriptDroppedCharacters_ = 0;
    else
        transcriptDroppedCharacters_ += text::graphemeCount(
            std::string_view(transcriptText_).substr(0, std::min(tail.bytesBeforeShared, transcriptText_.size())));
    transcriptText_ = tail.text;
    auto out = TerminalTranscript::ofTerminal(std::move(tail.text));
    out.droppedCharacters = transcriptDroppedCharacters_;
    return out;
}

// Reads the whole history again even when a text is cached. The reference points into the cache
// and shows the new text after the next snapshot.
const std::string& TerminalHostRuntime::refreshHistoryText()
{
    cachedHistoryText_ = screen_->historyText();
    ++contentRevision_;
    return *cachedHistoryText_;
}

// Takes whatever is cached, which after a snapshot is the tail, and reads the screen only when
// nothing has been cached yet.
const std::string& TerminalHostRuntime::historyTextForTools()
{
    if (!cachedHistoryText_) {
        cachedHistoryText_ = screen_->historyText();
        ++contentRevision_;
    }
    return *cachedHistoryText_;
}

// Each event gets the text captured at its own marker, or the given one if that was never filled.
// This keeps the output of several commands in one batch apart.
void TerminalHostRuntime::applyShellEvents(std::vector<TerminalShellEventQueue::Entry> events,
                                           const TerminalTranscript& transcript)
{
    auto session = session_.lock();
    if (!session)
        return;
    for (const auto& e : events) {
        const auto& own = e.transcript && e.transcript->has_value() ? **e.transcript : transcript;
        if (auto s = session_.lock())
            s->commands().applyShellEvent(e.event, own, e.commandID, e.at);
    }
    // Done even without events, so that the output of a command still running follows each
    // snapshot.
    session->commands().updateActiveCommandOutput(transcript);
    session->noteOutputRevision(contentRevision_);
}

} // namespace corvane
