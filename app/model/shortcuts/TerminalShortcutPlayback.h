#pragma once

#include "app/model/shortcuts/TerminalShortcut.h"
#include "common/MainQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

enum class TerminalShortcutPlaybackOrigin { user, automation };

// Why a shortcut was not played.
enum class TerminalShortcutPlaybackError {
    notPlayable,
    protectedInput,
    automationDisabled,
    authenticationCancelled,
    authenticationFailed,
    authenticationUnavailable,
    // The system's polkit does not know the confirmation's action: it was never installed.
    authenticationNotInstalled,
    authenticationBusy,
    authenticationTimedOut,
};

[[nodiscard]] const char* localizationKey(TerminalShortcutPlaybackError error);
[[nodiscard]] std::string localizedDescription(TerminalShortcutPlaybackError error);
// The number a script command reports for the error.
[[nodiscard]] int scriptErrorNumber(TerminalShortcutPlaybackError error);

struct TerminalShortcutPlaybackDecision {
    enum class Kind { deny, play, authenticate };
    Kind kind = Kind::play;
    std::optional<TerminalShortcutAutomationDenial> denial{};

    bool operator==(const TerminalShortcutPlaybackDecision&) const = default;
};

// Confirms the user before a shortcut plays. The completion runs exactly once, on the main
// thread, after `authenticate` has returned: no error means confirmed.
class TerminalUserAuthenticating {
public:
    using Completion = std::function<void(std::optional<TerminalShortcutPlaybackError>)>;
    virtual ~TerminalUserAuthenticating() = default;
    virtual void authenticate(const std::string& reason, std::optional<double> timeout, MainQueue& main,
                              Completion completion) = 0;
};

// Stands in while no way of confirming the user is installed: every confirmation fails closed.
class TerminalUnavailableAuthenticator final : public TerminalUserAuthenticating {
public:
    void authenticate(const std::string& reason, std::optional<double> timeout, MainQueue& main,
                      Completion completion) override;
};

namespace TerminalShortcutPlayback {

// The process's authenticator; by default one that is never available.
[[nodiscard]] std::shared_ptr<TerminalUserAuthenticating>& authenticator();

// The user may play any shortcut with events; automation only what `automationDenial` allows.
// A shortcut that requires authentication is confirmed first, whoever asks.
[[nodiscard]] TerminalShortcutPlaybackDecision decision(const TerminalShortcut& shortcut,
                                                        TerminalShortcutPlaybackOrigin origin);

// Denials and plain plays complete before this returns; a confirmation completes later on
// the main thread.
void authorize(const TerminalShortcut& shortcut, TerminalShortcutPlaybackOrigin origin, std::optional<double> timeout,
               MainQueue& main, TerminalUserAuthenticating::Completion completion);

} // namespace TerminalShortcutPlayback

} // namespace corvane
