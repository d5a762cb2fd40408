#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <algorithm>

namespace corvane {

TerminalShortcutLimitReached::TerminalShortcutLimitReached()
    : std::runtime_error(
        L10n::format("shortcut.error.limit_reached", {static_cast<std::int64_t>(TerminalShortcut::maxStoredShortcuts)}))
{}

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
    if (isRecordingShortcut())
        return;
    // A recording that could not be kept is not begun.
    if (shortcuts().size() >= TerminalShortcut::maxStoredShortcuts)
        throw TerminalShortcutLimitReached();
    if (const auto tab = selectedSession())
        tab->startShortcutRecording();
}

std::optional<TerminalShortcut> TerminalWorkspace::stopShortcutRecording()
{
    for (const auto& tab : tabs()) {
        if (!tab->isRecordingShortcut())
            continue;
        const auto shortcut = tab->stopShortcutRecording();
        // It began with room; what tools added meanwhile never costs the user the recording.
        if (shortcut)
            saveShortcut(*shortcut, true);
        return shortcut;
    }
    return std::nullopt;
}

void TerminalWorkspace::playShortcut(const TerminalShortcut& shortcut, const std::shared_ptr<TerminalSession>& tab,
                                     std::function<void(std::optional<TerminalShortcutPlaybackError>)> completion)
{
    std::weak_ptr<TerminalWorkspace> weak = weak_from_this();
    std::weak_ptr<TerminalSession> target = tab;
    TerminalShortcutPlayback::authorize(shortcut, TerminalShortcutPlaybackOrigin::user, std::nullopt, main_,
                                        [weak, target, shortcut, completion = std::move(completion)](
                                            std::optional<TerminalShortcutPlaybackError> error) {
                                            const auto self = weak.lock();
                                            if (!error && !self)
                                                error = TerminalShortcutPlaybackError::authenticationCancelled;
                                            if (!error) {
                                                if (const auto session = target.lock()) {
                                                    session->startProcessIfNeeded();
                                                    session->playShortcut(shortcut);
                                                }
                                            }
                                            if (completion)
                                                completion(error);
                                        });
}

void TerminalWorkspace::playShortcutForTool(const TerminalShortcut& shortcut, const std::optional<std::string>& tab,
                                            double timeout, std::function<void(ShortcutPlaybackResult)> completion)
{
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

} // namespace corvane
