#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class TerminalSession;
class TerminalWorkspace;

// The names of the requests the menus send to the main window.
namespace TerminalWindowNotification {
inline constexpr std::string_view showCommandPalette = "CorvaneShowCommandPalette";
inline constexpr std::string_view showAICommandAssistant = "CorvaneShowAICommandAssistant";
inline constexpr std::string_view toggleCommandInspector = "CorvaneToggleCommandInspector";
inline constexpr std::string_view toggleTaskPortPanel = "CorvaneToggleTaskPortPanel";
} // namespace TerminalWindowNotification

// A modal alert: localized texts, buttons in order (the first is the default).
struct TerminalCommandAlert {
    enum class Style { informational, warning };
    Style style = Style::informational;
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;
    // The first button ends something (running jobs): the last one, Cancel, is the default.
    bool destructive = false;
    bool operator==(const TerminalCommandAlert&) const = default;
};

// What the menus need of the application: the workspace of the focused main window, the
// event being handled, the window notifications and modal alerts. Main thread only.
class MainWindowCommands {
public:
    virtual ~MainWindowCommands() = default;
    // None while no main window has keyboard focus.
    [[nodiscard]] virtual std::shared_ptr<TerminalWorkspace> focusedWorkspace() const = 0;
    // The timestamp of the key or mouse event being handled, none without a current event.
    [[nodiscard]] virtual std::optional<double> currentEventTimestamp() const = 0;
    virtual void postNotification(std::string_view name) = 0;
    // Runs the alert modally; the index of the chosen button, or none when it was dismissed.
    virtual std::optional<std::size_t> runAlert(const TerminalCommandAlert& alert) = 0;
};

} // namespace corvane
