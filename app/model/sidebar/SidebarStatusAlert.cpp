#include "app/model/sidebar/SidebarStatusAlert.h"

namespace corvane {

ViewColor color(SidebarAlertTone tone)
{
    switch (tone) {
    case SidebarAlertTone::info: return {0.20, 0.49, 0.82, 1};
    case SidebarAlertTone::success: return {0.18, 0.56, 0.34, 1};
    case SidebarAlertTone::warning: return {0.78, 0.50, 0.12, 1};
    case SidebarAlertTone::error: return {0.78, 0.22, 0.22, 1};
    }
    return {};
}

std::string_view symbolName(SidebarAlertTone tone)
{
    switch (tone) {
    case SidebarAlertTone::info: return "info.circle.fill";
    case SidebarAlertTone::success: return "checkmark.circle.fill";
    case SidebarAlertTone::warning: return "exclamationmark.triangle.fill";
    case SidebarAlertTone::error: return "xmark.octagon.fill";
    }
    return {};
}

SidebarAlertOpacities sidebarAlertOpacities(bool darkColorScheme)
{
    return darkColorScheme ? SidebarAlertOpacities{0.20, 0.46} : SidebarAlertOpacities{0.11, 0.28};
}

void SidebarStatusAlertState::show(SidebarStatusAlert alert)
{
    const auto generation = ++generation_; // cancels the pending dismissal
    current_ = std::move(alert);
    if (onChange)
        onChange();
    main_.postAfter(displaySeconds, [this, alive = alive_, generation] {
        if (!*alive || generation != generation_)
            return;
        current_.reset();
        if (onChange)
            onChange();
    });
}

} // namespace corvane
