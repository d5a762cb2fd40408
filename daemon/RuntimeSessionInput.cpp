// Input of a session: checks, queuing and writing to the terminal.
#include "daemon/RuntimeSession.h"

#include "daemon/PtyShim.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"
#include "runtime-core/protocol/TerminalRuntimeReplyPolicy.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace corvane {

// Every check comes before the first change, so a refused request uses up no sequence number and
// queues nothing.
bool RuntimeSession::input(const TerminalRuntimeRequest& request)
{
    // Protocol replies skip the epoch check. A missing source compares unequal, so it is checked
    // here and refused further down.
    validate(request, request.source != TerminalRuntimeInputSource::protocolReply);
    if (!running() || fd_ < 0)
        fail(RuntimeFailure::unavailable);
    const std::string* data = request.data ? &*request.data : nullptr;
    if (!data || data->empty() || data->size() > static_cast<std::size_t>(TerminalRuntimeLimits::maximumOutputBytes))
        fail(RuntimeFailure::resourceLimit);
    // Counts what is still queued, which bounds the backlog when the child does not read.
    if (pendingInput_.size() + data->size() > static_cast<std::size_t>(TerminalRuntimeLimits::maximumFrameBytes))
        fail(RuntimeFailure::resourceLimit);
    if (!request.source)
        fail(RuntimeFailure::invalidRequest);
    switch (*request.source) {
    case TerminalRuntimeInputSource::human:
        // Human input is accepted only while nobody holds the lease; ai input needs the holder's
        // name.
        if (owner_)
            fail(RuntimeFailure::controlOwned);
        break;
    case TerminalRuntimeInputSource::ai:
        if (!owner_ || !request.owner || *request.owner != *owner_)
            fail(RuntimeFailure::controlChanged);
        break;
    case TerminalRuntimeInputSource::protocolReply:
        if (!TerminalRuntimeReplyPolicy::allows(*data))
            fail(RuntimeFailure::invalidRequest);
        break;
    }
    // Must be exactly the next number: after 1 is accepted, a resent 1 or a skipped-ahead 3 is
    // refused, so a retry cannot type twice.
    if (!request.inputSequence || *request.inputSequence != nextInputSequence_)
        fail(RuntimeFailure::controlChanged);
    if (request.expectedEchoEnabled) {
        const int echo = corvane_pty_echo(fd_);
        if (echo < 0 || (echo == 1) != *request.expectedEchoEnabled)
            fail(RuntimeFailure::inputEchoChanged);
    }
    if (request.expectedForegroundPID) {
        const pid_t group = tcgetpgrp(fd_);
        // tcgetpgrp returns -1 on failure; demanding a positive expectation keeps an expected -1
        // from matching that.
        if (*request.expectedForegroundPID <= 0 || *request.expectedForegroundPID != group)
            fail(RuntimeFailure::inputForegroundChanged);
    }

    // From here on the input counts as accepted. If flushInput throws, the number is spent and the
    // bytes remain queued.
    ++nextInputSequence_;
    // Each accepted ai input extends the lease, as a renewal would.
    if (request.source == TerminalRuntimeInputSource::ai) {
        leaseDeadline_ = monotonicSeconds() + TerminalRuntimeLimits::leaseSeconds;
        leaseExpiresAt_ = Date::now().addingSeconds(TerminalRuntimeLimits::leaseSeconds);
    }
    ++revision_;
    const bool wasEmpty = pendingInput_.empty();
    pendingInput_ += *data;
    // Read before the write, since the program receiving the input may change the echo mode.
    const bool echo = corvane_pty_echo(fd_) == 1;
    flushInput();
    // A typed command line that the shell's integration does not report starting.
    if (echo && request.source != TerminalRuntimeInputSource::protocolReply)
        commandLedger_.acceptInput(*data, journal_.cursor().offset, Date::now());
    // True only if echo was on, nothing was waiting and everything went out at once. If write
    // takes 6 of 10 bytes, 4 stay queued and the result is false.
    return echo && wasEmpty && pendingInput_.empty();
}

// Makes one write attempt per call. New input joins at the end and written bytes leave from the
// front, so a later call continues in order.
void RuntimeSession::flushInput()
{
    if (pendingInput_.empty() || fd_ < 0)
        return;
    const ssize_t n = ::write(fd_, pendingInput_.data(), pendingInput_.size());
    if (n > 0) {
        pendingInput_.erase(0, static_cast<std::size_t>(n));
        return;
    }
    // The terminal cannot take more now, or a signal interrupted the write; the queue is kept for
    // another call.
    if (n == 0 || errno == EAGAIN || errno == EINTR)
        return;
    fail(RuntimeFailure::writeFailed);
}

} // namespace corvane
