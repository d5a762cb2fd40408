#include "app/features/agents/TerminalAgentBrand.h"

#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane {

namespace TerminalAgentBrands {

std::optional<TerminalAgentBrand> fromIdentifier(std::string_view identifier)
{
    static constexpr std::array<std::pair<std::string_view, TerminalAgentBrand>, 8> aliases{{
        {"codex", TerminalAgentBrand::codex},
        {"codex cli", TerminalAgentBrand::codex},
        {"claude", TerminalAgentBrand::claude},
        {"claude code", TerminalAgentBrand::claude},
        {"claude-code", TerminalAgentBrand::claude},
        {"fenmoor", TerminalAgentBrand::fenmoor},
        {"fenmoor-cli", TerminalAgentBrand::fenmoor},
        {"fenmoor cli", TerminalAgentBrand::fenmoor},
    }};
    const auto normalized = std::string(text::trimmed(text::lowercased(text::repairedUtf8(identifier))));
    for (const auto& [alias, brand] : aliases)
        if (normalized == alias)
            return brand;
    return std::nullopt;
}

std::string_view imageAssetName(TerminalAgentBrand brand)
{
    switch (brand) {
    case TerminalAgentBrand::codex: return "AgentBrandCodex";
    case TerminalAgentBrand::claude: return "AgentBrandClaude";
    case TerminalAgentBrand::fenmoor: return "AboutAppFenmoorIcon";
    }
    return "";
}

std::string displayName(TerminalAgentBrand brand) { return L10n::string("agent.kind." + std::string(toString(brand))); }

bool rendersAsTemplate(TerminalAgentBrand brand) { return brand == TerminalAgentBrand::codex; }

std::string surfaceTitle(TerminalAgentSurface surface)
{
    return L10n::string(surface == TerminalAgentSurface::cli ? "agent.surface.cli" : "agent.surface.desktop");
}

} // namespace TerminalAgentBrands

namespace TerminalAgentStatusText {

namespace {

template <class E>
std::string localizedCase(std::string_view prefix, E value)
{
    return L10n::string(std::string(prefix) + std::string(toString(value)));
}

} // namespace

std::string label(const TerminalAgentSnapshot& snapshot)
{
    return L10n::format("agent.status.label", {localizedCase("agent.kind.", snapshot.kind),
                                               localizedCase("agent.activity.", snapshot.activity)});
}

std::string detail(const TerminalAgentSnapshot& snapshot)
{
    return L10n::format("agent.status.detail", {label(snapshot), localizedCase("agent.source.", snapshot.source),
                                                localizedCase("agent.confidence.", snapshot.confidence),
                                                localizedCase("agent.reason.", snapshot.reason)});
}

std::string identityDetail(const TerminalAgentSnapshot& snapshot)
{
    return L10n::format("agent.identity.detail",
                        {TerminalAgentBrands::surfaceTitle(TerminalAgentSurface::cli), detail(snapshot)});
}

std::string accessibilityIdentifier(const TerminalAgentSnapshot& snapshot)
{
    return "agent-state-" + snapshot.instanceID.toString();
}

TerminalAgentActivityDot activityDot(TerminalAgentActivity activity)
{
    switch (activity) {
    case TerminalAgentActivity::unknown: return {"questionmark", 5, "secondary"};
    case TerminalAgentActivity::working: return {"circle.fill", 5, "blue"};
    case TerminalAgentActivity::idle: return {"circle", 5, "secondary"};
    case TerminalAgentActivity::blocked: return {"exclamationmark", 5, "orange"};
    case TerminalAgentActivity::exited: return {"stop.fill", 4, "secondary"};
    }
    return {"questionmark", 5, "secondary"};
}

} // namespace TerminalAgentStatusText

} // namespace corvane
