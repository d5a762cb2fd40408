#pragma once

#include "app/runtime/TerminalAIControlError.h"
#include "app/runtime/TerminalRuntimeConnectionError.h"
#include "runtime-core/codec/EnumTable.h"

#include <functional>
#include <optional>
#include <system_error>
#include <variant>

namespace corvane {

// The buttons a tool can click with.
enum class TerminalToolMouseButton { left, middle, right };

// Failures a tool's request meets at a tab's host controller and terminal view.
enum class TerminalToolError {
    processUnavailable,
    sessionTunnelActive,
    mousePositionOutOfBounds,
    mouseReportingUnavailable,
    mouseCoordinateNotRepresentable,
    mousePixelCoordinatesUnavailable,
};

template <>
struct EnumTable<TerminalToolError> {
    using E = TerminalToolError;
    static constexpr std::array<std::pair<E, std::string_view>, 6> entries{{
        {E::processUnavailable, "processUnavailable"},
        {E::sessionTunnelActive, "sessionTunnelActive"},
        {E::mousePositionOutOfBounds, "mousePositionOutOfBounds"},
        {E::mouseReportingUnavailable, "mouseReportingUnavailable"},
        {E::mouseCoordinateNotRepresentable, "mouseCoordinateNotRepresentable"},
        {E::mousePixelCoordinatesUnavailable, "mousePixelCoordinatesUnavailable"},
    }};
};

// The localization key of the error's description.
[[nodiscard]] constexpr std::string_view localizationKey(TerminalToolError error)
{
    switch (error) {
    case TerminalToolError::processUnavailable: return "tools.error.process_unavailable";
    case TerminalToolError::sessionTunnelActive: return "tools.error.session_tunnel_active";
    case TerminalToolError::mousePositionOutOfBounds: return "tools.error.mouse_position_out_of_bounds";
    case TerminalToolError::mouseReportingUnavailable: return "tools.error.mouse_reporting_unavailable";
    case TerminalToolError::mouseCoordinateNotRepresentable: return "tools.error.mouse_coordinate_not_representable";
    case TerminalToolError::mousePixelCoordinatesUnavailable: return "tools.error.mouse_pixel_coordinates_unavailable";
    }
    return "tools.error.process_unavailable";
}

// What refused a tool's or an AI's input at a tab: the lease, the daemon's input queue, the
// tab itself, or the system.
using TerminalToolInputError =
    std::variant<TerminalRuntimeConnectionError, TerminalAIControlError, std::error_code, TerminalToolError>;
// Gets none when the input was taken.
using TerminalToolInputCompletion = std::function<void(const std::optional<TerminalToolInputError>& error)>;

} // namespace corvane
