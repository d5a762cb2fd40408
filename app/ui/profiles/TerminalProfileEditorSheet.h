#pragma once

#include "app/model/profiles/TerminalProfileEditorModel.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace corvane::ui {

// The modal sheet in which one launch profile is created or edited. It only edits fields and
// hands the finished profile to its presenter, who stores it and closes the sheet.
class TerminalProfileEditorSheet : public QDialog {
public:
    TerminalProfileEditorSheet(const TerminalProfile& profile, TerminalProfileEditorModel::CancelHandler onCancel,
                               TerminalProfileEditorModel::SaveHandler onSave, QWidget* parent = nullptr);

    [[nodiscard]] const TerminalProfileEditorModel& model() const { return model_; }

    void reject() override;

private:
    QWidget* group(const char* titleKey, QWidget* control, const char* helpKey);
    void refresh();

    TerminalProfileEditorModel model_;
    QLineEdit* name_ = nullptr;
    QButtonGroup* shells_ = nullptr;
    QWidget* customShellPathGroup_ = nullptr;
    QComboBox* promptStyle_ = nullptr;
    QWidget* customPromptGroup_ = nullptr;
    QCheckBox* makeDefault_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace corvane::ui
