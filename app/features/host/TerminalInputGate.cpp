/*
 * Decides chunk by chunk whether input may go on to a tab's process, and keeps a running copy of
 * the typed command line so that a Return can be judged by the whole line. approveProcessInput
 * consumes the caller's one-shot flags, then runs the refusals in order: control lease, tunnel,
 * safety questions, lease acquisition, file transfer. The typed line advances through follow,
 * either there or through inputCommitted, while submittedLine only reads it. Tab state and the
 * questions themselves are reached through the hooks, and the session is held weakly, so its
 * checks drop out once it is gone.
 */
#include "app/features/host/TerminalInputGate.h"

#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalSession.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane {

TerminalInputGate::SafetySettings TerminalInputGate::SafetySettings::from(const TerminalPreferences& preferences)
{
    return {preferences.confirmMultilinePaste.get(), preferences.confirmDangerousCommands.get(),
            preferences.customDangerousCommandRules.get()};
}

TerminalInputGate::TerminalInputGate(std::weak_ptr<TerminalSession> session, Hooks hooks)
    : session_(std::move(session)), hooks_(std::move(hooks))
{}

bool TerminalInputGate::ask(const SafetyConfirmation& confirmation) const
{
    return hooks_.confirm && hooks_.confirm(confirmation);
}

SafetyConfirmation TerminalInputGate::multilinePasteConfirmation(std::string_view text, bool bracketed)
{
    return {.kind = SafetyConfirmation::Kind::multilinePaste,
            .style = SafetyConfirmation::Style::warning,
            .messageText = SafetyInputAnalyzer::multilineTitle(text),
            .informativeText = SafetyInputAnalyzer::multilineMessage(text, bracketed),
            .firstButton = SafetyInputAnalyzer::multilineActionTitle(text),
            .secondButton = L10n::string("action.cancel"),
            .preview = SafetyInputAnalyzer::previewText(text)};
}

SafetyConfirmation TerminalInputGate::dangerousCommandConfirmation(std::string_view command,
                                                                   const SafetyDangerousCommandRule& rule,
                                                                   std::optional<TerminalEnvironmentKind> environment)
{
    // The fallback to local only supplies a name for the message. The style tests the optional
    // itself, so an unknown environment gets the warning style, not the critical one.
    const auto kind = environment.value_or(TerminalEnvironmentKind::local);
    const std::string environmentName = L10n::string("environment." + std::string(toString(kind)) + ".name");
    return {.kind = SafetyConfirmation::Kind::dangerousCommand,
            .style = environment == TerminalEnvironmentKind::production ? SafetyConfirmation::Style::critical
                                                                        : SafetyConfirmation::Style::warning,
            .messageText = L10n::string("safety.dangerous.title"),
            .informativeText = L10n::format("safety.dangerous.message", {rule.localizedName(), environmentName}),
            .firstButton = L10n::string("safety.action.run_anyway"),
            .secondButton = L10n::string("action.cancel"),
            .preview = std::string(command)};
}

bool TerminalInputGate::approveProcessInput(std::string_view bytes, bool echoEnabled)
{
    const bool aiInput = isSendingToolInput;
    const bool hookInput = isSendingBuiltInSSHTrackingHook;
    // The flags and owner are taken and cleared before anything can return, so a refused chunk
    // cannot lend its exemptions to the next one. Moving out of an optional leaves it engaged,
    // hence the explicit reset.
    const auto owner = std::move(toolInputOwner);
    isSendingToolInput = false;
    isSendingBuiltInSSHTrackingHook = false;
    toolInputOwner.reset();

    auto session = session_.lock();
    // Expiry runs before the lease is looked at; otherwise a lease that has run out would still
    // block the user's typing.
    if (session && hooks_.expireAIControl)
        hooks_.expireAIControl(*session, Date::now());
    if (!aiInput && session && session->aiLease())
        return false; // an agent controls the tab
    if (is(hooks_.sessionTunnelActive))
        return false;
    if (!hookInput && !passesSafetyChecks(bytes, echoEnabled))
        return false;
    // The lease is taken only after the safety checks pass, so declining a question does not leave
    // the tab under AI control. Input marked as the tracking hook skips those checks but not this
    // step.
    if (aiInput && session && !(hooks_.acquireAIControl && hooks_.acquireAIControl(*session, owner)))
        return false;
    const bool interrupt = bytes.find('\x03') != std::string_view::npos;
    // During a transfer no chunk is written, whatever it holds; a Ctrl-C (byte 0x03) anywhere in
    // it is turned into a cancel.
    if (is(hooks_.fileTransferActive)) {
        if (interrupt && hooks_.cancelFileTransfer)
            hooks_.cancelFileTransfer();
        return false;
    }
    if (is(hooks_.fileTransferProbePending)) {
        if (interrupt && hooks_.cancelFileTransferProbe)
            hooks_.cancelFileTransferProbe();
        return true; // the Ctrl-C reaches the remote shell
    }
    // With a runtime handle the typed line is left alone here and moves on through inputCommitted
    // once the bytes are written. Following the chunk in both places would add it twice.
    if (is(hooks_.hasRuntimeHandle))
        return true;
    if (session) {
        session->commands().recordShortcutInput(bytes, echoEnabled);
        session->commands().trackTypedInput(
            bytes, echoEnabled,
            [this] {
                return TerminalTranscript::ofTerminal(hooks_.historyText ? hooks_.historyText() : std::string());
            },
            std::nullopt,
            [this]() -> std::optional<std::string> {
                return hooks_.typedInputOnScreen ? hooks_.typedInputOnScreen() : std::nullopt;
            });
    }
    follow(bytes, echoEnabled);
    return true;
}

void TerminalInputGate::follow(std::string_view bytes, bool echoEnabled)
{
    // The pending text is moved into the call and is unspecified until the result is stored back
    // just below, so nothing may read it in between.
    auto line = SafetyInputAnalyzer::updatedTypedLine({std::move(pendingSafetyInputBytes), pendingSafetyInputKnown},
                                                      bytes, echoEnabled);
    pendingSafetyInputBytes = std::move(line.text);
    pendingSafetyInputKnown = line.known;
}

std::optional<std::string> TerminalInputGate::submittedLine(std::string_view bytes) const
{
    const auto end = SafetyInputAnalyzer::submissionEnd(bytes);
    if (end == std::string_view::npos)
        return std::nullopt;
    const auto head = bytes.substr(0, end);
    // Works on a copy, so the pending line stays as it was if the user declines. With "ls" pending
    // and " -l" plus Return arriving, the head is " -l" and the line judged is "ls -l". Echo can
    // be passed as true because passesSafetyChecks has already let unechoed input through.
    const auto line = SafetyInputAnalyzer::updatedTypedLine({pendingSafetyInputBytes, pendingSafetyInputKnown}, head,
                                                            true);
    if (line.known)
        return SafetyInputAnalyzer::submittedCommandLine(line.text, "\r");
    // Edited with keys whose effect the bytes do not show: the screen has the line, once it
    // shows everything sent before this Return.
    if (head.empty() && hooks_.typedInputOnScreen)
        return hooks_.typedInputOnScreen();
    return std::nullopt;
}

bool TerminalInputGate::passesSafetyChecks(std::string_view bytes, bool echoEnabled)
{
    // Unechoed input, such as a password, is neither shown in a question nor analysed. During a
    // transfer or a pending probe, approveProcessInput settles the chunk itself after this
    // returns.
    if (!echoEnabled || is(hooks_.fileTransferActive) || is(hooks_.fileTransferProbePending))
        return true;
    const auto settings = hooks_.settings ? hooks_.settings() : std::nullopt;
    if (!settings)
        return true;
    auto session = session_.lock();
    const auto policy = session ? session->safetyPolicy() : SSHSafetyConfirmationPolicy::inherit;
    // The session's policy is combined with each switch separately, so one kind of question can be
    // on while the other is off. Without a session the policy is inherit.
    const bool confirmPaste = effectiveConfirmation(policy, settings->confirmMultilinePaste);
    const bool confirmCommands = effectiveConfirmation(policy, settings->confirmDangerousCommands);

    // Bytes that are not valid UTF-8 skip only the paste question; the command check below still
    // runs.
    if (confirmPaste && text::isValidUtf8(bytes)) {
        // The question is about what the user pasted, not its encoding for the program.
        const auto pasted = SafetyInputAnalyzer::pastedText(bytes);
        // Accepting the paste ends the check only when command confirmation is off. With both on,
        // one chunk can raise two questions, and both must be accepted.
        if (SafetyInputAnalyzer::isMultilinePaste(pasted.text)) {
            const bool send = ask(multilinePasteConfirmation(pasted.text, pasted.bracketed));
            if (!confirmCommands || !send)
                return send;
        }
    }
    if (!confirmCommands)
        return true;
    // A line that cannot be known is not judged: nothing is held on a guess.
    const auto command = submittedLine(bytes);
    if (!command)
        return true;
    const auto rule = SafetyInputAnalyzer::analyze(*command, settings->customDangerousCommandRules);
    if (!rule)
        return true;
    return ask(dangerousCommandConfirmation(*command, *rule,
                                            session ? std::optional(session->environmentKind()) : std::nullopt));
}

void TerminalInputGate::inputCommitted(std::string_view bytes, bool echoEnabled) { follow(bytes, echoEnabled); }

} // namespace corvane
