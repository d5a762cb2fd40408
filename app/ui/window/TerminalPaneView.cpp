#include "app/ui/window/TerminalPaneView.h"

#include "app/ui/projects/TerminalProjectCanvas.h"

#include <QVBoxLayout>

namespace corvane::ui {

TerminalPaneView::TerminalPaneView(std::shared_ptr<TerminalWorkspace> workspace, TerminalPreferences& preferences,
                                   QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("terminal-pane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    canvas_ = new TerminalProjectCanvas(std::move(workspace), preferences, this);
    layout->addWidget(canvas_);
    // Empty until the assistant draws into it; it takes no input of its own.
    assistantLayer_ = new QWidget(this);
    assistantLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    assistantLayer_->setAttribute(Qt::WA_NoSystemBackground);
    assistantLayer_->hide();
}

void TerminalPaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    assistantLayer_->setGeometry(rect());
    assistantLayer_->raise();
}

} // namespace corvane::ui
