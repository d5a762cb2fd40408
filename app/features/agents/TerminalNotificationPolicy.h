#pragma once

#include "app/model/session/TerminalSessionServices.h"
#include "common/Uuid.h"
#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/commands/TerminalOutputSummary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class TerminalSession;

// One attention event of a tab with the application's state and the notification settings
// that judge it.
struct TerminalNotificationPolicyInput {
    TerminalAttentionEvent event{};
    bool appIsActive = false;
    bool tabIsSelected = false;
    bool aiControlled = false;
    bool notificationsEnabled = true;
    bool showInactiveTabBadges = true;
    bool notifyBells = true;
    bool notifyCommandFailures = true;
    bool notifyLongCommandCompletion = true;
    bool notifyProcessExits = false;
    double longCommandThresholdSeconds = 30;
    double failureMinimumDurationSeconds = 5;
};

// What an event becomes: a desktop notification (and maybe a mark on its tab), nothing, or
// only the mark.
struct TerminalNotificationDelivery {
    enum class Kind { systemNotification, none, tabBadge };
    Kind kind = Kind::none;
    bool markTabBadge = false; // systemNotification only

    [[nodiscard]] static TerminalNotificationDelivery systemNotification(bool markTabBadge)
    {
        return {Kind::systemNotification, markTabBadge};
    }
    [[nodiscard]] static TerminalNotificationDelivery none() { return {Kind::none, false}; }
    [[nodiscard]] static TerminalNotificationDelivery tabBadge() { return {Kind::tabBadge, false}; }
    bool operator==(const TerminalNotificationDelivery&) const = default;
};

// Localized title and body of a terminal-event notification, and the name of its kind under
// which repeats are held back.
struct TerminalNotificationPayload {
    std::string title;
    std::string body;
    std::string cooldownKey;
    bool operator==(const TerminalNotificationPayload&) const = default;
};

// Where a clicked notification leads: its tab, and the attention item at the version it had.
struct TerminalNotificationRoute {
    Uuid tabID{};
    std::optional<Uuid> itemID{};
    std::optional<std::int64_t> version{};

    // From a notification's stored values: none unless the tab is a UUID and item and
    // version come together (the version above 0).
    [[nodiscard]] static std::optional<TerminalNotificationRoute> make(const std::optional<std::string>& tabID,
                                                                       const std::optional<std::string>& attentionID,
                                                                       const std::optional<std::int64_t>& version);
    bool operator==(const TerminalNotificationRoute&) const = default;
};

// The values every notification carries; the coordinator reads them back on a click.
namespace TerminalNotificationUserInfo {
inline constexpr std::string_view tabID = "tabID";
inline constexpr std::string_view attentionID = "attentionID";
inline constexpr std::string_view attentionVersion = "attentionVersion";
} // namespace TerminalNotificationUserInfo

// Which events are worth attention and how they reach the user. No state.
namespace TerminalNotificationPolicy {

[[nodiscard]] bool isEligible(const TerminalNotificationPolicyInput& input);
[[nodiscard]] bool isSuccessfulCommandCompletion(const TerminalNotificationPolicyInput& input);
[[nodiscard]] TerminalNotificationDelivery delivery(const TerminalNotificationPolicyInput& input);
// Never while the application is active; a finished agent not while its tab is under a lease.
[[nodiscard]] bool shouldNotifyAgentAttention(const TerminalAttentionItem& item, const TerminalSession& session,
                                              bool appIsActive);
[[nodiscard]] bool hasErrorSignal(const TerminalOutputSummary& summary);

} // namespace TerminalNotificationPolicy

namespace TerminalNotificationPayloadBuilder {

[[nodiscard]] TerminalNotificationPayload payload(const TerminalAttentionEvent& event, const std::string& tabTitle,
                                                  bool includeCommand);
// One line, secrets redacted, at most 96 characters ("..." in place of the rest).
[[nodiscard]] std::string commandPreview(std::string_view command);
// Seconds with one decimal below 10 s, whole seconds from there ("9.5s", "12s").
[[nodiscard]] std::string durationText(const std::optional<std::int64_t>& milliseconds);

} // namespace TerminalNotificationPayloadBuilder

} // namespace corvane
