#pragma once

#include "app/features/host/SafetyConfirmation.h"
#include "app/features/diagnostics/SafetyInputAnalyzer.h"
#include "app/model/ssh/SSHConnectionProfile.h"
#include "common/Date.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class TerminalPreferences;
class TerminalSession;

// The one gate every chunk of input bound for a tab's process passes before it is written:
// AI control lease, session tunnel, file transfer, multi-line paste and dangerous-command
// confirmation. Raw protocol bytes (ZModem data, tunnel frames) never come here. Main thread
// only; owned by the tab's host controller.
class TerminalInputGate {
public:
    // The confirmation switches, read at each check.
    struct SafetySettings {
        bool confirmMultilinePaste = true;
        bool confirmDangerousCommands = true;
        std::string customDangerousCommandRules;

        [[nodiscard]] static SafetySettings from(const TerminalPreferences& preferences);
    };

    // What the gate asks of its controller; each is optional.
    struct Hooks {
        // None: the preferences are gone (no confirmation is asked).
        std::function<std::optional<SafetySettings>()> settings{};
        // Shows the confirmation modally; true for the first button. Absent: refused.
        std::function<bool(const SafetyConfirmation&)> confirm{};
        std::function<bool()> sessionTunnelActive{};
        std::function<bool()> fileTransferActive{};
        std::function<bool()> fileTransferProbePending{};
        std::function<void()> cancelFileTransfer{};
        // Ctrl-C while a probe waits: the probe is dropped and reported as cancelled.
        std::function<void()> cancelFileTransferProbe{};
        std::function<bool()> hasRuntimeHandle{};
        // The AI control lease: releases an expired one; takes or renews it for an owner
        // (false: refused). Absent acquisition refuses AI input.
        std::function<void(TerminalSession&, Date now)> expireAIControl{};
        std::function<bool(TerminalSession&, const std::optional<std::string>& owner)> acquireAIControl{};
        // The tab's text, for the session's input tracking when no runtime session exists.
        std::function<std::string()> historyText{};
        // The command line in the screen's input region, where the shell marks it (none: it
        // cannot be read there).
        std::function<std::optional<std::string>()> typedInputOnScreen{};
    };

    TerminalInputGate(std::weak_ptr<TerminalSession> session, Hooks hooks);

    // Set by the caller right before one call; read and reset by the call.
    bool isSendingToolInput = false;
    bool isSendingBuiltInSSHTrackingHook = false;
    std::optional<std::string> toolInputOwner{};
    // The command line typed so far (at most 8192 bytes), and whether the keys tell it: after a
    // line-editing key only the screen can.
    std::string pendingSafetyInputBytes{};
    bool pendingSafetyInputKnown = true;

    // True: write the chunk.
    [[nodiscard]] bool approveProcessInput(std::string_view bytes, bool echoEnabled);
    [[nodiscard]] bool passesSafetyChecks(std::string_view bytes, bool echoEnabled);
    // Input that was written: the typed line follows it.
    void inputCommitted(std::string_view bytes, bool echoEnabled);

    // The two questions as the view shows them.
    // `bracketed`: the program holds the pasted lines until Return.
    [[nodiscard]] static SafetyConfirmation multilinePasteConfirmation(std::string_view text, bool bracketed = false);
    [[nodiscard]] static SafetyConfirmation
    dangerousCommandConfirmation(std::string_view command, const SafetyDangerousCommandRule& rule,
                                 std::optional<TerminalEnvironmentKind> environment);

private:
    // The line `bytes` submit, as the keys or else the screen tell it; none when the bytes submit
    // no line or it cannot be known.
    [[nodiscard]] std::optional<std::string> submittedLine(std::string_view bytes) const;
    void follow(std::string_view bytes, bool echoEnabled);
    [[nodiscard]] bool ask(const SafetyConfirmation& confirmation) const;
    [[nodiscard]] bool is(const std::function<bool()>& hook) const { return hook && hook(); }

    std::weak_ptr<TerminalSession> session_;
    Hooks hooks_;
};

} // namespace corvane
