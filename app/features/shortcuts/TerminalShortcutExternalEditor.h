#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A text editor the user named for editing files by hand: the command of $VISUAL, then of
// $EDITOR. The command is run by /bin/sh as the user wrote it, with the file as one argument
// after it ("$@"), so a file name never becomes part of the command. Without an editor a file
// opens in the desktop's default application (xdg-open).
struct TerminalShortcutExternalEditor {
    // The command's program, for display ("vim", "code").
    std::string name{};
    // The variable's text, run as written.
    std::string command{};
    // "VISUAL" or "EDITOR".
    std::string variable{};
    std::string systemImage = "terminal";

    bool operator==(const TerminalShortcutExternalEditor&) const = default;
    // The name in lower case.
    [[nodiscard]] std::string id() const;

    // The editors the environment names, $VISUAL first; one per command, none for an empty
    // or missing variable. Read afresh on every call.
    [[nodiscard]] static std::vector<TerminalShortcutExternalEditor> all();
    // Where the editor's program is: a path that names an executable file, or the first such
    // file of that name in the folders of PATH. None when it is not installed.
    [[nodiscard]] static std::optional<std::string> applicationURL(const TerminalShortcutExternalEditor& editor);
    // The editors of `all` whose program is found, by name.
    [[nodiscard]] static std::vector<TerminalShortcutExternalEditor> installed();
    // The program and arguments that open `file` in the editor, or, without one, in the default
    // application.
    [[nodiscard]] static std::vector<std::string>
    commandLine(const std::string& file, const std::optional<TerminalShortcutExternalEditor>& editor);
};

} // namespace corvane
