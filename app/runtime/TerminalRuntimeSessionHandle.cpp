// The session handle: state, output and rendering, start, reconnect and shutdown.
#include "app/runtime/TerminalRuntimeSessionHandle.h"

#include "app/runtime/TerminalRuntimeReplayBoundary.h"

#include <chrono>
#include <future>

namespace corvane {

namespace {
using Kind = TerminalRuntimeConnectionError::Kind;
}

// Carries events from the session I/O to the owner: each callback posts its work to the main queue
// and reaches the handle through a weak pointer, so late events find a live handle or none. State
// reports pass through apply, which drops outdated ones, while failures and retries reset the
// connection flags. Output is trimmed against the rendered cursor, handed to the owner and
// acknowledged after drawing, which moves that cursor. Creation takes two steps because
// weak_from_this gives an empty pointer until a shared_ptr owns the handle, so the callbacks
// cannot be installed in the constructor.
std::shared_ptr<TerminalRuntimeSessionHandle>
TerminalRuntimeSessionHandle::make(MainQueue& main, Uuid id, std::string root, std::string executable)
{
    auto io = TerminalRuntimeSessionIO::make(id, std::move(root), std::move(executable));
    std::shared_ptr<TerminalRuntimeSessionHandle> handle(new TerminalRuntimeSessionHandle(main, std::move(io)));
    handle->installCallbacks();
    return handle;
}

TerminalRuntimeSessionHandle::TerminalRuntimeSessionHandle(MainQueue& main,
                                                           std::shared_ptr<TerminalRuntimeSessionIO> io)
    : main_(main), io_(std::move(io))
{}

// Work already posted to the main queue may run after this; it holds only a weak pointer and then
// finds no handle.
TerminalRuntimeSessionHandle::~TerminalRuntimeSessionHandle() { io_->stop(false); }

void TerminalRuntimeSessionHandle::installCallbacks()
{
    // Weak, because the handle owns the I/O and the I/O owns these callbacks: a shared pointer
    // here would close a cycle and the destructor would never run.
    const std::weak_ptr<TerminalRuntimeSessionHandle> weak = weak_from_this();
    MainQueue& main = main_;
    TerminalRuntimeSessionIO* io = io_.get(); // the callbacks live inside the IO

    io_->onCreationRequested = [weak, &main,
                                io](std::optional<Uuid> epoch) -> std::optional<TerminalRuntimeClientError> {
        // Shared between the waiting side and the posted task, since a stop can end the wait first
        // and the task must still have a promise to answer. The wait looks for a stop every 100
        // ms, while an answer wakes it at once.
        auto answer = std::make_shared<std::promise<std::optional<TerminalRuntimeClientError>>>();
        auto future = answer->get_future();
        main.post([weak, epoch, answer] {
            // A missing handle still has to answer: a promise destroyed without a value would make
            // future.get() throw instead of returning a failure.
            auto handle = weak.lock();
            if (!handle) {
                answer->set_value(TerminalRuntimeConnectionError(Kind::unavailable));
                return;
            }
            // Stays empty when the owner set no callback or has no objection, and the creation is
            // then not refused.
            std::optional<TerminalRuntimeClientError> failure;
            try {
                if (handle->onCreationRequested)
                    failure = handle->onCreationRequested(epoch);
            } catch (...) {
                // An exception becomes the returned failure, so it neither escapes into the main
                // queue nor leaves the promise unanswered.
                failure = currentClientError();
            }
            answer->set_value(std::move(failure));
        });
        // The commands queue waits for the owner; a stop ends the wait.
        while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            if (io->isStopped())
                return TerminalRuntimeConnectionError(Kind::cancelled);
        return future.get();
    };
    io_->onStarted = [weak, &main](const TerminalRuntimeSessionInfo& state, bool createdNewPTY,
                                   const std::vector<std::string>& features,
                                   const std::optional<TerminalRuntimeOutputCursor>& continued) {
        // Everything is captured by value because the references end with this call, before the
        // task runs.
        main.post([weak, state, createdNewPTY, features, continued] {
            if (auto handle = weak.lock()) {
                handle->createdNewPTY_ = createdNewPTY;
                handle->features_ = features;
                // The new stream goes on after what the screen shows of the old one.
                if (continued && !handle->renderedCursor_)
                    handle->renderedCursor_ = continued;
                // A start report does not mark the handle connected; that waits for the first
                // output that carries a session.
                handle->apply(state, false);
            }
        });
    };
    io_->onState = [weak, &main](const TerminalRuntimeSessionInfo& state) {
        main.post([weak, state] {
            if (auto handle = weak.lock())
                handle->apply(state, false);
        });
    };
    io_->onOutput = [weak, &main](TerminalRuntimeResponse response, std::int64_t count,
                                  TerminalRuntimeSessionIO::Acknowledge acknowledge) {
        // Output for a handle that is gone is acknowledged all the same: nobody is left to draw
        // it, and the I/O would otherwise get no answer.
        main.post([weak, response = std::move(response), count, acknowledge = std::move(acknowledge)]() mutable {
            if (auto handle = weak.lock())
                handle->receiveOutput(std::move(response), count, std::move(acknowledge));
            else
                acknowledge();
        });
    };
    io_->onFailure = [weak, &main](const TerminalRuntimeClientError& error, const std::string& stage) {
        main.post([weak, error, stage] {
            if (auto handle = weak.lock())
                handle->handleFailure(error, stage);
        });
    };
    io_->onRecovering = [weak, &main](const TerminalRuntimeClientError& error) {
        main.post([weak, error] {
            if (auto handle = weak.lock())
                handle->handleRecovering(error);
        });
    };
    io_->onConnectionLost = [weak, &main](const TerminalRuntimeClientError& error) {
        main.post([weak, error] {
            if (auto handle = weak.lock())
                handle->handleRecovering(error, true);
        });
    };
}

// Only queues the start; the outcome arrives later through the callbacks. The given cursor goes to
// the I/O alone, and renderedCursor_ stays unset until onStarted or a finished rendering supplies
// one.
void TerminalRuntimeSessionHandle::start(TerminalRuntimeLaunch launch, std::optional<Uuid> generation,
                                         bool requiresExisting,
                                         std::optional<TerminalRuntimeOutputCursor> renderedCursor,
                                         std::optional<TerminalRuntimeSessionInfo> restartExpected,
                                         bool restoresLocalShell, std::optional<Uuid> pendingCreationEpoch)
{
    io_->postStart({.launch = std::move(launch),
                    .generation = generation,
                    .requiresExisting = requiresExisting,
                    .renderedCursor = renderedCursor,
                    .restartExpected = std::move(restartExpected),
                    .restoresLocalShell = restoresLocalShell,
                    .pendingCreationEpoch = pendingCreationEpoch});
}

void TerminalRuntimeSessionHandle::reconnect()
{
    // Set before the owner is told, so that reconnecting() already reads true inside onRecovering.
    reconnecting_ = true;
    if (onRecovering)
        onRecovering();
    io_->startReader(true);
}

void TerminalRuntimeSessionHandle::close() { io_->stop(true); }

void TerminalRuntimeSessionHandle::detach() { io_->stop(false); }

// The first report fixes the generation, and reports of another one are ignored from then on.
// Within it, revisions never go back: after revision 7, a late 6 is dropped, while another 7 is
// applied again. A dropped report changes no flags and does not reach the owner.
void TerminalRuntimeSessionHandle::apply(const TerminalRuntimeSessionInfo& state, bool markConnected)
{
    if (info_) {
        if (state.generation != info_->generation)
            return;
        if (state.revision < info_->revision)
            return;
    }
    info_ = state;
    if (markConnected) {
        connected_ = true;
        reconnecting_ = false;
        lastError_.reset();
        lastErrorStage_.reset();
    }
    // Called last, so an owner that reads the handle from the callback sees the new state and
    // flags.
    if (onState)
        onState(state);
}

void TerminalRuntimeSessionHandle::handleFailure(const TerminalRuntimeClientError& error, const std::string& stage)
{
    connected_ = false;
    reconnecting_ = false;
    const auto* connectionFailure = connectionError(error);
    // lastError_ holds connection errors only, so any other type is recorded as unavailable; the
    // owner still receives the original error. info_ is kept.
    lastError_ = connectionFailure ? *connectionFailure : TerminalRuntimeConnectionError(Kind::unavailable);
    lastErrorStage_ = stage;
    if (onFailure)
        onFailure(error);
}

void TerminalRuntimeSessionHandle::handleRecovering(const TerminalRuntimeClientError& error, bool connectionLost)
{
    connected_ = false;
    reconnecting_ = true;
    const auto* connectionFailure = connectionError(error);
    lastError_ = connectionFailure ? *connectionFailure : TerminalRuntimeConnectionError(Kind::unavailable);
    lastErrorStage_ = "subscription";
    if (connectionLost && onConnectionLost)
        onConnectionLost();
    else if (onRecovering)
        onRecovering();
}

void TerminalRuntimeSessionHandle::receiveOutput(TerminalRuntimeResponse response, std::int64_t count,
                                                 TerminalRuntimeSessionIO::Acknowledge acknowledge)
{
    // Trimming goes by what has been drawn, not by what has been handed over: output still waiting
    // for its acknowledgement has not moved renderedCursor_.
    auto [trimmed, remaining] = TerminalRuntimeReplayBoundary::unrenderedOutput(std::move(response), renderedCursor_,
                                                                                count);
    eventCursor_ = trimmed.eventHead;
    // Applied before the bytes are handed on, so the owner draws them with current state. Output
    // proves that the subscription works, hence the true.
    if (trimmed.session)
        apply(*trimmed.session, true);
    if (!onOutput) {
        acknowledge();
        return;
    }
    // On the heap because std::function copies its captures: all copies of the acknowledgement
    // share this flag, and a second call does nothing.
    auto once = std::make_shared<bool>(false);
    const std::weak_ptr<TerminalRuntimeSessionHandle> weak = weak_from_this();
    const auto cursor = trimmed.cursor;
    onOutput(trimmed, remaining, [weak, cursor, once, acknowledge = std::move(acknowledge)] {
        if (*once)
            return;
        *once = true;
        // The cursor moves before the I/O is told. If the handle has gone meanwhile, only the
        // cursor step is skipped.
        if (auto handle = weak.lock())
            handle->finishRendering(cursor);
        acknowledge();
    });
}

void TerminalRuntimeSessionHandle::finishRendering(const std::optional<TerminalRuntimeOutputCursor>& cursor)
{
    if (!cursor)
        return;
    // Within a generation the cursor only advances: at offset 500, an acknowledgement for 300
    // changes nothing and onRenderedOutput stays silent. A cursor of another generation is taken
    // whatever its offset, since offsets are compared only within one.
    const bool moves = !renderedCursor_ || renderedCursor_->generation != cursor->generation
                       || cursor->offset > renderedCursor_->offset;
    if (!moves)
        return;
    renderedCursor_ = cursor;
    if (onRenderedOutput)
        onRenderedOutput();
}

} // namespace corvane
