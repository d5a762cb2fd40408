#pragma once

#include "runtime-core/agents/TerminalAgentSnapshot.h"
#include "runtime-core/codec/EnumTable.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The agents with a logo of their own.
enum class TerminalAgentBrand { codex, claude, fenmoor };

template <>
struct EnumTable<TerminalAgentBrand> {
    static constexpr std::array<std::pair<TerminalAgentBrand, std::string_view>, 3> entries{{
        {TerminalAgentBrand::codex, "codex"},
        {TerminalAgentBrand::claude, "claude"},
        {TerminalAgentBrand::fenmoor, "fenmoor"},
    }};
};

// The kind of front end a brand mark stands for.
enum class TerminalAgentSurface { cli, desktop };

namespace TerminalAgentBrands {

// From an agent identifier in any letter case and with blanks around it ("Claude Code",
// "codex cli"); none for an identifier of no known agent.
[[nodiscard]] std::optional<TerminalAgentBrand> fromIdentifier(std::string_view identifier);
[[nodiscard]] std::string_view imageAssetName(TerminalAgentBrand brand);
[[nodiscard]] std::string displayName(TerminalAgentBrand brand);
// Drawn as a template in the foreground colour rather than in its own colours.
[[nodiscard]] bool rendersAsTemplate(TerminalAgentBrand brand);
[[nodiscard]] std::string surfaceTitle(TerminalAgentSurface surface);

} // namespace TerminalAgentBrands

// How a badge's activity dot looks: a symbol, its point size and its colour's name
// ("secondary", "blue", "orange").
struct TerminalAgentActivityDot {
    std::string_view symbol;
    double fontSize;
    std::string_view colour;
    bool operator==(const TerminalAgentActivityDot&) const = default;
};

namespace TerminalAgentStatusText {

// "<agent>: <activity>", localized.
[[nodiscard]] std::string label(const TerminalAgentSnapshot& snapshot);
// The label with the evidence: source, confidence and reason.
[[nodiscard]] std::string detail(const TerminalAgentSnapshot& snapshot);
// The badge's tooltip and accessibility label.
[[nodiscard]] std::string identityDetail(const TerminalAgentSnapshot& snapshot);
// "agent-state-" and the run's instance id.
[[nodiscard]] std::string accessibilityIdentifier(const TerminalAgentSnapshot& snapshot);
[[nodiscard]] TerminalAgentActivityDot activityDot(TerminalAgentActivity activity);

} // namespace TerminalAgentStatusText

} // namespace corvane
