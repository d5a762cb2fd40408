#pragma once

#include "app/model/ssh/SSHConnectionProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The texts and switches of the SSH profile editor, and the profile they describe. Nothing is
// parsed while the user types; `makeProfile` reads the texts. The favourite mark and the
// connection history have no control: they are carried over from the profile being edited.
struct SSHProfileEditorForm {
    Uuid id{};
    std::string name{};
    std::string groupName{};
    std::string tagsText{};
    std::string host{};
    std::string user{};
    std::string portText{};
    std::string identityText{};
    std::string jumpText{};
    std::string portForwardText{};
    std::string optionText{};
    std::string startupText{};
    bool keepAliveEnabled = true;
    std::string keepAliveIntervalText{};
    std::string keepAliveCountText{};
    bool connectionReuseEnabled = true;
    std::string connectionReusePersistText{};
    bool automaticReconnectEnabled = true;
    std::string automaticReconnectAttemptsText{};
    std::string automaticReconnectDelayText{};
    bool remoteShellIntegrationEnabled = true;
    TerminalEnvironmentKind environment = TerminalEnvironmentKind::development;
    SSHSafetyConfirmationPolicy safetyPolicy = SSHSafetyConfirmationPolicy::inherit;
    bool isFavorite = false;
    std::optional<Date> lastConnectedAt{};
    std::int64_t connectionOpenCount = 0;

    // The form of the profile's normalised form.
    [[nodiscard]] static SSHProfileEditorForm from(const SSHConnectionProfile& profile);
    // The profile the texts describe; not normalised (the store does that when it saves).
    [[nodiscard]] SSHConnectionProfile makeProfile() const;
    // Save needs a host.
    [[nodiscard]] bool canSave() const;
    // For a number field of a switched-on option whose integer lies outside what the profile
    // keeps: the field's label, the value it is saved as and the range, localized. `member` is
    // one of the five number texts of keep-alive, reuse and reconnect.
    [[nodiscard]] std::optional<std::string> limitNote(std::string SSHProfileEditorForm::*member) const;
    // Production with the inherited policy asks for confirmation.
    void environmentChanged();

    // "name|user@host:port|id1,id2"; an IPv6 host is bracketed.
    [[nodiscard]] static std::string jumpLine(const SSHJumpHost& jump);
    [[nodiscard]] static std::optional<SSHJumpHost> parseJumpHostLine(std::string_view line);
    [[nodiscard]] static std::vector<SSHJumpHost> parseJumpHosts(std::string_view text);
    struct Destination {
        std::string user{};
        std::string host{};
        std::int64_t port = 22;
        bool operator==(const Destination&) const = default;
    };
    // "user@host:port", "host", "user@[v6]:port"; a missing or unreadable port is 22.
    [[nodiscard]] static Destination parseDestination(std::string_view text);
    [[nodiscard]] static std::vector<SSHPortForward> parsePortForwards(std::string_view text);
    // Split at commas (also full-width) and line breaks; a tag may hold spaces.
    [[nodiscard]] static std::vector<std::string> parseTags(std::string_view text);
    // An optional sign and ASCII digits that fit 64 bits, after trimming; else none.
    [[nodiscard]] static std::optional<std::int64_t> integerValue(std::string_view text);
    // Trimmed lines, empty ones dropped, repeats kept.
    [[nodiscard]] static std::vector<std::string> nonEmptyLines(std::string_view text);
};

} // namespace corvane
