/*
 * Opens, places and closes the assistant of one window. An event filter on the whole application
 * sees keys wherever the focus is; they are narrowed to this window's widgets, counted once, and
 * fed to the double-tap detector, which leads to open(). The overlay keeps to the size of the
 * terminal area through a second filter, and tab changes go straight to the model.
 */
#include "app/ui/ai/AICommandAssistantController.h"

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalSession.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/ai/AICommandAssistantLayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace corvane::ui {

AICommandAssistantController::AICommandAssistantController(TerminalWorkspace& workspace,
                                                           TerminalPreferences& preferences, QWidget& terminalArea)
    : workspace_(workspace), preferences_(preferences), area_(terminalArea), model_(workspace.mainQueue())
{
    connectAICommandAssistant(model_, road_);
    layer_ = new AICommandAssistantLayer(model_, workspace_, preferences_, &area_);
    layer_->setGeometry(area_.rect());
    layer_->raise();
    layer_->show();
    area_.installEventFilter(this);
    qApp->installEventFilter(this);
    selectionChanged_ = workspace_.selectedID.changes().connect(
        [this](const std::optional<Uuid>& id) { model_.selectedTabDidChange(id); });
}

AICommandAssistantController::~AICommandAssistantController()
{
    // qApp is null once the application object is gone, and then there is no filter left to
    // remove.
    if (qApp)
        qApp->removeEventFilter(this);
    // The overlay's views hold the model: they go first.
    delete layer_;
}

void AICommandAssistantController::open()
{
    if (model_.isVisible())
        return;
    const auto tab = workspace_.selectedSession();
    if (!tab)
        return;
    if (const auto& tunnel = tab->sessionTunnelStatus(); tunnel && isActive(tunnel->phase))
        return;
    // This runs after the checks, so nothing is closed for an assistant that doesn't open.
    if (willOpen)
        willOpen();
    model_.present(tab, preferences_);
}

void AICommandAssistantController::giveWay()
{
    if (model_.isVisible())
        model_.dismiss(false);
}

bool AICommandAssistantController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &area_ && event->type() == QEvent::Resize) {
        layer_->setGeometry(area_.rect());
        layer_->raise();
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    // The native window sees the event before its widgets: only widgets of this window count.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != area_.window() || !area_.window()->isActiveWindow())
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // A key event travels up the widget chain; it counts once.
    const SeenKey seen{event, key.timestamp(), event->type(), key.key()};
    if (seen == lastKey_)
        return false;
    lastKey_ = seen;
    const auto record = keys_.record(key);
    if (record.type == vorlith::TerminalKeyEventRecord::Type::flagsChanged) {
        // Qt's timestamps are milliseconds and the detector takes seconds: 1500 becomes 1.5.
        if (detector_.handle(record.modifierFlags.rawValue, preferences_.aiCommandActivation(),
                             static_cast<double>(key.timestamp()) / 1000.0))
            open();
        return false;
    }
    // An ordinary key between two taps of a modifier breaks the double tap.
    detector_.reset();
    if (event->type() == QEvent::KeyPress && key.key() == Qt::Key_Escape && model_.isVisible()) {
        model_.dismiss(true);
        // Returning true keeps this Escape from the terminal.
        return true;
    }
    return false;
}

} // namespace corvane::ui
