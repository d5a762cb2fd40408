// The session I/O's requests, input and close on the commands queue.
#include "app/runtime/TerminalRuntimeSessionIO.h"

#include "common/Date.h"

#include <algorithm>

namespace corvane {

namespace {

using Kind = TerminalRuntimeConnectionError::Kind;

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

bool checksControlEpoch(TerminalRuntimeAction action)
{
    using A = TerminalRuntimeAction;
    return action == A::acquireControl || action == A::renewControl || action == A::releaseControl;
}

bool isRejection(const TerminalRuntimeClientError& error) { return isConnectionError(error, Kind::rejected); }

} // namespace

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

std::shared_ptr<TerminalRuntimeConnection> TerminalRuntimeSessionIO::requestConnection(bool& reused)
{
    if (requestConnection_ && monotonicSeconds() - requestConnectionUsedAt_ < requestConnectionIdleSeconds) {
        reused = true;
        return requestConnection_;
    }
    requestConnection_.reset();
    reused = false;
    requestConnection_ = std::make_shared<TerminalRuntimeConnection>(root_);
    requestConnectionUsedAt_ = monotonicSeconds();
    return requestConnection_;
}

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

void TerminalRuntimeSessionIO::closeIdleRequestConnection()
{
    if (requestConnection_ && monotonicSeconds() - requestConnectionUsedAt_ >= requestConnectionIdleSeconds)
        requestConnection_.reset();
}

TerminalRuntimeSessionInfo
TerminalRuntimeSessionIO::verifySession(std::shared_ptr<TerminalRuntimeConnection>& connection, bool& reused,
                                        const TerminalRuntimeSessionInfo& state,
                                        std::optional<std::string_view> feature)
{
    const TerminalRuntimeResponse list = sendOnRequestConnection(connection, reused,
                                                                 TerminalRuntimeRequest(TerminalRuntimeAction::list));
    if (feature) {
        const auto& features = list.features;
        if (!features || std::find(features->begin(), features->end(), std::string(*feature)) == features->end())
            throw TerminalRuntimeConnectionError::rejected("unsupported_feature");
    }
    std::optional<Uuid> expected;
    {
        std::lock_guard guard(lock_);
        expected = expectedEpoch_;
    }
    if (!expected || *expected != list.serviceEpoch)
        throw TerminalRuntimeConnectionError(Kind::serviceChanged);
    if (list.sessions)
        for (const auto& session : *list.sessions)
            if (session.id == id_) {
                if (session.generation != state.generation)
                    break;
                return session;
            }
    throw TerminalRuntimeConnectionError(Kind::serviceChanged);
}

void TerminalRuntimeSessionIO::exchange(
    const TerminalRuntimeSessionInfo& state, std::optional<std::string_view> feature, bool checkEpoch,
    const Completion& completion, const std::string& stage,
    const std::function<TerminalRuntimeRequest(const TerminalRuntimeSessionInfo&)>& build)
{
    try {
        bool reused = false;
        auto connection = requestConnection(reused);
        const TerminalRuntimeSessionInfo current = verifySession(connection, reused, state, feature);
        if (checkEpoch && current.controlEpoch != state.controlEpoch)
            throw TerminalRuntimeConnectionError::rejected("control_changed");
        TerminalRuntimeResponse response = connection->send(build(current));
        if (response.session && onState)
            onState(*response.session);
        if (completion)
            completion(std::move(response));
    } catch (...) {
        const TerminalRuntimeClientError error = currentClientError();
        dropRequestConnection(); // a failed exchange closes the connection
        if (completion)
            completion(error);
        if (!isRejection(error) && !isStopped() && onFailure)
            onFailure(error, stage);
    }
}

void TerminalRuntimeSessionIO::runInput(const InputRequest& input, const TerminalRuntimeSessionInfo& state,
                                        const Completion& completion)
{
    const auto giveBack = [&] {
        std::lock_guard guard(lock_);
        pendingInputBytes_ -= static_cast<std::int64_t>(input.data.size());
    };
    if (isStopped()) {
        if (completion)
            completion(TerminalRuntimeClientError(TerminalRuntimeConnectionError(Kind::cancelled)));
        giveBack();
        return;
    }
    const bool checkEpoch = input.source != TerminalRuntimeInputSource::protocolReply;
    exchange(state, std::nullopt, checkEpoch, completion, "input", [&](const TerminalRuntimeSessionInfo& current) {
        TerminalRuntimeRequest request(TerminalRuntimeAction::input);
        request.sessionID = id_;
        request.generation = current.generation;
        request.controlEpoch = current.controlEpoch;
        request.inputSequence = current.nextInputSequence;
        request.data = input.data;
        request.source = input.source;
        request.owner = input.owner;
        request.expectedEchoEnabled = input.expectedEchoEnabled;
        request.expectedForegroundPID = input.expectedForegroundPID;
        return request;
    });
    giveBack();
}

void TerminalRuntimeSessionIO::runPerform(const GenericRequest& generic, const TerminalRuntimeSessionInfo& state,
                                          const Completion& completion)
{
    if (isStopped()) {
        if (completion)
            completion(TerminalRuntimeClientError(TerminalRuntimeConnectionError(Kind::cancelled)));
        return;
    }
    exchange(state, requiredFeature(generic.action), checksControlEpoch(generic.action), completion,
             std::string(toString(generic.action)), [&](const TerminalRuntimeSessionInfo& current) {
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
             });
}

void TerminalRuntimeSessionIO::runClose(const TerminalRuntimeSessionInfo& state)
{
    try {
        bool reused = false;
        auto connection = requestConnection(reused);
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
