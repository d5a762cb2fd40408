#pragma once

#include "app/features/ssh/SSHProfileEditorForm.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvane::ui {

// The sheet in which one SSH host is created or edited: every setting as a plain control over
// the editor's texts; Save hands the profile the texts describe to `onSave`.
class SSHProfileEditorSheet final : public QWidget {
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

private:
    QLineEdit* field(const char* key, std::string SSHProfileEditorForm::*text, int width = 0);
    QPlainTextEdit* multiline(const char* key, const char* help, int height, std::string SSHProfileEditorForm::*text);
    QCheckBox* check(const char* key, bool SSHProfileEditorForm::*value);
    void refresh();

    SSHProfileEditorForm form_;
    std::function<void()> onCancel_;
    std::function<void(const SSHConnectionProfile&)> onSave_;
    QPushButton* save_ = nullptr;
    QLabel* route_ = nullptr;
    QLabel* policySummary_ = nullptr;
    QButtonGroup* environments_ = nullptr;
    QButtonGroup* policies_ = nullptr;
    std::vector<std::pair<bool SSHProfileEditorForm::*, std::vector<QWidget*>>> dependents_;
};

} // namespace corvane::ui
