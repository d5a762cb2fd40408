// The session I/O's requests, input and close on the commands queue.
#include "app/runtime/TerminalRuntimeSessionIO.h"

#include "common/Date.h"

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

using Kind = TerminalRuntimeConnectionError::Kind;

// Names the feature the daemon's list must contain before the action is sent; none means that
// checkListed() skips that test.
std::optional<std::string_view> requiredFeature(TerminalRuntimeAction action)
{
    using A = TerminalRuntimeAction;
    switch (action) {
    case A::configureReminders: return TerminalRuntimeLimits::terminalAttentionFeature;
    case A::bindAgent:
    case A::reportAgent:
    case A::getAgentState: return TerminalRuntimeLimits::agentToolsFeature;
    default: return std::nullopt;
    }
}

// These actions change control itself, so they hold only for the control epoch the caller saw.
// exchange() refuses them once the listed epoch differs, while other generic requests simply take
// the listed one.
bool checksControlEpoch(TerminalRuntimeAction action)
{
    using A = TerminalRuntimeAction;
    return action == A::acquireControl || action == A::renewControl || action == A::releaseControl;
}

// A refusal is an answer from the daemon or from the checks made here, not a broken exchange, so
// exchange() gives it to the completion but not to onFailure.
bool isRejection(const TerminalRuntimeClientError& error) { return isConnectionError(error, Kind::rejected); }

// Everything a request takes from the listed state of its session.
bool sameListedFields(const TerminalRuntimeRequest& a, const TerminalRuntimeRequest& b)
{
    // These are the fields the build functions copy from the session state. A further field taken
    // from that state has to be compared here too, or a refusal would stand although the list
    // would have changed the request.
    return a.generation == b.generation && a.controlEpoch == b.controlEpoch && a.inputSequence == b.inputSequence;
}

} // namespace

// Test and addition share one lock, so two callers cannot both take the last room. With 100,000
// bytes outstanding, 31,072 more still fit and 31,073 are refused. After true the caller must post
// an input of exactly this size, because runInput() subtracts the size of its data.
bool TerminalRuntimeSessionIO::reserveInput(std::size_t bytes)
{
    std::lock_guard guard(lock_);
    const auto size = static_cast<std::int64_t>(bytes);
    if (stopped_ || size == 0 || size > TerminalRuntimeLimits::maximumOutputBytes
        || pendingInputBytes_ + size > TerminalRuntimeLimits::maximumFrameBytes)
        return false;
    pendingInputBytes_ += size;
    return true;
}

// The state is the caller's view at posting time. Jobs ahead in the queue may have moved the
// control epoch or the input sequence before this one runs, which exchange() settles against the
// daemon.
void TerminalRuntimeSessionIO::postInput(InputRequest input, TerminalRuntimeSessionInfo state, Completion completion)
{
    commands_.async([self = shared_from_this(), input = std::move(input), state = std::move(state),
                     completion = std::move(completion)] {
        self->runInput(input, state, completion);
        self->jobEnded();
    });
}

void TerminalRuntimeSessionIO::postPerform(GenericRequest request, TerminalRuntimeSessionInfo state,
                                           Completion completion)
{
    commands_.async([self = shared_from_this(), request = std::move(request), state = std::move(state),
                     completion = std::move(completion)] {
        self->runPerform(request, state, completion);
        self->jobEnded();
    });
}

// Hands out the kept connection if it was used less than requestConnectionIdleSeconds ago,
// otherwise a new one. `reused` tells the caller that an unavailable daemon may only mean a
// connection closed in the meantime. No lock is taken, since only the commands queue touches these
// members.
std::shared_ptr<TerminalRuntimeConnection> TerminalRuntimeSessionIO::requestConnection(bool& reused)
{
    if (requestConnection_ && monotonicSeconds() - requestConnectionUsedAt_ < requestConnectionIdleSeconds) {
        reused = true;
        return requestConnection_;
    }
    // The old connection goes before the new one is made, so the queue never holds two.
    requestConnection_.reset();
    reused = false;
    requestConnection_ = std::make_shared<TerminalRuntimeConnection>(root_);
    requestConnectionUsedAt_ = monotonicSeconds();
    return requestConnection_;
}

// Used for lists, which change nothing and so can be repeated. The repeat happens once at most:
// the second send is outside the try, and its failure reaches the caller. Both reference
// parameters are updated, so the caller goes on with the replacement.
TerminalRuntimeResponse
TerminalRuntimeSessionIO::sendOnRequestConnection(std::shared_ptr<TerminalRuntimeConnection>& connection, bool& reused,
                                                  const TerminalRuntimeRequest& request)
{
    try {
        return connection->send(request);
    } catch (const TerminalRuntimeConnectionError& error) {
        // A kept connection the daemon has since closed (or a daemon that went away): the
        // job goes on as on a fresh connection, which is what it would have opened.
        if (!reused || error.kind() != Kind::unavailable)
            throw;
    }
    requestConnection_.reset();
    connection = requestConnection(reused);
    return connection->send(request);
}

void TerminalRuntimeSessionIO::dropRequestConnection() { requestConnection_.reset(); }

// Restarts the idle time and posts a check for just after it ends; the extra 0.05 s keeps the
// check from arriving a moment too early. The weak pointer lets the worker go away while a check
// is waiting.
void TerminalRuntimeSessionIO::jobEnded()
{
    if (!requestConnection_)
        return;
    requestConnectionUsedAt_ = monotonicSeconds();
    commands_.asyncAfter(requestConnectionIdleSeconds + 0.05, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->closeIdleRequestConnection();
    });
}

// Each job posts its own check, so an early one may find the connection used again. With jobs
// ending at 0 and 0.8 s, the check at 1.05 s sees 0.25 s of idle time and leaves it open; the one
// at 1.85 s closes it.
void TerminalRuntimeSessionIO::closeIdleRequestConnection()
{
    if (requestConnection_ && monotonicSeconds() - requestConnectionUsedAt_ >= requestConnectionIdleSeconds)
        requestConnection_.reset();
}

// Fetches a new list and returns the session as the daemon has it now. The caller must go on with
// the connection it gets back, which may be a replacement.
TerminalRuntimeSessionInfo
TerminalRuntimeSessionIO::verifySession(std::shared_ptr<TerminalRuntimeConnection>& connection, bool& reused,
                                        const TerminalRuntimeSessionInfo& state,
                                        std::optional<std::string_view> feature)
{
    const TerminalRuntimeResponse list = sendOnRequestConnection(connection, reused,
                                                                 TerminalRuntimeRequest(TerminalRuntimeAction::list));
    return checkListed(list, state, feature, expectedEpoch());
}

std::optional<Uuid> TerminalRuntimeSessionIO::expectedEpoch() const
{
    std::lock_guard guard(lock_);
    return expectedEpoch_;
}

TerminalRuntimeSessionInfo TerminalRuntimeSessionIO::checkListed(const TerminalRuntimeResponse& list,
                                                                 const TerminalRuntimeSessionInfo& state,
                                                                 std::optional<std::string_view> feature,
                                                                 const std::optional<Uuid>& expected) const
{
    // A missing feature is thrown as a refusal, so it reaches the completion without counting as a
    // failure of the session.
    if (feature) {
        const auto& features = list.features;
        if (!features || std::find(features->begin(), features->end(), std::string(*feature)) == features->end())
            throw TerminalRuntimeConnectionError::rejected("unsupported_feature");
    }
    // No expected epoch means that no start-up has found the session yet, which is treated like a
    // changed service.
    if (!expected || *expected != list.serviceEpoch)
        throw TerminalRuntimeConnectionError(Kind::serviceChanged);
    if (list.sessions)
        for (const auto& session : *list.sessions)
            if (session.id == id_) {
                // The same id with another generation is a different run of the session, so it
                // counts as gone and ends in serviceChanged below.
                if (session.generation != state.generation)
                    break;
                return session;
            }
    throw TerminalRuntimeConnectionError(Kind::serviceChanged);
}

// Runs one request in one of two orders. Normally the session is listed and the request is built
// from that state. With `ahead` the request built from the caller's state goes first, which saves
// the list when it is accepted. Both ways end in onState and the completion, and each error ends
// in the catch below.
void TerminalRuntimeSessionIO::exchange(
    const TerminalRuntimeSessionInfo& state, std::optional<std::string_view> feature, bool checkEpoch,
    const Completion& completion, const std::string& stage,
    const std::function<TerminalRuntimeRequest(const TerminalRuntimeSessionInfo&)>& build, bool ahead)
{
    try {
        bool reused = false;
        auto connection = requestConnection(reused);
        const std::optional<Uuid> expected = expectedEpoch();
        // Written ahead only to the daemon the session was started with.
        ahead = ahead && expected && connection->epoch() == expected;
        std::optional<TerminalRuntimeSessionInfo> listed;
        std::optional<TerminalRuntimeRequest> rebuilt; // the request the listed state makes
        std::optional<TerminalRuntimeResponse> answered;
        if (ahead) {
            // The request goes first, built from the caller's state. An accepted request is
            // taken: the daemon checked its generation, control epoch and sequence. A refused
            // one leaves the state as it was: the session is listed, and when the listed state
            // builds the same request the refusal stands, otherwise the request follows the
            // list as usual.
            const TerminalRuntimeRequest guessed = build(state);
            // Holds either the response or the daemon's refusal. Other failures are thrown, so a
            // refusal can be weighed against the list first.
            std::optional<TerminalRuntimeConnection::Answer> answer;
            try {
                answer = connection->sendRefusable(guessed);
            } catch (const TerminalRuntimeConnectionError& error) {
                // A kept connection the daemon has since closed: the request goes again on a
                // fresh one.
                if (!reused || error.kind() != Kind::unavailable)
                    throw;
                requestConnection_.reset();
                connection = requestConnection(reused);
                answer = connection->sendRefusable(guessed);
            }
            if (auto* accepted = std::get_if<TerminalRuntimeResponse>(&*answer)) {
                answered = std::move(*accepted);
            } else {
                // Say the guess carried input sequence 7. If the list gives 9, the caller's state
                // was old and the rebuilt request is sent below. If it gives 7 and the other
                // fields agree too, sending again would change nothing, and the first refusal is
                // thrown.
                listed = verifySession(connection, reused, state, feature);
                rebuilt = build(*listed);
                if (sameListedFields(*rebuilt, guessed))
                    throw std::get<TerminalRuntimeConnectionError>(*answer);
            }
        } else {
            listed = verifySession(connection, reused, state, feature);
        }
        // Without an accepted guess, `listed` is set on both paths, so reading it here is valid.
        if (!answered) {
            const TerminalRuntimeSessionInfo& current = *listed;
            // Control has moved since the caller's state was taken. A request that depends on it
            // is refused here instead of being sent under the new epoch.
            if (checkEpoch && current.controlEpoch != state.controlEpoch)
                throw TerminalRuntimeConnectionError::rejected("control_changed");
            // `ahead` is still true here only after a refused guess whose rebuilt request differs.
            if (ahead)
                ++requestsSentAgain_;
            // Not repeated if the connection breaks: the daemon may already have carried it out.
            answered = connection->send(rebuilt ? *rebuilt : build(current));
        }
        TerminalRuntimeResponse response = std::move(*answered);
        // The owner gets the new state before the completion runs, so a caller that sends again
        // from its completion can build on it.
        if (response.session && onState)
            onState(*response.session);
        if (completion)
            completion(std::move(response));
    } catch (...) {
        const TerminalRuntimeClientError error = currentClientError();
        dropRequestConnection(); // a failed exchange closes the connection
        if (completion)
            completion(error);
        // The completion has already been told. onFailure is for broken exchanges only, so
        // refusals and errors that follow a stop are left out.
        if (!isRejection(error) && !isStopped() && onFailure)
            onFailure(error, stage);
    }
}

// Sends one reserved input and returns its bytes to the budget on each path, a stop included.
// Input up to inputAheadBytes is sent ahead of the list; larger data waits for it, so a stale
// state does not cost sending the data twice.
void TerminalRuntimeSessionIO::runInput(const InputRequest& input, const TerminalRuntimeSessionInfo& state,
                                        const Completion& completion)
{
    // The bytes leave the budget before the caller hears the answer, so a caller that sends
    // again at once finds the room.
    bool givenBack = false;
    // May be called more than once: the flag lets only the first call subtract, otherwise the
    // budget would grow beyond its limit.
    const auto giveBack = [&] {
        if (std::exchange(givenBack, true))
            return;
        std::lock_guard guard(lock_);
        pendingInputBytes_ -= static_cast<std::int64_t>(input.data.size());
    };
    const Completion answered = [&](TerminalRuntimeResult<TerminalRuntimeResponse> result) {
        giveBack();
        if (completion)
            completion(std::move(result));
    };
    // An input still queued when the stop came is not sent, but its bytes are returned and its
    // caller hears that it was cancelled.
    if (isStopped()) {
        answered(TerminalRuntimeClientError(TerminalRuntimeConnectionError(Kind::cancelled)));
        return;
    }
    // Once the session has been listed, a protocolReply goes out under the listed control epoch
    // even if control has moved. Other input then fails with control_changed.
    const bool checkEpoch = input.source != TerminalRuntimeInputSource::protocolReply;
    // The captures by reference hold because exchange() builds, sends and completes before it
    // returns.
    exchange(
        state, std::nullopt, checkEpoch, answered, "input",
        [&](const TerminalRuntimeSessionInfo& current) {
            TerminalRuntimeRequest request(TerminalRuntimeAction::input);
            request.sessionID = id_;
            request.generation = current.generation;
            request.controlEpoch = current.controlEpoch;
            // Taken from the state passed in: the caller's for a guess, the listed one afterwards.
            // That is how a stale sequence is corrected.
            request.inputSequence = current.nextInputSequence;
            request.data = input.data;
            request.source = input.source;
            request.owner = input.owner;
            request.expectedEchoEnabled = input.expectedEchoEnabled;
            request.expectedForegroundPID = input.expectedForegroundPID;
            return request;
        },
        input.data.size() <= inputAheadBytes);
    // Does nothing if the answer has already returned the bytes; it covers a way out that did not
    // go through `answered`.
    giveBack();
}

// Sends a request other than input. The identity fields come from the session state, the rest is
// passed through from the caller, and the action's name serves as the stage in failure reports.
void TerminalRuntimeSessionIO::runPerform(const GenericRequest& generic, const TerminalRuntimeSessionInfo& state,
                                          const Completion& completion)
{
    if (isStopped()) {
        if (completion)
            completion(TerminalRuntimeClientError(TerminalRuntimeConnectionError(Kind::cancelled)));
        return;
    }
    // Only inspectInput goes ahead of the list. An accepted guess never reaches the feature check,
    // so an action with a required feature has to list first.
    exchange(
        state, requiredFeature(generic.action), checksControlEpoch(generic.action), completion,
        std::string(toString(generic.action)),
        [&](const TerminalRuntimeSessionInfo& current) {
            TerminalRuntimeRequest request(generic.action);
            request.sessionID = id_;
            request.generation = current.generation;
            request.controlEpoch = current.controlEpoch;
            request.owner = generic.owner;
            request.columns = generic.columns;
            request.rows = generic.rows;
            request.attentionID = generic.attentionID;
            request.attentionVersion = generic.attentionVersion;
            request.agentKind = generic.agentKind;
            request.agentReport = generic.agentReport;
            request.commandID = generic.commandID;
            request.reminderPolicy = generic.reminderPolicy;
            return request;
        },
        generic.action == TerminalRuntimeAction::inspectInput);
}

// Runs after the stop flag is set, so it does not test it. It does not use exchange() either,
// which keeps errors from onFailure after a stop; here each failure is reported, refusals
// included.
void TerminalRuntimeSessionIO::runClose(const TerminalRuntimeSessionInfo& state)
{
    try {
        bool reused = false;
        auto connection = requestConnection(reused);
        // Listing first gives the close the current control epoch. If the id now belongs to
        // another generation this throws, and that session is left alone.
        const TerminalRuntimeSessionInfo current = verifySession(connection, reused, state, std::nullopt);
        TerminalRuntimeRequest request(TerminalRuntimeAction::close);
        request.sessionID = id_;
        request.generation = current.generation;
        request.controlEpoch = current.controlEpoch;
        (void)connection->send(request);
    } catch (...) {
        const TerminalRuntimeClientError error = currentClientError();
        if (onFailure)
            onFailure(error, "close");
    }
    // Nothing follows a close: the connection goes at once.
    dropRequestConnection();
}

} // namespace corvane
