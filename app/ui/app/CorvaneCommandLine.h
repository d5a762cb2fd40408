#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// What a start of the program asks for: a tab running a command instead of the shell, a tab
// starting in a folder, or just the window. Travels to the running instance as one JSON line.
struct CorvaneLaunchRequest {
    std::vector<std::string> command;            // empty: the user's shell
    std::optional<std::string> workingDirectory; // absolute

    // No command and no folder: bring the window forward (a second start) or restore it.
    [[nodiscard]] bool opensTab() const { return !command.empty() || workingDirectory.has_value(); }

    [[nodiscard]] QByteArray toJsonLine() const;
    // None for anything that is not such a request.
    [[nodiscard]] static std::optional<CorvaneLaunchRequest> fromJsonLine(const QByteArray& line);

    bool operator==(const CorvaneLaunchRequest&) const = default;
};

// The program's command line: --help, --version, -e CMD [ARG...] (or -- CMD...),
// --working-directory DIR.
struct CorvaneCommandLine {
    enum class Outcome { run, help, version, error };

    Outcome outcome = Outcome::run;
    // The help or version text, or the error message (each ends with a line feed).
    std::string text;
    CorvaneLaunchRequest request;

    // `arguments` includes the program's name; relative folders are taken from `currentDirectory`.
    [[nodiscard]] static CorvaneCommandLine parse(const std::vector<std::string>& arguments,
                                                  const std::string& currentDirectory);
    // Exit status for outcomes that end the program: 0 for help and version, 2 for errors.
    [[nodiscard]] int exitStatus() const { return outcome == Outcome::error ? 2 : 0; }
};

} // namespace corvane::ui
