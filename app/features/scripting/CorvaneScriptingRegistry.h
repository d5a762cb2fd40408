#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/ssh/SSHConnectionProfile.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// How scripts reach the main window: its workspace, the application's preferences and the
// window's saved SSH hosts. The references are weak and process-wide; the window that was
// shown last is the one scripts see. Main thread only.
namespace CorvaneScriptingRegistry {

using SSHProfiles = std::function<std::vector<SSHConnectionProfile>()>;

void configure(std::weak_ptr<TerminalWorkspace> workspace, std::weak_ptr<TerminalPreferences> preferences,
               SSHProfiles sshProfiles);
[[nodiscard]] std::shared_ptr<TerminalWorkspace> workspace();
[[nodiscard]] std::shared_ptr<TerminalPreferences> preferences();
// The saved hosts in their stored order; none without a store.
[[nodiscard]] std::vector<SSHConnectionProfile> sshProfiles();

} // namespace CorvaneScriptingRegistry

// The record a finished `execute` hands back.
struct CorvaneExecuteResult {
    bool succeeded = false;
    std::int64_t exitCode = -1;
    std::string commandOutput{};
    double durationSeconds = -1;
    bool operator==(const CorvaneExecuteResult&) const = default;
};

namespace CorvaneScriptingPolicy {

// Scripts may type into tabs only while the registered preferences allow it; without
// preferences they may not.
[[nodiscard]] bool inputAllowed();
// The wait of `execute` in seconds: 120 when absent, 1 below 2, at most 3600.
[[nodiscard]] double executeTimeout(std::optional<std::int64_t> seconds);
// The block's exit status, its output tail without NUL characters and trimmed, its duration.
[[nodiscard]] CorvaneExecuteResult executeResult(std::optional<std::int32_t> exitCode, const std::string& outputTail,
                                                 std::optional<std::int64_t> durationMilliseconds);

} // namespace CorvaneScriptingPolicy

} // namespace corvane
