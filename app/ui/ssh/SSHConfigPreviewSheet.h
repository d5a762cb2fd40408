#pragma once

#include "app/features/ssh/SSHRouteDiagnosticSheetModels.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include "app/ui/ssh/SSHRouteDiagnosticViews.h"

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvane::ui {

// The clipboard's plain text, as the SSH sheets read and write it.
[[nodiscard]] SSHSheetPasteboard clipboardPasteboard();

// The generated OpenSSH configuration of one host with its figures and probe commands: copy
// the commands (the configuration file is written first), read each step's pasted output,
// follow the one recommendation and copy the results as Markdown.
class SSHConfigPreviewSheet : public SSHProbeSheet {
public:
    SSHConfigPreviewSheet(SSHConnectionProfile profile, TerminalVisualSkin skin, std::function<void()> onClose,
                          QWidget* parent = nullptr);

    [[nodiscard]] SSHConfigPreviewSheetModel& model() { return model_; }

private:
    void refresh();
    QWidget* commandRow(const SSHConfigPreviewCommand& command, std::int64_t index);
    QWidget* recommendationCard(const SSHRouteDiagnosticRecommendation& recommendation);

    TerminalVisualSkin skin_;
    SSHConfigPreviewSheetModel model_;
    QVBoxLayout* dynamic_ = nullptr;
    QScrollArea* rowsScroll_ = nullptr;
    QPushButton* copyCommands_ = nullptr;
    QPushButton* copyResults_ = nullptr;
    QToolButton* clearResults_ = nullptr;
    Signal<>::Connection changes_;
};

} // namespace corvane::ui
