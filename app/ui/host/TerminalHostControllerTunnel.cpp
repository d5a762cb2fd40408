// The tab's session tunnel: the checks before it starts, the one bridge the controller owns,
// the bridge's bytes into the tab's process, its statuses and its end.
#include "app/ui/host/TerminalHostController.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "common/Log.h"
#include "runtime-core/codec/Failure.h"

#include <QCoreApplication>

#include <mutex>

namespace corvane::ui {

// What the bridge's queue hands over for the process, taken on the main thread.
struct TerminalHostController::TunnelOutbox {
    std::mutex lock;
    std::string pending;
    std::size_t sent = 0; // bytes at the front of `pending` already on their way
    bool posted = false;  // a flush waits on the main queue
    std::size_t inFlight = 0;
    bool retryScheduled = false;
    bool closed = false; // the tab let the session go: nothing more is taken
};

namespace {

// The largest input the daemon takes at once.
constexpr std::size_t tunnelInputChunk = 65536;

} // namespace

bool TerminalHostController::isSessionTunnelFixture()
{
    return QCoreApplication::instance()
           && QCoreApplication::arguments().contains(QString::fromUtf8(
               sessionTunnelFixtureArgument.data(), static_cast<int>(sessionTunnelFixtureArgument.size())));
}

void TerminalHostController::startSessionTunnel(const SessionTunnelConfiguration& configuration)
{
    if (!started_ || !isProcessRunning())
        fail(SessionTunnelStartError::processUnavailable);
    if (activeSessionTunnel_)
        fail(SessionTunnelStartError::tunnelAlreadyActive);
    if (fileTransferBusy())
        fail(SessionTunnelStartError::fileTransferActive);
    // A port that cannot be opened is answered now, before anything is typed into the shell.
    if (auto problem = SessionTunnelBridge::localPortProblem(configuration.localPort))
        throw SessionTunnelLocalPortError(*problem);
    const Uuid id = Uuid::random();
    const bool fixture = isSessionTunnelFixture();
    std::weak_ptr<bool> alive = alive_;
    auto outbox = std::make_shared<TunnelOutbox>();
    MainQueue* main = &environment_.main;

    SessionTunnelBridge::Parameters parameters{.configuration = configuration};
    parameters.token = fixture ? std::string(sessionTunnelFixtureToken) : SessionTunnelBridge::makeToken();
    parameters.shouldSendBootstrapCommand = !fixture;
    // In the fixture nothing reaches the process, so nothing waits for it either.
    parameters.remoteWindow = fixture ? 0 : sessionTunnelRemoteWindow;
    parameters.sendToRemote = [this, alive, id, fixture, outbox, main](std::string bytes) {
        if (fixture)
            return;
        std::lock_guard guard(outbox->lock);
        if (outbox->closed)
            return;
        outbox->pending += bytes;
        if (std::exchange(outbox->posted, true))
            return;
        main->post([this, alive, id] {
            if (alive.lock())
                flushTunnelOutbox(id);
        });
    };
    parameters.onStatus = [this, alive, id](const SessionTunnelStatus& status) {
        if (alive.lock())
            sessionTunnelStatusChanged(id, status);
    };
    parameters.onFinished = [this, alive, id, configuration, fixture](const std::optional<std::string>& error) {
        if (alive.lock())
            sessionTunnelFinished(id, configuration, fixture, error);
    };
    auto bridge = SessionTunnelBridge::make(*main, std::move(parameters));
    activeSessionTunnelID_ = id;
    activeSessionTunnel_ = bridge;
    sessionTunnelSpanOpen_ = false;
    sessionTunnelLineEnded_ = true;
    tunnelOutbox_ = outbox;
    if (auto session = session_.lock())
        session->sessionTunnelStatus.set(SessionTunnelStatus::initial(configuration));
    bridge->start();
    if (fixture)
        if (auto ready = SessionTunnelFrameCodec::encode({.token = bridge->token(), .type = "ready"}))
            bridge->receiveRemoteOutput(std::move(*ready));
}

void TerminalHostController::stopSessionTunnel()
{
    if (activeSessionTunnel_)
        activeSessionTunnel_->stop();
}

void TerminalHostController::endSessionTunnel(std::optional<std::string> error)
{
    if (activeSessionTunnel_)
        activeSessionTunnel_->finish(std::move(error));
}

void TerminalHostController::shutDownSessionTunnelForDetach()
{
    const auto bridge = activeSessionTunnel_;
    const auto outbox = tunnelOutbox_;
    const auto handle = runtime_ ? runtime_->handle() : nullptr;
    if (!bridge || !outbox || isSessionTunnelFixture() || !handle || !isProcessRunning())
        return;
    // The bridge's last frames, its "shutdown" among them, join the outbox first.
    bridge->stopAndFinishNow(sessionTunnelDetachTimeout);
    std::string bytes;
    {
        std::lock_guard guard(outbox->lock);
        outbox->closed = true;
        // What is in flight is ahead of these on the session's input queue; the rest follows in
        // order, so every frame arrives whole.
        const auto taken = std::min(outbox->pending.size(), outbox->sent + outbox->inFlight);
        bytes = outbox->pending.substr(taken);
        outbox->pending.clear();
        outbox->sent = 0;
    }
    if (!bytes.empty()
        && !handle->sendDirectAndWait(std::move(bytes), TerminalRuntimeInputSource::human, sessionTunnelDetachTimeout))
        systemLog("Corvane could not hand the session tunnel's shutdown to the daemon");
}

void TerminalHostController::noteSessionTunnelOutput(std::uint64_t offset, std::string_view bytes)
{
    const auto size = bytes.size();
    if (!bytes.empty())
        sessionTunnelLineEnded_ = bytes.back() == '\n';
    const auto session = session_.lock();
    const auto handle = runtime_ ? runtime_->handle() : nullptr;
    if (!session || !handle || !handle->info())
        return;
    const Uuid generation = handle->info()->generation;
    auto& spans = session->runtimeHiddenOutput;
    if (sessionTunnelSpanOpen_ && !spans.empty() && spans.back().generation == generation && spans.back().end <= offset)
        spans.back().end = offset + size;
    else
        TerminalHiddenOutput::remember(spans, {.generation = generation, .start = offset, .end = offset + size});
    sessionTunnelSpanOpen_ = true;
    spans.back().tailInLine = !sessionTunnelLineEnded_;
    session->runtimeHiddenOutputOpen = true;
}

void TerminalHostController::sessionTunnelStatusChanged(const Uuid& id, const SessionTunnelStatus& status)
{
    if (activeSessionTunnelID_ != id)
        return;
    if (auto session = session_.lock())
        session->sessionTunnelStatus.set(status);
}

void TerminalHostController::sessionTunnelFinished(const Uuid& id, const SessionTunnelConfiguration& configuration,
                                                   bool fixture, const std::optional<std::string>& error)
{
    if (activeSessionTunnelID_ != id)
        return;
    activeSessionTunnel_.reset();
    activeSessionTunnelID_.reset();
    tunnelOutbox_.reset();
    auto session = session_.lock();
    // It ended while the tab was watched: its span ends where its last bytes did.
    if (session && sessionTunnelSpanOpen_) {
        session->runtimeHiddenOutputOpen = false;
        if (!session->runtimeHiddenOutput.empty())
            session->runtimeHiddenOutput.back().tailInLine = false;
    }
    sessionTunnelSpanOpen_ = false;
    if (error) {
        if (!session)
            return;
        auto status = session->sessionTunnelStatus().value_or(SessionTunnelStatus::initial(configuration));
        status.phase = SessionTunnelPhase::failed;
        status.errorMessage = *error;
        session->sessionTunnelStatus.set(std::move(status));
        return;
    }
    if (session)
        session->sessionTunnelStatus.set(std::nullopt);
    // The remote shell the helper had occupied shows a fresh prompt.
    if (!fixture && isProcessRunning() && runtime_ && runtime_->handle())
        (void)runtime_->handle()->sendDirect("\r", TerminalRuntimeInputSource::human, std::nullopt);
}

void TerminalHostController::flushTunnelOutbox(const Uuid& id)
{
    const auto outbox = tunnelOutbox_;
    if (activeSessionTunnelID_ != id || !outbox)
        return;
    const auto bridge = activeSessionTunnel_;
    const auto handle = runtime_ ? runtime_->handle() : nullptr;
    std::unique_lock lock(outbox->lock);
    outbox->posted = false;
    // One input at a time: the daemon may refuse one for a full terminal, and the next must not
    // overtake it.
    if (outbox->inFlight > 0 || outbox->retryScheduled)
        return;
    // Bytes for a process that is not running are dropped.
    if (!handle || !isProcessRunning()) {
        const auto dropped = outbox->pending.size() - outbox->sent;
        outbox->pending.clear();
        outbox->sent = 0;
        lock.unlock();
        bridge->remoteBytesDelivered(dropped);
        return;
    }
    if (outbox->sent == outbox->pending.size()) {
        outbox->pending.clear();
        outbox->sent = 0;
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    const auto retry = [this, alive, id, outbox](double delay) {
        outbox->retryScheduled = true;
        environment_.main.postAfter(delay, [this, alive, id, outbox] {
            if (!alive.lock())
                return;
            {
                std::lock_guard guard(outbox->lock);
                outbox->retryScheduled = false;
            }
            flushTunnelOutbox(id);
        });
    };
    const auto size = std::min(tunnelInputChunk, outbox->pending.size() - outbox->sent);
    const bool accepted = handle->sendDirect(
        outbox->pending.substr(outbox->sent, size), TerminalRuntimeInputSource::human, std::nullopt,
        [this, alive, id, outbox, size, retry](const TerminalRuntimeResult<TerminalRuntimeResponse>& result) {
            if (!alive.lock() || activeSessionTunnelID_ != id)
                return;
            const auto* error = std::get_if<TerminalRuntimeClientError>(&result);
            const auto* refusal = error ? std::get_if<TerminalRuntimeConnectionError>(error) : nullptr;
            {
                std::lock_guard guard(outbox->lock);
                outbox->inFlight = 0;
                // The terminal has not taken what came before yet: the same bytes again, shortly.
                if (refusal && refusal->kind() == TerminalRuntimeConnectionError::Kind::rejected
                    && refusal->carried() == "resource_limit") {
                    retry(0.005);
                    return;
                }
                outbox->sent += size;
                if (outbox->sent >= tunnelInputChunk * 4) {
                    outbox->pending.erase(0, outbox->sent);
                    outbox->sent = 0;
                }
            }
            if (error && runtime_)
                runtime_->recordInputFailure(*error);
            if (activeSessionTunnel_)
                activeSessionTunnel_->remoteBytesDelivered(size);
            flushTunnelOutbox(id);
        });
    if (accepted)
        outbox->inFlight = size;
    else
        retry(0.02); // the input budget is taken by someone else's bytes
}

} // namespace corvane::ui
