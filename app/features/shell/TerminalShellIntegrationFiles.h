#pragma once

#include "common/PrivateFiles.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The start-up files that make bash, zsh and fish report their commands through markers, and
// the shell cache folder. Folders are private to the user (0700, owned by the user, checked
// before every use); files are written atomically with mode 0600. Main thread only.
namespace corvane::TerminalShellIntegrationFiles {

using Environment = std::map<std::string, std::string>;

// Why a start-up file could not be written: the private-file check or call that failed, and
// errno when a system call failed.
struct WriteError {
    PrivateFileError error = PrivateFileError::io;
    int systemError = 0;
    [[nodiscard]] std::string description() const;
};

// dataHome/Corvane/ShellIntegration/<shell>. Creates nothing.
[[nodiscard]] std::string shellIntegrationDirectory(std::string_view shellName);

// Writes corvane.bashrc and sets CORVANE_REAL_HOME and CORVANE_SHELL_INTEGRATION; on failure
// logs one line, leaves the environment alone and returns none.
[[nodiscard]] std::optional<std::string> writeBashIntegration(Environment& environment);
// Writes corvane.fish and sets CORVANE_SHELL_INTEGRATION; failures as above.
[[nodiscard]] std::optional<std::string> writeFishIntegration(Environment& environment);
// For a shell path whose last component is "zsh": writes the four zsh files and points
// ZDOTDIR at them, keeping the user's own folder in CORVANE_REAL_ZDOTDIR.
void prepareZshIntegration(std::string_view shellPath, Environment& environment);
// Creates `folder` (privately) and writes .zshenv, .zprofile, .zlogin and .zshrc, stopping
// at the first error.
[[nodiscard]] std::optional<WriteError> writeZshIntegrationFiles(const std::string& folder);
[[nodiscard]] std::string zshWrapperText(std::string_view fileName);
// Leaves an identical file untouched (its modification time too).
[[nodiscard]] std::optional<WriteError> writeIfChanged(const std::string& path, std::string_view text);

// cacheHome/Corvane/ShellCache, created when missing, emptied of "p10k-instant-prompt-*"
// entries. Never fails: the folder may be missing afterwards.
[[nodiscard]] std::string shellCacheDirectory();

} // namespace corvane::TerminalShellIntegrationFiles
