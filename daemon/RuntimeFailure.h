#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

// The daemon's error codes; the text is the `error` of a failed response.
enum class RuntimeFailure {
    invalidRequest,
    invalidCapability,
    unavailable,
    generationChanged,
    controlChanged,
    controlOwned,
    resourceLimit,
    processLaunchFailed,
    writeFailed,
    resizeFailed,
    inputEchoChanged,
    inputForegroundChanged,
};

inline constexpr std::array<std::pair<RuntimeFailure, std::string_view>, 12> runtimeFailureTexts{{
    {RuntimeFailure::invalidRequest, "invalid_request"},
    {RuntimeFailure::invalidCapability, "invalid_capability"},
    {RuntimeFailure::unavailable, "unavailable"},
    {RuntimeFailure::generationChanged, "generation_changed"},
    {RuntimeFailure::controlChanged, "control_changed"},
    {RuntimeFailure::controlOwned, "control_owned"},
    {RuntimeFailure::resourceLimit, "resource_limit"},
    {RuntimeFailure::processLaunchFailed, "process_launch_failed"},
    {RuntimeFailure::writeFailed, "write_failed"},
    {RuntimeFailure::resizeFailed, "resize_failed"},
    {RuntimeFailure::inputEchoChanged, "input_echo_changed"},
    {RuntimeFailure::inputForegroundChanged, "input_foreground_changed"},
}};

[[nodiscard]] constexpr std::string_view toString(RuntimeFailure failure)
{
    for (const auto& [f, text] : runtimeFailureTexts)
        if (f == failure)
            return text;
    return {};
}

[[nodiscard]] constexpr std::optional<RuntimeFailure> runtimeFailureFromString(std::string_view text)
{
    for (const auto& [f, t] : runtimeFailureTexts)
        if (t == text)
            return f;
    return std::nullopt;
}

// Thrown by daemon operations; the dispatcher turns it into a failed response.
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(RuntimeFailure failure)
        : std::runtime_error(std::string(toString(failure))), failure_(failure)
    {
    }
    [[nodiscard]] RuntimeFailure failure() const noexcept { return failure_; }

private:
    RuntimeFailure failure_;
};

} // namespace corvane
