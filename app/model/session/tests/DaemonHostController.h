/*
 * Connects a tab's session to a runtime handle in both directions: calls from the session go to
 * the handle, and the handle's reports come back through callbacks set in startWhenReady. The
 * handle exists only between startWhenReady and terminate, and outside that time the forwarding
 * calls do nothing. The session is held weakly, so each callback that needs it has to lock it
 * first.
 */
#pragma once

// A host controller for tests against the real daemon: it binds its tab through a runtime
// session handle, as the application's host controller does, and hands the handle's reports
// to the session.

#include "app/model/session/TerminalSession.h"
#include "app/runtime/tests/RuntimeClientFixture.h"

#include <memory>
#include <string>

namespace corvane::testing {

// The callbacks for state and failure capture this, so the controller must outlive the handle's
// reports; the queue and the failure counter are borrowed and must outlive it too.
class DaemonHostController final : public TerminalHostControlling {
public:
    DaemonHostController(MainQueue& main, std::weak_ptr<TerminalSession> session, std::string root,
                         TerminalRuntimeLaunch launch, bool restore, int* failures)
        : main_(main), session_(std::move(session)), root_(std::move(root)), launch_(std::move(launch)),
          restore_(restore), failures_(failures)
    {}

    void startWhenReady() override
    {
        // The locked pointer keeps the session alive to the end of the method, where its restore
        // fields are passed to start. A second call while a handle exists changes nothing.
        auto s = session_.lock();
        if (handle_ || !s)
            return;
        handle_ = TerminalRuntimeSessionHandle::make(main_, s->id, root_, daemonExecutable());
        // Copied now, so the creation check uses the same value that start is given below, even if
        // the session's field changes in between.
        const bool requiresExisting = s->runtimeRequiresExisting;
        handle_->onCreationRequested = [weak = session_, requiresExisting](
                                           std::optional<Uuid> epoch) -> std::optional<TerminalRuntimeClientError> {
            auto session = weak.lock();
            // An error, not nullopt, tells the handle that the tab this shell was meant for is
            // gone.
            if (!session)
                return TerminalRuntimeConnectionError(TerminalRuntimeConnectionError::Kind::unavailable);
            return session->runtimeCreationWillBegin(epoch, requiresExisting);
        };
        handle_->onState = [this](const TerminalRuntimeSessionInfo& info) {
            auto session = session_.lock();
            if (!session)
                return;
            // The first report starts the session and carries the features, the restore flag and
            // whether the PTY is new; later ones only update it. The flag is set before the call,
            // so a report arriving during it counts as a later one.
            if (!started_) {
                started_ = true;
                session->runtimeSessionStarted(info, handle_->features(), restore_, handle_->createdNewPTY());
            } else {
                session->applyRuntimeInfo(info);
            }
        };
        // No terminal draws here, so the output is ignored and acknowledged at once.
        handle_->onOutput = [](const TerminalRuntimeResponse&, std::int64_t,
                               TerminalRuntimeSessionHandle::Acknowledge acknowledge) { acknowledge(); };
        handle_->onRenderedOutput = [weak = session_] {
            if (auto session = weak.lock(); session && session->onRuntimeOutputRendered)
                session->onRuntimeOutputRendered();
        };
        // Failures are only counted; the test that owns the counter decides how many it expects.
        handle_->onFailure = [this](const TerminalRuntimeClientError&) { ++*failures_; };
        // Comes after all callbacks are set, so that no report can arrive before its receiver is
        // there.
        handle_->start(launch_, s->runtimeGenerationToRestore, s->runtimeRequiresExisting,
                       s->runtimeRenderedCursorToRestore, std::nullopt, s->runtimeRestoresLocalShell,
                       s->runtimePendingCreationEpoch);
    }
    void sendInput(std::string bytes) override
    {
        if (handle_)
            handle_->sendDirect(std::move(bytes), TerminalRuntimeInputSource::human, std::nullopt);
    }
    void terminate(bool preserve) override
    {
        if (!handle_)
            return;
        if (preserve)
            handle_->detach();
        else
            handle_->close();
        // Dropping the handle makes isProcessRunning false and lets later input fall away.
        handle_.reset();
    }
    bool isProcessRunning() const override { return handle_ && handle_->connected(); }
    // Reports no foreground job, whatever runs in the shell.
    bool hasForegroundProcess() const override { return false; }
    std::optional<TerminalRuntimeOutputCursor> runtimeRenderedCursor() const override
    {
        return handle_ ? handle_->renderedCursor() : std::nullopt;
    }
    void reconnectSSH() override {}
    void reconnectRuntime() override
    {
        if (handle_)
            handle_->reconnect();
    }
    void startSessionTunnel(const SessionTunnelConfiguration&) override {}
    void stopSessionTunnel() override {}
    void refreshAgentState(Date) override {}
    std::shared_ptr<TerminalRuntimeSessionHandle> runtimeHandle() const override { return handle_; }
    // Null before startWhenReady and after terminate.
    TerminalRuntimeSessionHandle* handle() { return handle_.get(); }

private:
    MainQueue& main_;
    std::weak_ptr<TerminalSession> session_;
    std::string root_;
    TerminalRuntimeLaunch launch_;
    bool restore_;
    // Dereferenced without a check on each failure, so it must not be null.
    int* failures_;
    std::shared_ptr<TerminalRuntimeSessionHandle> handle_;
    bool started_ = false;
};

} // namespace corvane::testing
