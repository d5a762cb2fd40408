#pragma once

#include "runtime-core/codec/EnumTable.h"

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

} // namespace corvane
