#pragma once

#include "common/Date.h"
#include "common/Uuid.h"
#include "daemon/PtyShim.h"
#include "daemon/RuntimeFailure.h"
#include "runtime-core/agents/TerminalAgentMonitor.h"
#include "runtime-core/commands/TerminalNativeAgentContext.h"
#include "runtime-core/attention/TerminalAttentionStore.h"
#include "runtime-core/commands/TerminalBellParser.h"
#include "runtime-core/commands/TerminalReminderPolicy.h"
#include "runtime-core/commands/TerminalRuntimeCommandLedger.h"
#include "runtime-core/events/TerminalSessionEventStore.h"
#include "runtime-core/journal/TerminalRuntimeOutputJournal.h"
#include "runtime-core/protocol/TerminalRuntimeLaunch.h"
#include "runtime-core/protocol/TerminalRuntimeRequest.h"
#include "runtime-core/protocol/TerminalRuntimeSessionInfo.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace corvane {

// One terminal tab of the daemon: a child on a pseudo-terminal, its output journal, the
// control lease over its input and the tab's agent, command and reminder state.
class RuntimeSession final {
public:
    static constexpr std::int64_t journalCapacity = 1048576;
    static constexpr std::size_t readChunkBytes = 16384;
    static constexpr std::size_t maximumReadBytes = 4 * readChunkBytes; // one readOutput

    // Validates the launch and starts the child; throws RuntimeError, the journal's error or
    // the agent context's file error. Nothing survives a failure.
    RuntimeSession(const Uuid& id, const TerminalRuntimeLaunch& launch, const std::string& nativeRoot,
                   TerminalSessionEventStore& events, TerminalAttentionStore& attention);
    ~RuntimeSession();

    // The same checks and fork, but the child's exec report is awaited by the caller's loop:
    // poll `launchReport()` until readable or `launchDeadline()` passes, then `completeLaunch`.
    [[nodiscard]] static std::unique_ptr<RuntimeSession>
    beginLaunch(const Uuid& id, const TerminalRuntimeLaunch& launch, const std::string& nativeRoot,
                TerminalSessionEventStore& events, TerminalAttentionStore& attention);
    [[nodiscard]] int launchReport() const { return spawn_ ? spawn_->report : -1; }
    [[nodiscard]] double launchDeadline() const { return launchDeadline_; }
    // Throws processLaunchFailed (the child killed, the context removed). A killed child that
    // has not ended yet is left to the caller to reap: see `unreapedChild`.
    void completeLaunch(bool timedOut);
    [[nodiscard]] bool unreapedChild() const { return unreapedChild_; }
    RuntimeSession(const RuntimeSession&) = delete;
    RuntimeSession& operator=(const RuntimeSession&) = delete;

    [[nodiscard]] bool running() const { return !exitStatus_.has_value(); }
    [[nodiscard]] TerminalRuntimeSessionInfo info() const;

    // Output, exit and close.
    // Moves at most `limit` bytes (and never more than `outputRoom`) into the journal and
    // returns how many; throws the journal's error.
    std::size_t readOutput(std::size_t limit = maximumReadBytes);
    // Output from `offset` on has not reached a live subscriber yet. The terminal is then read
    // only while the journal can take more without evicting it, so a child whose output is
    // being watched waits for its reader instead of losing output; none reads freely.
    void holdOutputFrom(std::optional<std::uint64_t> offset) { heldFrom_ = offset; }
    // Bytes the terminal may be read for now.
    [[nodiscard]] std::size_t outputRoom() const;
    void refresh();
    void close();
    // A restart of `earlier` (closed) under the same id: its journal's bytes stay readable,
    // and this session's output goes on after them.
    void continueOutputOf(const RuntimeSession& earlier);
    void configureReminders(const TerminalReminderPolicy& policy);
    // Runs `body` on the agent monitor and publishes what changed; failures of `body` pass on.
    template <class Body>
    auto updateAgent(Body&& body) -> decltype(body(std::declval<TerminalAgentMonitor&>()));

    // Input, control lease and resize.
    void validate(const TerminalRuntimeRequest& request, bool control) const;
    void updateControl(const TerminalRuntimeRequest& request);
    void releaseControl();
    bool input(const TerminalRuntimeRequest& request);
    void flushInput();
    void resize(const TerminalRuntimeRequest& request);

    [[nodiscard]] const Uuid& id() const { return id_; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] const std::string& directory() const { return directory_; }
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const TerminalRuntimeOutputJournal& journal() const { return journal_; }
    [[nodiscard]] const Uuid& controlEpoch() const { return controlEpoch_; }
    [[nodiscard]] const std::optional<std::string>& owner() const { return owner_; }
    [[nodiscard]] const std::optional<Date>& leaseExpiresAt() const { return leaseExpiresAt_; }
    [[nodiscard]] const std::optional<int>& exitStatus() const { return exitStatus_; }
    [[nodiscard]] const std::string& pendingInput() const { return pendingInput_; }
    [[nodiscard]] std::int64_t outputRevision() const { return outputRevision_; }
    [[nodiscard]] const TerminalNativeAgentContext& nativeAgentContext() const { return nativeAgentContext_; }
    [[nodiscard]] const TerminalAgentMonitor& agentMonitor() const { return agentMonitor_; }
    [[nodiscard]] const TerminalRuntimeCommandLedger& commandLedger() const { return commandLedger_; }
    [[nodiscard]] const TerminalReminderPolicy& reminderPolicy() const { return reminderPolicy_; }

private:
    struct Deferred {};
    RuntimeSession(Deferred, const Uuid& id, const TerminalRuntimeLaunch& launch, const std::string& nativeRoot,
                   TerminalSessionEventStore& events, TerminalAttentionStore& attention);
    void closeTerminal();
    void acceptChunk(std::string_view chunk);
    [[nodiscard]] bool pendingInKernel() const;
    void finishRunningCommand(TerminalCommandLifecycleState state);
    void publishCommand(const TerminalRuntimeCommandInfo& command);
    void recordCommandReminder(const TerminalRuntimeCommandInfo& command);
    void recordProcessExit(std::optional<int> status);
    void recordExit(std::optional<int> status, bool collected);
    void takeLease(const std::string& owner);
    [[nodiscard]] bool hasSemanticItem() const;

    Uuid id_;
    pid_t pid_ = -1;
    std::string directory_;
    int fd_ = -1;
    TerminalRuntimeOutputJournal journal_;
    std::optional<std::uint64_t> heldFrom_;
    Uuid controlEpoch_ = Uuid::random();
    std::optional<std::string> owner_;
    double leaseDeadline_ = 0;
    std::optional<Date> leaseExpiresAt_;
    std::int64_t columns_ = 80;
    std::int64_t rows_ = 24;
    std::optional<int> exitStatus_;
    std::string pendingInput_;
    std::uint64_t nextInputSequence_ = 1;
    std::uint64_t revision_ = 1;
    std::int64_t outputRevision_ = 0;
    TerminalNativeAgentContext nativeAgentContext_;
    TerminalAgentMonitor agentMonitor_;
    TerminalRuntimeCommandLedger commandLedger_;
    TerminalBellParser bellParser_;
    TerminalAttentionStore& attention_;
    TerminalReminderPolicy reminderPolicy_;
    TerminalSessionEventStore& events_;
    std::optional<PtySpawn> spawn_;
    double launchDeadline_ = 0;
    bool unreapedChild_ = false;
};

template <class Body>
auto RuntimeSession::updateAgent(Body&& body) -> decltype(body(std::declval<TerminalAgentMonitor&>()))
{
    const auto before = agentMonitor_.snapshot;
    auto publishChange = [&] {
        const auto after = agentMonitor_.snapshot;
        if (after != before)
            ++revision_;
        if (!TerminalAgentSnapshot::sameEvidence(before, after))
            events_.publish(id_, TerminalSessionEventKind::agentChanged, Date::now(), {.agent = after});
    };
    if constexpr (std::is_void_v<decltype(body(agentMonitor_))>) {
        body(agentMonitor_);
        publishChange();
    } else {
        auto result = body(agentMonitor_);
        publishChange();
        return result;
    }
}

using RuntimeSessionMap = std::unordered_map<Uuid, std::unique_ptr<RuntimeSession>>;

} // namespace corvane
