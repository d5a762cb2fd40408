#pragma once

#include <exception>
#include <string>

namespace corvane {

// Why no tab could be opened for an execution context.
class TerminalContextExecutionError : public std::exception {
public:
    enum class Kind { directoryUnavailable, localProfileUnavailable, sshProfileUnavailable };

    TerminalContextExecutionError(Kind kind, std::string value) : kind(kind), value(std::move(value)) {}

    Kind kind;
    // The missing directory, or the display name of the missing target.
    std::string value;

    [[nodiscard]] std::string localizedDescription() const;
    [[nodiscard]] const char* what() const noexcept override { return "terminal context execution error"; }
};

} // namespace corvane
