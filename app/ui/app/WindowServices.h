#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/TerminalWorkspace.h"

class QAction;

namespace corvane::ui {

class DetachedTerminalPanelManager;
class MainWindow;
class OstrelUpdateController;

// How the panels show a tab's terminal, and that a panel closing while the application quits
// keeps its shell.
void installDetachedPanels(DetachedTerminalPanelManager& manager);

// Gives the window's tabs to the panel manager: the sidebar's detach action, the workspace's
// panel hooks and the panels of restored tabs. Before the window is first shown.
void connectDetachedPanels(MainWindow& window, DetachedTerminalPanelManager& manager, TerminalPreferences& preferences);

// The application's items of a window's menus: Settings in the File menu, and Check for
// Updates after About in the Help menu (off without a feed). The sidebar's settings button
// opens the same window.
void addApplicationItems(MainWindow& window, TerminalPreferences& preferences, OstrelUpdateController& updates);

// The window's Check for Updates item, or null.
[[nodiscard]] QAction* checkForUpdatesAction(const MainWindow& window);

} // namespace corvane::ui
