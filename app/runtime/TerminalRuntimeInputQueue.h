#pragma once

#include "app/runtime/TerminalRuntimeSessionHandle.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

// A tab's one ordered road to its program: typed keys, mouse reports, pastes, gallery frames,
// AI input and the terminal's own answers. Each item is accepted or refused at once, then
// handed to the session handle strictly one at a time (inspection, approval, input), so
// everything leaves in the order it was given, whatever each needs on its way. Main thread
// only.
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
    // Answers waiting at once, in bytes; they count apart from the items and bytes of input.
    static constexpr std::int64_t maximumReplyBytes = 64 << 20;
    // How soon an item the daemon or the client had no room for goes again.
    static constexpr double retryInterval = 0.01;

    [[nodiscard]] static std::shared_ptr<TerminalRuntimeInputQueue>
    make(MainQueue& main, std::shared_ptr<TerminalRuntimeSessionHandle> handle, Approve approve, Committed committed,
         Failed failed, ApproveMouseEvent approveMouseEvent = nullptr,
         CommittedMouseEvent committedMouseEvent = nullptr);

    [[nodiscard]] bool enqueue(std::string bytes, TerminalRuntimeInputSource source,
                               std::optional<std::string> owner = std::nullopt,
                               std::optional<std::string> validationBytes = std::nullopt, bool isMouseEvent = false,
                               bool atFront = false, bool isBuiltInSSHTrackingHook = false,
                               ItemCompletion completion = nullptr);
    // The terminal's answer to the program, behind everything queued before it. One the reply
    // policy allows goes as a protocol reply, whoever holds the tab; any other as the person's
    // input under the tab's control as it stands (an agent's lease refuses it), in pieces the
    // daemon takes, so a long one arrives whole. Neither passes approval, nor is reported
    // committed or failed; `replyFailed` hears of an answer that did not go out. False when
    // the session takes no input or too many answers wait.
    [[nodiscard]] bool enqueueReply(std::string bytes);
    std::function<void(const TerminalRuntimeClientError& error)> replyFailed;
    void stop();
    // A state report of the session: AI input queued before its owner held the lease belongs
    // to the first lease of that owner seen, and is refused once that lease has ended.
    void noteControl(const TerminalRuntimeSessionInfo& info);

    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }
    // Bytes of input waiting; answers are not counted.
    [[nodiscard]] std::int64_t pendingBytes() const { return pendingBytes_; }
    [[nodiscard]] std::int64_t pendingReplyBytes() const { return replyBytes_; }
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
        // An answer of the terminal (source protocolReply, or human when the reply policy
        // leaves it out): its bytes written so far and the size of the piece on its way.
        bool isReply = false;
        std::size_t written = 0;
        std::size_t inFlight = 0;
    };

    TerminalRuntimeInputQueue(MainQueue& main, std::shared_ptr<TerminalRuntimeSessionHandle> handle)
        : main_(main), handle_(std::move(handle))
    {}

    // The head item as it goes on its way through preparation and sending.
    [[nodiscard]] Pending headOnItsWay();
    void sendNext();
    void scheduleNext();
    void scheduleRetry();
    void sendProtocolReply(const Pending& item);
    void sendReplyPiece(const Pending& item, const TerminalRuntimeInputPreparation& preparation);
    // The session still takes input of the item's generation and lease, so a refusal of the
    // handle can only be the client's budget, held by other input for now.
    [[nodiscard]] bool onlyBudgetRefuses(const Pending& item) const;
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
    std::int64_t replyBytes_ = 0;
    std::size_t replyItems_ = 0;
    bool active_ = false;
    bool stopped_ = false;
    // The inspection the last human item went through. The next human item of the same
    // generation and control epoch is sent on it without a round trip of its own: the daemon
    // checks the echo flag and foreground group it carries on every input and refuses the
    // item if either moved, and the item is then inspected afresh.
    std::optional<TerminalRuntimeInputPreparation> humanPreparation_;
};

} // namespace corvane
