/*
 * Turns the update controller into something the user sees: a menu action that starts a check and
 * a message box that shows its outcome. A finished check reaches the controller's onResult, which
 * showUpdateResults fills; from there the result is queued to the event loop and shown modally.
 * The only thing that leaves the application is a link, opened after the box has closed.
 */
#include "app/ui/update/OstrelUpdateCommands.h"

#include "app/model/L10n.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

QAction* makeCheckForUpdatesAction(OstrelUpdateController& controller, QObject* parent)
{
    auto* action = new QAction(text("ostrel.update.check"), parent);
    action->setObjectName(QStringLiteral("checkForUpdates"));
    action->setMenuRole(QAction::ApplicationSpecificRole);
    QObject::connect(action, &QAction::triggered, &controller, [&controller] { controller.checkForUpdates(); });
    return action;
}

void presentUpdateResult(const UpdateCheckResult& result, QWidget* parent)
{
    using Status = UpdateCheckResult::Status;
    if (!result.userInitiated && result.status != Status::updateAvailable)
        return;
    QMessageBox box(parent);
    QPushButton* open = nullptr;
    switch (result.status) {
    case Status::upToDate:
        box.setIcon(QMessageBox::Information);
        box.setText(text("update.up_to_date.title"));
        box.setInformativeText(
            QString::fromStdString(L10n::format("update.up_to_date.message", {result.currentVersion})));
        break;
    case Status::updateAvailable: {
        const auto& item = *result.update;
        // The shown version is optional in a feed item: with version "1263" and no short version
        // the box says 1263.
        const auto shown = item.shortVersionString.empty() ? item.version : item.shortVersionString;
        box.setIcon(QMessageBox::Information);
        box.setText(text("update.available.title"));
        box.setInformativeText(
            QString::fromStdString(L10n::format("update.available.message", {shown, result.currentVersion})));
        // Without either link there is nothing to open, so the box has OK alone and `open` stays
        // null.
        if (!item.downloadPage.empty() || !item.releaseNotesLink.empty())
            open = box.addButton(text("update.open_release"), QMessageBox::AcceptRole);
        break;
    }
    case Status::failed:
        box.setIcon(QMessageBox::Warning);
        box.setText(text("update.check_failed.title"));
        box.setInformativeText(QString::fromStdString(result.error));
        break;
    }
    // OK rejects when it stands beside the open button, and accepts when it is the only button.
    box.addButton(text("action.ok"), open ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    box.exec();
    if (open && box.clickedButton() == open) {
        const auto& item = *result.update;
        QDesktopServices::openUrl(
            QUrl(QString::fromStdString(item.downloadPage.empty() ? item.releaseNotesLink : item.downloadPage)));
    }
}

void showUpdateResults(OstrelUpdateController& controller)
{
    controller.onResult = [&controller](const UpdateCheckResult& result) {
        // The lambda copies the result because the reference ends with the callback. With the
        // controller as context, a queued box is dropped if the controller is destroyed first.
        QTimer::singleShot(0, &controller, [result] { presentUpdateResult(result, QApplication::activeWindow()); });
    };
}

} // namespace corvane::ui
