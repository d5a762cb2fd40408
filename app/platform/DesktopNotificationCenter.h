#pragma once

#include "common/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// The desktop's notification service (the freedesktop service on Linux). Answers may
// come on any thread; the coordinator moves them to the main thread.
class DesktopNotificationCenter {
public:
    enum class AuthorizationStatus { notDetermined, denied, authorized, provisional, unknown };

    // One notification for immediate delivery, with the default sound and the three values a
    // click gives back. A second request with the same identifier replaces the first.
    struct Request {
        std::string identifier;
        std::string title;
        std::string body;
        Uuid tabID{};
        Uuid attentionID{};
        std::int64_t attentionVersion = 0;
    };

    // The stored values of a clicked notification (absent: missing or of another type), and
    // the completion to call once the click has been handled.
    using ResponseHandler =
        std::function<void(const std::optional<std::string>& tabID, const std::optional<std::string>& attentionID,
                           const std::optional<std::int64_t>& attentionVersion, std::function<void()> completion)>;

    virtual ~DesktopNotificationCenter() = default;

    virtual void readAuthorizationStatus(std::function<void(AuthorizationStatus)> answer) = 0;
    // Asks the user (alert, sound and badge); `done` runs whatever the answer.
    virtual void requestAuthorization(std::function<void()> done) = 0;
    // Failures are not reported.
    virtual void add(const Request& request) = 0;
    // Opens the desktop's notification settings; false when there is none to open.
    virtual bool openNotificationSettings() = 0;
    // Who hears of clicks (the coordinator, once configured).
    virtual void setResponseHandler(ResponseHandler handler) = 0;
};

} // namespace corvane
