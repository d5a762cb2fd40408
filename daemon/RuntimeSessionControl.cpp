// The control lease, request validation and resizing of a session.
#include "daemon/RuntimeSession.h"

#include "daemon/PtyShim.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"

namespace corvane {
namespace {

// 1-128 bytes of printable ASCII, space included.
bool validOwner(const std::optional<std::string>& owner)
{
    // Checked before updateControl dereferences the owner, so a missing one ends as
    // invalidRequest.
    if (!owner || owner->empty() || owner->size() > 128)
        return false;
    for (const unsigned char c : *owner)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

} // namespace

// The generation ties a request to this journal. The epoch is replaced by each releaseControl, so
// a request prepared under an earlier one fails with controlChanged.
void RuntimeSession::validate(const TerminalRuntimeRequest& request, bool control) const
{
    if (!request.generation || *request.generation != journal_.generation())
        fail(RuntimeFailure::generationChanged);
    if (control && (!request.controlEpoch || *request.controlEpoch != controlEpoch_))
        fail(RuntimeFailure::controlChanged);
}

// Also the reset step before a new owner: it starts a new epoch whose input is numbered from 1.
void RuntimeSession::releaseControl()
{
    owner_.reset();
    leaseDeadline_ = 0;
    leaseExpiresAt_.reset();
    controlEpoch_ = Uuid::random();
    nextInputSequence_ = 1;
    ++revision_;
    // Input queued but not yet written is dropped, so it cannot reach the terminal after control
    // has changed.
    pendingInput_.clear();
}

// refresh() ends the lease by the monotonic deadline; the date is for reporting. The epoch and
// input sequence stay as they are, so a renewing owner goes on counting.
void RuntimeSession::takeLease(const std::string& owner)
{
    owner_ = owner;
    leaseDeadline_ = monotonicSeconds() + TerminalRuntimeLimits::leaseSeconds;
    leaseExpiresAt_ = Date::now().addingSeconds(TerminalRuntimeLimits::leaseSeconds);
    ++revision_;
}

void RuntimeSession::updateControl(const TerminalRuntimeRequest& request)
{
    validate(request, true);
    if (!running())
        fail(RuntimeFailure::unavailable);
    if (request.action == TerminalRuntimeAction::releaseControl) {
        // A release naming no owner needs only the current epoch; one that names an owner must
        // match the holder, if there is one.
        if (request.owner && owner_ && *request.owner != *owner_)
            fail(RuntimeFailure::controlOwned);
        releaseControl();
        return;
    }
    if (!validOwner(request.owner))
        fail(RuntimeFailure::invalidRequest);
    const std::string& owner = *request.owner;
    if (request.action == TerminalRuntimeAction::renewControl) {
        if (!owner_ || *owner_ != owner)
            fail(RuntimeFailure::controlChanged);
        takeLease(owner);
        return;
    }
    if (!owner_) {
        // Reset first, then take: the other way round the reset would wipe out the new owner.
        releaseControl();
        takeLease(owner);
    } else if (*owner_ == owner) {
        // Acquiring again as the holder simply renews.
        takeLease(owner);
    } else {
        fail(RuntimeFailure::controlOwned);
    }
}

void RuntimeSession::resize(const TerminalRuntimeRequest& request)
{
    // Resizing needs no control epoch and no lease, only the right generation.
    validate(request, false);
    if (!request.columns || !request.rows || !running() || fd_ < 0)
        fail(RuntimeFailure::resizeFailed);
    const auto columns = *request.columns;
    const auto rows = *request.rows;
    // The range test comes first, so the casts to int cannot overflow. The stored size changes
    // only once the terminal has accepted it.
    if (columns < 1 || columns > 1000 || rows < 1 || rows > 1000
        || corvane_pty_resize(fd_, static_cast<int>(columns), static_cast<int>(rows)) != 0)
        fail(RuntimeFailure::resizeFailed);
    columns_ = columns;
    rows_ = rows;
    ++revision_;
}

} // namespace corvane
