#pragma once

#include "app/features/ai/AICommandAssistantModel.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QLabel>

namespace corvane::ui {

// The short message after the assistant closed; clicks pass through it to the terminal.
class AICommandNoticeView : public QLabel {
public:
    AICommandNoticeView(AICommandAssistantNotice notice, TerminalVisualSkin skin, QWidget* parent = nullptr);

    [[nodiscard]] static QString textOf(const AICommandAssistantNotice& notice);
    [[nodiscard]] static QString symbolOf(const AICommandAssistantNotice& notice);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalVisualSkin skin_;
};

} // namespace corvane::ui
