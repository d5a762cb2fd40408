#pragma once

#include "runtime-core/agents/TerminalAgentSnapshot.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/commands/TerminalCommandLifecycleState.h"

#include <optional>
#include <string_view>

namespace corvane {

// Which happenings in a session deserve a reminder.
struct TerminalReminderPolicy {
    bool bells = true;
    bool commandFailures = true;
    bool longCommandCompletion = true;
    bool processExits = false;
    double longCommandSeconds = 30;
    double failureMinimumSeconds = 5;

    // Both durations finite and not negative.
    [[nodiscard]] bool isValid() const;
    [[nodiscard]] bool allowsBell(const std::optional<TerminalAgentSnapshot>& agent, bool hasSemanticItem) const;
    [[nodiscard]] bool allowsCommand(TerminalCommandLifecycleState state, double duration, bool isLowInformation,
                                     bool hasErrorSignal) const;
    // One of a fixed set of trivial shell commands (cd, pwd, true, ...).
    [[nodiscard]] static bool isLowInformationCommand(std::string_view commandLine);

    bool operator==(const TerminalReminderPolicy&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalReminderPolicy fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
