/*
 * Connects the command palette to a main window through three callbacks: one collects the items to
 * offer, one runs the chosen item, and one reads the look. Each holds the window through a weak
 * pointer and does nothing useful once the window is gone. Items carry ids or paths instead of
 * live objects, and the runner looks ids up again when an item is chosen. The runner's boolean
 * result tells the palette whether a learned command really ran; refusals and errors appear as
 * message boxes over the window.
 */
#include "app/ui/palette/CommandPaletteHost.h"

#include "app/features/learned/LearnedCommandLibrary.h"
#include "app/features/ssh/SSHConnectionStore.h"
#include "app/model/preferences/TerminalKeyBinding.h"
#include "app/features/learned/LearnedCommandRunConfirmation.h"
#include "app/model/L10n.h"
#include "app/model/workspace/TerminalContextExecutionError.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/menus/TerminalMenuBar.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/palette/CommandPaletteView.h"
#include "app/ui/shortcuts/KeyEventTranslation.h"
#include "app/ui/window/MainWindow.h"

#include <QApplication>
#include <QMetaObject>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>

namespace corvane::ui {

namespace {

// The function object the palette calls to execute an item. It lives inside the palette's
// callbacks, so it must not assume that the window still exists.
struct Runner {
    QPointer<MainWindow> window;
    std::function<std::vector<SSHConnectionProfile>()> sshHosts;

    // True when the item ran (the palette closes after a learned command only then).
    bool operator()(const CommandPaletteItemAction& action) const
    {
        if (!window)
            return false;
        // Stays true for everything but a learned command, even when the target has gone, since
        // the palette reads the result for learned commands only.
        bool ran = true;
        const auto workspace = window->workspace();
        // The item's target is looked up again: it may have gone since the list was made.
        std::visit(
            [&](const auto& target) {
                using T = std::decay_t<decltype(target)>;
                if constexpr (std::is_same_v<T, CommandPaletteItemAction::App>) {
                    switch (target) {
                    case CommandPaletteItemAction::App::newTab: workspace->openNewTab(); break;
                    case CommandPaletteItemAction::App::commandInspector: window->toggleCommandInspector(); break;
                    case CommandPaletteItemAction::App::tasks: window->toggleTaskPortPanel(); break;
                    case CommandPaletteItemAction::App::settings:
                        // Opening the settings is a callback on the content and may be unset, in
                        // which case the item does nothing.
                        if (window->content()->openSettings)
                            window->content()->openSettings();
                        break;
                    }
                } else if constexpr (std::is_same_v<T, CommandPaletteItemAction::Tab>) {
                    // Sessions are matched by id, so a tab closed since the list was made matches
                    // nothing and the selection stays as it is.
                    for (const auto& session : workspace->tabs())
                        if (session->id == target.id)
                            workspace->select(session);
                } else if constexpr (std::is_same_v<T, CommandPaletteItemAction::QuickPath>) {
                    workspace->openQuickPath(target.path);
                } else if constexpr (std::is_same_v<T, CommandPaletteItemAction::SSH>) {
                    if (!sshHosts)
                        return;
                    for (const auto& profile : sshHosts())
                        if (profile.id == target.id) {
                            // The connection is recorded first, and the tab is opened with what
                            // recordConnection() returns, not with the profile from the list. The
                            // return below leaves only the visitor, so ran stays true.
                            workspace->openSSHTab(SSHConnectionStore::shared().recordConnection(profile, Date::now()));
                            return;
                        }
                } else if constexpr (std::is_same_v<T, CommandPaletteItemAction::Shortcut>) {
                    playShortcut(target.id);
                } else if constexpr (std::is_same_v<T, CommandPaletteItemAction::Learned>) {
                    ran = runLearned(target.id);
                }
            },
            action.value);
        return ran;
    }

    // Played once the palette has closed, where it was recorded or into the selected tab; a refusal
    // is shown as an alert.
    void playShortcut(const Uuid& id) const
    {
        const auto& list = window->workspace()->shortcuts();
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.id == id; });
        if (found == list.end())
            return;
        // Queued to a later turn of the event loop. The shortcut and the host profiles are copied
        // now because the list may change in between, and with the window as context object Qt
        // drops the call if the window is destroyed first.
        QMetaObject::invokeMethod(
            window,
            [guarded = window, shortcut = *found,
             profiles = sshHosts ? sshHosts() : std::vector<SSHConnectionProfile>{}] {
                const auto workspace = guarded ? guarded->workspace() : nullptr;
                // A shortcut recorded with its own execution context can play without a selected
                // tab; one without a context needs the selected tab as its target.
                if (!workspace || (!shortcut.executionContext && !workspace->selectedSession()))
                    return;
                workspace->playShortcut(shortcut, profiles,
                                        [guarded](std::optional<TerminalWorkspace::UserShortcutPlaybackError> error) {
                                            // The callback keeps its own weak pointer, so an error
                                            // that arrives after the window has gone is dropped
                                            // instead of being shown over a dead parent.
                                            if (error && guarded)
                                                showRunError(guarded, localizedDescription(*error));
                                        });
            },
            Qt::QueuedConnection);
    }

    // Shared by shortcut playback and learned commands, both under the same title. It blocks until
    // the box is closed.
    static void showRunError(MainWindow* window, const std::string& message)
    {
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(L10n::string("learned_command.error.title")),
                        QString::fromStdString(message), QMessageBox::NoButton, window);
        box.addButton(QString::fromStdString(L10n::string("action.ok")), QMessageBox::RejectRole);
        box.exec();
    }

    // The record as it is now, confirmed unless read-only, run where it was learned.
    bool runLearned(const std::string& id) const
    {
        // Each early return below gives false, which keeps the palette open so that another item
        // can be chosen.
        const auto& library = window->content()->learnedCommands();
        if (!library)
            return false;
        const auto record = library->record(id);
        if (!record)
            return false;
        // Whether to ask at all is decided by confirmLearnedCommandRun(); this callback only shows
        // the alert it builds and hands back the index of the button.
        if (!confirmLearnedCommandRun(*record,
                                      [&](const TerminalCommandAlert& alert) { return runModalAlert(alert, window); }))
            return false;
        // Only this error type becomes a message box; any other exception passes on to the caller.
        try {
            library->run(*window->workspace(), *record, sshHosts ? sshHosts() : std::vector<SSHConnectionProfile>{},
                         Date::now());
            return true;
        } catch (const TerminalContextExecutionError& error) {
            showRunError(window, error.localizedDescription());
            return false;
        }
    }
};

} // namespace

// The returned palette is a child of the window's content, which therefore owns it. The callbacks
// are called each time the palette is presented, so it shows current tabs, hosts and preferences
// without being made again.
CommandPaletteView* makeMainWindowPalette(MainWindow& window,
                                          std::function<std::vector<SSHConnectionProfile>()> sshHosts)
{
    QPointer<MainWindow> guarded(&window);
    // sshHosts is copied here because the original is moved into the Runner further down.
    auto sources = [guarded, sshHosts] {
        CommandPaletteSources sources;
        if (!guarded)
            return sources;
        const auto workspace = guarded->workspace();
        sources.quickPaths = workspace->quickPathRecords();
        // Without a learned-command library the list of recommendations stays empty and the other
        // sources are still offered.
        if (const auto& library = guarded->content()->learnedCommands())
            sources.recommendedLearnedCommands = library->recommendedLearnedCommands();
        if (sshHosts)
            sources.sshProfiles = sshHosts();
        for (const auto& shortcut : workspace->shortcuts())
            sources.shortcuts.push_back({shortcut.id, shortcut.title, shortcut.executionContext});
        for (const auto& session : workspace->tabs())
            sources.tabs.push_back({session->id, session->displayTitle(), session->executionContext()});
        return sources;
    };
    auto appearance = [guarded] {
        CommandPaletteView::Appearance look;
        if (!guarded)
            return look;
        const auto& preferences = guarded->content()->preferences();
        const auto skin = preferences.skin();
        look.accent = qColor(skin.accent());
        look.darkScheme = skin.isDarkColorScheme();
        // A binding that does not parse leaves the text at its default, and the view hides the
        // badge when that text is empty.
        if (const auto binding = TerminalKeyBinding::parse(
                preferences.appShortcut(TerminalAppShortcutAction::commandPalette)))
            look.bindingText = shortcutText(*binding); // the platform's spelling, as the menus show it
        return look;
    };
    return new CommandPaletteView({.sources = std::move(sources),
                                   .execute = Runner{guarded, std::move(sshHosts)},
                                   .appearance = std::move(appearance)},
                                  window.content());
}

// The window is not needed here, because the palette takes its geometry from its parent widget.
void presentMainWindowPalette(MainWindow&, CommandPaletteView& palette) { palette.present(); }

} // namespace corvane::ui
