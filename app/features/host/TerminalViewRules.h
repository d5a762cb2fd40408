#pragma once

#include <optional>
#include <string>

namespace corvane {

// What the terminal view copies when a selection gesture ends: the selection as it is, only
// when copy on select is on, the gesture changed the selection and it is not blank.
struct TerminalCopyOnSelectPolicy {
    [[nodiscard]] static std::optional<std::string> textToCopy(bool enabled, bool selectionChangedDuringGesture,
                                                               const std::optional<std::string>& selection);
};

// Whether a tab's terminal takes keyboard focus when its host view is updated or started.
struct TerminalInputFocusPolicy {
    [[nodiscard]] static bool shouldFocusTerminal(bool isActive, bool focusesInput, bool keyboardOverlayActive)
    {
        return isActive && focusesInput && !keyboardOverlayActive;
    }
};

// Scrolling while a selection is dragged past the top or bottom edge of the view.
struct TerminalSelectionAutoscroll {
    enum class Direction { up, down };

    static constexpr double edgeZone = 32;
    static constexpr double pointsPerLine = 18;
    static constexpr int maximumLines = 6;

    Direction direction = Direction::up;
    int lines = 1;

    // y: the pointer's height above the view's bottom edge; height: the view's, both in points.
    [[nodiscard]] static std::optional<TerminalSelectionAutoscroll> forLocation(double y, double height);

    bool operator==(const TerminalSelectionAutoscroll&) const = default;
};

} // namespace corvane
