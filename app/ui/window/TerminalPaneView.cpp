#include "app/ui/window/TerminalPaneView.h"

#include "app/ui/ai/AICommandAssistantController.h"
#include "app/ui/ai/AICommandAssistantLayer.h"
#include "app/ui/projects/TerminalProjectCanvas.h"

#include <QVBoxLayout>

namespace corvane::ui {

TerminalPaneView::TerminalPaneView(std::shared_ptr<TerminalWorkspace> workspace, TerminalPreferences& preferences,
                                   QWidget* parent)
    : QWidget(parent), workspace_(workspace)
{
    setObjectName(QStringLiteral("terminal-pane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    canvas_ = new TerminalProjectCanvas(std::move(workspace), preferences, this);
    layout->addWidget(canvas_);
    // The assistant's overlay follows the pane's size above the canvas.
    assistant_ = std::make_unique<AICommandAssistantController>(*workspace_, preferences, *this);
}

TerminalPaneView::~TerminalPaneView() = default;

QWidget* TerminalPaneView::assistantLayer() const { return &assistant_->layer(); }

} // namespace corvane::ui
