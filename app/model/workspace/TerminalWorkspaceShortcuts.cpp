/*
 * Keeps the workspace's list of shortcuts, records new ones from a tab and plays them. Edits go
 * through saveShortcut and finished recordings through upsertShortcut; the two treat order and a
 * full list differently, but both set the list first and then hand it to persistShortcuts if that
 * is set. playShortcut and playShortcutForTool ask TerminalShortcutPlayback::authorize before
 * anything reaches a session, and go on in its callback with a weak pointer to the workspace.
 */
#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <algorithm>

namespace corvane {

TerminalShortcutLimitReached::TerminalShortcutLimitReached()
    : std::runtime_error(
        L10n::format("shortcut.error.limit_reached", {static_cast<std::int64_t>(TerminalShortcut::maxStoredShortcuts)}))
{}

// A shortcut with a known ID is replaced where it stands, even in a full list. A new one goes to
// the end, and at the maximum it throws before the list is changed, unless pastMaximum is set.
void TerminalWorkspace::saveShortcut(const TerminalShortcut& shortcut, bool pastMaximum)
{
    auto list = shortcuts();
    auto clean = shortcut.normalized();
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.id == clean.id; });
    if (found != list.end()) {
        *found = std::move(clean);
    } else {
        // Never drop one to make room: the list stays whole and the caller is told.
        if (list.size() >= TerminalShortcut::maxStoredShortcuts && !pastMaximum)
            throw TerminalShortcutLimitReached();
        list.push_back(std::move(clean));
    }
    shortcuts.set(std::move(list));
    if (persistShortcuts)
        persistShortcuts(shortcuts());
}

bool TerminalWorkspace::isRecordingShortcut() const
{
    return std::any_of(tabs().begin(), tabs().end(), [](const auto& tab) { return tab->isRecordingShortcut(); });
}

void TerminalWorkspace::startShortcutRecording()
{
    // One recording at a time for the whole workspace: a second start is ignored even when another
    // tab is selected.
    if (isRecordingShortcut())
        return;
    if (const auto tab = selectedSession()) {
        // The process is started if needed before recording begins, so the recording has a running
        // terminal to work with.
        tab->startProcessIfNeeded();
        tab->startShortcutRecording();
        objectWillChange.notify();
    }
}

std::optional<TerminalShortcut> TerminalWorkspace::stopShortcutRecording()
{
    // Looks through the tabs instead of taking the selected one, as the selection may have moved
    // since the recording began. The first recording tab ends the search, and its result may be
    // empty.
    for (const auto& tab : tabs()) {
        if (!tab->isRecordingShortcut())
            continue;
        const auto shortcut = tab->stopShortcutRecording();
        if (shortcut)
            upsertShortcut(*shortcut);
        objectWillChange.notify();
        return shortcut;
    }
    return std::nullopt;
}

// Puts the shortcut at the front, so recording one again under the same ID moves it there. The
// whole list is normalized and entries that cannot be played are removed before the length is cut;
// with a full list of playable entries, a new one pushes out the last.
void TerminalWorkspace::upsertShortcut(const TerminalShortcut& shortcut)
{
    std::vector<TerminalShortcut> list{shortcut.normalized()};
    for (const auto& s : shortcuts())
        if (s.id != shortcut.id)
            list.push_back(s.normalized());
    std::erase_if(list, [](const auto& s) { return !s.isPlayable(); });
    // The newest goes first; past the maximum the oldest at the end go.
    if (list.size() > TerminalShortcut::maxStoredShortcuts)
        list.resize(TerminalShortcut::maxStoredShortcuts);
    shortcuts.set(std::move(list));
    if (persistShortcuts)
        persistShortcuts(shortcuts());
}

// Runs the change on a copy and saves that, so observers see the finished shortcut and not a
// half-changed one. An unknown ID does nothing and calls nothing.
void TerminalWorkspace::editShortcut(const Uuid& id, const std::function<void(TerminalShortcut&)>& change)
{
    const auto& list = shortcuts();
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.id == id; });
    if (found == list.end())
        return;
    auto changed = *found;
    change(changed);
    changed.updatedAt = Date::now();
    saveShortcut(changed);
}

void TerminalWorkspace::renameShortcut(const Uuid& id, const std::string& title)
{
    editShortcut(id, [&](TerminalShortcut& s) { s.title = title; });
}

void TerminalWorkspace::setShortcutRequiresAuthentication(bool value, const Uuid& id)
{
    editShortcut(id, [&](TerminalShortcut& s) { s.requiresUserAuthentication = value; });
}

void TerminalWorkspace::setShortcutAllowsAutomationPlayback(bool value, const Uuid& id)
{
    editShortcut(id, [&](TerminalShortcut& s) { s.allowsAutomationPlayback = value; });
}

// Does nothing while any tab of the window is recording, not just the selected one.
void TerminalWorkspace::playShortcutInSelectedTab(const TerminalShortcut& shortcut)
{
    if (isRecordingShortcut())
        return;
    if (const auto tab = selectedSession()) {
        tab->startProcessIfNeeded();
        tab->playShortcut(shortcut);
    }
    objectWillChange.notify();
}

void TerminalWorkspace::playShortcutInContext(const TerminalShortcut& shortcut,
                                              const std::vector<SSHConnectionProfile>& sshProfiles)
{
    if (!shortcut.executionContext)
        return playShortcutInSelectedTab(shortcut);
    // A shortcut with a context does not use the selected tab: a session is opened for the context
    // and the shortcut is queued there. playShortcut catches the TerminalContextExecutionError
    // that may come out of this.
    const auto tab = openSessionForContext(*shortcut.executionContext, sshProfiles);
    tab->queueContextShortcut(shortcut, *shortcut.executionContext);
}

void TerminalWorkspace::playShortcut(const TerminalShortcut& shortcut, std::vector<SSHConnectionProfile> sshProfiles,
                                     std::function<void(std::optional<UserShortcutPlaybackError>)> completion)
{
    // Authorization may finish after the window has closed. The weak pointer lets the workspace go
    // meanwhile, and the callback then reports the playback as cancelled.
    std::weak_ptr<TerminalWorkspace> weak = weak_from_this();
    TerminalShortcutPlayback::authorize(
        shortcut, TerminalShortcutPlaybackOrigin::user, std::nullopt, main_,
        [weak, shortcut, profiles = std::move(sshProfiles),
         completion = std::move(completion)](std::optional<TerminalShortcutPlaybackError> refusal) {
            std::optional<UserShortcutPlaybackError> error;
            const auto self = weak.lock();
            // A refusal is passed on first, then a workspace that is gone; only with neither is
            // the shortcut played. The completion gets an empty error on success.
            if (refusal)
                error = *refusal;
            else if (!self)
                error = TerminalShortcutPlaybackError::authenticationCancelled;
            else
                try {
                    self->playShortcutInContext(shortcut, profiles);
                } catch (const TerminalContextExecutionError& e) {
                    error = e;
                }
            if (completion)
                completion(std::move(error));
        });
}

void TerminalWorkspace::playShortcutForTool(const TerminalShortcut& shortcut, const std::optional<std::string>& tab,
                                            double timeout, std::function<void(ShortcutPlaybackResult)> completion)
{
    // Differs from playShortcut in its origin and in having a timeout. The shortcut goes to the
    // tab that resolveTab picks, whatever its execution context, and completion is called without
    // a check, so it must not be empty.
    std::weak_ptr<TerminalWorkspace> weak = weak_from_this();
    TerminalShortcutPlayback::authorize(
        shortcut, TerminalShortcutPlaybackOrigin::automation, timeout, main_,
        [weak, shortcut, tab, completion = std::move(completion)](std::optional<TerminalShortcutPlaybackError> error) {
            auto self = weak.lock();
            if (!self)
                return completion(TerminalShortcutPlaybackError::authenticationCancelled);
            if (error)
                return completion(*error);
            std::shared_ptr<TerminalSession> session;
            // An unknown tab and an empty result end the same way, as notPlayable.
            try {
                session = self->resolveTab(tab);
            } catch (const TerminalTabNotFound&) {
            }
            if (!session)
                return completion(TerminalShortcutPlaybackError::notPlayable);
            session->startProcessIfNeeded();
            session->playShortcut(shortcut);
            completion(session);
        });
}

std::string
localizedDescription(const std::variant<TerminalShortcutPlaybackError, TerminalContextExecutionError>& error)
{
    if (const auto* playback = std::get_if<TerminalShortcutPlaybackError>(&error))
        return localizedDescription(*playback);
    return std::get<TerminalContextExecutionError>(error).localizedDescription();
}

} // namespace corvane
