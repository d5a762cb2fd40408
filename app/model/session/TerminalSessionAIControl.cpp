// The session's AI control lease as far as the host controller's input paths need it.
#include "app/model/session/TerminalSession.h"
#include "app/runtime/TerminalRuntimeSessionHandle.h"
#include "runtime-core/codec/Failure.h"

namespace corvane {

void TerminalSession::releaseAIControl(std::string_view reason)
{
    if (aiControl.release)
        aiControl.release(*this, reason);
    else if (aiLease.get())
        aiLease.set(std::nullopt);
}

bool TerminalSession::tryRequireAIControl(const std::optional<std::string>& owner) noexcept
{
    try {
        requireAIControl(owner);
        return true;
    } catch (const Failure<TerminalAIControlError>&) {
        return false;
    }
}

void TerminalSession::requireAIControl(const std::optional<std::string>& owner)
{
    if (aiControl.acquire)
        return aiControl.acquire(*this, owner);
    expireAIControlIfNeeded(Date::now());
    const auto& lease = aiLease.get();
    if (!lease) {
        if (aiRequiresTakeover)
            fail(TerminalAIControlError::retake);
        return;
    }
    if (!owner || *owner != lease->owner)
        fail(TerminalAIControlError::owned);
}

void TerminalSession::renewAIControl(const std::string& owner, Date now)
{
    if (aiControl.renew)
        return aiControl.renew(*this, owner, now);
    if (runtimeInfo.get())
        fail(TerminalAIControlError::busy);
    expireAIControlIfNeeded(now);
    auto lease = aiLease.get();
    if (!lease || lease->owner != owner)
        fail(TerminalAIControlError::retake);
    lease->expiresAt = now.addingSeconds(TerminalAILease::duration);
    aiLease.set(std::move(lease));
}

void TerminalSession::expireAIControlIfNeeded(Date now)
{
    // The daemon expires the leases of its sessions itself.
    const auto& lease = aiLease.get();
    if (runtimeInfo.get() || !lease || now < lease->expiresAt)
        return;
    if (aiControl.release)
        aiControl.release(*this, "lease_expired");
    aiLease.set(std::nullopt);
}

bool TerminalSession::isTerminalOccupied() const
{
    const auto& tunnel = sessionTunnelStatus.get();
    const auto& transfer = fileTransferStatus.get();
    return isPlayingShortcut.get() || (tunnel && isActive(tunnel->phase)) || (transfer && transfer->isActive());
}

void TerminalSession::takeOverAIControl(const std::string& owner, Date now)
{
    if (runtimeInfo.get() || isTerminalOccupied())
        fail(TerminalAIControlError::busy);
    expireAIControlIfNeeded(now);
    if (const auto& lease = aiLease.get(); lease && lease->owner != owner)
        fail(TerminalAIControlError::owned);
    if (!isProcessRunning())
        fail(TerminalToolError::processUnavailable);
    aiRequiresTakeover = true;
    if (!aiArchive && aiControl.openArchive)
        aiControl.openArchive(*this);
    aiLease.set(TerminalAILease{.owner = owner, .expiresAt = now.addingSeconds(TerminalAILease::duration)});
    publish(TerminalSessionEventKind::controlChanged);
}

void TerminalSession::requireAIControlLease(const std::optional<std::string>& owner)
{
    requireAIControl(owner);
    const auto& lease = aiLease.get();
    if (!lease || !owner || lease->owner != *owner)
        fail(TerminalAIControlError::retake);
}

void TerminalSession::applyAIControlAction(TerminalRuntimeAction action, const std::string& owner,
                                           TerminalToolInputCompletion completion)
{
    const auto handle = didCreateController() ? controller().runtimeHandle() : nullptr;
    const auto& info = runtimeInfo.get();
    if (!handle || !info)
        return completion(TerminalToolError::processUnavailable);
    if (!handle->connected() || !info->running)
        return completion(TerminalToolError::processUnavailable);
    if (isTerminalOccupied())
        return completion(TerminalAIControlError::busy);
    if (action == TerminalRuntimeAction::acquireControl && !aiArchive && aiControl.openArchive)
        aiControl.openArchive(*this);
    std::weak_ptr<TerminalSession> weak = weak_from_this();
    handle->changeControl(
        action, owner,
        [weak, action, completion = std::move(completion)](TerminalRuntimeResult<TerminalRuntimeResponse> result) {
            if (const auto* error = std::get_if<TerminalRuntimeClientError>(&result)) {
                completion(std::visit([](const auto& e) -> TerminalToolInputError { return e; }, *error));
                return;
            }
            const auto& response = std::get<TerminalRuntimeResponse>(result);
            if (auto self = weak.lock()) {
                // Once taken over, a tab wants a takeover before tool input again.
                if (action == TerminalRuntimeAction::acquireControl)
                    self->aiRequiresTakeover = true;
                if (response.session)
                    self->applyRuntimeInfo(*response.session);
            }
            completion(std::nullopt);
        });
}

void TerminalSession::recordAIInput(std::string_view bytes, bool echoEnabled)
{
    if (aiControl.recordInput)
        aiControl.recordInput(*this, bytes, echoEnabled);
}

void TerminalSession::mirrorRuntimeControl(const TerminalRuntimeSessionInfo& info)
{
    if (!info.controlOwner || !info.controlExpiresAt) {
        if (aiLease.get())
            aiLease.set(std::nullopt);
        return;
    }
    TerminalAILease lease{.owner = *info.controlOwner, .expiresAt = *info.controlExpiresAt};
    // Every state report carries the lease: only a change is announced.
    if (aiLease.get() != lease)
        aiLease.set(std::move(lease));
}

} // namespace corvane

namespace corvane {

namespace {

void releasePassingLease(const std::weak_ptr<TerminalSession>& weak, const std::string& owner,
                         std::function<void()> then)
{
    const auto tab = weak.lock();
    const auto handle = tab && tab->didCreateController() ? tab->controller().runtimeHandle() : nullptr;
    if (!handle)
        return then();
    handle->changeControl(TerminalRuntimeAction::releaseControl, owner, [then = std::move(then)](auto) { then(); });
}

} // namespace

void TerminalSession::submitPassingToolInput(std::string bytes, const std::optional<std::string>& owner,
                                             const std::string& passingOwner, TerminalToolInputCompletion completion)
{
    const auto handle = controller().runtimeHandle();
    if (!handle || aiLease() || aiRequiresTakeover)
        return controller().submitToolInput(std::move(bytes), owner, std::move(completion));
    const std::weak_ptr<TerminalSession> weak = weak_from_this();
    const std::string leaseOwner = owner.value_or(passingOwner);
    handle->changeControl(
        TerminalRuntimeAction::acquireControl, leaseOwner,
        [weak, bytes = std::move(bytes), leaseOwner, completion = std::move(completion)](auto acquired) mutable {
            const auto tab = weak.lock();
            if (const auto* error = std::get_if<TerminalRuntimeClientError>(&acquired)) {
                completion(std::visit([](const auto& e) -> TerminalToolInputError { return e; }, *error));
                return;
            }
            if (!tab) {
                completion(TerminalToolError::processUnavailable);
                return;
            }
            tab->controller().submitToolInput(
                std::move(bytes), leaseOwner,
                [weak, leaseOwner, completion](const std::optional<TerminalToolInputError>& error) {
                    releasePassingLease(weak, leaseOwner, [completion, error] { completion(error); });
                });
        });
}

} // namespace corvane
