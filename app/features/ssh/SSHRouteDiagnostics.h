#pragma once

#include "app/features/ssh/SSHConnectionIssue.h"
#include "app/model/ssh/SSHConnectionProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Which hop of a route something concerns: a jump host by its position from 1, the target, or
// none that could be told.
struct SSHRouteDiagnosticStepKind {
    enum class Case { jump, target, unknown };
    Case kind = Case::unknown;
    int index = 0; // for `jump`

    [[nodiscard]] static SSHRouteDiagnosticStepKind jump(int index) { return {Case::jump, index}; }
    [[nodiscard]] static SSHRouteDiagnosticStepKind target() { return {Case::target, 0}; }
    [[nodiscard]] static SSHRouteDiagnosticStepKind unknown() { return {Case::unknown, 0}; }
    bool operator==(const SSHRouteDiagnosticStepKind&) const = default;
};

// Where a failed connection broke.
struct SSHRouteDiagnosticContext {
    SSHRouteDiagnosticStepKind kind{};
    std::string displayName{};
    std::optional<std::string> host{};
    std::optional<std::int64_t> port{};
    std::optional<std::string> evidence{};
    std::string routeSummary{};

    bool operator==(const SSHRouteDiagnosticContext&) const = default;
    [[nodiscard]] std::string message() const;
};

struct SSHRouteProbeCommand {
    std::string title{};
    std::string command{};
    bool operator==(const SSHRouteProbeCommand&) const = default;
};

struct SSHRouteProbeGuide {
    std::vector<SSHRouteProbeCommand> commands{};
    bool operator==(const SSHRouteProbeGuide&) const = default;
    // A title line, then one numbered line per command; empty without commands.
    [[nodiscard]] std::string text() const;
};

enum class SSHRouteDiagnosticProbeKind { dnsLookup, tcpPort, generatedConfig, verboseRoute };

template <>
struct EnumTable<SSHRouteDiagnosticProbeKind> {
    using E = SSHRouteDiagnosticProbeKind;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::dnsLookup, "dnsLookup"},
        {E::tcpPort, "tcpPort"},
        {E::generatedConfig, "generatedConfig"},
        {E::verboseRoute, "verboseRoute"},
    }};
};

struct SSHRouteDiagnosticPlanStep {
    SSHRouteDiagnosticProbeKind kind = SSHRouteDiagnosticProbeKind::dnsLookup;
    std::string title{};
    std::string command{};
    std::optional<SSHRouteDiagnosticStepKind> routeStepKind{};
    std::optional<std::string> host{};
    std::optional<std::int64_t> port{};
    std::optional<std::string> alias{};
    bool includeInFailureGuide = true;
    bool operator==(const SSHRouteDiagnosticPlanStep&) const = default;
};

struct SSHRouteDiagnosticPlan {
    std::string routeSummary{};
    std::vector<SSHRouteDiagnosticPlanStep> steps{};
    bool operator==(const SSHRouteDiagnosticPlan&) const = default;
    [[nodiscard]] SSHRouteProbeGuide failureGuide() const;
};

// Probe commands for the user's shell, composed as text and never run here. Hosts, paths and
// aliases are single-quoted.
namespace SSHRouteProbeGuideBuilder {
// None for a profile without a host. A changed host key gets no verbose logins.
[[nodiscard]] std::optional<SSHRouteDiagnosticPlan> plan(const SSHConnectionProfile& profile,
                                                         SSHConnectionIssueKind issueKind);
[[nodiscard]] std::optional<SSHRouteProbeGuide> failureGuide(const SSHConnectionProfile& profile,
                                                             SSHConnectionIssueKind issueKind);
// The plan's first steps for `hop`; what the configuration preview offers.
[[nodiscard]] SSHRouteDiagnosticPlanStep dnsStep(SSHRouteDiagnosticStepKind kind, const std::string& host,
                                                 const std::string& alias);
[[nodiscard]] SSHRouteDiagnosticPlanStep portStep(SSHRouteDiagnosticStepKind kind, const std::string& host,
                                                  std::int64_t port, const std::string& alias);
[[nodiscard]] SSHRouteDiagnosticPlanStep configStep(const SSHConnectionProfile& normalizedProfile);
[[nodiscard]] SSHRouteDiagnosticPlanStep verboseStep(SSHRouteDiagnosticStepKind kind, const std::string& displayName,
                                                     const std::string& host, std::int64_t port,
                                                     const std::string& alias, const std::string& configPath);
} // namespace SSHRouteProbeGuideBuilder

namespace SSHRouteDiagnosticAnalyzer {
// Which hop the client's output shows failing; none for a profile without a host.
[[nodiscard]] std::optional<SSHRouteDiagnosticContext> analyze(const SSHConnectionProfile& profile,
                                                               std::string_view output);
struct FailureLocation {
    std::optional<std::string> host{};
    std::optional<std::int64_t> port{};
    std::optional<std::string> line{};
};
[[nodiscard]] FailureLocation failureLocation(std::string_view output);
[[nodiscard]] std::optional<std::string> lastNonEmptyLine(std::string_view output);
} // namespace SSHRouteDiagnosticAnalyzer

} // namespace corvane
