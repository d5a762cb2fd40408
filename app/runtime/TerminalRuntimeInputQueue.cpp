/*
 * Sends terminal input to a session one item at a time and in order, apart from frames placed at
 * the front. An item passes from enqueue or enqueueReply through sendNext, an inspection in
 * prepared, and sent to finish, which removes it and schedules the next; protocol replies skip the
 * inspection. active_ marks the head as on its way, and a path that gives up or retries must clear
 * it or the queue stands still. Callbacks hold the queue weakly and name their item by id, so one
 * that comes late does nothing.
 */
#include "app/runtime/TerminalRuntimeInputQueue.h"

#include "app/features/gallery/TerminalGalleryProtocol.h"
#include "runtime-core/protocol/TerminalRuntimeReplyPolicy.h"

#include <algorithm>
#include <utility>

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

// The daemon holds as much unwritten input as it takes until the program reads: nothing was
// written, and the same bytes go again shortly.
bool daemonIsFull(const TerminalRuntimeClientError& error)
{
    const auto* e = connectionError(error);
    return e && e->kind() == TerminalRuntimeConnectionError::Kind::rejected && e->carried() == "resource_limit";
}

TerminalRuntimeClientError replySessionUnavailable()
{
    return TerminalRuntimeConnectionError(TerminalRuntimeConnectionError::Kind::unavailable);
}

// Inspections an item may take before its refusal stands.
constexpr int maximumReinspections = 3;

} // namespace

// The queue must be owned by a shared_ptr, since its callbacks reach it through weak_from_this and
// would otherwise find nothing.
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

// Takes an item into the queue and tells whether it was accepted, not whether it was written.
// After false the completion is not called; after true the outcome comes through finish or stop.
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
    // Answers have their own byte budget and are left out of the item count, so they do not use up
    // the room for typed input.
    if (pendingBytes_ + n > TerminalRuntimeLimits::maximumFrameBytes || pending_.size() - replyItems_ >= maximumItems)
        return false;
    if (source == Source::protocolReply)
        return false;
    // These are the bytes shown to approve_ and committed_, while `bytes` is what is sent. They
    // are equal unless the caller gives others, which may not be longer.
    std::string validation = validationBytes.value_or(bytes);
    if (validation.empty() || validation.size() > bytes.size())
        return false;
    if (validation != bytes) {
        // The two may differ only for human input: a paste of "ls" is sent as
        // "\x1b[200~ls\x1b[201~" and validated as "ls". A gallery frame is the other case.
        const bool bracketedPaste = bytes == std::string(pasteStart) + validation + std::string(pasteEnd);
        if (source != Source::human
            || !(bracketedPaste || TerminalGalleryProtocol::isValidOutgoingFrame(bytes, validation)))
            return false;
    }
    if (atFront && (source != Source::human || !TerminalGalleryProtocol::isValidOutgoingFrame(bytes, validation)))
        return false;

    // Worked out before `owner` is moved into the item below. An AI item whose owner holds no
    // lease yet is not tied to an epoch; noteControl ties it once an inspection shows the lease.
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
    // Never between the pieces of an answer on its way.
    const bool headStarted = active_ || (!pending_.empty() && pending_.front().written > 0);
    if (atFront)
        pending_.insert(pending_.begin() + (headStarted ? 1 : 0), std::move(item));
    else
        pending_.push_back(std::move(item));
    pendingBytes_ += n;
    sendNext();
    return true;
}

// Queues an answer. One that the reply policy allows goes straight out as a protocol reply; any
// other is treated as human input and passes an inspection. No completion is kept: a failure is
// told through replyFailed.
bool TerminalRuntimeInputQueue::enqueueReply(std::string bytes)
{
    using Source = TerminalRuntimeInputSource;
    const auto& info = handle_->info();
    const auto n = static_cast<std::int64_t>(bytes.size());
    if (stopped_ || !handle_->connected() || !info || !info->running || n < 1 || replyBytes_ + n > maximumReplyBytes)
        return false;
    const Source source = TerminalRuntimeReplyPolicy::allows(bytes) ? Source::protocolReply : Source::human;
    // Counted before the merge below, so that finish can take off the size of the joined bytes in
    // one go.
    replyBytes_ += n;
    // Answers given one after another go in one request while the earlier has not started
    // and both take the same road.
    if (!pending_.empty() && !(active_ && pending_.size() == 1)) {
        // The last item may be joined only if it is not the one in flight, whose size is already
        // fixed. Two protocol replies must also be allowed as one string, not just each alone.
        Pending& last = pending_.back();
        if (last.isReply && last.written == 0 && last.source == source && last.generation == info->generation
            && last.controlEpoch == info->controlEpoch
            && (source == Source::human || TerminalRuntimeReplyPolicy::allows(last.bytes + bytes))) {
            last.bytes += bytes;
            return true;
        }
    }
    pending_.push_back(Pending{.id = Uuid::random(),
                               .bytes = std::move(bytes),
                               .validationBytes = {},
                               .source = source,
                               .owner = std::nullopt,
                               .generation = info->generation,
                               .controlEpoch = info->controlEpoch,
                               .deferControlEpoch = false,
                               .isMouseEvent = false,
                               .isBuiltInSSHTrackingHook = false,
                               .completion = nullptr,
                               .isReply = true});
    ++replyItems_;
    sendNext();
    return true;
}

// Callers must not read `bytes` from an answer's copy, which is empty; sendReplyPiece takes them
// from the live head.
TerminalRuntimeInputQueue::Pending TerminalRuntimeInputQueue::headOnItsWay()
{
    Pending& front = pending_.front();
    if (!front.isReply)
        return front;
    // A token: an answer's bytes, long as they may be, stay at the head and are not copied
    // for each of its pieces.
    std::string bytes = std::exchange(front.bytes, {});
    Pending token = front;
    front.bytes = std::move(bytes);
    return token;
}

void TerminalRuntimeInputQueue::sendNext()
{
    // While the head is out, a timer or a second scheduled call ends here, so an extra call of
    // sendNext sends nothing twice.
    if (stopped_ || active_ || pending_.empty())
        return;
    Pending& front = pending_.front();
    if (front.isReply && front.source == TerminalRuntimeInputSource::protocolReply) {
        active_ = true;
        Pending head = front;
        return sendProtocolReply(head);
    }
    const auto& info = handle_->info();
    // An earlier inspection serves again for human input only while item, inspection and session
    // agree on generation and control epoch. Set before the copy below, because prepared and sent
    // read the flag from that copy.
    front.reusedPreparation = front.source == TerminalRuntimeInputSource::human && humanPreparation_ && info
                              && humanPreparation_->session.generation == front.generation
                              && humanPreparation_->session.controlEpoch == front.controlEpoch
                              && info->generation == front.generation && info->controlEpoch == front.controlEpoch;
    const Pending head = headOnItsWay();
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
    // Must come before the epoch test: it may tie the head itself to the lease the inspection has
    // just shown.
    noteControl(preparation.session);
    const Pending& head = pending_.front();
    // Input given under a lease that has ended since never goes out; input whose owner still
    // holds none is left for the daemon to judge.
    const Uuid expectedEpoch = head.deferControlEpoch ? preparation.session.controlEpoch : head.controlEpoch;
    // An item still untied compares the inspected epoch with itself, so only its generation is
    // really tested.
    if (preparation.session.generation != head.generation || preparation.session.controlEpoch != expectedEpoch) {
        humanPreparation_.reset();
        return finish(item.id, inputRejected());
    }
    if (item.source == TerminalRuntimeInputSource::human && !item.reusedPreparation)
        humanPreparation_ = preparation;
    if (item.isReply)
        return sendReplyPiece(item, preparation);
    const TerminalRuntimeSessionInfo target = preparation.session;
    // A missing approval callback counts as a refusal.
    const bool approved = item.isMouseEvent ? (approveMouseEvent_ && approveMouseEvent_(item.owner))
                                            : (approve_
                                               && approve_(item.validationBytes, preparation.echoEnabled, item.source,
                                                           item.owner, item.isBuiltInSSHTrackingHook));
    if (!approved)
        return finish(item.id, inputRejected());
    // The approval callback may have called stop, which empties the queue.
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

// Ties waiting items of the lease holder to its epoch. An item queued by an AI before its lease
// began starts untied; once seen here under epoch A, it is refused if a later inspection shows B.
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
    // Answers come first because a full daemon is no failure for them: `written` has not moved, so
    // the retry starts at the same byte. Other input with the same refusal fails below.
    if (const auto* error = std::get_if<TerminalRuntimeClientError>(&result); error && item.isReply) {
        if (daemonIsFull(*error)) {
            active_ = false;
            scheduleRetry();
            return;
        }
        // An answer sent as human input goes on to the reinspection below if the terminal changed;
        // a protocol reply was never inspected, so it fails.
        if (item.source == TerminalRuntimeInputSource::protocolReply || !terminalChangedUnderInput(*error))
            return finish(item.id, *error);
    }
    if (!std::holds_alternative<TerminalRuntimeClientError>(result) && item.isReply) {
        Pending& head = pending_.front();
        // Only now does the piece count as written. A human-source answer of maximumOutputBytes +
        // 10 bytes goes in two pieces, the second 10 bytes long.
        head.written += std::exchange(head.inFlight, 0);
        if (head.written < head.bytes.size()) {
            active_ = false;
            scheduleNext();
            return;
        }
        return finish(item.id, std::nullopt);
    }
    if (const auto* error = std::get_if<TerminalRuntimeClientError>(&result)) {
        // Dropped first, so that the next sendNext inspects afresh instead of reusing what was
        // just refused.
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
            // The counter is kept on the live head, as `item` is a copy. Counted refusals one to
            // three inspect again; the fourth ends the item.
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
    // If the commit callback stopped the queue, finish no longer finds this item at the head and
    // returns.
    finish(item.id, std::nullopt);
}

void TerminalRuntimeInputQueue::finish(const Uuid& itemID, const std::optional<TerminalRuntimeClientError>& error)
{
    if (!isHead(itemID))
        return;
    // Item, counters and active_ are settled before the callbacks run, so one that enqueues more
    // input meets a queue that no longer holds this item.
    Pending item = std::move(pending_.front());
    pending_.pop_front();
    active_ = false;
    if (item.isReply) {
        replyBytes_ -= static_cast<std::int64_t>(item.bytes.size());
        --replyItems_;
        if (error && replyFailed)
            replyFailed(*error);
        scheduleNext();
        return;
    }
    pendingBytes_ -= static_cast<std::int64_t>(item.bytes.size());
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

// Leaves the head where it is, so order is kept while waiting. The timer holds the queue weakly
// and does not prolong its life.
void TerminalRuntimeInputQueue::scheduleRetry()
{
    main_.postAfter(retryInterval, [weak = weak_from_this()] {
        if (auto queue = weak.lock())
            queue->sendNext();
    });
}

// sendInput says only that it did not queue. If the session is still connected, running and under
// the item's generation and epoch, the cause is taken to be lack of room, which may pass with
// time.
bool TerminalRuntimeInputQueue::onlyBudgetRefuses(const Pending& item) const
{
    const auto& info = handle_->info();
    return handle_->connected() && info && info->running && info->generation == item.generation
           && info->controlEpoch == item.controlEpoch;
}

void TerminalRuntimeInputQueue::sendProtocolReply(const Pending& item)
{
    const auto& info = handle_->info();
    if (!handle_->connected() || !info || !info->running)
        return finish(item.id, replySessionUnavailable());
    // The program that asked ran in a terminal the session has since replaced.
    if (info->generation != item.generation)
        return finish(item.id, inputRejected());
    const std::weak_ptr<TerminalRuntimeInputQueue> weak = weak_from_this();
    const bool queued = handle_->sendDirect(item.bytes, TerminalRuntimeInputSource::protocolReply, std::nullopt,
                                            [weak, item](TerminalRuntimeResult<TerminalRuntimeResponse> sent) {
                                                if (auto queue = weak.lock())
                                                    queue->sent(item, std::move(sent));
                                            });
    // The whole answer counts as one piece, so a first success in sent completes it.
    if (queued) {
        pending_.front().inFlight = item.bytes.size();
        return;
    }
    active_ = false;
    scheduleRetry();
}

void TerminalRuntimeInputQueue::sendReplyPiece(const Pending& item, const TerminalRuntimeInputPreparation& preparation)
{
    // The person's input is the lease holder's while an agent holds the tab: the daemon would
    // refuse it, and the answers after it go on.
    if (preparation.session.controlOwner)
        return finish(item.id, TerminalRuntimeConnectionError::rejected("control_owned"));
    Pending& head = pending_.front();
    const auto size = std::min(head.bytes.size() - head.written,
                               static_cast<std::size_t>(TerminalRuntimeLimits::maximumOutputBytes));
    const std::weak_ptr<TerminalRuntimeInputQueue> weak = weak_from_this();
    const bool queued = handle_->sendInput(head.bytes.substr(head.written, size), preparation,
                                           TerminalRuntimeInputSource::human, std::nullopt, preparation.session,
                                           [weak, item](TerminalRuntimeResult<TerminalRuntimeResponse> sent) {
                                               if (auto queue = weak.lock())
                                                   queue->sent(item, std::move(sent));
                                           });
    if (queued) {
        head.inFlight = size;
        return;
    }
    // A changed generation or epoch does not come back by waiting, so the answer fails instead of
    // holding up the items behind it.
    if (!onlyBudgetRefuses(head))
        return finish(item.id, inputRejected());
    active_ = false;
    scheduleRetry();
}

// Ends the queue: later enqueues return false and late callbacks do nothing.
void TerminalRuntimeInputQueue::stop()
{
    stopped_ = true;
    humanPreparation_.reset();
    // Swapped out first, so a completion that calls back meets an empty, stopped queue.
    // Completions get `cancelled`; failed_ and replyFailed are not called.
    std::deque<Pending> taken;
    taken.swap(pending_);
    pendingBytes_ = 0;
    replyBytes_ = 0;
    replyItems_ = 0;
    active_ = false;
    for (auto& item : taken)
        if (item.completion)
            item.completion(TerminalRuntimeConnectionError(TerminalRuntimeConnectionError::Kind::cancelled));
}

} // namespace corvane
