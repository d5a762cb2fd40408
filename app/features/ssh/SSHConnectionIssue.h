#pragma once

#include "app/model/ssh/SSHConnectionProfile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A known connection problem read from what the OpenSSH client printed.
enum class SSHConnectionIssueKind {
    permissionDenied,
    hostKeyVerificationFailed,
    connectionTimedOut,
    connectionRefused,
    tooManyAuthenticationFailures,
    portForwardFailure,
};

template <>
struct EnumTable<SSHConnectionIssueKind> {
    using E = SSHConnectionIssueKind;
    static constexpr std::array<std::pair<E, std::string_view>, 6> entries{{
        {E::permissionDenied, "permissionDenied"},
        {E::hostKeyVerificationFailed, "hostKeyVerificationFailed"},
        {E::connectionTimedOut, "connectionTimedOut"},
        {E::connectionRefused, "connectionRefused"},
        {E::tooManyAuthenticationFailures, "tooManyAuthenticationFailures"},
        {E::portForwardFailure, "portForwardFailure"},
    }};
};

// Localized: "ssh.diagnostic.<raw>.title", ".summary", ".suggestion".
[[nodiscard]] std::string title(SSHConnectionIssueKind kind);
[[nodiscard]] std::string summary(SSHConnectionIssueKind kind);
[[nodiscard]] std::string suggestion(SSHConnectionIssueKind kind);

enum class SSHDisconnectReasonKind {
    cleanExit,
    authenticationOrSecurityStopped,
    remoteClosedConnection,
    networkInterrupted,
    unknownFailure,
};

template <>
struct EnumTable<SSHDisconnectReasonKind> {
    using E = SSHDisconnectReasonKind;
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{{
        {E::cleanExit, "cleanExit"},
        {E::authenticationOrSecurityStopped, "authenticationOrSecurityStopped"},
        {E::remoteClosedConnection, "remoteClosedConnection"},
        {E::networkInterrupted, "networkInterrupted"},
        {E::unknownFailure, "unknownFailure"},
    }};
};

// Localized: "ssh.disconnect_reason.<raw>".
[[nodiscard]] std::string title(SSHDisconnectReasonKind reason);
// Only a network interruption or an unknown failure may reconnect by itself.
[[nodiscard]] bool allowsAutomaticReconnect(SSHDisconnectReasonKind reason);

// Whether to connect again, and after how long.
struct SSHAutomaticReconnectDecision {
    enum class Kind { reconnect, suppress, exhausted };
    Kind kind = Kind::suppress;
    int delaySeconds = 0; // for `reconnect` only

    [[nodiscard]] static SSHAutomaticReconnectDecision reconnect(int delay) { return {Kind::reconnect, delay}; }
    [[nodiscard]] static SSHAutomaticReconnectDecision suppress() { return {Kind::suppress, 0}; }
    [[nodiscard]] static SSHAutomaticReconnectDecision exhausted() { return {Kind::exhausted, 0}; }
    bool operator==(const SSHAutomaticReconnectDecision&) const = default;
};

// How to drop a changed host key from known_hosts.
struct SSHConnectionHostKeyRepairGuide {
    std::string knownHostsTarget{};
    std::string removalCommand{};
    std::optional<std::string> offendingLocation{};

    bool operator==(const SSHConnectionHostKeyRepairGuide&) const = default;

    // None when the profile has no host. The "-f" file is taken from the client's "Offending
    // ... key in <path>:<line>" line only when that path names a known-hosts file: a file
    // called known_hosts* or one the profile's own options name.
    [[nodiscard]] static std::optional<SSHConnectionHostKeyRepairGuide> make(const SSHConnectionProfile& profile,
                                                                             std::string_view output);
    [[nodiscard]] std::string guidanceText() const;
};

// Whether the text holds one of the phrases (tested in order, case-sensitive).
[[nodiscard]] bool containsAnyPhrase(std::string_view text, const std::vector<std::string_view>& phrases);

namespace SSHConnectionIssueClassifier {
// The first known problem, by a fixed phrase order, in the lower-cased output.
[[nodiscard]] std::optional<SSHConnectionIssueKind> classify(std::string_view output);
} // namespace SSHConnectionIssueClassifier

namespace SSHConnectionIssueRepairGuide {
// Repair text for a changed host key; none for every other kind.
[[nodiscard]] std::optional<std::string> guidance(SSHConnectionIssueKind kind, const SSHConnectionProfile& profile,
                                                  std::string_view output);
} // namespace SSHConnectionIssueRepairGuide

// What a client that logged in through a shared master (ControlMaster) found of that master once
// its session ended. Such a client ends every session with "Shared connection to HOST closed.",
// whatever ended it; why the master's own connection ended it never learns.
enum class SSHSharedMasterState {
    notAsked, // no shared connection, or not looked at
    running,  // the master is up: the remote host ended this session alone
    gone,     // the master ended with the session: its connection is lost, the cause unknown
};

namespace SSHDisconnectReasonClassifier {
// `shared` is read only when the output ends through a shared connection.
[[nodiscard]] SSHDisconnectReasonKind classify(std::optional<SSHConnectionIssueKind> issue,
                                               std::optional<std::int32_t> exitStatus, std::string_view output,
                                               SSHSharedMasterState shared = SSHSharedMasterState::notAsked);
// Whether the client's output ends with its words for a session over a shared connection ending.
[[nodiscard]] bool endedThroughSharedConnection(std::string_view output);
} // namespace SSHDisconnectReasonClassifier

namespace SSHReconnectPolicy {
[[nodiscard]] SSHAutomaticReconnectDecision decision(const SSHConnectionProfile& profile,
                                                     std::optional<SSHConnectionIssueKind> issue,
                                                     std::optional<std::int32_t> exitStatus, int attemptsMade,
                                                     std::optional<SSHDisconnectReasonKind> reason);
} // namespace SSHReconnectPolicy

// What of an SSH tab's output is read for diagnostics: everything the client printed before
// the remote session started (connection and authentication), and the last lines at its exit.
// What the remote programs print in between never counts, so a remote "Permission denied"
// cannot stop a reconnect and a remote line cannot pose as the client's.
class SSHConnectionOutputLog {
public:
    static constexpr std::size_t keptCharacters = 8000;
    static constexpr std::size_t exitTailLines = 3;

    void append(std::string_view chunk);
    // The remote session is up: later output is the session's own.
    void markSessionStarted();
    [[nodiscard]] bool sessionStarted() const { return started_; }
    // While connecting: all that is kept. Once started: the connection text only.
    [[nodiscard]] std::string classificationText() const;
    // At the client's exit: the connection text and the last lines of the output.
    [[nodiscard]] std::string exitClassificationText() const;

private:
    std::string connecting_;
    std::string session_;
    bool started_ = false;
};

} // namespace corvane
