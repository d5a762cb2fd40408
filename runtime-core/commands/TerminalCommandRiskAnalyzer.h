#pragma once

#include "runtime-core/codec/JsonCodec.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class TerminalCommandRiskLevel { readOnly, mutating, dangerous, unknown };

enum class TerminalCommandRiskReason {
    readOnlyInspection,
    unknownEffects,
    multiCommandSequence,
    privilegeEscalation,
    fileMutation,
    fileDeletion,
    gitStateChange,
    gitDestructiveReset,
    packageInstall,
    networkOperation,
    pipedRemoteScript,
    serviceOrContainerChange,
    kubernetesMutation,
    databaseDestructiveOperation,
    infrastructureDestructiveOperation,
    diskDestructiveOperation,
    dockerDestructiveCleanup,
};

template <>
struct EnumTable<TerminalCommandRiskLevel> {
    static constexpr std::array<std::pair<TerminalCommandRiskLevel, std::string_view>, 4> entries{{
        {TerminalCommandRiskLevel::readOnly, "read_only"},
        {TerminalCommandRiskLevel::mutating, "mutating"},
        {TerminalCommandRiskLevel::dangerous, "dangerous"},
        {TerminalCommandRiskLevel::unknown, "unknown"},
    }};
};

template <>
struct EnumTable<TerminalCommandRiskReason> {
    using R = TerminalCommandRiskReason;
    static constexpr std::array<std::pair<R, std::string_view>, 17> entries{{
        {R::readOnlyInspection, "read_only_inspection"},
        {R::unknownEffects, "unknown_effects"},
        {R::multiCommandSequence, "multi_command_sequence"},
        {R::privilegeEscalation, "privilege_escalation"},
        {R::fileMutation, "file_mutation"},
        {R::fileDeletion, "file_deletion"},
        {R::gitStateChange, "git_state_change"},
        {R::gitDestructiveReset, "git_destructive_reset"},
        {R::packageInstall, "package_install"},
        {R::networkOperation, "network_operation"},
        {R::pipedRemoteScript, "piped_remote_script"},
        {R::serviceOrContainerChange, "service_or_container_change"},
        {R::kubernetesMutation, "kubernetes_mutation"},
        {R::databaseDestructiveOperation, "database_destructive_operation"},
        {R::infrastructureDestructiveOperation, "infrastructure_destructive_operation"},
        {R::diskDestructiveOperation, "disk_destructive_operation"},
        {R::dockerDestructiveCleanup, "docker_destructive_cleanup"},
    }};
};

// A command line's risk: its level and the reasons in the order the rules found them.
struct TerminalCommandRiskProfile {
    TerminalCommandRiskLevel level = TerminalCommandRiskLevel::unknown;
    std::vector<TerminalCommandRiskReason> reasons{};

    bool operator==(const TerminalCommandRiskProfile&) const = default;
    // The raw texts of the reasons, in order.
    [[nodiscard]] std::vector<std::string> reasonTexts() const;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    // Both keys required; an unknown raw text fails the whole profile.
    [[nodiscard]] static TerminalCommandRiskProfile fromJson(const Json& json, const JsonCoding& coding = {});
};

// Sorts a command line into a risk level by fixed text rules on its normalized form. Runs
// nothing and parses no shell grammar; pure, so any thread may call it.
namespace TerminalCommandRiskAnalyzer {

[[nodiscard]] TerminalCommandRiskProfile analyze(std::string_view command);
// Lower-cased, every white-space run one blank, trimmed.
[[nodiscard]] std::string normalizedCommand(std::string_view command);

// The destructive tests shared with the dangerous-command rules, on a normalized line.
[[nodiscard]] bool isRecursiveRootOrSudoDelete(std::string_view normalized);
[[nodiscard]] bool isDatabaseDestructive(std::string_view normalized);
[[nodiscard]] bool isKubernetesDestructive(std::string_view normalized);
[[nodiscard]] bool isTerraformDestroy(std::string_view normalized);
[[nodiscard]] bool isDiskDestructive(std::string_view normalized);
[[nodiscard]] bool isDockerFullPrune(std::string_view normalized);
[[nodiscard]] bool isGitHardReset(std::string_view normalized);

} // namespace TerminalCommandRiskAnalyzer

} // namespace corvane
