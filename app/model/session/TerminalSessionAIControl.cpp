// The session's AI control lease: taking, renewing, expiring and ending it, the check that
// AI input may reach the tab, the application's own owner, and the daemon's control state.
#include "app/model/session/TerminalSession.h"

#include "app/runtime/TerminalRuntimeSessionHandle.h"
#include "common/Log.h"
#include "runtime-core/codec/Failure.h"

#include <algorithm>
#include <cctype>

namespace corvane {

namespace {

// Ends that close the tab's terminal: control ends here, without asking the daemon.
bool endsLocally(std::string_view reason)
{
    return reason == "terminal_closed" || reason == "process_exited" || reason == "tab_closed";
}

// Makes a fresh owner name on each call: a random UUID in lower case behind a fixed prefix, so a
// name from an earlier input does not match a later one.
std::string assistantOwnerText()
{
    std::string id = Uuid::random().toString();
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "assistant-" + id;
}

// How many owners of ended leases a tab remembers (MCP connections, say).
constexpr std::size_t endedLeaseOwnersKept = 32;

TerminalToolInputError inputError(const TerminalRuntimeClientError& error)
{
    return std::visit([](const auto& e) -> TerminalToolInputError { return e; }, error);
}

} // namespace

bool TerminalSession::hasRuntimeHandle() { return didCreateController() && controller().runtimeHandle() != nullptr; }

std::unique_ptr<TerminalAIArchiving> TerminalSession::openAIArchive(const std::optional<std::string>& directory)
{
    if (!aiArchives.open)
        return nullptr;
    return aiArchives.open(id, directory.value_or(aiArchives.directory));
}

// Answers by calling requireAIControl, so it has the same side effects: it can end a lapsed lease
// or open an archive. Being noexcept, it terminates the program on an exception that neither
// handler catches.
bool TerminalSession::tryRequireAIControl(const std::optional<std::string>& owner) noexcept
{
    try {
        requireAIControl(owner);
        return true;
    } catch (const Failure<TerminalAIControlError>&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// With no lease, input passes unless this owner's earlier lease is remembered as ended; with a
// lease, only its owner passes and a missing owner is refused.
void TerminalSession::requireAIControl(const std::optional<std::string>& owner,
                                       const std::optional<std::string>& archiveDirectory)
{
    // Runs first so that a lapsed lease is not honoured when its timer has yet to fire.
    expireAIControlIfNeeded(Date::now());
    const auto& lease = aiLease.get();
    if (!lease) {
        if (aiTakeoverRequiredFor(owner))
            fail(TerminalAIControlError::retake);
        return;
    }
    if (!owner || *owner != lease->owner)
        fail(TerminalAIControlError::owned);
    // Attached again to a daemon session that is still under control: a new archive picks up.
    if (runtimeInfo.get() && !aiArchive) {
        auto archive = openAIArchive(archiveDirectory);
        if (archive) {
            // Appended before the archive is stored: if this throws, aiArchive stays empty and the
            // next call tries again.
            archive->append("viewer_reattached", std::nullopt);
            aiArchive = std::move(archive);
        }
    }
}

bool TerminalSession::aiTakeoverRequiredFor(const std::optional<std::string>& owner) const
{
    return owner && std::find(aiEndedLeaseOwners.begin(), aiEndedLeaseOwners.end(), *owner) != aiEndedLeaseOwners.end();
}

void TerminalSession::forgetEndedLease(const std::string& owner) { std::erase(aiEndedLeaseOwners, owner); }

// Stricter than requireAIControl, which lets input through when nobody holds a lease: here the
// owner must hold one now.
void TerminalSession::requireAIControlLease(const std::optional<std::string>& owner)
{
    requireAIControl(owner);
    const auto& lease = aiLease.get();
    if (!lease || !owner || lease->owner != *owner)
        fail(TerminalAIControlError::retake);
}

// Takes or restarts the lease of a tab without a daemon session. Each refusal throws before the
// new lease is set. The current owner may call it again and gets a full duration from now, while
// another owner is refused until the lease ends.
void TerminalSession::takeOverAIControl(const std::string& owner, Date now,
                                        const std::optional<std::string>& archiveDirectory)
{
    // A daemon session is taken through its daemon (applyAIControlAction).
    if (runtimeInfo.get() || hasRuntimeHandle())
        fail(TerminalAIControlError::busy);
    expireAIControlIfNeeded(now);
    if (const auto& lease = aiLease.get(); lease && lease->owner != owner)
        fail(TerminalAIControlError::owned);
    if (!state.get().running || !isProcessRunning())
        fail(TerminalToolError::processUnavailable);
    if (isTerminalOccupied())
        fail(TerminalAIControlError::busy);
    // An archive already open is kept when the same owner takes over again. Opening comes before
    // the lease is set, so a throw here grants nothing.
    if (!aiArchive)
        aiArchive = openAIArchive(archiveDirectory);
    aiRequiresTakeover = true;
    forgetEndedLease(owner);
    aiLease.set(TerminalAILease{.owner = owner, .expiresAt = now.addingSeconds(TerminalAILease::duration)});
    publish(TerminalSessionEventKind::controlChanged);
    scheduleAIExpiry();
}

// Extends only a lease that is still held: once it has lapsed, the expiry check clears it and the
// caller gets retake. No controlChanged event follows, as the owner stays the same.
void TerminalSession::renewAIControl(const std::string& owner, Date now)
{
    if (runtimeInfo.get() || hasRuntimeHandle())
        fail(TerminalAIControlError::busy);
    expireAIControlIfNeeded(now);
    auto lease = aiLease.get();
    if (!lease || lease->owner != owner)
        fail(TerminalAIControlError::retake);
    lease->expiresAt = now.addingSeconds(TerminalAILease::duration);
    aiLease.set(std::move(lease));
    scheduleAIExpiry();
}

void TerminalSession::expireAIControlIfNeeded(Date now)
{
    // The daemon expires the leases of its sessions itself.
    const auto& lease = aiLease.get();
    // The end is exclusive: with expiresAt at 12:00:00, a call at 11:59:59 keeps the lease and one
    // at 12:00:00 ends it.
    if (runtimeInfo.get() || !lease || now < lease->expiresAt)
        return;
    releaseAIControl("lease_expired");
}

// Allows one live timer per session. A posted callback is not withdrawn; its shared flag is set to
// false, so it returns without effect once a renewal has replaced it. The weak pointer keeps a
// waiting timer from prolonging the session's life.
void TerminalSession::scheduleAIExpiry()
{
    if (aiExpiryTask_)
        *aiExpiryTask_ = false;
    auto task = std::make_shared<bool>(true);
    aiExpiryTask_ = task;
    std::weak_ptr<TerminalSession> weak = weak_from_this();
    main_.postAfter(TerminalAILease::duration, [weak, task] {
        auto self = weak.lock();
        if (!self || !*task)
            return;
        self->aiExpiryTask_.reset();
        self->expireAIControlIfNeeded(Date::now());
    });
}

void TerminalSession::releaseAIControl(std::string_view reason)
{
    if (runtimeInfo.get() && hasRuntimeHandle() && !endsLocally(reason)) {
        // The lease ends with the daemon's next report that names no owner.
        applyAIControlAction(TerminalRuntimeAction::releaseControl, std::nullopt);
        return;
    }
    clearAIControl(reason);
}

// Ends control in this object without telling the daemon. It may be called without a lease: the
// timer, archive and assistantLeaseOwner are still dropped, but no event is published.
void TerminalSession::clearAIControl(std::string_view reason)
{
    const bool hadLease = aiLease.get().has_value();
    if (aiExpiryTask_) {
        *aiExpiryTask_ = false;
        aiExpiryTask_.reset();
    }
    if (aiArchive) {
        // A failing archive is logged rather than thrown, so that the lease is still cleared
        // below.
        try {
            aiArchive->flush();
            aiArchive->append(reason, std::nullopt);
        } catch (const std::exception& e) {
            systemLog(std::string("Corvane AI archive could not be finalized: ") + e.what());
        }
        aiArchive.reset();
    }
    if (hadLease) {
        // A tool's lease ended: that tool takes the tab over again before it types; the
        // application's own owner is made anew for each input.
        const auto owner = aiLease.get()->owner;
        if (owner != assistantLeaseOwner) {
            // Removing the name before adding it keeps each owner once, at the newest end. With 32
            // names kept, a new one makes 33 and the oldest, at the front, is dropped.
            forgetEndedLease(owner);
            aiEndedLeaseOwners.push_back(owner);
            if (aiEndedLeaseOwners.size() > endedLeaseOwnersKept)
                aiEndedLeaseOwners.erase(aiEndedLeaseOwners.begin());
        }
        aiLease.set(std::nullopt);
    }
    // Must come after the comparison above, which uses it to recognise the application's own
    // lease.
    assistantLeaseOwner.reset();
    if (hadLease)
        publish(TerminalSessionEventKind::controlChanged);
}

// Picks the owner for the application's input: the holder of a lease that is not its own, else
// existingOwner, else a new name; the flag is true only for the new name. Without a daemon session
// no lease is set here and the completion runs before the return; with one, an acquire request may
// complete later.
TerminalSession::AssistantControl
TerminalSession::acquireAssistantControl(const std::optional<std::string>& existingOwner, Date now,
                                         TerminalToolInputCompletion acquired)
{
    expireAIControlIfNeeded(now);
    const bool runtimeBacked = runtimeInfo.get().has_value();
    auto settled = [&acquired] {
        if (acquired)
            acquired(std::nullopt);
    };
    if (const auto& lease = aiLease.get(); lease && (!assistantLeaseOwner || lease->owner != *assistantLeaseOwner)) {
        AssistantControl current{lease->owner, false};
        settled();
        return current;
    }
    if (existingOwner) {
        if (runtimeBacked)
            applyAIControlAction(TerminalRuntimeAction::acquireControl, existingOwner, std::move(acquired));
        else
            settled();
        return {*existingOwner, false};
    }
    auto owner = assistantOwnerText();
    // Stored before the request, since applyAIControlAction compares the owner with it to let the
    // acquire through on an occupied terminal.
    assistantLeaseOwner = owner;
    aiRequiresTakeover = false;
    if (runtimeBacked)
        applyAIControlAction(TerminalRuntimeAction::acquireControl, owner, std::move(acquired));
    else
        settled();
    return {owner, true};
}

// Sends one lease action down the local or the daemon path and reports the outcome through
// completion. The local path finishes before returning and turns the two Failure types into
// errors; the daemon path can finish later. With no completion, an error shows as
// runtimeConnectionIssue and success is silent.
void TerminalSession::applyAIControlAction(TerminalRuntimeAction action, const std::optional<std::string>& owner,
                                           TerminalToolInputCompletion completion,
                                           const std::optional<std::string>& archiveDirectory)
{
    std::weak_ptr<TerminalSession> weak = weak_from_this();
    auto deliver = [weak, completion](const std::optional<TerminalToolInputError>& error) {
        if (completion)
            return completion(error);
        if (auto self = weak.lock(); self && error)
            self->runtimeConnectionIssue.set(TerminalRuntimePresentationIssue::inputRejected);
    };
    using A = TerminalRuntimeAction;
    if (action != A::acquireControl && action != A::renewControl && action != A::releaseControl)
        return deliver(TerminalAIControlError::inputRejected);

    const auto& info = runtimeInfo.get();
    if (!info) {
        if (hasRuntimeHandle())
            return deliver(TerminalToolError::processUnavailable);
        try {
            if (action == A::releaseControl) {
                releaseAIControl("released");
            } else if (!owner) {
                fail(TerminalAIControlError::retake);
            } else if (action == A::acquireControl) {
                takeOverAIControl(*owner, Date::now(), archiveDirectory);
            } else {
                renewAIControl(*owner, Date::now());
            }
        } catch (const Failure<TerminalAIControlError>& failure) {
            return deliver(failure.error);
        } catch (const Failure<TerminalToolError>& failure) {
            return deliver(failure.error);
        }
        return deliver(std::nullopt);
    }

    const auto handle = didCreateController() ? controller().runtimeHandle() : nullptr;
    if (!handle || !handle->connected() || !info->running)
        return deliver(TerminalToolError::processUnavailable);
    // The application's own lease (a shortcut it plays, say) is not kept off by its own use.
    const bool ownLease = action == A::acquireControl && owner && owner == assistantLeaseOwner;
    if (isTerminalOccupied() && !ownLease)
        return deliver(TerminalAIControlError::busy);
    // Opened now, kept once the daemon took the lease request.
    auto opened = std::make_shared<std::unique_ptr<TerminalAIArchiving>>();
    // A std::system_error from opening stops the acquire before the daemon is asked. If the daemon
    // refuses, the new archive goes away with the callback that holds it.
    if (action == A::acquireControl && !aiArchive) {
        try {
            *opened = openAIArchive(archiveDirectory);
        } catch (const std::system_error& error) {
            return deliver(error.code());
        }
    }
    handle->changeControl(action, owner,
                          [weak, deliver, opened](TerminalRuntimeResult<TerminalRuntimeResponse> result) {
                              if (const auto* error = std::get_if<TerminalRuntimeClientError>(&result))
                                  return deliver(inputError(*error));
                              const auto& response = std::get<TerminalRuntimeResponse>(result);
                              if (auto self = weak.lock()) {
                                  if (*opened && !self->aiArchive)
                                      self->aiArchive = std::move(*opened);
                                  if (response.session)
                                      self->applyRuntimeInfo(*response.session);
                              }
                              deliver(std::nullopt);
                          });
}

bool TerminalSession::isTerminalOccupied() const
{
    const auto& tunnel = sessionTunnelStatus.get();
    const auto& transfer = fileTransferStatus.get();
    return isPlayingShortcut.get() || (tunnel && isActive(tunnel->phase)) || (transfer && transfer->isActive());
}

void TerminalSession::recordAIInput(std::string_view bytes, bool echoEnabled)
{
    if (aiArchive)
        aiArchive->record(bytes, echoEnabled);
}

// Makes the local lease follow the daemon's report. The local timer is dropped because the daemon
// decides expiry, and a report lacking either the owner or the expiry means no lease.
void TerminalSession::applyRuntimeControl(const TerminalRuntimeSessionInfo& info)
{
    if (aiExpiryTask_) {
        *aiExpiryTask_ = false;
        aiExpiryTask_.reset();
    }
    if (!info.controlOwner || !info.controlExpiresAt) {
        if (aiLease.get())
            clearAIControl("backend_released");
        return;
    }
    // Copied before the lease is replaced, for the comparison at the end. A renewal that moves
    // only expiresAt updates aiLease but publishes nothing; a change from one owner to another
    // publishes once.
    const auto oldOwner = aiLease.get() ? std::optional(aiLease.get()->owner) : std::nullopt;
    TerminalAILease lease{.owner = *info.controlOwner, .expiresAt = *info.controlExpiresAt};
    // Every state report carries the lease: only a change is announced.
    if (aiLease.get() != lease)
        aiLease.set(std::move(lease));
    forgetEndedLease(*info.controlOwner);
    if (!assistantLeaseOwner || *assistantLeaseOwner != *info.controlOwner)
        aiRequiresTakeover = true;
    if (oldOwner != info.controlOwner)
        publish(TerminalSessionEventKind::controlChanged);
}

} // namespace corvane
