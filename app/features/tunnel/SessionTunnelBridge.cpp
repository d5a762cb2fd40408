// The bridge's life: construction, start, the reading of the tab's output, the handshake with
// the remote side, stop and finish. The listener and the channels are in
// SessionTunnelBridgeChannels.cpp.
#include "app/features/tunnel/SessionTunnelBridge.h"
#include "app/features/tunnel/SessionTunnelBridgeClient.h"

#include "app/features/tunnel/SessionTunnelRemoteHelper.h"
#include "app/model/L10n.h"
#include "app/platform/AppIdentity.h"
#include "common/Uuid.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <stdexcept>

#include <unistd.h>

namespace corvane {

namespace {

std::string localized(std::string_view key) { return L10n::string(key); }

} // namespace

std::string SessionTunnelBridge::makeToken()
{
    std::string token = Uuid::random().toString();
    std::erase(token, '-');
    std::transform(token.begin(), token.end(), token.begin(), [](unsigned char c) { return std::tolower(c); });
    return token;
}

bool SessionTunnelBridge::isValidToken(std::string_view token)
{
    return !token.empty() && token.size() <= 128 && std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

SessionTunnelBridge::ArtifactProvider SessionTunnelBridge::defaultHelperArtifact()
{
    return [](SessionTunnelHelperPlatform platform) {
        return SessionTunnelBundledHelper::artifact(platform, SessionTunnelResources::application());
    };
}

std::string SessionTunnelBridge::queueLabel() { return std::string(AppIdentity::bundleIdentifier) + ".session-tunnel"; }

std::shared_ptr<SessionTunnelBridge> SessionTunnelBridge::make(MainQueue& main, Parameters parameters)
{
    if (parameters.token.empty())
        parameters.token = makeToken();
    if (!isValidToken(parameters.token))
        throw std::invalid_argument("session token is invalid: 1 to 128 letters and digits");
    return std::shared_ptr<SessionTunnelBridge>(new SessionTunnelBridge(main, std::move(parameters)));
}

SessionTunnelBridge::SessionTunnelBridge(MainQueue& main, Parameters parameters)
    : main_(main), configuration_(std::move(parameters.configuration)), token_(std::move(parameters.token)),
      shouldSendBootstrapCommand_(parameters.shouldSendBootstrapCommand),
      bundledHelperArtifact_(parameters.bundledHelperArtifact ? std::move(parameters.bundledHelperArtifact)
                                                              : defaultHelperArtifact()),
      sendToRemote_(std::move(parameters.sendToRemote)), onStatus_(std::move(parameters.onStatus)),
      onFinished_(std::move(parameters.onFinished)), remoteWindow_(parameters.remoteWindow),
      queue_(std::make_unique<SessionTunnelEventLoop>(queueLabel())),
      status_(SessionTunnelStatus::initial(configuration_))
{}

SessionTunnelBridge::~SessionTunnelBridge()
{
    // The queue first, so that nothing polls the descriptors while they close.
    queue_->stop();
    if (listener_ >= 0)
        ::close(listener_);
    clients_.clear();
}

void SessionTunnelBridge::start()
{
    publishStatus();
    if (shouldSendBootstrapCommand_) {
        if (sendToRemote_)
            sendToRemote_(std::string("\x03\r", 2));
        onQueueAfter(probeDelay, [](SessionTunnelBridge& self) {
            if (self.status_.phase == SessionTunnelPhase::starting && !self.didFinish_)
                self.send(SessionTunnelRemoteHelper::platformProbeBytes(self.token_));
        });
    }
    onQueueAfter(startTimeout, [](SessionTunnelBridge& self) {
        if (self.status_.phase == SessionTunnelPhase::starting)
            self.finishOnQueue(localized("session_tunnel.error.start_timeout"));
    });
}

void SessionTunnelBridge::receiveRemoteOutput(std::string bytes)
{
    onQueue([bytes = std::move(bytes)](SessionTunnelBridge& self) { self.handleRemoteOutput(bytes); });
}

void SessionTunnelBridge::stop()
{
    onQueue([](SessionTunnelBridge& self) { self.stopOnQueue(); });
}

void SessionTunnelBridge::finish(std::optional<std::string> errorMessage)
{
    onQueue([errorMessage = std::move(errorMessage)](SessionTunnelBridge& self) mutable {
        self.finishOnQueue(std::move(errorMessage));
    });
}

void SessionTunnelBridge::stopAndFinishNow(double timeout)
{
    struct Done {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    onQueue([done](SessionTunnelBridge& self) {
        if (self.status_.phase != SessionTunnelPhase::stopping)
            self.stopOnQueue();
        self.finishOnQueue(std::nullopt);
        std::lock_guard guard(done->lock);
        done->done = true;
        done->changed.notify_all();
    });
    std::unique_lock lock(done->lock);
    done->changed.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return done->done; });
}

void SessionTunnelBridge::remoteBytesDelivered(std::size_t count)
{
    onQueue([count](SessionTunnelBridge& self) {
        self.remoteOutstanding_ -= std::min(count, self.remoteOutstanding_);
        self.resumeWaitingReaders();
    });
}

void SessionTunnelBridge::handleRemoteOutput(const std::string& bytes)
{
    if (didFinish_)
        return;
    // The marker may come in any chunk, valid UTF-8 or not, and split over two of them.
    const std::string needle = std::string(SessionTunnelRemoteHelper::missingPythonMarker) + token_;
    const std::string searched = missingMarkerBuffer_ + bytes;
    if (searched.find(needle) != std::string::npos) {
        finishOnQueue(localized("session_tunnel.error.helper_unavailable"));
        return;
    }
    missingMarkerBuffer_ = searched.substr(searched.size() - std::min(searched.size(), missingMarkerWindow));
    for (const auto& frame : decoder_.feed(bytes)) {
        if (didFinish_)
            return;
        if (frame.version == 1 && frame.token == token_)
            handleFrame(frame);
    }
}

void SessionTunnelBridge::handleFrame(const SessionTunnelProtocolMessage& frame)
{
    const bool starting = status_.phase == SessionTunnelPhase::starting;
    const bool helperBuild = remoteHelperMode_ && remoteHelperMode_->kind == RemoteHelperMode::Kind::staticBinary;
    const auto& type = frame.type;
    if (type == "platform") {
        if (starting && !didSelectRemoteHelper_ && frame.data) {
            didSelectRemoteHelper_ = true;
            selectRemoteHelper(*frame.data);
        }
    } else if (type == "loader_ready") {
        if (starting && !didSendHelperPayload_ && pendingHelperPayload_) {
            didSendHelperPayload_ = true;
            send(*pendingHelperPayload_);
        }
    } else if (type == "ready") {
        if (starting)
            startListener();
    } else if (type == "opened") {
        // A connection that gets through puts an earlier refusal behind it.
        if (status_.phase == SessionTunnelPhase::running)
            status_.errorMessage.reset();
        refreshClientSnapshots();
    } else if (type == "data") {
        if (frame.channel && frame.data)
            forwardRemoteData(*frame.channel, *frame.data);
    } else if (type == "close") {
        if (frame.channel)
            handleRemoteClose(*frame.channel);
    } else if (type == "open_failed") {
        // The local client sees only its connection closing: the tunnel says why.
        if (frame.channel && clients_.contains(*frame.channel) && status_.phase == SessionTunnelPhase::running) {
            const auto target = configuration_.remoteEndpoint();
            status_.errorMessage = frame.message && !frame.message->empty()
                                       ? L10n::format("session_tunnel.error.target_refused_because",
                                                      {target, *frame.message})
                                       : L10n::format("session_tunnel.error.target_refused", {target});
        }
        if (frame.channel)
            closeClient(*frame.channel, false);
    } else if (type == "stopped") {
        if (!helperBuild)
            finishOnQueue(std::nullopt);
    } else if (type == "shell_ready") {
        if (helperBuild)
            finishOnQueue(frame.data == "0" ? std::nullopt
                                            : std::optional(localized("session_tunnel.error.remote_helper")));
    } else if (type == "error") {
        finishOnQueue(frame.message ? *frame.message : localized("session_tunnel.error.remote_helper"));
    }
}

void SessionTunnelBridge::selectRemoteHelper(const std::string& platformData)
{
    const auto platform = parseSessionTunnelHelperPlatform(platformData);
    const auto artifact = platform ? bundledHelperArtifact_(*platform) : std::nullopt;
    // A build is used only when the loader can check what it received against it.
    const auto digest = artifact && !artifact->data.empty() ? SessionTunnelBundledHelper::programDigest(*artifact)
                                                            : std::nullopt;
    if (digest) {
        remoteHelperMode_ = RemoteHelperMode{RemoteHelperMode::Kind::staticBinary, platform};
        pendingHelperPayload_ = SessionTunnelBundledHelper::uploadBytes(artifact->data);
        send(SessionTunnelBundledHelper::loaderBytes(configuration_.targetHost, configuration_.targetPort, token_,
                                                     pendingHelperPayload_->size(), artifact->isGzipCompressed,
                                                     *digest));
        return;
    }
    remoteHelperMode_ = RemoteHelperMode{RemoteHelperMode::Kind::python, std::nullopt};
    pendingHelperPayload_ = SessionTunnelRemoteHelper::pythonPayload();
    send(SessionTunnelRemoteHelper::pythonBootstrapBytes(configuration_.targetHost, configuration_.targetPort, token_));
}

void SessionTunnelBridge::stopOnQueue()
{
    if (didFinish_)
        return;
    status_.phase = SessionTunnelPhase::stopping;
    publishStatus();
    cancelListener();
    closeAllClients(true);
    sendFrame("shutdown");
    onQueueAfter(stopTimeout, [](SessionTunnelBridge& self) {
        if (!self.didFinish_)
            self.finishOnQueue(std::nullopt);
    });
}

void SessionTunnelBridge::finishOnQueue(std::optional<std::string> errorMessage)
{
    if (didFinish_)
        return;
    didFinish_ = true;
    cancelListener();
    closeAllClients(false);
    if (onFinished_)
        main_.post([onFinished = onFinished_, errorMessage = std::move(errorMessage)] { onFinished(errorMessage); });
}

void SessionTunnelBridge::publishStatus()
{
    if (!onStatus_)
        return;
    // Only the newest status matters to the owner: one hand-over waits on the main queue at a
    // time and takes whatever is newest when it runs.
    {
        std::lock_guard guard(published_->lock);
        const bool waiting = published_->status.has_value();
        published_->status = status_;
        if (waiting)
            return;
    }
    main_.post([published = published_, onStatus = onStatus_] {
        std::optional<SessionTunnelStatus> status;
        {
            std::lock_guard guard(published->lock);
            status.swap(published->status);
        }
        if (status)
            onStatus(*status);
    });
}

void SessionTunnelBridge::send(std::string bytes)
{
    if (bytes.empty() || !sendToRemote_)
        return;
    remoteOutstanding_ += bytes.size();
    sendToRemote_(std::move(bytes));
}

void SessionTunnelBridge::sendFrame(std::string_view type, std::optional<std::uint32_t> channel,
                                    std::optional<std::string> message)
{
    const SessionTunnelProtocolMessage frame{
        .version = 1, .token = token_, .type = std::string(type), .channel = channel, .message = std::move(message)};
    if (auto encoded = SessionTunnelFrameCodec::encode(frame))
        send(std::move(*encoded));
}

} // namespace corvane
