/*
 * Declares the findings of a check on an SSH profile and the functions that produce and word them.
 * `healthSummary` gathers both lists, preflight issues and security warnings, in one value that
 * can be compared and turned into text. The two analyzer namespaces hold the single steps, and the
 * free functions after them take a whole profile.
 */
#pragma once

#include "app/model/ssh/SSHConnectionProfile.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class SSHProfileSecurityWarningKind { agentForwarding, hostKeyCheckingDisabled, knownHostsDisabled };

// `entries` gives each enumerator its raw text, which becomes part of the localization keys. A new
// enumerator needs a row, a larger array size and its own localized title and summary.
template <>
struct EnumTable<SSHProfileSecurityWarningKind> {
    using E = SSHProfileSecurityWarningKind;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::agentForwarding, "agentForwarding"},
        {E::hostKeyCheckingDisabled, "hostKeyCheckingDisabled"},
        {E::knownHostsDisabled, "knownHostsDisabled"},
    }};
};

// Identity problems come in pairs, one kind for the profile's own files and one for those of a
// jump host, so the texts can tell them apart.
enum class SSHProfilePreflightIssueKind {
    duplicatePortForwardListener,
    identityFileUnavailable,
    jumpIdentityFileUnavailable,
    identityFilePermissionsTooOpen,
    jumpIdentityFilePermissionsTooOpen,
};

template <>
struct EnumTable<SSHProfilePreflightIssueKind> {
    using E = SSHProfilePreflightIssueKind;
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{{
        {E::duplicatePortForwardListener, "duplicatePortForwardListener"},
        {E::identityFileUnavailable, "identityFileUnavailable"},
        {E::jumpIdentityFileUnavailable, "jumpIdentityFileUnavailable"},
        {E::identityFilePermissionsTooOpen, "identityFilePermissionsTooOpen"},
        {E::jumpIdentityFilePermissionsTooOpen, "jumpIdentityFilePermissionsTooOpen"},
    }};
};

// Localized: "ssh.security_warning.<raw>.title" / ".summary".
[[nodiscard]] std::string title(SSHProfileSecurityWarningKind kind);
[[nodiscard]] std::string summary(SSHProfileSecurityWarningKind kind);
// Localized: "ssh.preflight_issue.<raw>.title", and ".summary" with the detail.
[[nodiscard]] std::string title(SSHProfilePreflightIssueKind kind);
[[nodiscard]] std::string summary(SSHProfilePreflightIssueKind kind, std::string_view detail);

struct SSHProfilePreflightIssue {
    SSHProfilePreflightIssueKind kind = SSHProfilePreflightIssueKind::duplicatePortForwardListener;
    // The listener key for a duplicate, otherwise the file path, with the jump host's label in
    // front and a chmod hint after it where they apply.
    std::string detail{};
    // Built from kind and detail alone, so the same finding has the same id each time it turns up.
    [[nodiscard]] std::string id() const { return std::string(toString(kind)) + "-" + detail; }
    bool operator==(const SSHProfilePreflightIssue&) const = default;
};

struct SSHProfileHealthSummary {
    // `healthSummary` fills this field and the next by position, so their order matters.
    std::vector<SSHProfilePreflightIssue> preflightIssues{};
    std::vector<SSHProfileSecurityWarningKind> securityWarnings{};

    [[nodiscard]] std::size_t preflightIssueCount() const { return preflightIssues.size(); }
    [[nodiscard]] std::size_t securityWarningCount() const { return securityWarnings.size(); }
    [[nodiscard]] bool hasFindings() const { return !preflightIssues.empty() || !securityWarnings.empty(); }
    // A headline, then up to three issue lines and up to three warning lines.
    [[nodiscard]] std::string summaryText() const;
    bool operator==(const SSHProfileHealthSummary&) const = default;
};

// Risky options among the profile's own extra option lines.
namespace SSHProfileSecurityAnalyzer {
[[nodiscard]] std::vector<SSHProfileSecurityWarningKind> warnings(const std::vector<std::string>& options);
} // namespace SSHProfileSecurityAnalyzer

// Checks that need no connection: listeners opened twice, identity files missing or readable by
// others. Only looks at files; never writes.
namespace SSHProfilePreflightAnalyzer {
[[nodiscard]] std::vector<SSHProfilePreflightIssue> issues(const SSHConnectionProfile& profile);
// Forwards with equal keys count as duplicates in `issues`.
[[nodiscard]] std::string listenerKey(const SSHPortForward& forward);
// False can also mean that the file could not be examined.
[[nodiscard]] bool permissionsTooOpen(std::string_view path);
} // namespace SSHProfilePreflightAnalyzer

[[nodiscard]] std::vector<SSHProfileSecurityWarningKind> securityWarnings(const SSHConnectionProfile& profile);
[[nodiscard]] std::vector<SSHProfilePreflightIssue> preflightIssues(const SSHConnectionProfile& profile);
[[nodiscard]] SSHProfileHealthSummary healthSummary(const SSHConnectionProfile& profile);

} // namespace corvane
