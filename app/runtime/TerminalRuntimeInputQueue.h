#pragma once

#include "app/runtime/TerminalRuntimeSessionHandle.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

// A tab's ordered road for typed keys, mouse reports, pastes, gallery frames and AI input:
// each item is accepted or refused at once, then handed to the session handle strictly one
// at a time (inspection, approval, input). Main thread only.
class TerminalRuntimeInputQueue final : public std::enable_shared_from_this<TerminalRuntimeInputQueue> {
public:
    using Approve =
        std::function<bool(const std::string& validationBytes, bool echoEnabled, TerminalRuntimeInputSource source,
                           const std::optional<std::string>& owner, bool builtInSSHTrackingHook)>;
    using Committed = std::function<void(const std::string& validationBytes, TerminalRuntimeInputSource source,
                                         const TerminalRuntimeResponse& response)>;
    using Failed = std::function<void(const TerminalRuntimeClientError& error)>;
    using ApproveMouseEvent = std::function<bool(const std::optional<std::string>& owner)>;
    using CommittedMouseEvent = std::function<void(const TerminalRuntimeResponse& response)>;
    // Success is an empty error.
    using ItemCompletion = std::function<void(const std::optional<TerminalRuntimeClientError>& error)>;

    static constexpr std::size_t maximumItems = 256;

    [[nodiscard]] static std::shared_ptr<TerminalRuntimeInputQueue>
    make(MainQueue& main, std::shared_ptr<TerminalRuntimeSessionHandle> handle, Approve approve, Committed committed,
         Failed failed, ApproveMouseEvent approveMouseEvent = nullptr,
         CommittedMouseEvent committedMouseEvent = nullptr);

    [[nodiscard]] bool enqueue(std::string bytes, TerminalRuntimeInputSource source,
                               std::optional<std::string> owner = std::nullopt,
                               std::optional<std::string> validationBytes = std::nullopt, bool isMouseEvent = false,
                               bool atFront = false, bool isBuiltInSSHTrackingHook = false,
                               ItemCompletion completion = nullptr);
    void stop();
    // A state report of the session: AI input queued before its owner held the lease belongs
    // to the first lease of that owner seen, and is refused once that lease has ended.
    void noteControl(const TerminalRuntimeSessionInfo& info);

    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }
    [[nodiscard]] std::int64_t pendingBytes() const { return pendingBytes_; }
    [[nodiscard]] bool active() const { return active_; }

private:
    struct Pending {
        Uuid id;
        std::string bytes;
        std::string validationBytes;
        TerminalRuntimeInputSource source;
        std::optional<std::string> owner;
        Uuid generation;
        // The lease the input was given under; AI input queued before its owner held one
        // waits for it (deferred).
        Uuid controlEpoch;
        bool deferControlEpoch;
        bool isMouseEvent;
        bool isBuiltInSSHTrackingHook;
        ItemCompletion completion;
        // Times the item went back to inspection after the terminal changed under it.
        int reinspections = 0;
        // Sent on the last human item's inspection instead of one of its own.
        bool reusedPreparation = false;
    };

    TerminalRuntimeInputQueue(MainQueue& main, std::shared_ptr<TerminalRuntimeSessionHandle> handle)
        : main_(main), handle_(std::move(handle))
    {}

    void sendNext();
    void scheduleNext();
    void prepared(const Pending& item, TerminalRuntimeResult<TerminalRuntimeInputPreparation> result);
    void sent(const Pending& item, TerminalRuntimeResult<TerminalRuntimeResponse> result);
    void finish(const Uuid& itemID, const std::optional<TerminalRuntimeClientError>& error);
    [[nodiscard]] bool isHead(const Uuid& itemID) const { return !pending_.empty() && pending_.front().id == itemID; }

    MainQueue& main_;
    const std::shared_ptr<TerminalRuntimeSessionHandle> handle_;
    Approve approve_;
    Committed committed_;
    ApproveMouseEvent approveMouseEvent_;
    CommittedMouseEvent committedMouseEvent_;
    Failed failed_;
    std::deque<Pending> pending_;
    std::int64_t pendingBytes_ = 0;
    bool active_ = false;
    bool stopped_ = false;
    // The inspection the last human item went through. The next human item of the same
    // generation and control epoch is sent on it without a round trip of its own: the daemon
    // checks the echo flag and foreground group it carries on every input and refuses the
    // item if either moved, and the item is then inspected afresh.
    std::optional<TerminalRuntimeInputPreparation> humanPreparation_;
};

} // namespace corvane
