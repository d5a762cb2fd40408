#pragma once

#include "app/runtime/TerminalAIControlError.h"
#include "app/runtime/TerminalRuntimeConnectionError.h"

#include <exception>
#include <system_error>
#include <variant>

namespace corvane {

// Whatever failure reaches a runtime client callback: the client's own error, the AI
// control lease's, or a system error (a daemon that could not be started, a file).
using TerminalRuntimeClientError = std::variant<TerminalRuntimeConnectionError, TerminalAIControlError, std::error_code>;

[[nodiscard]] inline const TerminalRuntimeConnectionError* connectionError(const TerminalRuntimeClientError& error)
{
    return std::get_if<TerminalRuntimeConnectionError>(&error);
}

[[nodiscard]] inline bool isConnectionError(const TerminalRuntimeClientError& error,
                                            TerminalRuntimeConnectionError::Kind kind)
{
    const auto* e = connectionError(error);
    return e && e->kind() == kind;
}

// The error of the exception in flight (call inside a catch block). Exceptions of other
// types become a system I/O error.
[[nodiscard]] TerminalRuntimeClientError currentClientError();

// Throws the error as the exception currentClientError turns back into it.
[[noreturn]] void throwClientError(const TerminalRuntimeClientError& error);

// A value or the error that took its place.
template <class T>
using TerminalRuntimeResult = std::variant<T, TerminalRuntimeClientError>;

} // namespace corvane
