#pragma once

#include "app/features/ai/AICommandAssistantModel.h"
#include "common/Signal.h"

#include <QFrame>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace corvane {
class TerminalPreferences;
} // namespace corvane

namespace corvane::ui {

class AICommandMenuControl;

// The composer's fixed measures.
struct AICommandComposerLayout {
    static constexpr int minimumLines = 2;
    static constexpr int maximumLines = 5;
    static constexpr int minimumFieldHeight = 44;
    static constexpr int minimumBarHeight = 46;
    static constexpr int rowSpacing = 4;
    static constexpr int controlSpacing = 10;
};

// The bar where the user types a request: the query field (Return asks, Shift+Return breaks
// the line), the provider and model controls, the tab's summary, generate and close.
class AICommandComposerBar : public QFrame {
public:
    AICommandComposerBar(AICommandAssistantModel& model, TerminalPreferences& preferences, QWidget* parent = nullptr);
    ~AICommandComposerBar() override;

    void render();
    [[nodiscard]] QPlainTextEdit& queryField() { return *query_; }
    [[nodiscard]] AICommandMenuControl& providerControl() { return *provider_; }
    [[nodiscard]] AICommandMenuControl& modelControl() { return *modelControl_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitQueryHeight();

    AICommandAssistantModel& model_;
    TerminalPreferences& preferences_;
    QPlainTextEdit* query_ = nullptr;
    AICommandMenuControl* provider_ = nullptr;
    AICommandMenuControl* modelControl_ = nullptr;
    QLabel* summary_ = nullptr;
    QToolButton* generate_ = nullptr;
    bool writingQuery_ = false;
    bool renderQueued_ = false;
    Signal<>::Connection modelChanged_;
    Signal<>::Connection preferencesChanged_;
};

} // namespace corvane::ui
