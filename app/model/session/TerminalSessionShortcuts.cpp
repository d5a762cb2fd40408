// A tab's shortcut recording and playback.
#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"

#include <cstdio>
#include <ctime>

namespace corvane {

namespace {

// "14:03:27", on the local 24-hour clock.
std::string timeOfDay(Date at)
{
    const auto seconds = static_cast<std::time_t>(at.unixSeconds());
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Types one shortcut's events in turn, each after its pause, as if the user typed them.
// Stops, clearing the tab's playing flag, at the end or when the tab has gone.
class ShortcutPlayer : public std::enable_shared_from_this<ShortcutPlayer> {
public:
    ShortcutPlayer(MainQueue& main, const std::shared_ptr<TerminalSession>& tab,
                   std::vector<TerminalShortcutEvent> events)
        : main_(main), tab_(tab), events_(std::move(events))
    {}

    void next()
    {
        auto tab = tab_.lock();
        if (!tab)
            return;
        if (index_ >= events_.size()) {
            cache_.clear();
            tab->isPlayingShortcut.set(false);
            return;
        }
        const auto& event = events_[index_++];
        auto send = [self = shared_from_this(), event]() mutable {
            // Secrets are looked up when their event is due, not before.
            self->send(TerminalShortcutEvent::normalizedLineEndings(event.playbackBytes(self->cache_)));
        };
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
        if (!bytes.empty())
            tab->controller().sendInput(std::move(bytes));
        next();
    }

    MainQueue& main_;
    std::weak_ptr<TerminalSession> tab_;
    std::vector<TerminalShortcutEvent> events_;
    TerminalShortcutPlaybackCache cache_;
    std::size_t index_ = 0;
};

} // namespace

void TerminalSession::startShortcutRecording()
{
    if (recorder_)
        return;
    const auto now = Date::now();
    recorder_ = std::make_unique<TerminalShortcutRecorder>(now);
    activeRecordingStartedAt.set(now);
}

void TerminalSession::recordShortcutInput(std::string_view bytes, std::optional<bool> echoEnabled)
{
    if (isPlayingShortcut() || !recorder_)
        return;
    recorder_->record(bytes, echoEnabled, Date::now());
}

std::optional<TerminalShortcut> TerminalSession::stopShortcutRecording(std::optional<std::string> title)
{
    const auto now = Date::now();
    std::optional<TerminalShortcut> shortcut;
    if (recorder_)
        shortcut = recorder_->finish(title.value_or(L10n::format("shortcut.generated_title", {timeOfDay(now)})),
                                     Uuid::random(), executionContext.get(), now);
    recorder_.reset();
    if (activeRecordingStartedAt())
        activeRecordingStartedAt.set(std::nullopt);
    return shortcut;
}

void TerminalSession::playShortcut(const TerminalShortcut& shortcut)
{
    if (aiLease() || !state().running || !shortcut.isPlayable() || isRecordingShortcut() || isPlayingShortcut())
        return;
    isPlayingShortcut.set(true);
    std::make_shared<ShortcutPlayer>(main_, shared_from_this(), shortcut.events)->next();
}

} // namespace corvane
