#include "app/runtime/TerminalRuntimeInputQueue.h"

#include "app/features/gallery/TerminalGalleryProtocol.h"

namespace corvane {

namespace {

constexpr std::string_view pasteStart = "\x1b[200~";
constexpr std::string_view pasteEnd = "\x1b[201~";

TerminalRuntimeClientError inputRejected() { return TerminalAIControlError::inputRejected; }

// The daemon wrote nothing because the echo flag or foreground group moved after inspection,
// as when typing runs ahead of a program starting.
bool terminalChangedUnderInput(const TerminalRuntimeClientError& error)
{
    const auto* e = connectionError(error);
    return e && e->kind() == TerminalRuntimeConnectionError::Kind::rejected
           && (e->carried() == "input_echo_changed" || e->carried() == "input_foreground_changed");
}

// Inspections an item may take before its refusal stands.
constexpr int maximumReinspections = 3;

} // namespace

std::shared_ptr<TerminalRuntimeInputQueue>
TerminalRuntimeInputQueue::make(MainQueue& main, std::shared_ptr<TerminalRuntimeSessionHandle> handle, Approve approve,
                                Committed committed, Failed failed, ApproveMouseEvent approveMouseEvent,
                                CommittedMouseEvent committedMouseEvent)
{
    std::shared_ptr<TerminalRuntimeInputQueue> queue(new TerminalRuntimeInputQueue(main, std::move(handle)));
    queue->approve_ = std::move(approve);
    queue->committed_ = std::move(committed);
    queue->failed_ = std::move(failed);
    queue->approveMouseEvent_ = std::move(approveMouseEvent);
    queue->committedMouseEvent_ = std::move(committedMouseEvent);
    return queue;
}

bool TerminalRuntimeInputQueue::enqueue(std::string bytes, TerminalRuntimeInputSource source,
                                        std::optional<std::string> owner, std::optional<std::string> validationBytes,
                                        bool isMouseEvent, bool atFront, bool isBuiltInSSHTrackingHook,
                                        ItemCompletion completion)
{
    using Source = TerminalRuntimeInputSource;
    const auto& info = handle_->info();
    const auto n = static_cast<std::int64_t>(bytes.size());
    if (stopped_ || !handle_->connected() || !info || !info->running)
        return false;
    if (n < 1 || n > TerminalRuntimeLimits::maximumOutputBytes)
        return false;
    if (pendingBytes_ + n > TerminalRuntimeLimits::maximumFrameBytes || pending_.size() >= maximumItems)
        return false;
    if (source == Source::protocolReply)
        return false;
    std::string validation = validationBytes.value_or(bytes);
    if (validation.empty() || validation.size() > bytes.size())
        return false;
    if (validation != bytes) {
        const bool bracketedPaste = bytes == std::string(pasteStart) + validation + std::string(pasteEnd);
        if (source != Source::human
            || !(bracketedPaste || TerminalGalleryProtocol::isValidOutgoingFrame(bytes, validation)))
            return false;
    }
    if (atFront && (source != Source::human || !TerminalGalleryProtocol::isValidOutgoingFrame(bytes, validation)))
        return false;

    const bool ownerHoldsLease = owner && info->controlOwner && *owner == *info->controlOwner;
    Pending item{.id = Uuid::random(),
                 .bytes = std::move(bytes),
                 .validationBytes = std::move(validation),
                 .source = source,
                 .owner = std::move(owner),
                 .generation = info->generation,
                 .controlEpoch = info->controlEpoch,
                 .deferControlEpoch = source == Source::ai && !ownerHoldsLease,
                 .isMouseEvent = isMouseEvent,
                 .isBuiltInSSHTrackingHook = isBuiltInSSHTrackingHook,
                 .completion = std::move(completion)};
    if (atFront)
        pending_.insert(pending_.begin() + (active_ ? 1 : 0), std::move(item));
    else
        pending_.push_back(std::move(item));
    pendingBytes_ += n;
    sendNext();
    return true;
}

void TerminalRuntimeInputQueue::sendNext()
{
    if (stopped_ || active_ || pending_.empty())
        return;
    Pending& front = pending_.front();
    const auto& info = handle_->info();
    front.reusedPreparation = front.source == TerminalRuntimeInputSource::human && humanPreparation_ && info
                              && humanPreparation_->session.generation == front.generation
                              && humanPreparation_->session.controlEpoch == front.controlEpoch
                              && info->generation == front.generation && info->controlEpoch == front.controlEpoch;
    Pending head = front;
    active_ = true;
    const std::weak_ptr<TerminalRuntimeInputQueue> weak = weak_from_this();
    if (head.reusedPreparation) {
        // On a later turn, as after an inspection.
        main_.post([weak, head, preparation = *humanPreparation_] {
            if (auto queue = weak.lock())
                queue->prepared(head, preparation);
        });
        return;
    }
    handle_->prepareInput([weak, head](TerminalRuntimeResult<TerminalRuntimeInputPreparation> result) {
        if (auto queue = weak.lock())
            queue->prepared(head, std::move(result));
    });
}

void TerminalRuntimeInputQueue::prepared(const Pending& item,
                                         TerminalRuntimeResult<TerminalRuntimeInputPreparation> result)
{
    if (stopped_ || !isHead(item.id))
        return;
    if (const auto* error = std::get_if<TerminalRuntimeClientError>(&result)) {
        humanPreparation_.reset();
        return finish(item.id, *error);
    }
    const auto& preparation = std::get<TerminalRuntimeInputPreparation>(result);
    noteControl(preparation.session);
    const Pending& head = pending_.front();
    // Input given under a lease that has ended since never goes out; input whose owner still
    // holds none is left for the daemon to judge.
    const Uuid expectedEpoch = head.deferControlEpoch ? preparation.session.controlEpoch : head.controlEpoch;
    if (preparation.session.generation != head.generation || preparation.session.controlEpoch != expectedEpoch) {
        humanPreparation_.reset();
        return finish(item.id, inputRejected());
    }
    if (item.source == TerminalRuntimeInputSource::human && !item.reusedPreparation)
        humanPreparation_ = preparation;
    const TerminalRuntimeSessionInfo target = preparation.session;
    const bool approved = item.isMouseEvent ? (approveMouseEvent_ && approveMouseEvent_(item.owner))
                                            : (approve_
                                               && approve_(item.validationBytes, preparation.echoEnabled, item.source,
                                                           item.owner, item.isBuiltInSSHTrackingHook));
    if (!approved)
        return finish(item.id, inputRejected());
    if (stopped_ || !isHead(item.id))
        return;
    const std::weak_ptr<TerminalRuntimeInputQueue> weak = weak_from_this();
    const bool queued = handle_->sendInput(item.bytes, preparation, item.source, item.owner, target,
                                           [weak, item](TerminalRuntimeResult<TerminalRuntimeResponse> sent) {
                                               if (auto queue = weak.lock())
                                                   queue->sent(item, std::move(sent));
                                           });
    if (!queued)
        finish(item.id, inputRejected());
}

void TerminalRuntimeInputQueue::noteControl(const TerminalRuntimeSessionInfo& info)
{
    if (!info.controlOwner)
        return;
    for (auto& item : pending_) {
        if (item.deferControlEpoch && item.owner == info.controlOwner && item.generation == info.generation) {
            item.deferControlEpoch = false;
            item.controlEpoch = info.controlEpoch;
        }
    }
}

void TerminalRuntimeInputQueue::sent(const Pending& item, TerminalRuntimeResult<TerminalRuntimeResponse> result)
{
    if (stopped_ || !isHead(item.id))
        return;
    if (const auto* error = std::get_if<TerminalRuntimeClientError>(&result)) {
        humanPreparation_.reset();
        // Input is never sent twice: only a refusal that proves nothing was written goes back
        // to inspection. Any other failure (a time-out, a lost connection) may have come after
        // the daemon wrote the bytes, so the item fails.
        if (!terminalChangedUnderInput(*error))
            return finish(item.id, *error);
        // Sent on an earlier inspection: inspected afresh, as it would have been without the reuse.
        if (item.reusedPreparation) {
            active_ = false;
            scheduleNext();
            return;
        }
        // Inspected and approved again against the terminal as it is now, so nothing typed is lost.
        if (pending_.front().reinspections < maximumReinspections) {
            ++pending_.front().reinspections;
            active_ = false;
            scheduleNext();
            return;
        }
        return finish(item.id, *error);
    }
    const auto& response = std::get<TerminalRuntimeResponse>(result);
    if (item.isMouseEvent) {
        if (committedMouseEvent_)
            committedMouseEvent_(response);
    } else if (committed_) {
        committed_(item.validationBytes, item.source, response);
    }
    finish(item.id, std::nullopt);
}

void TerminalRuntimeInputQueue::finish(const Uuid& itemID, const std::optional<TerminalRuntimeClientError>& error)
{
    if (!isHead(itemID))
        return;
    Pending item = std::move(pending_.front());
    pending_.pop_front();
    pendingBytes_ -= static_cast<std::int64_t>(item.bytes.size());
    active_ = false;
    if (error && failed_)
        failed_(*error);
    if (item.completion)
        item.completion(error);
    scheduleNext();
}

// The next item starts on a later turn, never inside the call that ended the last one.
void TerminalRuntimeInputQueue::scheduleNext()
{
    main_.post([weak = weak_from_this()] {
        if (auto queue = weak.lock())
            queue->sendNext();
    });
}

void TerminalRuntimeInputQueue::stop()
{
    stopped_ = true;
    humanPreparation_.reset();
    std::deque<Pending> taken;
    taken.swap(pending_);
    pendingBytes_ = 0;
    active_ = false;
    for (auto& item : taken)
        if (item.completion)
            item.completion(TerminalRuntimeConnectionError(TerminalRuntimeConnectionError::Kind::cancelled));
}

} // namespace corvane
