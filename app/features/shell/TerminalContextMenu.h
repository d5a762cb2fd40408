#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The terminal view's right-click menu as data: the fixed items plus what the selection's
// context offers. Rebuilt from the selection each time the menu opens; payloads are copies
// taken then, so an item acts on the selection as it was when the menu opened.
struct TerminalContextMenuItem {
    enum class Kind {
        separator,
        typeEscapedSelection, // the current selection, escaped, typed after a space
        copy,                 // the view's own Copy, Paste and Select All
        paste,
        selectAll,
        copyText,        // payload onto the clipboard
        openURL,         // payload is a URL
        typeCommand,     // payload typed like keys, never with a Return
        revealFile,      // payload is a path shown in the file manager
        previewMarkdown, // payload previewed as Markdown
        submenu,
    };

    Kind kind = Kind::separator;
    std::string titleKey;
    std::string payload;
    std::vector<TerminalContextMenuItem> children;

    bool operator==(const TerminalContextMenuItem&) const = default;
};

namespace TerminalContextMenu {

// The whole menu for the view's selection (none when nothing is selected).
[[nodiscard]] std::vector<TerminalContextMenuItem> makeContextMenu(const std::optional<std::string>& selection);

} // namespace TerminalContextMenu

} // namespace corvane
