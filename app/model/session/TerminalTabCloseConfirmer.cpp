/*
 * Decides whether a tab with a running job may close. confirmClose takes its checks in order, from
 * a tab with nothing to lose, through the stored choice, to the modal question, which the injected
 * presenter asks with the texts alertFor has built. The only state that outlasts a call is a flag
 * in the user defaults, read before asking and written after a confirmed close.
 */
#include "app/model/session/TerminalTabCloseConfirmer.h"

#include "app/model/L10n.h"
#include "app/model/session/ProcessJobs.h"
#include "app/model/session/TerminalSession.h"
#include "app/platform/UserDefaults.h"

namespace corvane {

SystemTerminalTabCloseConfirmer::SystemTerminalTabCloseConfirmer(UserDefaults& defaults,
                                                                 TerminalTabCloseAlertPresenter present)
    : defaults_(defaults), present_(std::move(present))
{}

namespace {

// Names the count when more than one job runs in the tab's shell.
std::string informativeText(const TerminalSession& session)
{
    const auto info = session.runtimeInfo();
    // Without runtime info there is no pid to count from; 0 then leads to the same text as a
    // single job, the one without a number.
    const std::size_t jobs = info ? jobCountInSession(info->pid) : 0;
    if (jobs > 1)
        return L10n::format("tab.close_running.message_many",
                            {static_cast<std::int64_t>(jobs), session.displayTitle()});
    return L10n::format("tab.close_running.message", {session.displayTitle()});
}

} // namespace

TerminalTabCloseAlert SystemTerminalTabCloseConfirmer::alertFor(const TerminalSession& session)
{
    return {
        .message = L10n::string("tab.close_running.title"),
        .informativeText = informativeText(session),
        .confirmButton = L10n::string("tab.close_running.action"),
        .cancelButton = L10n::string("action.cancel"),
        .suppressionTitle = L10n::string("tab.close_running.do_not_ask_again"),
    };
}

bool SystemTerminalTabCloseConfirmer::confirmClose(TerminalSession& session)
{
    if (!session.didCreateController() || !session.hasForegroundProcess())
        return true;
    if (defaults_.boolValue(skipConfirmationKey).value_or(false))
        return true;
    if (!present_)
        return false; // nobody can ask: keep the busy tab open
    const auto answer = present_(alertFor(session));
    // Ticking the box and then cancelling stores nothing, or later tabs would close unasked after
    // the user chose to keep this one.
    if (answer.confirmed && answer.suppressionChecked)
        defaults_.setBool(skipConfirmationKey, true);
    return answer.confirmed;
}

} // namespace corvane
