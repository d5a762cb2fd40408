#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/runtime/TerminalRuntimeSessionHandle.h"
#include "runtime-core/protocol/TerminalRuntimeAction.h"

#include <algorithm>

namespace corvane {

namespace {

// Sends one shortcut's events in turn: each after its pause and after the previous one was
// taken. Stops, clearing the tab's playing flag, at the end, on a refused input or when the
// tab has gone.
class ShortcutPlayer : public std::enable_shared_from_this<ShortcutPlayer> {
public:
    ShortcutPlayer(MainQueue& main, const std::shared_ptr<TerminalSession>& tab,
                   std::vector<TerminalShortcutEvent> events)
        : main_(main), tab_(tab), events_(std::move(events))
    {}

    void start()
    {
        auto tab = tab_.lock();
        if (!tab)
            return;
        if (!tab->controller().runtimeHandle())
            return next();
        // The daemon takes tool input only under a lease: the playback holds one of the
        // application's own from its first event to its end.
        if (tab->aiLease())
            return finish(*tab);
        const auto control = tab->acquireAssistantControl(
            std::nullopt, Date::now(), [self = shared_from_this()](const std::optional<TerminalToolInputError>& error) {
                if (!error)
                    return self->next();
                self->owner_.reset();
                if (auto tab = self->tab_.lock())
                    self->finish(*tab);
            });
        owner_ = control.owner;
    }

    void next()
    {
        auto tab = tab_.lock();
        if (!tab)
            return;
        if (index_ >= events_.size())
            return finish(*tab);
        const auto& event = events_[index_++];
        // CR LF (and a lone LF) is one Enter.
        auto bytes = TerminalShortcutEvent::normalizedLineEndings(event.requiresEchoOff ? event.transientProtectedBytes
                                                                                        : event.bytes);
        auto send = [self = shared_from_this(), bytes = std::move(bytes)]() mutable { self->send(std::move(bytes)); };
        if (event.delayMilliseconds > 0)
            main_.postAfter(static_cast<double>(event.delayMilliseconds) / 1000.0, std::move(send));
        else
            send();
    }

private:
    void send(std::string bytes)
    {
        auto tab = tab_.lock();
        if (!tab)
            return;
        if (bytes.empty())
            return next();
        tab->controller().submitToolInput(std::move(bytes), owner_, [self = shared_from_this()](const auto& error) {
            if (error) {
                if (auto tab = self->tab_.lock())
                    self->finish(*tab);
                return;
            }
            self->next();
        });
    }

    void finish(TerminalSession& tab)
    {
        if (finished_)
            return;
        finished_ = true;
        tab.isPlayingShortcut.set(false);
        if (owner_)
            TerminalWorkspace::releaseAssistantControlAfterFill(tab_, *owner_);
    }

    MainQueue& main_;
    std::weak_ptr<TerminalSession> tab_;
    std::vector<TerminalShortcutEvent> events_;
    std::optional<std::string> owner_{};
    std::size_t index_ = 0;
    bool finished_ = false;
};

} // namespace

TerminalShortcutLimitReached::TerminalShortcutLimitReached()
    : std::runtime_error(
        L10n::format("shortcut.error.limit_reached", {static_cast<std::int64_t>(TerminalShortcut::maxStoredShortcuts)}))
{}

void TerminalWorkspace::saveShortcut(const TerminalShortcut& shortcut)
{
    auto list = shortcuts();
    auto clean = shortcut.normalized();
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.id == clean.id; });
    if (found != list.end()) {
        *found = std::move(clean);
    } else {
        // Never drop one to make room: the list stays whole and the caller is told.
        if (list.size() >= TerminalShortcut::maxStoredShortcuts)
            throw TerminalShortcutLimitReached();
        list.push_back(std::move(clean));
    }
    shortcuts.set(std::move(list));
    if (persistShortcuts)
        persistShortcuts(shortcuts());
}

void TerminalWorkspace::playShortcut(const TerminalShortcut& shortcut, const std::shared_ptr<TerminalSession>& tab)
{
    if (!tab || shortcut.events.empty())
        return;
    tab->isPlayingShortcut.set(true);
    std::make_shared<ShortcutPlayer>(main_, tab, shortcut.events)->start();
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
            self->playShortcut(shortcut, session);
            completion(session);
        });
}

} // namespace corvane
