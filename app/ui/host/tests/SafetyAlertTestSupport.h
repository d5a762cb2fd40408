#pragma once

#include "app/ui/host/SafetyConfirmationAlert.h"

#include <QApplication>
#include <QTimer>

#include <functional>

namespace corvane::testing {

// Answers the next safety alert as soon as it runs modally, with `answer`.
inline void answerNextSafetyAlert(std::function<void(ui::SafetyConfirmationAlert&)> answer)
{
    auto* poll = new QTimer(QApplication::instance());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        auto* alert = dynamic_cast<ui::SafetyConfirmationAlert*>(QApplication::activeModalWidget());
        if (!alert || !alert->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        answer(*alert);
    });
    poll->start();
}

} // namespace corvane::testing
