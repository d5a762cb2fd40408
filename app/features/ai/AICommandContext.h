#pragma once

#include "app/model/session/TerminalExecutionContext.h"
#include "app/model/ssh/SSHConnectionProfile.h"
#include "common/Uuid.h"

#include <optional>
#include <string>

namespace corvane {

class TerminalSession;

// Where a command typed into the assistant's tab would run, frozen when the assistant opens.
struct AICommandContext {
    Uuid tabID{};
    TerminalExecutionTargetKind targetKind = TerminalExecutionTargetKind::local;
    std::string targetName{};
    std::optional<std::string> workingDirectory{};
    std::optional<std::string> user{};
    std::optional<std::string> host{};
    std::optional<std::string> shell{};
    TerminalEnvironmentKind environment = TerminalEnvironmentKind::local;

    // The tab's current execution context and environment class.
    [[nodiscard]] static AICommandContext make(const TerminalSession& tab);
    [[nodiscard]] static AICommandContext make(const Uuid& tabID, const TerminalExecutionContext& context,
                                               TerminalEnvironmentKind environment);

    // Seven key=value lines for the request. Values reported by a remote shell may hold
    // control characters; each becomes U+FFFD so they cannot shape the prompt's lines.
    [[nodiscard]] std::string promptText() const;
    // The one-line summary for the views.
    [[nodiscard]] std::string summary() const;

    bool operator==(const AICommandContext&) const = default;
};

} // namespace corvane
