#pragma once

#include "app/features/ai/AICommandAssistantModel.h"

namespace corvane::ui {

// The assistant's road into a tab through its host controller: the bytes go to the tab's
// daemon session as AI input while the assistant holds the tab's control, which it gives back
// before the outcome is reported.
class AICommandHostInputRoad final : public AICommandInputRoad {
public:
    [[nodiscard]] bool deliversLater(TerminalSession& tab) override;
    [[nodiscard]] std::optional<std::string> send(TerminalSession& tab, const std::string& bytes,
                                                  Outcome outcome) override;
};

// Gives the model the general clipboard as its pasteboard and `road` as its way into tabs.
void connectAICommandAssistant(AICommandAssistantModel& model, AICommandInputRoad& road);

} // namespace corvane::ui
