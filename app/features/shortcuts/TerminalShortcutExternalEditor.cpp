/*
 * Finds the text editors named in the environment and builds the argument list that opens a file
 * in one. all reads the variables, installed keeps the entries whose program applicationURL can
 * locate, and commandLine serves the chosen editor or none. A command may carry options, so
 * lookups use its first word while the whole text is what runs.
 */
#include "app/features/shortcuts/TerminalShortcutExternalEditor.h"

#include "app/model/LocalizedCompare.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

bool isExecutableFile(const std::string& path)
{
    // The regular-file test is needed because directories usually pass the X_OK check too.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The command's first word: the program it runs.
std::string programOf(const std::string& command)
{
    const auto start = command.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    const auto end = command.find_first_of(" \t", start);
    return command.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

std::string TerminalShortcutExternalEditor::id() const
{
    std::string out = name;
    // Taken as unsigned char, since tolower is undefined for the negative values that non-ASCII
    // bytes can have as plain char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::vector<TerminalShortcutExternalEditor> TerminalShortcutExternalEditor::all()
{
    std::vector<TerminalShortcutExternalEditor> out;
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        const std::string command(text::trimmed(value ? value : ""));
        const std::string program = programOf(command);
        // Whole commands are compared, so "vim" in both variables gives one entry, but "vim" and
        // "vim -n" give two.
        if (program.empty() || std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.command == command; }))
            continue;
        const auto slash = program.rfind('/');
        out.push_back({.name = slash == std::string::npos ? program : program.substr(slash + 1),
                       .command = command,
                       .variable = variable});
    }
    return out;
}

std::optional<std::string> TerminalShortcutExternalEditor::applicationURL(const TerminalShortcutExternalEditor& editor)
{
    const std::string program = programOf(editor.command);
    if (program.empty())
        return std::nullopt;
    // As in a shell, a program with a slash is not searched in PATH; a relative one is checked
    // against the current directory.
    if (program.find('/') != std::string::npos)
        return isExecutableFile(program) ? std::optional(program) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    // With a trailing colon start equals the size, where substr still returns an empty piece.
    // Empty pieces are skipped, not read as the current directory.
    while (start <= folders.size()) {
        const auto end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + program;
            if (isExecutableFile(candidate))
                return candidate;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

std::vector<TerminalShortcutExternalEditor> TerminalShortcutExternalEditor::installed()
{
    auto editors = all();
    std::erase_if(editors, [](const auto& editor) { return !applicationURL(editor); });
    // Stable, so editors with equal names keep $VISUAL ahead of $EDITOR.
    std::stable_sort(editors.begin(), editors.end(),
                     [](const auto& a, const auto& b) { return localizedCaseInsensitiveCompare(a.name, b.name) < 0; });
    return editors;
}

std::vector<std::string>
TerminalShortcutExternalEditor::commandLine(const std::string& file,
                                            const std::optional<TerminalShortcutExternalEditor>& editor)
{
    if (!editor)
        return {"xdg-open", file};
    // After -c and the script, sh takes the next word as $0. The name fills that place, which
    // leaves the file as the only argument in "$@".
    return {"/bin/sh", "-c", editor->command + " \"$@\"", editor->name, file};
}

} // namespace corvane
