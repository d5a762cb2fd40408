#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace corvane {

// The runtime client's errors. Each has a wire code and a localization key; `rejected`
// carries the daemon's code.
class TerminalRuntimeConnectionError : public std::exception {
public:
    enum class Kind {
        rejected,
        unavailable,
        timedOut,
        cancelled,
        invalidCapability,
        invalidResponse,
        incompatibleProtocol,
        serviceChanged,
        sessionMissing,
        frameTooLarge,
    };

    TerminalRuntimeConnectionError(Kind kind) : kind_(kind) {} // NOLINT: a kind is an error
    [[nodiscard]] static TerminalRuntimeConnectionError rejected(std::string code);

    [[nodiscard]] Kind kind() const { return kind_; }
    // The text a `rejected` error carries (empty for the other cases).
    [[nodiscard]] const std::string& carried() const { return carried_; }

    // The wire code: the carried code of `rejected` when it is well formed, else "rejected".
    [[nodiscard]] std::string code() const;
    // The localization key, chosen by the code ("runtime.error.rejected" takes the code as
    // its one argument, see needsCodeArgument).
    [[nodiscard]] std::string localizationKey() const;
    [[nodiscard]] bool needsCodeArgument() const;

    [[nodiscard]] const char* what() const noexcept override;

    bool operator==(const TerminalRuntimeConnectionError& other) const
    {
        return kind_ == other.kind_ && carried_ == other.carried_;
    }

private:
    Kind kind_;
    std::string carried_{};
};

[[nodiscard]] std::string_view toString(TerminalRuntimeConnectionError::Kind kind);

[[noreturn]] inline void fail(TerminalRuntimeConnectionError::Kind kind) { throw TerminalRuntimeConnectionError(kind); }

} // namespace corvane
