/*
 * Shows a session's existing terminal view in a panel by moving the host controller's container
 * into this widget. The palette link, control mask and issue view are set up only when there is a
 * view; without one the area stays blank. The shell is started last in both cases.
 */
#include "app/ui/panels/DetachedPanelTerminal.h"

#include "Vorlith/view/TerminalView.h"
#include "app/ui/TerminalSkinPalette.h"
#include "app/ui/agents/TerminalAIControlMask.h"
#include "app/ui/banner/TerminalRuntimeIssueView.h"
#include "app/ui/host/TerminalHostContainer.h"
#include "app/ui/host/TerminalHostController.h"

#include <QTimer>
#include <QVBoxLayout>

namespace corvane::ui {

DetachedPanelTerminal::DetachedPanelTerminal(std::shared_ptr<TerminalSession> session, TerminalPreferences& preferences,
                                             QWidget* parent)
    : QWidget(parent), session_(std::move(session))
{
    setObjectName(QStringLiteral("detached-terminal-") + QString::fromStdString(session_->id.toString()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (auto* controller = hostController(*session_)) {
        if (auto* view = controller->view()) {
            view_ = view;
            // The tab's views as a whole; the terminal inside is the one that takes focus.
            shown_ = controller->container();
            shown_->setParent(this);
            column->addWidget(shown_, 1);
            // Qt hides a widget when its parent changes, so it has to be shown again.
            shown_->show();
            paletteChanges_ = followSkinPalette(view, preferences);
            mask_ = new TerminalAIControlMask(session_, preferences.skin(), shown_);
            issueView_ = new TerminalRuntimeIssueView(session_, shown_);
        }
    }
    if (!view_)
        column->addStretch(1);
    // The shell may not have started yet: a restored detached tab has had no pane.
    session_->startProcessIfNeeded();
}

DetachedPanelTerminal::~DetachedPanelTerminal()
{
    // Qt deletes children with their parent, so a container still parented here is released first.
    // One that has moved elsewhere or is already gone is left alone.
    if (shown_ && shown_->parentWidget() == this) {
        shown_->hide();
        shown_->setParent(nullptr);
    }
}

void DetachedPanelTerminal::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<QWidget> view = view_;
    // Focus waits for a later event loop turn; by then the view may be gone, hence the QPointer.
    QTimer::singleShot(0, this, [view] {
        if (view)
            view->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace corvane::ui
