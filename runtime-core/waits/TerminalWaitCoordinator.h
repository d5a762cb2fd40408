#pragma once

#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/events/TerminalSessionEventStore.h"
#include "runtime-core/waits/TerminalWaitError.h"
#include "runtime-core/waits/TerminalWaitResult.h"
#include "runtime-core/waits/TerminalWaitSpec.h"
#include "runtime-core/waits/TerminalWaitTargetSnapshot.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Runs bounded waits of clients on session events. Deadlines and the ages of remembered
// cancellations are measured on the monotonic clock (seconds); results carry log cursors.
// One thread only; the owner drains results and delivers them.
class TerminalWaitCoordinator {
public:
    using TargetSnapshot = std::function<std::optional<TerminalWaitTargetSnapshot>(const Uuid& tabID)>;
    using AttentionItems = std::function<std::vector<TerminalAttentionItem>()>;
    using MonitoringEnabled = std::function<bool()>;
    using Clock = std::function<double()>;

    static constexpr std::size_t maximumWaiters = 128;
    static constexpr std::size_t maximumPerOwner = 16;
    static constexpr double maximumTimeout = 60;
    static constexpr double rememberSeconds = 60;
    static constexpr std::size_t maximumRemembered = 128;
    static constexpr std::int64_t eventReadLimit = 1024;

    struct Pending {
        std::string id;
        std::string owner;
        TerminalWaitSpec spec;
        double deadline;                  // monotonic seconds
        std::uint64_t scannedThrough = 0; // events up to here were already looked at
    };

    TerminalWaitCoordinator(std::shared_ptr<TerminalSessionEventStore> events, TargetSnapshot target,
                            AttentionItems attention, MonitoringEnabled monitoringEnabled,
                            Clock clock = monotonicSeconds);
    ~TerminalWaitCoordinator();
    TerminalWaitCoordinator(const TerminalWaitCoordinator&) = delete;
    TerminalWaitCoordinator& operator=(const TerminalWaitCoordinator&) = delete;

    // Throws Failure<TerminalWaitError>; a refused wait changes nothing.
    void begin(const std::string& id, const std::string& owner, const TerminalWaitSpec& spec);
    void begin(const std::string& id, const std::string& owner, const TerminalWaitSpec& spec, double now);
    // True when a pending wait of this owner was cancelled.
    bool cancel(const std::string& id, const std::string& owner);
    void cancelAll(const std::string& owner);
    void disableAgentWaits();
    void shutdown();
    void expire() { expire(clock_()); }
    void expire(double now);
    [[nodiscard]] std::vector<TerminalWaitResult> drainCompletions();

    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }
    [[nodiscard]] const std::vector<TerminalWaitResult>& completions() const { return completions_; }

private:
    struct PassCache; // owner answers, valid for one pass over the waits

    void observe(const TerminalSessionEvent& event);
    [[nodiscard]] std::optional<TerminalWaitResult> evaluate(Pending& wait, PassCache& cache);
    [[nodiscard]] TerminalWaitResult result(const std::string& id, TerminalWaitOutcome outcome) const;
    void validate(const std::string& id, const std::string& owner, const TerminalWaitSpec& spec) const;
    void endAll(const std::function<bool(const Pending&)>& which, TerminalWaitOutcome outcome);

    std::shared_ptr<TerminalSessionEventStore> events_;
    TargetSnapshot targetSnapshot_;
    AttentionItems attentionItems_;
    MonitoringEnabled monitoringEnabled_;
    Clock clock_;
    std::optional<Uuid> observation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::map<std::string, Pending> pending_;
    std::map<std::string, std::pair<std::string, double>> earlyCancellations_;
    std::map<std::string, double> closedOwners_;
    std::vector<TerminalWaitResult> completions_;
    std::vector<std::map<std::string, Pending>::iterator> walk_;
};

} // namespace corvane
