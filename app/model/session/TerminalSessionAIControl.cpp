// The session's AI control lease as far as the host controller's input paths need it.
#include "app/model/session/TerminalSession.h"
#include "runtime-core/codec/Failure.h"

namespace corvane {

void TerminalSession::releaseAIControl(std::string_view reason)
{
    if (aiControl.release)
        aiControl.release(*this, reason);
    else if (aiLease.get())
        aiLease.set(std::nullopt);
}

bool TerminalSession::tryAcquireAIControl(const std::optional<std::string>& owner) noexcept
{
    try {
        acquireAIControl(owner);
        return true;
    } catch (const Failure<TerminalAIControlError>&) {
        return false;
    }
}

void TerminalSession::acquireAIControl(const std::optional<std::string>& owner)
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
