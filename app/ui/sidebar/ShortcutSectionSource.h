#pragma once

#include "app/ui/sidebar/SidebarSectionModels.h"

#include <memory>

namespace corvane {
class TerminalWorkspace;
}

namespace corvane::ui {

// The shortcut section's model over a window's workspace: its shortcuts, recording in the
// selected tab, the user's playback (confirmed first where a shortcut asks for it), the edits
// that are saved at once, the JSON text, and the shortcuts file opened in the desktop's
// default application (xdg-open) or in the user's own editor in a new tab.
[[nodiscard]] ShortcutSectionModel shortcutSectionModel(const std::shared_ptr<TerminalWorkspace>& workspace);

} // namespace corvane::ui
