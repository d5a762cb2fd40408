#pragma once

#include "app/runtime/TerminalRuntimeClientError.h"
#include "app/runtime/TerminalRuntimePresentationIssue.h"
#include "app/runtime/TerminalRuntimeSessionIO.h"
#include "app/runtime/TerminalToolBackendRuntime.h"
#include "common/MainQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// One daemon session as one tab sees it. Lives on the main thread: every operation is
// called there and every callback arrives there. Its session I/O does the socket work.
// Releasing the handle detaches: the daemon session keeps running.
class TerminalRuntimeSessionHandle final : public std::enable_shared_from_this<TerminalRuntimeSessionHandle> {
public:
    using Acknowledge = std::function<void()>;
    template <class T>
    using Completion = std::function<void(TerminalRuntimeResult<T>)>;

    static constexpr std::string_view attentionAcknowledgementPending = "attention_acknowledgement_pending";
    static constexpr std::string_view reminderPolicyUnavailable = "reminder_policy_unavailable";

    // `main` must outlive the handle and its session I/O.
    [[nodiscard]] static std::shared_ptr<TerminalRuntimeSessionHandle> make(MainQueue& main, Uuid id, std::string root,
                                                                            std::string executable);
    ~TerminalRuntimeSessionHandle();
    TerminalRuntimeSessionHandle(const TerminalRuntimeSessionHandle&) = delete;
    TerminalRuntimeSessionHandle& operator=(const TerminalRuntimeSessionHandle&) = delete;

    // Set by the owner after construction.
    std::function<void(const TerminalRuntimeSessionInfo&)> onState;
    // The consumer calls `acknowledge` exactly once, on the main thread, after rendering.
    std::function<void(const TerminalRuntimeResponse&, std::int64_t historicalByteCount, Acknowledge acknowledge)>
        onOutput;
    std::function<void()> onRenderedOutput;
    // Runs while the commands queue waits; returns the failure that stops the creation.
    std::function<std::optional<TerminalRuntimeClientError>(std::optional<Uuid> epoch)> onCreationRequested;
    std::function<void(const TerminalRuntimeClientError&)> onFailure;
    std::function<void()> onRecovering;
    // The output subscription broke and is being tried again; without it, onRecovering is told.
    std::function<void()> onConnectionLost;

    [[nodiscard]] const Uuid& id() const { return io_->id(); }
    [[nodiscard]] const std::optional<TerminalRuntimeSessionInfo>& info() const { return info_; }
    [[nodiscard]] bool connected() const { return connected_; }
    [[nodiscard]] bool reconnecting() const { return reconnecting_; }
    [[nodiscard]] const std::optional<TerminalRuntimeConnectionError>& lastError() const { return lastError_; }
    [[nodiscard]] const std::optional<std::string>& lastErrorStage() const { return lastErrorStage_; }
    [[nodiscard]] bool createdNewPTY() const { return createdNewPTY_; }
    [[nodiscard]] const std::optional<TerminalRuntimeOutputCursor>& renderedCursor() const { return renderedCursor_; }
    [[nodiscard]] const std::vector<std::string>& features() const { return features_; }
    [[nodiscard]] const std::optional<TerminalEventCursor>& eventCursor() const { return eventCursor_; }
    [[nodiscard]] TerminalRuntimeSessionIO& io() { return *io_; }

    void start(TerminalRuntimeLaunch launch, std::optional<Uuid> generation, bool requiresExisting,
               std::optional<TerminalRuntimeOutputCursor> renderedCursor,
               std::optional<TerminalRuntimeSessionInfo> restartExpected, bool restoresLocalShell,
               std::optional<Uuid> pendingCreationEpoch);
    void reconnect();
    void close();
    void detach();

    // Requests. Completions run on the main thread.
    bool sendDirect(std::string data, TerminalRuntimeInputSource source, std::optional<std::string> owner,
                    Completion<TerminalRuntimeResponse> completion = nullptr);
    // Writes `data` behind every input posted before it and blocks until the daemon has taken
    // all of it, at most `timeout` seconds: for bytes that must reach the session before the
    // handle lets it go. A terminal that is full is given the same bytes again; false when
    // the bytes could not all be delivered in time.
    bool sendDirectAndWait(std::string data, TerminalRuntimeInputSource source, double timeout);
    void prepareInput(Completion<TerminalRuntimeInputPreparation> completion);
    bool sendInput(std::string data, const TerminalRuntimeInputPreparation& preparation,
                   TerminalRuntimeInputSource source, std::optional<std::string> owner,
                   std::optional<TerminalRuntimeSessionInfo> expected, Completion<TerminalRuntimeResponse> completion);
    void resize(std::int64_t columns, std::int64_t rows);
    // Acquire, renew or release; a release without owner ends whoever's lease there is.
    void changeControl(TerminalRuntimeAction action, std::optional<std::string> owner,
                       Completion<TerminalRuntimeResponse> completion);
    void performAgentAction(TerminalRuntimeAction action, std::optional<TerminalAgentKind> agentKind,
                            std::optional<TerminalAgentReport> report, std::optional<Uuid> commandID,
                            Completion<TerminalRuntimeResponse> completion);
    void configureReminders(const TerminalReminderPolicy& policy);
    void acknowledgeAttention(const Uuid& attentionID, std::int64_t version,
                              Completion<TerminalRuntimeResponse> completion);

    [[nodiscard]] std::string nativeToolsDirectory() const;
    [[nodiscard]] std::optional<TerminalToolBackendRuntime> toolBackendRuntime() const;

private:
    TerminalRuntimeSessionHandle(MainQueue& main, std::shared_ptr<TerminalRuntimeSessionIO> io);
    void installCallbacks();

    void apply(const TerminalRuntimeSessionInfo& state, bool markConnected);
    void handleFailure(const TerminalRuntimeClientError& error, const std::string& stage);
    void handleRecovering(const TerminalRuntimeClientError& error, bool connectionLost = false);
    void receiveOutput(TerminalRuntimeResponse response, std::int64_t count,
                       TerminalRuntimeSessionIO::Acknowledge acknowledge);
    void finishRendering(const std::optional<TerminalRuntimeOutputCursor>& cursor);
    // Posts the IO's result of a request to the main thread.
    [[nodiscard]] TerminalRuntimeSessionIO::Completion onMain(Completion<TerminalRuntimeResponse> completion);
    [[nodiscard]] bool admitsInput() const;

    MainQueue& main_;
    std::shared_ptr<TerminalRuntimeSessionIO> io_;
    std::optional<TerminalRuntimeSessionInfo> info_{};
    bool connected_ = false;
    bool reconnecting_ = false;
    std::optional<TerminalRuntimeConnectionError> lastError_{};
    std::optional<std::string> lastErrorStage_{};
    bool createdNewPTY_ = false;
    std::optional<TerminalRuntimeOutputCursor> renderedCursor_{};
    std::vector<std::string> features_{};
    std::optional<TerminalEventCursor> eventCursor_{};
    std::optional<TerminalReminderPolicy> pendingReminderPolicy_{};
    std::set<Uuid> pendingAcknowledgements_{};
};

} // namespace corvane
