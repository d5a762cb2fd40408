#pragma once

#include "app/platform/DesktopNotificationCenter.h"

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The desktop's notification server on the session bus (org.freedesktop.Notifications): a
// notification goes out with a "default" action, and the server's ActionInvoked signal for
// one of ours comes back as a click with the values it was posted with. There is no
// permission on this bus: notifications are allowed while a server answers, and "not asked
// yet" while none does (asking reads it again). Lives on the Qt main thread.
class FreedesktopNotificationSignals;

class FreedesktopNotificationCenter final : public QObject, public DesktopNotificationCenter {
public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";

    // `actionLabel` names the action that opens the notification's tab.
    FreedesktopNotificationCenter(std::string appName, std::string actionLabel,
                                  QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~FreedesktopNotificationCenter() override;

    void readAuthorizationStatus(std::function<void(AuthorizationStatus)> answer) override;
    void requestAuthorization(std::function<void()> done) override;
    void add(const Request& request) override;
    bool openNotificationSettings() override;
    void setResponseHandler(ResponseHandler handler) override;

    // The desktop's settings programs tried in turn, each with its arguments to the
    // notifications page; the first found on the search path is started.
    std::vector<std::vector<std::string>> settingsCommands{
        {"gnome-control-center", "notifications"}, {"systemsettings", "kcm_notifications"}, {"xfce4-notifyd-config"}};

    // The body as sent to a server that does (or does not) read markup in it.
    static QString bodyText(const std::string& body, bool markup);

private:
    void notify(const Request& request);
    void actionInvoked(uint id);
    void notificationClosed(uint id);

    struct Posted {
        std::string identifier;
        Uuid tabID;
        Uuid attentionID;
        std::int64_t attentionVersion;
    };

    std::string appName_;
    std::string actionLabel_;
    QDBusConnection bus_;
    FreedesktopNotificationSignals* signals_ = nullptr;
    ResponseHandler handler_;
    // Whether the server reads markup in bodies; unknown until its capabilities are answered.
    std::optional<bool> bodyMarkup_;
    // By the server's id; and the server's id of each identifier, so a repeat replaces it.
    std::map<uint, Posted> posted_;
    std::map<std::string, uint> serverIDs_;
};

} // namespace corvane
