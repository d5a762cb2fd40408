#pragma once

#include "app/runtime/TerminalRuntimePresentationIssue.h"

#include <functional>
#include <optional>
#include <string>

namespace corvane {

// What a runtime-backed tab's session offers the issue banner. Main thread only.
class TerminalRuntimeIssueSubject {
public:
    virtual ~TerminalRuntimeIssueSubject() = default;
    [[nodiscard]] virtual std::optional<TerminalRuntimePresentationIssue> runtimeConnectionIssue() const = 0;
    virtual void setRuntimeConnectionIssue(std::optional<TerminalRuntimePresentationIssue> issue) = 0;
    [[nodiscard]] virtual bool runtimeSessionWasReopened() const = 0;
    virtual void setRuntimeSessionWasReopened(bool reopened) = 0;
    // The session's new-local-terminal callback, absent when it has none.
    [[nodiscard]] virtual std::function<void()> onNewLocalTerminal() const = 0;
    // The host controller's reconnect (made on first use).
    virtual void reconnectRuntime() = 0;
};

// The one-line banner of a tab, headless: what it shows and what its one action does. The
// widget draws `content` again whenever the session publishes a change.
class TerminalRuntimeIssueBanner {
public:
    enum class Action { dismiss, newLocalTerminal, reconnect, progress };

    struct Content {
        TerminalRuntimePresentationIssue issue;
        std::string messageKey;
        Action action;
        std::optional<std::string> buttonTitleKey; // none for the progress indicator
        bool enabled = true;
    };

    explicit TerminalRuntimeIssueBanner(TerminalRuntimeIssueSubject& session) : session_(session) {}

    // Nothing to show: no banner at all, not an empty row.
    [[nodiscard]] std::optional<Content> content() const;
    // The action of the shown issue; nothing when no issue is shown or the button is disabled.
    void performAction();

private:
    TerminalRuntimeIssueSubject& session_;
};

} // namespace corvane
