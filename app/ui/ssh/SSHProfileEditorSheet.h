#pragma once

#include "app/features/ssh/SSHProfileEditorForm.h"

#include <QDialog>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvane::ui {

// The sheet in which one SSH host is created or edited: every setting as a plain control over
// the editor's texts; Save hands the profile the texts describe to `onSave`, Cancel and Escape
// call `onCancel`. Below the forwards and the options, panels show what the texts amount to.
class SSHProfileEditorSheet final : public QDialog {
public:
    SSHProfileEditorSheet(const SSHConnectionProfile& profile, std::function<void()> onCancel,
                          std::function<void(const SSHConnectionProfile&)> onSave, QWidget* parent = nullptr);

    [[nodiscard]] SSHConnectionProfile makeProfile() const;
    [[nodiscard]] const SSHProfileEditorForm& form() const { return form_; }
    [[nodiscard]] QPushButton* saveButton() const { return save_; }
    // The controls by the key of their label ("ssh.host", "ssh.jumps", "ssh.reconnect.enabled"...).
    [[nodiscard]] QWidget* control(const char* key) const;
    // 560 wide; as tall as the screen allows, from 520 to 680.
    [[nodiscard]] static int sheetHeight(std::optional<int> visibleScreenHeight);
    // The live panels: the forward table or its warning, the preflight issues, the security
    // warnings; each hidden while it has nothing to show.
    [[nodiscard]] QFrame* portForwardPreview() const { return forwardPanel_; }
    [[nodiscard]] QFrame* preflightIssueList() const { return preflightPanel_; }
    [[nodiscard]] QFrame* securityWarningList() const { return securityPanel_; }

    void reject() override;

private:
    QLineEdit* field(const char* key, std::string SSHProfileEditorForm::*text, int width = 0);
    QPlainTextEdit* multiline(const char* key, const char* help, int height, std::string SSHProfileEditorForm::*text);
    QCheckBox* check(const char* key, bool SSHProfileEditorForm::*value);
    void refresh();
    void refreshPanels(const SSHConnectionProfile& profile);

    SSHProfileEditorForm form_;
    std::function<void()> onCancel_;
    std::function<void(const SSHConnectionProfile&)> onSave_;
    QPushButton* save_ = nullptr;
    QLabel* route_ = nullptr;
    QLabel* policySummary_ = nullptr;
    QFrame* forwardPanel_ = nullptr;
    QFrame* preflightPanel_ = nullptr;
    QFrame* securityPanel_ = nullptr;
    QButtonGroup* environments_ = nullptr;
    QButtonGroup* policies_ = nullptr;
    std::vector<std::pair<bool SSHProfileEditorForm::*, std::vector<QWidget*>>> dependents_;
    // Under each option row: what of its numbers is saved otherwise than typed.
    std::vector<std::pair<QLabel*, std::vector<std::string SSHProfileEditorForm::*>>> limitNotes_;
};

} // namespace corvane::ui
