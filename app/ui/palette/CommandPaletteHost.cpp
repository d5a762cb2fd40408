#include "app/ui/palette/CommandPaletteHost.h"

#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/palette/CommandPaletteView.h"
#include "app/ui/window/MainWindow.h"

#include <QPointer>

namespace corvane::ui {

namespace {

struct Runner {
    QPointer<MainWindow> window;
    std::function<std::vector<SSHConnectionProfile>()> sshHosts;

    void operator()(const CommandPaletteItemAction& action) const
    {
        if (!window)
            return;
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
                        if (window->content()->openSettings)
                            window->content()->openSettings();
                        break;
                    }
                } else if constexpr (std::is_same_v<T, CommandPaletteItemAction::Tab>) {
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
                            workspace->openSSHTab(profile);
                            return;
                        }
                }
                // Shortcuts and learned commands are offered only once their stores reach the window.
            },
            action.value);
    }
};

} // namespace

CommandPaletteView* makeMainWindowPalette(MainWindow& window,
                                          std::function<std::vector<SSHConnectionProfile>()> sshHosts)
{
    QPointer<MainWindow> guarded(&window);
    auto sources = [guarded, sshHosts] {
        CommandPaletteSources sources;
        if (!guarded)
            return sources;
        const auto workspace = guarded->workspace();
        sources.quickPaths = workspace->quickPathRecords();
        if (sshHosts)
            sources.sshProfiles = sshHosts();
        for (const auto& session : workspace->tabs())
            sources.tabs.push_back({session->id, session->displayTitle(), session->executionContext()});
        return sources;
    };
    return new CommandPaletteView({.sources = std::move(sources), .execute = Runner{guarded, std::move(sshHosts)}},
                                  window.content());
}

void presentMainWindowPalette(MainWindow& window, CommandPaletteView& palette)
{
    palette.present();
    palette.move(std::max(0, (window.content()->width() - palette.width()) / 2), 48);
}

} // namespace corvane::ui
