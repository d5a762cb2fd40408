#pragma once

#include "app/features/shortcuts/TerminalShortcutJSONEditorState.h"

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace corvane::ui {

// The sheet in which the user edits every shortcut at once as JSON and sets or clears the
// secrets of protected events: the text, a help panel and a password panel side by side, the
// last save's error, the file's path, Cancel and Save (the default button). `onSave` throws
// with the text to show when the text is refused; the owner closes the sheet otherwise.
class TerminalShortcutJSONEditorSheet final : public QWidget {
public:
    TerminalShortcutJSONEditorSheet(std::string text, std::function<void()> onCancel,
                                    std::function<void(const std::string& text)> onSave, QWidget* parent = nullptr);

    [[nodiscard]] const TerminalShortcutJSONEditorState& state() const { return state_; }
    [[nodiscard]] QPlainTextEdit* editor() const { return editor_; }
    [[nodiscard]] QPushButton* saveButton() const { return save_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancel_; }

    // What the password panel shows: its invalid or empty notice, or its controls.
    [[nodiscard]] QWidget* passwordPanel() const { return passwords_; }

private:
    void rebuildPasswords();
    void refreshMessages();

    TerminalShortcutJSONEditorState state_;
    std::function<void()> onCancel_;
    std::function<void(const std::string&)> onSave_;
    QPlainTextEdit* editor_ = nullptr;
    QWidget* passwords_ = nullptr;
    QVBoxLayout* passwordColumn_ = nullptr;
    QLabel* passwordMessage_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace corvane::ui
