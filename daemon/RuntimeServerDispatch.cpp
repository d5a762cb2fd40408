// Request dispatch: one handler per runtime action.
#include "daemon/RuntimeServer.h"

#include "common/Date.h"
#include "common/Log.h"
#include "daemon/PtyShim.h"
#include "runtime-core/protocol/AppVersion.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace corvane {
namespace {

// Successful replies to these actions are kept by request id, so a resent request gets the first
// answer instead of running again; a repeated input would otherwise be typed twice. Actions not
// listed fall to false, so a new action that changes state has to be added here to get this
// protection.
bool isRememberedReplyAction(TerminalRuntimeAction action)
{
    using A = TerminalRuntimeAction;
    switch (action) {
    case A::create:
    case A::restartExited:
    case A::bindAgent:
    case A::reportAgent:
    case A::input:
    case A::resize:
    case A::close:
    case A::acquireControl:
    case A::renewControl:
    case A::releaseControl:
    case A::acknowledgeAttention:
    case A::configureReminders: return true;
    default: return false;
    }
}

// Read and subscribe are absent because fillOutput sets the attention for them.
bool isSessionAttentionAction(TerminalRuntimeAction action)
{
    using A = TerminalRuntimeAction;
    return action == A::bindAgent || action == A::reportAgent || action == A::getAgentState;
}

// The wire code of any failure that reaches the dispatcher. Failures outside the protocol's
// own errors are answered with "runtime_error" and logged, as the client learns nothing more.
std::string errorCode(const std::exception_ptr& failure, TerminalRuntimeAction action)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RuntimeError& error) {
        return std::string(toString(error.error));
    } catch (const Failure<TerminalRuntimeOutputError>& error) {
        return std::string(wireCode(error.error));
    } catch (const Failure<TerminalEventReadError>& error) {
        return std::string(wireCode(error.error));
    } catch (const Failure<TerminalAttentionMutationError>& error) {
        return std::string(toString(error.error));
    } catch (const Failure<TerminalAgentReportError>& error) {
        return std::string(toString(error.error));
    } catch (...) {
        systemLog(std::string("Corvane runtime failed a ") + std::string(toString(action))
                  + " request with runtime_error: " + failureText(failure));
        return "runtime_error";
    }
}

} // namespace

TerminalRuntimeResponse RuntimeServer::baseResponse(const TerminalRuntimeRequest& request) const
{
    return TerminalRuntimeResponse(epoch_, request.id, request.action);
}

// Returns nullopt only when the action started a launch whose reply comes later from
// finishLaunches. Failures of an action do not escape as exceptions but become a response with ok
// set to false and a wire code.
std::optional<TerminalRuntimeResponse> RuntimeServer::perform(const TerminalRuntimeRequest& request)
{
    TerminalRuntimeResponse response = baseResponse(request);
    response.features = TerminalRuntimeResponse::allFeatures();
    if (request.protocolVersion != TerminalRuntimeLimits::protocolVersion) {
        response.ok = false;
        response.error = "incompatible_protocol";
        return response;
    }
    // Answered before the capability check, so a client can learn the epoch and the features
    // without presenting a capability.
    if (request.action == TerminalRuntimeAction::hello)
        return response;
    try {
        // This comes before the lookup of remembered replies, so a stored answer is not handed out
        // on a request id alone.
        if (!socket_->authorizes(request.capability))
            fail(RuntimeFailure::invalidCapability);
        if (const auto remembered = replies_.find(request.id); remembered != replies_.end()) {
            // An id reused for a different action is refused, since the stored reply would not
            // answer the question asked.
            if (remembered->second.action != request.action)
                fail(RuntimeFailure::invalidRequest);
            return remembered->second;
        }
        performAction(request, response);
        // Set by beginLaunch. It is cleared at once, or the next ordinary request would be taken
        // for a launch and left without its reply.
        if (deferred_) {
            deferred_ = false;
            return std::nullopt;
        }
    } catch (...) {
        // Starts from a new response so that fields a handler filled before it failed do not reach
        // the client; only the features are carried over.
        TerminalRuntimeResponse failed = baseResponse(request);
        failed.features = response.features;
        failed.ok = false;
        failed.error = errorCode(std::current_exception(), request.action);
        failed.eventHead = events_->cursor();
        return failed;
    }
    // Failures have returned above and are not remembered, so a client may retry a failed request
    // under the same id.
    if (isRememberedReplyAction(request.action))
        remember(request, response);
    response.eventHead = events_->cursor();
    return response;
}

void RuntimeServer::remember(const TerminalRuntimeRequest& request, const TerminalRuntimeResponse& response)
{
    replies_.insert_or_assign(request.id, response);
    replyOrder_.push_back(request.id);
    // The oldest id goes first. If keptReplies were 2, remembering a, b and c would leave b and c,
    // and a resent a would run again.
    if (replyOrder_.size() > keptReplies) {
        replies_.erase(replyOrder_.front());
        replyOrder_.pop_front();
    }
}

// Actions that need no existing session are handled here, and the rest go on to
// performSessionAction. handleCreate takes no response because its reply is built once the child
// has started.
void RuntimeServer::performAction(const TerminalRuntimeRequest& request, TerminalRuntimeResponse& response)
{
    using A = TerminalRuntimeAction;
    switch (request.action) {
    case A::create: return handleCreate(request);
    case A::list: return handleList(response);
    case A::listAttention: return handleListAttention(request, response);
    case A::acknowledgeAttention: return handleAcknowledgeAttention(request, response);
    case A::readEvents: return handleReadEvents(request, response);
    case A::shutdownIfEmpty: return handleShutdownIfEmpty();
    case A::diagnostics: return handleDiagnostics(response);
    default: return performSessionAction(request, response);
    }
}

void RuntimeServer::handleCreate(const TerminalRuntimeRequest& request)
{
    if (shutdownRequested_)
        fail(RuntimeFailure::unavailable);
    // A pending restart takes the place of a session already counted.
    const auto starting = std::count_if(launching_.begin(), launching_.end(),
                                        [](const Launching& l) { return !l.replaces; });
    // Retired children count until the loop has reaped them, as they still hold a process. With 7
    // sessions, 1 retired child and 2 launches of which 1 is a restart, the total is 7 + 1 + 1 =
    // 9.
    const std::size_t occupied = sessions_.size() + retired_.size() + static_cast<std::size_t>(starting);
    if (occupied >= static_cast<std::size_t>(TerminalRuntimeLimits::maximumSessions) || !request.launch)
        fail(RuntimeFailure::resourceLimit);
    const Uuid id = request.sessionID.value_or(Uuid::random());
    // Both places are checked because a launching session enters sessions_ only when its launch
    // completes.
    if (sessions_.contains(id) || launchPending(id))
        fail(RuntimeFailure::invalidRequest);
    beginLaunch(request, id, nullptr);
}

// `create` and `restartExited` start their child here. The reply waits for the child's exec
// report, which the loop polls beside everything else, so a slow exec holds up nobody.
void RuntimeServer::beginLaunch(const TerminalRuntimeRequest& request, const Uuid& id, const RuntimeSession* replaces)
{
    // Both callers have checked that request.launch is present before it is dereferenced here.
    auto session = RuntimeSession::beginLaunch(id, *request.launch, nativeBridge_->root(), *events_, *attention_);
    // The client is noted by serial, not by pointer or descriptor, because it may disconnect
    // before the child reports; finishLaunches then finds no match and sends nothing. Serial 0
    // stands for no client.
    launching_.push_back({performingFor_ ? performingFor_->serial : 0, request, std::move(session), replaces});
    // Set last, so an exception from the lines above leaves the flag false and perform answers
    // with an ordinary error.
    deferred_ = true;
}

bool RuntimeServer::launchPending(const Uuid& id) const
{
    return std::any_of(launching_.begin(), launching_.end(), [&](const Launching& l) { return l.session->id() == id; });
}

void RuntimeServer::enterLaunched(Launching& launch, bool timedOut, TerminalRuntimeResponse& response)
{
    // This comes before sessions_ is touched, so a launch that throws here leaves the map as it
    // was, and for a restart the exited session stays in place.
    launch.session->completeLaunch(timedOut);
    const Uuid id = launch.session->id();
    if (!launch.replaces) {
        response.session = launch.session->info();
        sessions_.emplace(id, std::move(launch.session));
        events_->publish(id, TerminalSessionEventKind::registered, Date::now(),
                         {.location = TerminalSessionLocation::mainWindow});
        return;
    }
    // The exited session may have been closed while the new child started.
    const auto old = sessions_.find(id);
    // Comparing the pointer as well as the id catches the case where the id is present but now
    // belongs to another session. The new child is then retired, not put in place of a session it
    // was not started for.
    if (old == sessions_.end() || old->second.get() != launch.replaces) {
        retire(*launch.session);
        fail(RuntimeFailure::unavailable);
    }
    // The old session must still exist while the new one takes over its output, so the assignment
    // that destroys it comes after. Listeners see closed before registered for the same id.
    old->second->close();
    launch.session->continueOutputOf(*old->second);
    events_->publish(id, TerminalSessionEventKind::closed, Date::now());
    old->second = std::move(launch.session);
    events_->publish(id, TerminalSessionEventKind::registered, Date::now(),
                     {.location = TerminalSessionLocation::mainWindow});
    response.session = old->second->info();
}

namespace {

// True when the child's exec report (or its hang-up) can be read now.
bool reportArrived(int report)
{
    if (report < 0)
        return false;
    // A timeout of 0 makes this a check and not a wait. A hang-up counts as arrived because any
    // revents bit is accepted.
    pollfd entry{report, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && entry.revents != 0;
}

} // namespace

// Enters or fails each launch whose child has reported or run out of time, then sends the reply
// that perform held back. Launches still within their deadline are left for a later pass.
void RuntimeServer::finishLaunches()
{
    const double now = monotonicSeconds();
    for (std::size_t i = 0; i < launching_.size();) {
        Launching& launch = launching_[i];
        // The pass's poll may be older than `now`: a burst of creations makes a long pass, and
        // a child that reported its exec meanwhile has not timed out.
        if (!launch.ready && now > launch.session->launchDeadline())
            launch.ready = reportArrived(launch.session->launchReport());
        const bool timedOut = !launch.ready && now > launch.session->launchDeadline();
        if (!launch.ready && !timedOut) {
            ++i;
            continue;
        }
        // The entry is moved out and erased before anything else runs, because processFrames below
        // may begin another launch and grow the vector, which would leave the reference dangling.
        // The index stays put: after entry 1 of three is erased, the former entry 2 sits at 1.
        Launching finished = std::move(launch);
        launching_.erase(launching_.begin() + static_cast<std::ptrdiff_t>(i));
        TerminalRuntimeResponse response = baseResponse(finished.request);
        response.features = TerminalRuntimeResponse::allFeatures();
        try {
            enterLaunched(finished, timedOut, response);
            // Deferred replies are remembered here because perform returned before its own call to
            // remember; a resent create then finds its session instead of starting a second one.
            remember(finished.request, response);
        } catch (...) {
            // A killed child stuck in the kernel must not hold up the loop: reaped with the
            // closed sessions' children, killed again each pass until it ends.
            if (finished.session && finished.session->unreapedChild())
                retired_.push_back({finished.session->pid(), now});
            TerminalRuntimeResponse failed = baseResponse(finished.request);
            failed.features = std::move(response.features);
            failed.ok = false;
            failed.error = errorCode(std::current_exception(), finished.request.action);
            response = std::move(failed);
        }
        response.eventHead = events_->cursor();
        for (auto& [fd, client] : clients_) {
            if (client->serial != finished.client)
                continue;
            // The held reply is queued before the buffered frames are handled, which keeps replies
            // in request order. The flag has to be cleared first, or processFrames would return at
            // once.
            enqueue(response, *client);
            client->awaitingLaunch = false;
            processFrames(*client);
            break;
        }
    }
}

void RuntimeServer::handleList(TerminalRuntimeResponse& response)
{
    std::vector<TerminalRuntimeSessionInfo> infos;
    infos.reserve(sessions_.size());
    for (const auto& [id, session] : sessions_)
        infos.push_back(session->info());
    // Sorting by id bytes gives clients the same order on each call, whatever order the map
    // yields.
    std::sort(infos.begin(), infos.end(), [](const auto& a, const auto& b) { return a.id.bytes() < b.id.bytes(); });
    response.sessions = std::move(infos);
}

// A tab is identified by its session's id, so callers pass a session id here.
std::vector<TerminalAttentionItem> RuntimeServer::tabAttention(const Uuid& tabID) const
{
    std::vector<TerminalAttentionItem> items;
    for (const auto& item : attention_->activeItems())
        if (item.tabID == tabID)
            items.push_back(item);
    return items;
}

void RuntimeServer::handleListAttention(const TerminalRuntimeRequest& request, TerminalRuntimeResponse& response)
{
    response.attention = request.sessionID ? tabAttention(*request.sessionID) : attention_->activeItems();
}

void RuntimeServer::handleAcknowledgeAttention(const TerminalRuntimeRequest& request, TerminalRuntimeResponse& response)
{
    if (!request.attentionID || !request.attentionVersion)
        fail(RuntimeFailure::invalidRequest);
    attention_->markRead(*request.attentionID, *request.attentionVersion, Date::now());
    response.attention = attention_->activeItems();
}

void RuntimeServer::handleReadEvents(const TerminalRuntimeRequest& request, TerminalRuntimeResponse& response)
{
    // Without eventAfter the read starts at the current cursor, so a new reader gets no backlog;
    // it has to name a cursor to receive earlier events.
    response.events = events_->read(request.eventAfter.value_or(events_->cursor()), request.eventLimit.value_or(100));
}

void RuntimeServer::handleShutdownIfEmpty()
{
    // Launches count as well, since their children are already started and would be left without a
    // server.
    if (!sessions_.empty() || !launching_.empty())
        fail(RuntimeFailure::controlOwned);
    waits_->shutdown();
    // From here on handleCreate and handleRestartExited refuse, so no session can start between
    // this reply and the actual stop.
    shutdownRequested_ = true;
}

void RuntimeServer::handleDiagnostics(TerminalRuntimeResponse& response)
{
    response.disconnects = std::vector<TerminalRuntimeDisconnectDiagnostic>(disconnects_.records().begin(),
                                                                            disconnects_.records().end());
    response.pendingWaits = static_cast<std::int64_t>(waits_->pendingCount());
}

void RuntimeServer::performSessionAction(const TerminalRuntimeRequest& request, TerminalRuntimeResponse& response)
{
    using A = TerminalRuntimeAction;
    if (!request.sessionID)
        fail(RuntimeFailure::unavailable);
    const auto found = sessions_.find(*request.sessionID);
    if (found == sessions_.end())
        fail(RuntimeFailure::unavailable);
    RuntimeSession& session = *found->second;
    // Refreshing comes first so that validation and the handlers below work on the session's
    // current state.
    session.refresh();
    session.validate(request, false);

    switch (request.action) {
    case A::read:
    case A::subscribe: fillOutput(response, session, request.after); break;
    case A::inspectInput: handleInspectInput(session, response); break;
    case A::input:
        response.echoEnabled = session.input(request);
        // Both records mark the session as typed into; publishSubscriptions serves subscribers of
        // sessions found in lastInput_ ahead of the others.
        typedInto_.push_back(session.id());
        lastInput_[session.id()] = monotonicSeconds();
        break;
    case A::resize: session.resize(request); break;
    // Returns instead of breaking because the session is destroyed inside handleClose, and the
    // shared code below would use a dangling reference. handleRestartExited returns too, as its
    // reply is built when the launch finishes.
    case A::close: return handleClose(session, request, response);
    case A::restartExited: return handleRestartExited(session, request);
    case A::acquireControl:
    case A::renewControl:
    case A::releaseControl: session.updateControl(request); break;
    case A::bindAgent: handleBindAgent(session, request, response); break;
    case A::reportAgent: handleReportAgent(session, request); break;
    case A::getAgentState: break;
    case A::configureReminders:
        if (!request.reminderPolicy)
            fail(RuntimeFailure::invalidRequest);
        session.configureReminders(*request.reminderPolicy);
        break;
    default: fail(RuntimeFailure::invalidRequest);
    }
    response.session = session.info();
    if (session.fd() >= 0)
        response.foregroundPID = static_cast<std::int32_t>(tcgetpgrp(session.fd()));
    if (isSessionAttentionAction(request.action))
        response.attention = tabAttention(session.id());
}

void RuntimeServer::handleInspectInput(RuntimeSession& session, TerminalRuntimeResponse& response)
{
    const int echo = session.fd() >= 0 ? corvane_pty_echo(session.fd()) : -1;
    const pid_t group = session.fd() >= 0 ? tcgetpgrp(session.fd()) : -1;
    // A missing descriptor gives -1 for both values, so it ends here too. The echo state is
    // reported only for a running session whose terminal has a foreground process group.
    if (echo < 0 || !session.running() || group <= 0)
        fail(RuntimeFailure::unavailable);
    response.echoEnabled = echo == 1;
}

void RuntimeServer::handleClose(RuntimeSession& session, const TerminalRuntimeRequest& request,
                                TerminalRuntimeResponse& response)
{
    session.validate(request, true);
    retire(session);
    // Taken after retire, so the reply describes the session as closed, and before the erase that
    // destroys it. The id is copied for the same reason, as the event below still needs it.
    response.session = session.info();
    const Uuid id = session.id();
    sessions_.erase(id);
    events_->publish(id, TerminalSessionEventKind::closed, Date::now());
}

void RuntimeServer::handleRestartExited(RuntimeSession& session, const TerminalRuntimeRequest& request)
{
    session.validate(request, true);
    // launchPending refuses a second restart while the first is under way, so two children never
    // compete to replace one session. A session that has an owner is refused as well.
    if (shutdownRequested_ || session.running() || session.owner() || !request.launch || launchPending(session.id()))
        fail(RuntimeFailure::invalidRequest);
    // The exited session stays in sessions_ and can still be read until enterLaunched swaps in its
    // successor; its address is what that swap checks.
    beginLaunch(request, session.id(), &session);
}

// Closes a session whose child, if still alive, is reaped (or killed after the grace) by the loop.
void RuntimeServer::retire(RuntimeSession& session)
{
    session.close();
    // Only the pid and a deadline are kept, so the caller may destroy the session right away. A
    // session that is no longer running adds nothing to the list.
    if (session.running())
        retired_.push_back({session.pid(), monotonicSeconds() + retiredGraceSeconds});
}

void RuntimeServer::handleBindAgent(RuntimeSession& session, const TerminalRuntimeRequest& request,
                                    TerminalRuntimeResponse& response)
{
    // Thrown as an agent report error so that errorCode answers with that error's own wire code
    // and not with "runtime_error".
    if (!session.running() || !request.agentKind)
        throw Failure<TerminalAgentReportError>(TerminalAgentReportError::unavailable);
    response.agentGrant = session.updateAgent([&](TerminalAgentMonitor& monitor) {
        return monitor.bind(*request.agentKind, request.commandID, Date::now());
    });
}

void RuntimeServer::handleReportAgent(RuntimeSession& session, const TerminalRuntimeRequest& request)
{
    if (!session.running())
        throw Failure<TerminalAgentReportError>(TerminalAgentReportError::unavailable);
    // A missing report gets a different code from a session that has ended, so the client can tell
    // a bad request from a lost target.
    if (!request.agentReport)
        throw Failure<TerminalAgentReportError>(TerminalAgentReportError::invalidState);
    session.updateAgent([&](TerminalAgentMonitor& monitor) { monitor.report(*request.agentReport, Date::now()); });
}

void RuntimeServer::fillOutput(TerminalRuntimeResponse& response, RuntimeSession& session,
                               const std::optional<TerminalRuntimeOutputCursor>& after)
{
    // Shared by read, subscribe and the pushes of publishTo. One response takes at most
    // maximumOutputBytes from the journal, and the cursor it returns is the one to pass as after
    // next time, so longer output arrives in successive batches.
    auto batch = session.journal().read(after, TerminalRuntimeLimits::maximumOutputBytes);
    response.data = std::move(batch.data);
    response.cursor = batch.cursor;
    response.hasGap = batch.hasGap;
    response.latestOffset = batch.latestOffset;
    response.attention = tabAttention(session.id());
    response.eventHead = events_->cursor();
    if (session.fd() >= 0)
        response.foregroundPID = static_cast<std::int32_t>(tcgetpgrp(session.fd()));
}

} // namespace corvane
