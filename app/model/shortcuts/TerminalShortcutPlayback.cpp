#include "app/model/shortcuts/TerminalShortcutPlayback.h"

#include "app/model/L10n.h"

namespace corvane {

const char* localizationKey(TerminalShortcutPlaybackError error)
{
    using E = TerminalShortcutPlaybackError;
    switch (error) {
    case E::notPlayable: return "shortcut.auth.error.not_playable";
    case E::protectedInput: return "applescript.error.shortcut_protected";
    case E::automationDisabled: return "applescript.error.shortcut_automation_disabled";
    case E::authenticationCancelled: return "shortcut.auth.error.cancelled";
    case E::authenticationFailed: return "shortcut.auth.error.failed";
    case E::authenticationUnavailable: return "shortcut.auth.error.unavailable";
    case E::authenticationNotInstalled: return "shortcut.auth.error.not_installed";
    case E::authenticationBusy: return "shortcut.auth.error.busy";
    case E::authenticationTimedOut: return "shortcut.auth.error.timed_out";
    }
    return "";
}

std::string localizedDescription(TerminalShortcutPlaybackError error) { return L10n::string(localizationKey(error)); }

int scriptErrorNumber(TerminalShortcutPlaybackError error)
{
    using E = TerminalShortcutPlaybackError;
    switch (error) {
    case E::notPlayable:
    case E::protectedInput: return -31007;
    case E::automationDisabled: return -31011;
    default: return -31012;
    }
}

void TerminalUnavailableAuthenticator::authenticate(const std::string&, std::optional<double>, MainQueue& main,
                                                    Completion completion)
{
    main.post([completion = std::move(completion)] {
        if (completion)
            completion(TerminalShortcutPlaybackError::authenticationUnavailable);
    });
}

namespace TerminalShortcutPlayback {

std::shared_ptr<TerminalUserAuthenticating>& authenticator()
{
    static std::shared_ptr<TerminalUserAuthenticating> installed = std::make_shared<TerminalUnavailableAuthenticator>();
    return installed;
}

TerminalShortcutPlaybackDecision decision(const TerminalShortcut& shortcut, TerminalShortcutPlaybackOrigin origin)
{
    using Kind = TerminalShortcutPlaybackDecision::Kind;
    if (origin == TerminalShortcutPlaybackOrigin::automation) {
        if (const auto denial = shortcut.automationDenial())
            return {.kind = Kind::deny, .denial = denial};
    } else if (!shortcut.isPlayable()) {
        return {.kind = Kind::deny, .denial = TerminalShortcutAutomationDenial::notPlayable};
    }
    return {.kind = shortcut.requiresUserAuthentication ? Kind::authenticate : Kind::play};
}

void authorize(const TerminalShortcut& shortcut, TerminalShortcutPlaybackOrigin origin, std::optional<double> timeout,
               MainQueue& main, TerminalUserAuthenticating::Completion completion)
{
    const auto decided = decision(shortcut, origin);
    switch (decided.kind) {
    case TerminalShortcutPlaybackDecision::Kind::deny:
        switch (*decided.denial) {
        case TerminalShortcutAutomationDenial::notPlayable:
            return completion(TerminalShortcutPlaybackError::notPlayable);
        case TerminalShortcutAutomationDenial::protectedInput:
            return completion(TerminalShortcutPlaybackError::protectedInput);
        case TerminalShortcutAutomationDenial::automationDisabled:
            return completion(TerminalShortcutPlaybackError::automationDisabled);
        }
        return;
    case TerminalShortcutPlaybackDecision::Kind::play: return completion(std::nullopt);
    case TerminalShortcutPlaybackDecision::Kind::authenticate: {
        auto current = authenticator();
        if (!current)
            current = std::make_shared<TerminalUnavailableAuthenticator>();
        current->authenticate(L10n::format("shortcut.auth.reason", {shortcut.title}), timeout, main,
                              std::move(completion));
        return;
    }
    }
}

} // namespace TerminalShortcutPlayback

} // namespace corvane
