/*
 * Connects a main window to the detached panels, the settings window and the update check. It does
 * so by filling in callbacks on the panel manager and the window's content and by adding menu
 * actions. Menus and actions are found by object name, so those names must match the ones set
 * where the menus and actions are built.
 */
#include "app/ui/app/WindowServices.h"

#include "app/model/L10n.h"
#include "app/ui/panels/DetachedPanelTerminal.h"
#include "app/ui/panels/DetachedTerminalPanelManager.h"
#include "app/ui/panels/DetachedTerminalPanelWindow.h"
#include "app/ui/settings/SettingsWindowOpener.h"
#include "app/ui/shortcuts/KeyEventTranslation.h"
#include "app/ui/update/OstrelUpdateCommands.h"
#include "app/ui/update/OstrelUpdateController.h"
#include "app/ui/window/MainWindow.h"
#include "app/ui/window/TerminalWindowCloseState.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace corvane::ui {

namespace {

QMenu* menuNamed(const MainWindow& window, const QString& name) { return window.menuBar()->findChild<QMenu*>(name); }

} // namespace

void installDetachedPanels(DetachedTerminalPanelManager& manager)
{
    manager.contentFactory = [](const std::shared_ptr<TerminalSession>& session,
                                TerminalPreferences& preferences) -> QWidget* {
        return new DetachedPanelTerminal(session, preferences);
    };
    // Reads the flag at every call, so a quit that begins after installation is seen.
    manager.isTerminating = [] { return TerminalWindowCloseState::isTerminating; };
}

void connectDetachedPanels(MainWindow& window, DetachedTerminalPanelManager& manager, TerminalPreferences& preferences)
{
    const auto& workspace = window.workspace();
    manager.install(*workspace);
    // The callback is stored in the window's content, so it holds the workspace weakly and does
    // nothing once that is gone. The manager and preferences are held by reference and must
    // outlive the callback.
    std::weak_ptr<TerminalWorkspace> weak = workspace;
    window.content()->openDetachedPanel = [&manager, &preferences, weak](const std::shared_ptr<TerminalSession>& tab) {
        if (auto w = weak.lock())
            manager.openPanel(tab, w, preferences);
    };
}

void addApplicationItems(MainWindow& window, TerminalPreferences& preferences, OstrelUpdateController& updates)
{
    if (QMenu* file = menuNamed(window, QStringLiteral("fileMenu"))) {
        file->addSeparator();
        QAction* settings = file->addAction(QString::fromStdString(L10n::string("menu.settings")));
        settings->setObjectName(QStringLiteral("settings"));
        settings->setMenuRole(QAction::PreferencesRole);
        settings->setShortcut(keySequence(std::string("command+char:,")));
        settings->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(settings, &QAction::triggered, &window,
                         [&preferences] { SettingsWindowOpener::open(preferences); });
    }
    // Set outside the menu check, so the content gets its settings callback even in a window
    // without a File menu.
    window.content()->openSettings = [&preferences] { SettingsWindowOpener::open(preferences); };
    if (QMenu* help = menuNamed(window, QStringLiteral("helpMenu"))) {
        help->addAction(makeCheckForUpdatesAction(updates, help));
    }
}

QAction* checkForUpdatesAction(const MainWindow& window)
{
    return window.menuBar()->findChild<QAction*>(QStringLiteral("checkForUpdates"));
}

} // namespace corvane::ui
