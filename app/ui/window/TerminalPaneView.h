#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <QWidget>

#include <memory>

namespace corvane::ui {

class TerminalProjectCanvas;
class AICommandAssistantController;

// The middle of the main window: the projects canvas, and above it the layer where the AI
// command assistant's composer is drawn.
class TerminalPaneView : public QWidget {
public:
    TerminalPaneView(std::shared_ptr<TerminalWorkspace> workspace, TerminalPreferences& preferences,
                     QWidget* parent = nullptr);
    ~TerminalPaneView() override;

    [[nodiscard]] TerminalProjectCanvas* canvas() const { return canvas_; }
    // The AI command assistant's layer, over the canvas.
    [[nodiscard]] QWidget* assistantLayer() const;
    [[nodiscard]] AICommandAssistantController& assistant() const { return *assistant_; }

private:
    std::shared_ptr<TerminalWorkspace> workspace_;
    TerminalProjectCanvas* canvas_ = nullptr;
    std::unique_ptr<AICommandAssistantController> assistant_;
};

} // namespace corvane::ui
