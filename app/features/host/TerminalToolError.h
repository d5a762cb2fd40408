#pragma once

namespace corvane {

// Why a tool's request on a tab's terminal could not be carried out.
enum class TerminalToolError {
    mousePositionOutOfBounds,
    mouseCoordinateNotRepresentable,
    mousePixelCoordinatesUnavailable,
    mouseReportingUnavailable,
};

} // namespace corvane
