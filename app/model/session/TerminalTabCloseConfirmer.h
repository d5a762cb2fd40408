#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane {

class TerminalSession;
class UserDefaults;

// Asked before a tab closes without force; true lets it close. Main thread.
class TerminalTabCloseConfirming {
public:
    virtual ~TerminalTabCloseConfirming() = default;
    virtual bool confirmClose(TerminalSession& session) = 0;
};

// The warning shown before closing a tab with a running job: texts already localized.
struct TerminalTabCloseAlert {
    std::string message;
    std::string informativeText;
    std::string confirmButton;
    std::string cancelButton;
    std::string suppressionTitle;
};

struct TerminalTabCloseAnswer {
    bool confirmed = false; // the first button was chosen
    bool suppressionChecked = false;
};

// Shows the alert modally and returns the user's answer (the window layer implements it).
using TerminalTabCloseAlertPresenter = std::function<TerminalTabCloseAnswer(const TerminalTabCloseAlert&)>;

// The application's confirmer: asks only while a job other than the shell runs, and stops
// asking once the user ticks the check box together with closing.
class SystemTerminalTabCloseConfirmer final : public TerminalTabCloseConfirming {
public:
    static constexpr std::string_view skipConfirmationKey = "terminal.skipRunningTabCloseConfirmation";

    SystemTerminalTabCloseConfirmer(UserDefaults& defaults, TerminalTabCloseAlertPresenter present);

    bool confirmClose(TerminalSession& session) override;
    [[nodiscard]] static TerminalTabCloseAlert alertFor(const TerminalSession& session);

private:
    UserDefaults& defaults_;
    TerminalTabCloseAlertPresenter present_;
};

} // namespace corvane
