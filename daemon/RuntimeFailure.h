#pragma once

#include "runtime-core/codec/EnumTable.h"
#include "runtime-core/codec/Failure.h"

#include <array>
#include <exception>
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

template <>
struct EnumTable<RuntimeFailure> {
    static constexpr std::array<std::pair<RuntimeFailure, std::string_view>, 12> entries{{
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
};

// Thrown by daemon operations; the dispatcher turns `error` into a failed response.
using RuntimeError = Failure<RuntimeFailure>;

// What a caught failure says, for the log line that reports what it dropped.
[[nodiscard]] std::string failureText(const std::exception_ptr& failure);

} // namespace corvane
