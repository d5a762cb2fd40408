#pragma once

#include "app/model/shortcuts/TerminalShortcutPlayback.h"

#include <memory>
#include <mutex>
#include <string>

namespace corvane {

struct PolkitAuthorization;
struct PolkitCallFailure;

// Confirms the user through polkit before a shortcut plays: CheckAuthorization of the action
// the application installs, with user interaction allowed, so the desktop's authentication
// agent asks for the user's password. One confirmation at a time in the process; a second one
// fails at once with `authenticationBusy`. Fails closed: no authority on the system bus, or
// no agent to ask the user, gives `authenticationUnavailable`; a dismissed dialog
// `authenticationCancelled`; a refusal `authenticationFailed`; a time-out withdraws the check
// and gives `authenticationTimedOut`. The agent's dialog shows the action's own message: the
// authority refuses details from a caller that is not root, so the reason is not passed on.
// Needs the Qt event loop of the main thread.
class TerminalPolkitAuthenticator final : public TerminalUserAuthenticating {
public:
    // The polkit action of protected playback (app/desktop/com.corvane.terminal.policy).
    static constexpr const char* actionID = "com.corvane.terminal.play-shortcut";

    void authenticate(const std::string& reason, std::optional<double> timeout, MainQueue& main,
                      Completion completion) override;

    [[nodiscard]] bool isInFlight();

private:
    // Shared with the confirmation in flight, which may outlive the authenticator.
    struct Gate {
        std::mutex lock;
        bool inFlight = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// The playback error of one answer of the authority.
[[nodiscard]] std::optional<TerminalShortcutPlaybackError> playbackError(const PolkitAuthorization& answer);
// A call the authority refused or nobody answered: the action unknown to it, else unavailable.
[[nodiscard]] TerminalShortcutPlaybackError playbackError(const PolkitCallFailure& failure);

} // namespace corvane
