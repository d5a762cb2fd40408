// The bridge's shortcut actions: listing, saving a drafted shortcut and playing one into a tab.
#include "app/features/tools/TerminalToolBridge.h"

#include "app/features/shortcuts/TerminalShortcutDraft.h"
#include "app/features/tools/TerminalShortcutAutomationReply.h"
#include "app/model/L10n.h"
#include "app/model/LocalizedCompare.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

// canPlay is passed in because it can depend on the caller as well as on the shortcut, while
// allowsAutomationPlayback reports the stored setting alone.
TerminalToolShortcutSummary summary(const TerminalShortcut& shortcut, bool canPlay)
{
    return {.id = shortcut.id,
            .title = shortcut.title,
            .eventCount = static_cast<std::int64_t>(shortcut.eventCount()),
            .durationMilliseconds = shortcut.durationMilliseconds,
            .hasProtectedInput = shortcut.hasProtectedInput,
            .requiresUserAuthentication = shortcut.requiresUserAuthentication,
            .allowsAutomationPlayback = shortcut.allowsAutomationPlayback,
            .canPlay = canPlay,
            .createdAt = shortcut.createdAt,
            .updatedAt = shortcut.updatedAt};
}

bool sameTitle(const std::string& a, const std::string& b)
{
    return a == b || localizedCaseInsensitiveCompare(a, b) == 0;
}

std::string controlErrorText(TerminalAIControlError error) { return describe(TerminalToolInputError(error)); }

} // namespace

// A caller without authorization still gets the full list, but with canPlay false on each entry,
// even for shortcuts that automation could otherwise play.
TerminalToolResponse TerminalToolBridge::listShortcuts(const TerminalToolRequest& request, TerminalWorkspace& workspace,
                                                       bool authorized) const
{
    std::vector<TerminalToolShortcutSummary> summaries;
    for (const auto& shortcut : workspace.shortcuts())
        summaries.push_back(summary(shortcut, authorized && shortcut.canAutomationPlay()));
    auto response = envelope(request, true);
    // The count is taken before the next line moves the vector into the response.
    response.message = L10n::format("tools.response.shortcuts_listed", {static_cast<std::int64_t>(summaries.size())});
    response.shortcuts = std::move(summaries);
    return response;
}

// Creates or replaces, depending on the request's replace title. Draft errors and a reached
// shortcut limit are thrown from several places and turned into failure responses at the end.
TerminalToolResponse TerminalToolBridge::saveShortcut(const TerminalToolRequest& request,
                                                      TerminalWorkspace& workspace) const
{
    using Case = TerminalShortcutDraftError::Case;
    const std::string title(text::trimmed(request.shortcut.value_or("")));
    // A replace title of blanks trims to empty and so means "create", not "replace a shortcut
    // without a name".
    const std::string replaceTitle(text::trimmed(request.replace.value_or("")));
    const auto& stored = workspace.shortcuts();
    try {
        std::optional<TerminalShortcut> target;
        // An exact match gets no preference here, unlike in playShortcut: with "Deploy" and
        // "deploy" both stored, replacing "deploy" finds two matches and is refused as ambiguous
        // rather than overwriting one of them.
        if (!replaceTitle.empty()) {
            std::vector<const TerminalShortcut*> matches;
            for (const auto& shortcut : stored)
                if (sameTitle(shortcut.title, replaceTitle))
                    matches.push_back(&shortcut);
            if (matches.empty())
                throw TerminalShortcutDraftError(Case::targetNotFound, replaceTitle);
            if (matches.size() > 1)
                throw TerminalShortcutDraftError(Case::ambiguousTarget, replaceTitle);
            // Copied out of the list, so the target does not depend on the workspace's storage
            // once saving changes it.
            target = *matches.front();
        }
        // The target is left out by id, so a shortcut being replaced can keep its title without
        // meeting itself among the others.
        std::vector<std::string> otherTitles;
        for (const auto& shortcut : stored)
            if (!target || shortcut.id != target->id)
                otherTitles.push_back(shortcut.title);
        const auto built = TerminalShortcutDraft::makeShortcut(
            title, request.steps.value_or(std::vector<TerminalShortcutStep>{}), target, otherTitles,
            request.requiresUserAuthentication, request.allowsAutomationPlayback, Date::now(), Uuid::random());
        // The saved entry is looked up again by id so that the answer shows what the workspace now
        // holds; the built value stands in if the id is not in the list.
        workspace.saveShortcut(built);
        const auto& after = workspace.shortcuts();
        const auto found = std::find_if(after.begin(), after.end(), [&](const auto& s) { return s.id == built.id; });
        const auto& saved = found != after.end() ? *found : built;
        auto response = envelope(request, true);
        response.shortcuts = std::vector{summary(saved, saved.canAutomationPlay())};
        response.message = L10n::format("tools.response.shortcut_saved", {saved.title});
        return response;
    } catch (const TerminalShortcutDraftError& error) {
        return failureResponse(request, error.localizedDescription());
    } catch (const TerminalShortcutLimitReached& error) {
        return failureResponse(request, error.what());
    }
}

// Returns a response when the outcome is known at once and none when the user must confirm first.
// In that case the answer is written later by the callback or by the timeout.
std::optional<TerminalToolResponse> TerminalToolBridge::playShortcut(const TerminalToolRequest& request,
                                                                     TerminalWorkspace& workspace)
{
    std::shared_ptr<TerminalSession> tab;
    try {
        tab = workspace.resolveTab(request.tab);
        // This turns away callers who do not own an existing lease. A caller who does own it
        // passes here and is then refused as busy below, so the lease must be released before
        // playing.
        tab->requireAIControl(request.controlID);
    } catch (const TerminalTabNotFound& error) {
        return failureResponse(request, error.what());
    } catch (const Failure<TerminalAIControlError>& failure) {
        return failureResponse(request, controlErrorText(failure.error));
    }
    // Nobody's lease may hold the tab while a shortcut types into it, the caller's included.
    if (tab->aiLease())
        return failureResponse(request, controlErrorText(TerminalAIControlError::busy));
    const std::string query(text::trimmed(request.shortcut.value_or("")));
    if (query.empty())
        return failureResponse(request, L10n::string("applescript.error.empty_input"));
    const auto& stored = workspace.shortcuts();
    // The exact title wins over stored order: "deploy" finds "deploy" even when "Deploy" comes
    // first. Only without an exact match does the first title equal but for case get played.
    auto found = std::find_if(stored.begin(), stored.end(), [&](const auto& s) { return s.title == query; });
    if (found == stored.end())
        found = std::find_if(stored.begin(), stored.end(),
                             [&](const auto& s) { return localizedCaseInsensitiveCompare(s.title, query) == 0; });
    if (found == stored.end())
        return failureResponse(request, L10n::format("applescript.error.shortcut_not_found", {query}));
    // A copy, because the playback may finish after the workspace's list has changed.
    const TerminalShortcut shortcut = *found;
    // A shortcut that automation may not play takes the immediate branch even if it asks for
    // authentication, so its refusal comes back at once instead of after a confirmation.
    const bool needsAuthentication = shortcut.requiresUserAuthentication && shortcut.canAutomationPlay();

    auto reply = std::make_shared<TerminalShortcutAutomationReply>();
    auto finish = finishShortcutPlayback(reply, request, shortcut);
    if (!needsAuthentication) {
        // Refused or played at once: the result is there before the wait begins.
        workspace.playShortcutForTool(shortcut, request.tab, shortcutReplyTimeout, std::move(finish));
        return shortcutAnswer(request, reply->wait(shortcutReplyTimeout));
    }
    // The user confirms first: nothing is answered now, so the client reads the playback's own
    // outcome under the request's id, written once the confirmation ends or the wait is over.
    auto late = awaitShortcutReply(reply, request);
    // The order inside the callback matters: finish stores the outcome, then late writes it.
    // Reversed, late would find no outcome and answer with a timeout.
    workspace.playShortcutForTool(shortcut, request.tab, shortcutReplyTimeout,
                                  [finish = std::move(finish), late](TerminalWorkspace::ShortcutPlaybackResult result) {
                                      finish(std::move(result));
                                      late();
                                  });
    return std::nullopt;
}

// The returned callback only stores a result in the reply and writes no file, which lets both
// branches of playShortcut use it.
std::function<void(TerminalWorkspace::ShortcutPlaybackResult)>
TerminalToolBridge::finishShortcutPlayback(const std::shared_ptr<TerminalShortcutAutomationReply>& reply,
                                           const TerminalToolRequest& request, const TerminalShortcut& shortcut)
{
    std::weak_ptr<TerminalToolBridge> weak = weak_from_this();
    return [weak, reply, request, title = shortcut.title](TerminalWorkspace::ShortcutPlaybackResult result) {
        auto bridge = weak.lock();
        // Even without a bridge to build the envelope, the reply gets a result, so it is not left
        // undelivered.
        if (!bridge)
            return reply->deliver(TerminalShortcutPlaybackError::authenticationCancelled);
        if (const auto* error = std::get_if<TerminalShortcutPlaybackError>(&result))
            return reply->deliver(*error);
        auto response = bridge->envelope(request, true);
        // The id comes from the session the playback reports, not from the text in the request.
        response.tabID = std::get<std::shared_ptr<TerminalSession>>(result)->id.toString();
        response.message = L10n::format("tools.response.shortcut_played", {title});
        reply->deliver(std::move(response));
    };
}

// The one answer of a playback that waits for the user: written when the playback delivers or
// when the wait is over, whichever comes first, on the main thread.
std::function<void()>
TerminalToolBridge::awaitShortcutReply(const std::shared_ptr<TerminalShortcutAutomationReply>& reply,
                                       const TerminalToolRequest& request)
{
    std::weak_ptr<TerminalToolBridge> weak = weak_from_this();
    // The flag is shared because the timer and the playback callback each hold their own copy of
    // the lambda. If the user confirms after 10 seconds, the answer is written then, and the timer
    // at 45 seconds finds the flag set and does nothing.
    auto answered = std::make_shared<bool>(false);
    auto answer = [weak, reply, request, answered] {
        if (*answered)
            return;
        *answered = true;
        // This relies on the reply keeping the first result delivered to it: an outcome already
        // there stands, and an empty reply becomes a timeout. Either way there is a result to
        // dereference below.
        reply->deliver(TerminalShortcutPlaybackError::authenticationTimedOut);
        if (auto bridge = weak.lock())
            bridge->answerShortcutReply(request, *reply->delivered());
    };
    // The timer is not cancelled after an early answer, so its copy of the request and the reply
    // lives until it fires.
    main_.postAfter(shortcutReplyTimeout, answer);
    return answer;
}

void TerminalToolBridge::answerShortcutReply(const TerminalToolRequest& request,
                                             const TerminalShortcutAutomationReply::Result& result)
{
    writeResponse(shortcutAnswer(request, result));
}

// A stored response may have been built earlier than it is sent, so the copy gets the current
// snapshot sequence before it goes out.
TerminalToolResponse TerminalToolBridge::shortcutAnswer(const TerminalToolRequest& request,
                                                        const TerminalShortcutAutomationReply::Result& result) const
{
    if (const auto* error = std::get_if<TerminalShortcutPlaybackError>(&result))
        return failureResponse(request, localizedDescription(*error));
    auto response = std::get<TerminalToolResponse>(result);
    response.snapshotSequence = snapshotSequence_;
    return response;
}

} // namespace corvane
