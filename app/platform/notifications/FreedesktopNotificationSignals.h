#pragma once

// The notification server's two signals, received through Qt's meta-object system and handed
// on to plain callbacks. Only Qt headers here: the meta-object compiler reads this file.

#include <QObject>
#include <QString>

#include <functional>

namespace corvane {

class FreedesktopNotificationSignals final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::function<void(uint id, const QString& actionKey)> onActionInvoked;
    std::function<void(uint id, uint reason)> onNotificationClosed;

public Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey)
    {
        if (onActionInvoked)
            onActionInvoked(id, actionKey);
    }
    void notificationClosed(uint id, uint reason)
    {
        if (onNotificationClosed)
            onNotificationClosed(id, reason);
    }
};

} // namespace corvane
