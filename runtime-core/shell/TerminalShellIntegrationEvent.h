#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvane {

// The shell's report of where it runs: directory, user, user id, host and shell.
struct TerminalShellReportedContext {
    std::optional<std::string> workingDirectory;
    std::optional<std::string> user;
    std::optional<std::int64_t> uid;
    std::optional<std::string> host;
    std::optional<std::string> shell;

    // An empty text counts as present.
    [[nodiscard]] bool isEmpty() const { return !workingDirectory && !user && !uid && !host && !shell; }
    bool operator==(const TerminalShellReportedContext&) const = default;
};

// One shell-integration marker, decoded.
class TerminalShellIntegrationEvent {
public:
    struct CommandStarted {
        std::string command;
        bool operator==(const CommandStarted&) const = default;
    };
    struct CommandFinished {
        std::int32_t status = 0;
        bool operator==(const CommandFinished&) const = default;
    };
    struct ShellDetected {
        std::string shell;
        bool operator==(const ShellDetected&) const = default;
    };
    struct ExecutionContext {
        TerminalShellReportedContext context;
        bool operator==(const ExecutionContext&) const = default;
    };
    using Value = std::variant<CommandStarted, CommandFinished, ShellDetected, ExecutionContext>;

    [[nodiscard]] static TerminalShellIntegrationEvent commandStarted(std::string command)
    {
        return TerminalShellIntegrationEvent(CommandStarted{std::move(command)});
    }
    [[nodiscard]] static TerminalShellIntegrationEvent commandFinished(std::int32_t status)
    {
        return TerminalShellIntegrationEvent(CommandFinished{status});
    }
    [[nodiscard]] static TerminalShellIntegrationEvent shellDetected(std::string shell)
    {
        return TerminalShellIntegrationEvent(ShellDetected{std::move(shell)});
    }
    [[nodiscard]] static TerminalShellIntegrationEvent executionContext(TerminalShellReportedContext context)
    {
        return TerminalShellIntegrationEvent(ExecutionContext{std::move(context)});
    }

    [[nodiscard]] const Value& value() const { return value_; }
    // The case's payload, or null for another case.
    template <class Case>
    [[nodiscard]] const Case* as() const
    {
        return std::get_if<Case>(&value_);
    }

    bool operator==(const TerminalShellIntegrationEvent&) const = default;

private:
    explicit TerminalShellIntegrationEvent(Value value) : value_(std::move(value)) {}
    Value value_;
};

// An event with the absolute stream offsets of its marker: the ESC of the prefix, and one
// past the BEL or the backslash of ST.
struct TerminalLocatedShellEvent {
    TerminalShellIntegrationEvent event;
    std::uint64_t startOffset = 0;
    std::uint64_t endOffset = 0;

    bool operator==(const TerminalLocatedShellEvent&) const = default;
};

} // namespace corvane
