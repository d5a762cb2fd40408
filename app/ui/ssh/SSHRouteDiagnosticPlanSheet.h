#pragma once

#include "app/features/ssh/SSHRouteDiagnosticSheetModels.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include "app/ui/ssh/SSHRouteDiagnosticViews.h"

#include <QFrame>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvane::ui {

// One step of the route plan: its number on the probe kind's colour, title, kind, host, port
// and alias, the copy, read and stage buttons, the command and the step's result.
class SSHRouteDiagnosticStepRow : public QFrame {
public:
    struct Actions {
        std::function<void()> copyAction;
        std::function<void()> parseClipboardAction;
        std::function<void()> stageAction;
    };
    SSHRouteDiagnosticStepRow(std::int64_t index, const SSHRouteDiagnosticPlanStep& step, TerminalVisualSkin skin,
                              const SSHRouteDiagnosticStepResult* result, bool canStage, const std::string& stageHelp,
                              Actions actions, QWidget* parent = nullptr);
};

// The route checks of one host, step by step: copy a step or type it into the selected local
// tab, read its pasted output back, and copy the results as Markdown.
class SSHRouteDiagnosticPlanSheet : public SSHProbeSheet {
public:
    SSHRouteDiagnosticPlanSheet(SSHConnectionProfile profile, std::shared_ptr<TerminalWorkspace> workspace,
                                TerminalVisualSkin skin, std::function<void()> onClose, QWidget* parent = nullptr);

    [[nodiscard]] SSHRouteDiagnosticPlanSheetModel& model() { return model_; }

private:
    void refresh();

    TerminalVisualSkin skin_;
    SSHRouteDiagnosticPlanSheetModel model_;
    QVBoxLayout* summarySlot_ = nullptr;
    QVBoxLayout* steps_ = nullptr;
    QPushButton* copyResults_ = nullptr;
    QPushButton* clearResults_ = nullptr;
    Signal<>::Connection changes_;
};

} // namespace corvane::ui
