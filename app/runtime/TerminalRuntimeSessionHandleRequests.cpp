// The session handle's requests: input, inspection, size, control, agents, reminders, attention.
#include "app/runtime/TerminalRuntimeSessionHandle.h"

#include "common/Date.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane {

namespace {

using Kind = TerminalRuntimeConnectionError::Kind;
using Response = TerminalRuntimeResponse;

// Turns the owner's calls into requests posted to the session I/O, each sent with a session state
// taken from info_ or from an earlier inspection. Input needs a connected, running session and a
// reservation of its size before it is posted; the other requests need only a session that has
// been heard of. Answers return to the main thread, except in the blocking send, which waits for
// them on the spot. An inspection from prepareInput supplies the conditions that sendInput
// attaches to its bytes. Reminder and attention requests also keep a pending record, which holds
// back a repeat until the first is answered.
TerminalRuntimeClientError unavailable() { return TerminalRuntimeConnectionError(Kind::unavailable); }

bool contains(const std::vector<std::string>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// An empty completion stays empty, so the I/O sees that nobody wants the answer. The wrapper
// captures the queue and not the handle: the completion still runs when the handle has been
// released, and one that needs the handle must hold its own weak pointer.
TerminalRuntimeSessionIO::Completion TerminalRuntimeSessionHandle::onMain(Completion<Response> completion)
{
    if (!completion)
        return nullptr;
    MainQueue& main = main_;
    return [&main, completion = std::move(completion)](TerminalRuntimeResult<Response> result) {
        main.post([completion, result = std::move(result)]() mutable { completion(std::move(result)); });
    };
}

// True also guarantees that info_ has a value, which the input methods rely on when they
// dereference it.
bool TerminalRuntimeSessionHandle::admitsInput() const { return connected_ && info_ && info_->running; }

bool TerminalRuntimeSessionHandle::sendDirect(std::string data, TerminalRuntimeInputSource source,
                                              std::optional<std::string> owner, Completion<Response> completion)
{
    // The reservation comes last, so input refused for the session's state takes none of the
    // budget. On false nothing was posted and the completion will not be called.
    if (!admitsInput() || !io_->reserveInput(data.size()))
        return false;
    io_->postInput({.data = std::move(data), .source = source, .owner = std::move(owner)}, *info_,
                   onMain(std::move(completion)));
    return true;
}

bool TerminalRuntimeSessionHandle::sendDirectAndWait(std::string data, TerminalRuntimeInputSource source,
                                                     double timeout)
{
    // Shared with the posted callback, because a timeout returns from this method while the answer
    // may still be on its way.
    struct Answer {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<TerminalRuntimeResult<Response>> result;
    };
    // One deadline for the whole of `data`, not for each piece.
    const double deadline = monotonicSeconds() + timeout;
    std::size_t at = 0;
    while (at < data.size()) {
        if (!admitsInput() || monotonicSeconds() >= deadline)
            return false;
        // Long data goes out in pieces of at most the limit: two and a half times the limit makes
        // two full pieces and a half one. Empty data never enters the loop and counts as
        // delivered.
        const auto size = std::min<std::size_t>(data.size() - at,
                                                static_cast<std::size_t>(TerminalRuntimeLimits::maximumOutputBytes));
        // The budget is taken by inputs still on their way: they go first.
        if (!io_->reserveInput(size)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        auto answer = std::make_shared<Answer>();
        // The callback fills the answer directly and does not go through onMain: the main thread
        // is blocked here, so a completion posted to its queue could not run before the timeout.
        // For the same reason no state report is applied during the loop, and each piece is sent
        // with the same info_.
        io_->postInput({.data = data.substr(at, size), .source = source}, *info_,
                       [answer](TerminalRuntimeResult<Response> result) {
                           std::lock_guard guard(answer->lock);
                           answer->result = std::move(result);
                           answer->changed.notify_all();
                       });
        std::unique_lock lock(answer->lock);
        // With a timeout of 2 s and 1.5 s already spent, 0.5 s is left. A deadline already passed
        // gives zero, and an answer that is already there still counts because wait_for tests the
        // condition. When the wait runs out, this piece may yet arrive and earlier ones have been
        // taken, so false does not mean that nothing was delivered.
        const auto left = std::chrono::duration<double>(std::max(0.0, deadline - monotonicSeconds()));
        if (!answer->changed.wait_for(lock, left, [&] { return answer->result.has_value(); }))
            return false;
        const auto* error = std::get_if<TerminalRuntimeClientError>(&*answer->result);
        const auto* refusal = error ? std::get_if<TerminalRuntimeConnectionError>(error) : nullptr;
        // Only this refusal is worth another try. `at` has not moved, so the next round posts the
        // same bytes, again subject to the deadline.
        if (refusal && refusal->kind() == Kind::rejected && refusal->carried() == "resource_limit") {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (error)
            return false;
        // Moves only after the piece was accepted, so the next piece cannot overtake it.
        at += size;
    }
    return true;
}

// The completion must not be empty. When input is not admitted it runs before this method returns,
// otherwise later from the main queue.
void TerminalRuntimeSessionHandle::prepareInput(Completion<TerminalRuntimeInputPreparation> completion)
{
    if (!admitsInput()) {
        completion(unavailable());
        return;
    }
    MainQueue& main = main_;
    io_->postPerform({.action = TerminalRuntimeAction::inspectInput}, *info_,
                     [&main, completion = std::move(completion)](TerminalRuntimeResult<Response> result) {
                         main.post([completion, result = std::move(result)] {
                             if (const auto* error = std::get_if<TerminalRuntimeClientError>(&result))
                                 return completion(*error);
                             const Response& r = std::get<Response>(result);
                             // The three values are used together as the conditions of a later
                             // input, so an answer that lacks one, or names no positive process
                             // ID, is refused as a whole.
                             if (!r.session || !r.echoEnabled || !r.foregroundPID || *r.foregroundPID <= 0)
                                 return completion(
                                     TerminalRuntimeClientError(TerminalRuntimeConnectionError(Kind::invalidResponse)));
                             completion(TerminalRuntimeInputPreparation{*r.session, *r.echoEnabled, *r.foregroundPID});
                         });
                     });
}

bool TerminalRuntimeSessionHandle::sendInput(std::string data, const TerminalRuntimeInputPreparation& preparation,
                                             TerminalRuntimeInputSource source, std::optional<std::string> owner,
                                             std::optional<TerminalRuntimeSessionInfo> expected,
                                             Completion<Response> completion)
{
    if (!admitsInput())
        return false;
    // The caller's expected state, when given, takes the place of the inspected one, but must be
    // of the same generation.
    const TerminalRuntimeSessionInfo& target = expected ? *expected : preparation.session;
    // The inspection is worthless once the session was replaced or control changed hands: with a
    // target at control epoch 3 and info_ at 4, nothing is sent and the caller has to prepare
    // again.
    if (target.generation != preparation.session.generation || info_->generation != preparation.session.generation
        || info_->controlEpoch != target.controlEpoch)
        return false;
    if (!io_->reserveInput(data.size()))
        return false;
    // The sequence moves with every input: the request is guessed from the latest one heard of,
    // not from an inspection kept from an earlier item (whose guess the daemon would refuse,
    // costing a second request after the list).
    TerminalRuntimeSessionInfo state = target;
    // If the inspection saw sequence 12 and info_ has since reached 15, the request goes out with
    // 15.
    state.nextInputSequence = std::max(state.nextInputSequence, info_->nextInputSequence);
    // The echo setting and foreground process seen by the inspection travel with the bytes; they
    // are not compared here.
    io_->postInput({.data = std::move(data),
                    .source = source,
                    .owner = std::move(owner),
                    .expectedEchoEnabled = preparation.echoEnabled,
                    .expectedForegroundPID = preparation.foregroundPID},
                   std::move(state), onMain(std::move(completion)));
    return true;
}

// Dropped silently while no session has been heard of; nothing is kept for later.
void TerminalRuntimeSessionHandle::resize(std::int64_t columns, std::int64_t rows)
{
    if (!info_)
        return;
    io_->postPerform({.action = TerminalRuntimeAction::resize, .columns = columns, .rows = rows}, *info_, nullptr);
}

void TerminalRuntimeSessionHandle::changeControl(TerminalRuntimeAction action, std::optional<std::string> owner,
                                                 Completion<Response> completion)
{
    // Needs a known session but no live connection, so a lease change can be posted while the
    // output subscription is being retried. Without a session the completion runs at once, inside
    // this call.
    if (!info_)
        return completion(unavailable());
    io_->postPerform({.action = action, .owner = std::move(owner)}, *info_, onMain(std::move(completion)));
}

void TerminalRuntimeSessionHandle::performAgentAction(TerminalRuntimeAction action,
                                                      std::optional<TerminalAgentKind> agentKind,
                                                      std::optional<TerminalAgentReport> report,
                                                      std::optional<Uuid> commandID, Completion<Response> completion)
{
    if (!info_)
        return completion(unavailable());
    io_->postPerform(
        {.action = action, .agentKind = agentKind, .agentReport = std::move(report), .commandID = commandID}, *info_,
        onMain(std::move(completion)));
}

void TerminalRuntimeSessionHandle::configureReminders(const TerminalReminderPolicy& policy)
{
    // Without the feature or a session the policy is dropped, not stored, so the owner has to call
    // again once both are there.
    if (!contains(features_, TerminalRuntimeLimits::terminalAttentionFeature) || !info_)
        return;
    if (info_->reminderPolicy && *info_->reminderPolicy == policy)
        return;
    if (pendingReminderPolicy_ && *pendingReminderPolicy_ == policy)
        return;
    // Holds the latest policy asked for. If B follows while A is unanswered, B is sent too and
    // replaces A here.
    pendingReminderPolicy_ = policy;
    const std::weak_ptr<TerminalRuntimeSessionHandle> weak = weak_from_this();
    io_->postPerform({.action = TerminalRuntimeAction::configureReminders, .reminderPolicy = policy}, *info_,
                     onMain([weak, policy](TerminalRuntimeResult<Response> result) {
                         auto handle = weak.lock();
                         if (!handle)
                             return;
                         // Compared first because an older answer may arrive late: the answer to A
                         // must not clear the record of B.
                         if (handle->pendingReminderPolicy_ && *handle->pendingReminderPolicy_ == policy)
                             handle->pendingReminderPolicy_.reset();
                         // Told to the owner directly and not through handleFailure: a refused
                         // policy says nothing about the connection, so connected_ and lastError_
                         // stay as they are.
                         if (std::holds_alternative<TerminalRuntimeClientError>(result) && handle->onFailure)
                             handle->onFailure(
                                 TerminalRuntimeConnectionError::rejected(std::string(reminderPolicyUnavailable)));
                     }));
}

void TerminalRuntimeSessionHandle::acknowledgeAttention(const Uuid& attentionID, std::int64_t version,
                                                        Completion<Response> completion)
{
    if (!info_)
        return completion(unavailable());
    // Keyed by the ID alone, so a second acknowledgement is refused while the first is open, even
    // for another version.
    if (!pendingAcknowledgements_.insert(attentionID).second)
        return completion(TerminalRuntimeConnectionError::rejected(std::string(attentionAcknowledgementPending)));
    const std::weak_ptr<TerminalRuntimeSessionHandle> weak = weak_from_this();
    // A copy, because the listing that may follow is sent with this same state, and info_ can have
    // moved by then.
    const TerminalRuntimeSessionInfo state = *info_;
    io_->postPerform(
        {.action = TerminalRuntimeAction::acknowledgeAttention, .attentionID = attentionID, .attentionVersion = version},
        state, onMain([weak, attentionID, state, completion](TerminalRuntimeResult<Response> result) {
            auto handle = weak.lock();
            if (!handle)
                return completion(unavailable());
            const auto* error = std::get_if<TerminalRuntimeClientError>(&result);
            const auto* rejected = error ? connectionError(*error) : nullptr;
            // Both refusals mean that the caller's view of the item is out of date; success and
            // other errors are passed on as they came.
            const bool stale = rejected && rejected->kind() == Kind::rejected
                               && (rejected->carried() == "staleVersion" || rejected->carried() == "notFound");
            if (!stale) {
                // Erased before the completion runs, so the caller can acknowledge the same item
                // again from inside it.
                handle->pendingAcknowledgements_.erase(attentionID);
                return completion(std::move(result));
            }
            // The item moved on: the caller gets the daemon's current items instead.
            handle->io_->postPerform(
                {.action = TerminalRuntimeAction::listAttention}, state,
                handle->onMain([weak, attentionID, completion](TerminalRuntimeResult<Response> listed) {
                    // The ID stays pending until the listing is answered, whether that succeeds or
                    // fails. The caller then receives the listing's result in place of the
                    // refusal, even if the handle has gone.
                    if (auto h = weak.lock())
                        h->pendingAcknowledgements_.erase(attentionID);
                    completion(std::move(listed));
                }));
        }));
}

std::string TerminalRuntimeSessionHandle::nativeToolsDirectory() const { return io_->root() + "/native-tools"; }

// Empty until output has supplied an event cursor, even if the daemon offers the feature. The
// result is a snapshot: its cursor and features do not follow later changes of the handle.
std::optional<TerminalToolBackendRuntime> TerminalRuntimeSessionHandle::toolBackendRuntime() const
{
    if (!contains(features_, TerminalRuntimeLimits::eventWaitFeature) || !eventCursor_)
        return std::nullopt;
    return TerminalToolBackendRuntime{
        .schemaVersion = 1, .root = nativeToolsDirectory(), .cursor = *eventCursor_, .features = features_};
}

} // namespace corvane
