#pragma once

#include "app/model/ssh/SSHConnectionProfile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Where the user reaches a forward from this machine: a web address for a local forward, a
// SOCKS5 proxy for a dynamic one.
struct SSHPortForwardAccessEntry {
    SSHPortForwardKind kind = SSHPortForwardKind::local;
    std::string urlString{};

    // "<kind>|<address>"
    [[nodiscard]] std::string id() const;
    // Localized: "ssh.port_forward.access.local" / ".dynamic" with the address; empty for remote.
    [[nodiscard]] std::string label() const;
    [[nodiscard]] bool canOpenInBrowser() const { return kind == SSHPortForwardKind::local; }
    bool operator==(const SSHPortForwardAccessEntry&) const = default;
};

// Texts of one forward, always of its normalized form.
[[nodiscard]] std::string bindEndpointText(const SSHPortForward& forward);
[[nodiscard]] std::optional<std::string> destinationEndpointText(const SSHPortForward& forward);
[[nodiscard]] std::string accessHost(const SSHPortForward& forward);
[[nodiscard]] std::optional<std::string> accessURLString(const SSHPortForward& forward);
[[nodiscard]] std::string summaryText(const SSHPortForward& forward);
[[nodiscard]] std::string previewDestinationText(const SSHPortForward& forward);
[[nodiscard]] std::string previewAccessText(const SSHPortForward& forward);
// The editor's one-line form, read back by SSHPortForward::fromEditorLine.
[[nodiscard]] std::string editorLine(const SSHPortForward& forward);

// The profile's usable forwards, normalized, in stored order.
[[nodiscard]] std::vector<SSHPortForward> effectivePortForwards(const SSHConnectionProfile& profile);
[[nodiscard]] std::vector<std::string> portForwardSummaries(const SSHConnectionProfile& profile);
[[nodiscard]] std::string portForwardSummaryText(const SSHConnectionProfile& profile);
// One entry per distinct address, the first forward deciding its kind.
[[nodiscard]] std::vector<SSHPortForwardAccessEntry> portForwardAccessEntries(const SSHConnectionProfile& profile);
[[nodiscard]] std::vector<std::string> portForwardAccessLines(const SSHConnectionProfile& profile);
// Summaries, then a heading and the access lines; what the host row copies.
[[nodiscard]] std::string portForwardCopyText(const SSHConnectionProfile& profile);

// Every text the host list's search looks in.
[[nodiscard]] std::vector<std::string> searchTerms(const SSHConnectionProfile& profile);
// The tag (ignoring case) must be among the profile's; every word of the search text must be in
// one of the terms.
[[nodiscard]] bool matches(const SSHConnectionProfile& profile, std::string_view searchText,
                           const std::optional<std::string>& tag);
// A search text and tag read once, for testing many profiles as `matches` does.
struct SSHProfileSearchQuery {
    SSHProfileSearchQuery(std::string_view searchText, const std::optional<std::string>& tag);
    [[nodiscard]] bool matches(const SSHConnectionProfile& profile) const;

    std::vector<std::string> tokens{};
    std::optional<std::string> loweredTag{};
};
[[nodiscard]] std::string groupTitle(const SSHConnectionProfile& profile);
// "ssh.recent.summary" with the short date and time and the open count; none when never opened.
[[nodiscard]] std::optional<std::string> recentSummary(const SSHConnectionProfile& profile);
// Keep-alive, reuse, reconnect and, with forwards, forward-failure lines.
[[nodiscard]] std::vector<std::string> capabilityLines(const SSHConnectionProfile& profile);
[[nodiscard]] std::string capabilitySummary(const SSHConnectionProfile& profile);

} // namespace corvane
