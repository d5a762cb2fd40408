#pragma once

#include "app/features/ai/AICommandAssistantModel.h"
#include "common/Signal.h"

#include <QWidget>

namespace corvane {
class TerminalPreferences;
class TerminalWorkspace;
} // namespace corvane

namespace corvane::ui {

class AICommandComposerBar;
class AICommandFloatingPanel;
class AICommandNoticeView;

// The assistant's overlay over the whole terminal area: the composer at the bottom right while
// the user types, the review panel at the top right while suggestions are made, reviewed,
// filled or failed, and the notice at the bottom centre after the assistant closed. It follows
// the model's phase and notice; clicks outside its pieces (and on the notice) reach the terminal.
class AICommandAssistantLayer : public QWidget {
public:
    static constexpr int composerMaximumWidth = 620;
    static constexpr int composerSideMargin = 18;
    static constexpr int composerBottomMargin = 14;
    static constexpr int panelTop = 24;
    static constexpr int panelRight = 22;
    static constexpr int noticeBottom = 22;

    AICommandAssistantLayer(AICommandAssistantModel& model, TerminalWorkspace& workspace,
                            TerminalPreferences& preferences, QWidget* parent = nullptr);
    ~AICommandAssistantLayer() override;

    void render();
    [[nodiscard]] AICommandComposerBar* composer() const { return composer_; }
    [[nodiscard]] AICommandFloatingPanel* panel() const { return panel_; }
    [[nodiscard]] AICommandNoticeView* notice() const { return notice_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    AICommandAssistantModel& model_;
    TerminalWorkspace& workspace_;
    TerminalPreferences& preferences_;
    AICommandComposerBar* composer_ = nullptr;
    AICommandFloatingPanel* panel_ = nullptr;
    AICommandNoticeView* notice_ = nullptr;
    std::optional<AICommandAssistantNotice> shownNotice_{};
    bool renderQueued_ = false;
    Signal<>::Connection modelChanged_;
};

} // namespace corvane::ui
