#pragma once

#include "app/features/ai/AICommandAssistantModel.h"

#include <QFrame>

#include <functional>
#include <memory>

#include "common/Signal.h"

class QVBoxLayout;

namespace corvane {
class TerminalPreferences;
class TerminalWorkspace;
} // namespace corvane

namespace corvane::ui {

// The assistant's review panel: which tab the command is for and that nothing runs by itself,
// then progress, the suggestions with their risk badges and the chosen one's explanation, or
// the error, with the buttons that act on them. It keeps no state: it shows the model and
// every button calls a model operation.
class AICommandFloatingPanel : public QFrame {
public:
    static constexpr int panelWidth = 470;

    AICommandFloatingPanel(AICommandAssistantModel& model, TerminalWorkspace& workspace,
                           TerminalPreferences& preferences, QWidget* parent = nullptr);
    ~AICommandFloatingPanel() override;

    // Rebuilds the phase content from the model (also on every published change).
    void render();

    // Called after each render, so that the overlay can give the panel its new height.
    std::function<void()> contentChanged;

    // The height the panel needs at its fixed width.
    [[nodiscard]] int contentHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* contextCard();
    QWidget* phaseContent();
    QWidget* reviewContent();
    QWidget* failedContent();
    QWidget* progressRow(const char* textKey);

    AICommandAssistantModel& model_;
    TerminalWorkspace& workspace_;
    TerminalPreferences& preferences_;
    QVBoxLayout* body_ = nullptr;
    bool renderQueued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Signal<>::Connection modelChanged_;
    Signal<>::Connection preferencesChanged_;
};

} // namespace corvane::ui
