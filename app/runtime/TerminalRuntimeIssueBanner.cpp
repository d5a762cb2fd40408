#include "app/runtime/TerminalRuntimeIssueBanner.h"

namespace corvane {

namespace {
using Issue = TerminalRuntimePresentationIssue;
}

std::optional<TerminalRuntimeIssueBanner::Content> TerminalRuntimeIssueBanner::content() const
{
    std::optional<Issue> issue = session_.runtimeConnectionIssue();
    if (!issue && session_.runtimeSessionWasReopened())
        issue = Issue::sessionReopened;
    if (!issue)
        return std::nullopt;
    Content content{*issue, TerminalRuntimePresentationIssues::localizationKey(*issue), Action::dismiss,
                    "runtime.dismiss", true};
    switch (*issue) {
    case Issue::outputGap:
    case Issue::inputRejected:
    case Issue::inputTooLarge:
    case Issue::sessionReopened: break;
    case Issue::sessionEnded:
        content.action = Action::newLocalTerminal;
        content.buttonTitleKey = "runtime.new_local_terminal";
        content.enabled = static_cast<bool>(session_.onNewLocalTerminal());
        break;
    case Issue::disconnected:
        content.action = Action::reconnect;
        content.buttonTitleKey = "runtime.reconnect";
        break;
    case Issue::connecting:
        content.action = Action::progress;
        content.buttonTitleKey.reset();
        break;
    }
    return content;
}

void TerminalRuntimeIssueBanner::performAction()
{
    const auto shown = content();
    if (!shown || !shown->enabled)
        return;
    switch (shown->action) {
    case Action::dismiss:
        if (shown->issue == Issue::sessionReopened)
            session_.setRuntimeSessionWasReopened(false);
        else
            session_.setRuntimeConnectionIssue(std::nullopt);
        break;
    case Action::newLocalTerminal:
        if (auto open = session_.onNewLocalTerminal())
            open();
        break;
    case Action::reconnect: session_.reconnectRuntime(); break;
    case Action::progress: break;
    }
}

} // namespace corvane
