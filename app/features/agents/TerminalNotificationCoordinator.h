#pragma once

#include "app/platform/DesktopNotificationCenter.h"
#include "app/features/agents/TerminalNotificationPolicy.h"
#include "app/model/session/TerminalSessionServices.h"
#include "common/Date.h"
#include "common/MainQueue.h"
#include "common/Signal.h"
#include "runtime-core/events/TerminalSessionEvent.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class TerminalPreferences;
class TerminalWorkspace;

// The application's one talker to the desktop's notification service: it follows whether
// the user allows notifications, records and notifies the terminal events the tabs report,
// notifies the attention items of agents and of the daemon that the window's event log
// publishes, holds back repeats, and leads a clicked notification to its tab. Main thread only.
class TerminalNotificationCoordinator final : public TerminalAttentionReporting,
                                              public std::enable_shared_from_this<TerminalNotificationCoordinator> {
public:
    // Past this many hold-back keys the old ones are dropped.
    static constexpr std::size_t holdBackKeyLimit = 64;
    // How long a daemon-recorded command item waits for its tab to see the command end.
    static constexpr double runtimeItemWaitSeconds = 3;

    struct Environment {
        MainQueue& main;
        std::shared_ptr<DesktopNotificationCenter> center;
        // Whether the application is the active one.
        std::function<bool()> appIsActive = [] { return false; };
        std::function<Date()> now = [] { return Date::now(); };
    };

    // Reads the permission once.
    [[nodiscard]] static std::shared_ptr<TerminalNotificationCoordinator> make(Environment environment);
    ~TerminalNotificationCoordinator() override;
    TerminalNotificationCoordinator(const TerminalNotificationCoordinator&) = delete;
    TerminalNotificationCoordinator& operator=(const TerminalNotificationCoordinator&) = delete;

    // The permission as the settings window shows it. Announced on `changed`.
    [[nodiscard]] const std::string& authorizationStatusLabel() const { return authorizationStatusLabel_; }
    [[nodiscard]] const std::string& authorizationStatusSystemImage() const { return authorizationStatusSystemImage_; }
    [[nodiscard]] bool canRequestAuthorization() const { return canRequestAuthorization_; }
    // The key behind authorizationStatusLabel.
    [[nodiscard]] const std::string& authorizationStatusKey() const { return authorizationStatusKey_; }
    [[nodiscard]] bool canPostNotifications() const;
    Signal<> changed;

    // Serves this window's workspace from now on (the last one configured).
    void configure(const std::shared_ptr<TerminalWorkspace>& workspace,
                   const std::shared_ptr<TerminalPreferences>& preferences);
    void requestAuthorization();
    // Whether a settings program of the desktop was started.
    bool openSystemNotificationSettings();
    void refreshAuthorizationStatus();
    void applyAuthorizationStatus(DesktopNotificationCenter::AuthorizationStatus status);

    // A terminal event of a tab that the application records itself.
    void report(TerminalSession& session, const TerminalAttentionEvent& event) override;

    // A click on a notification with its stored values; `completion` runs in every case.
    void handleNotificationResponse(const std::optional<std::string>& tabID,
                                    const std::optional<std::string>& attentionID,
                                    const std::optional<std::int64_t>& attentionVersion,
                                    std::function<void()> completion);

    [[nodiscard]] const std::map<std::string, Date>& lastDeliveryDates() const { return lastDeliveryDates_; }

private:
    explicit TerminalNotificationCoordinator(Environment environment);

    void handleAttentionEvent(const TerminalSessionEvent& event, Date configuredAt);
    void deliverTerminalEvent(const TerminalAttentionEvent& event, TerminalSession& session,
                              const TerminalAttentionItem& item, const TerminalPreferences& preferences);
    void deliverAgentAttention(const TerminalAttentionItem& item);
    // `mayWait`: a command item may wait for its command's end in the tab.
    void deliverRuntimeTerminalAttention(const TerminalAttentionItem& item, bool mayWait = true);
    void deliverWaitingRuntimeItem(const Uuid& commandID);
    // The tab's event behind a daemon-recorded item: its finished command block, its process exit
    // or its bell; none while the tab has not seen the command end.
    [[nodiscard]] static std::optional<TerminalAttentionEvent> runtimeItemEvent(const TerminalAttentionItem& item,
                                                                                const TerminalSession& session);
    // Whether a notification under `key` may go out now; remembers the time when it may.
    bool passesHoldBack(const std::string& key, const TerminalPreferences& preferences);
    void post(const std::string& identifier, const std::string& title, const std::string& body,
              const TerminalAttentionItem& item);

    MainQueue& main_;
    std::shared_ptr<DesktopNotificationCenter> center_;
    std::function<bool()> appIsActive_;
    std::function<Date()> now_;
    std::weak_ptr<TerminalWorkspace> workspace_;
    std::weak_ptr<TerminalPreferences> preferences_;
    std::map<std::string, Date> lastDeliveryDates_;
    // Daemon-recorded command items waiting for their tab to see the command end, by command.
    std::map<Uuid, TerminalAttentionItem> waitingRuntimeItems_;
    std::optional<Uuid> agentEventObservation_;
    std::string authorizationStatusKey_;
    std::string authorizationStatusLabel_;
    std::string authorizationStatusSystemImage_;
    bool canRequestAuthorization_ = true;
};

} // namespace corvane
