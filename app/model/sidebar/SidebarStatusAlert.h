#pragma once

#include "app/model/skins/ViewColor.h"
#include "common/MainQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class SidebarAlertTone { info, success, warning, error };

// The tone's fixed sRGB colour (not the skin's) and its symbol.
[[nodiscard]] ViewColor color(SidebarAlertTone tone);
[[nodiscard]] std::string_view symbolName(SidebarAlertTone tone);

// The opacities of the strip's fill and border for a dark or a light colour scheme.
struct SidebarAlertOpacities {
    double background;
    double border;
};
[[nodiscard]] SidebarAlertOpacities sidebarAlertOpacities(bool darkColorScheme);

// A section's message under its header: already localized text and a tone.
struct SidebarStatusAlert {
    std::string message;
    SidebarAlertTone tone = SidebarAlertTone::info;
    bool operator==(const SidebarStatusAlert&) const = default;
};

// The section's current alert: each one shown replaces the previous at once and is cleared
// 5 s after its own showing; a dismissal of an earlier alert never clears a later one.
// Main thread only.
class SidebarStatusAlertState {
public:
    static constexpr double displaySeconds = 5;

    explicit SidebarStatusAlertState(MainQueue& main) : main_(main) {}
    ~SidebarStatusAlertState() { *alive_ = false; }
    SidebarStatusAlertState(const SidebarStatusAlertState&) = delete;
    SidebarStatusAlertState& operator=(const SidebarStatusAlertState&) = delete;

    [[nodiscard]] const std::optional<SidebarStatusAlert>& current() const { return current_; }
    void show(SidebarStatusAlert alert);

    // Called after every change of `current`.
    std::function<void()> onChange{};

private:
    MainQueue& main_;
    std::optional<SidebarStatusAlert> current_{};
    std::uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvane
