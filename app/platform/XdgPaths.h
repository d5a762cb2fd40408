#pragma once

#include <string>

// Where the application keeps its files, after the XDG base-directory rules: a variable that
// is unset, empty or not an absolute path falls back to its default under the home folder.
namespace corvane::xdg {

// $HOME, else the password database's entry of this user, else "/".
[[nodiscard]] std::string homeDirectory();
// "~" and "~user" at the start of a path, as the shell expands them; anything else unchanged.
[[nodiscard]] std::string expandingTilde(const std::string& path);
// $XDG_CONFIG_HOME or ~/.config.
[[nodiscard]] std::string configHome();
// $XDG_DATA_HOME or ~/.local/share.
[[nodiscard]] std::string dataHome();
// $XDG_CACHE_HOME or ~/.cache.
[[nodiscard]] std::string cacheHome();

// The application's folder of settings: configHome()/Corvane.
[[nodiscard]] std::string applicationConfigFolder();
// The user defaults: configHome()/Corvane/defaults.json.
[[nodiscard]] std::string defaultsFilePath();

} // namespace corvane::xdg
