#pragma once

#include "app/model/ssh/SSHConnectionProfile.h"

#include <functional>
#include <vector>

namespace corvane::ui {

class CommandPaletteView;
class MainWindow;

// The palette of a main window, over its content: it offers the window's actions, quick
// paths, SSH hosts and tabs, and runs an item through the window's commands and workspace.
[[nodiscard]] CommandPaletteView* makeMainWindowPalette(MainWindow& window,
                                                        std::function<std::vector<SSHConnectionProfile>()> sshHosts);
// Shows the palette at the top of the window's content.
void presentMainWindowPalette(MainWindow& window, CommandPaletteView& palette);

} // namespace corvane::ui
