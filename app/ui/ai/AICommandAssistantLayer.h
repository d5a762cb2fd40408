#pragma once

#include "app/features/ai/AICommandAssistantModel.h"
#include "common/Signal.h"

#include <QPointer>
#include <QWidget>

#include <vector>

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
    // Pieces enter and leave in this time, easing out.
    static constexpr int transitionMilliseconds = 160;

    AICommandAssistantLayer(AICommandAssistantModel& model, TerminalWorkspace& workspace,
                            TerminalPreferences& preferences, QWidget* parent = nullptr);
    ~AICommandAssistantLayer() override;

    void render();
    [[nodiscard]] AICommandComposerBar* composer() const { return composer_; }
    [[nodiscard]] AICommandFloatingPanel* panel() const { return panel_; }
    [[nodiscard]] AICommandNoticeView* notice() const { return notice_; }
    // Whether a piece is still moving in or out.
    [[nodiscard]] bool isAnimating() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Edge { bottom, trailing };
    // A piece on its way in, or the picture of one on its way out: how far in it is (0 out of
    // sight, 1 in place) and the frame it rests in.
    struct Motion {
        QPointer<QWidget> piece;
        Edge edge = Edge::bottom;
        double progress = 0;
        bool leaving = false;
        QRect resting{};
    };

    void place();
    // The keyboard back to the selected tab's terminal.
    void focusTerminal();
    void enter(QWidget* piece, Edge edge);
    // The piece goes at once; a picture of it moves out in its place.
    void leave(QWidget* piece, Edge edge);
    void animate(Motion& motion, double to);
    void applyMotions();
    Motion* motionOf(const QWidget* piece);

    AICommandAssistantModel& model_;
    TerminalWorkspace& workspace_;
    TerminalPreferences& preferences_;
    AICommandComposerBar* composer_ = nullptr;
    AICommandFloatingPanel* panel_ = nullptr;
    AICommandNoticeView* notice_ = nullptr;
    std::optional<AICommandAssistantNotice> shownNotice_{};
    std::vector<Motion> motions_;
    bool renderQueued_ = false;
    Signal<>::Connection modelChanged_;
};

} // namespace corvane::ui
