#pragma once

#include "app/model/preferences/TerminalKeyBinding.h"

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

// A button that shows a binding and, once clicked, records the next key press as the new
// one: Escape cancels, Backspace or Delete clears, a press the validator refuses (or one
// that spells no binding) beeps and recording goes on. Losing focus cancels.
class TerminalKeyShortcutRecorderButton : public QPushButton {
public:
    using Validator = std::function<bool(const TerminalKeyBinding&)>;
    using ChangeHandler = std::function<void(const std::optional<TerminalKeyBinding>&)>;

    explicit TerminalKeyShortcutRecorderButton(QWidget* parent = nullptr);
    ~TerminalKeyShortcutRecorderButton() override;

    [[nodiscard]] const std::optional<TerminalKeyBinding>& binding() const { return binding_; }
    void setBinding(std::optional<TerminalKeyBinding> binding);
    ChangeHandler onChange{};
    Validator validator = [](const TerminalKeyBinding&) { return true; };
    [[nodiscard]] bool isRecordingShortcut() const { return recording_; }

    void beginRecording();
    // Counts refused key presses (each also rings the bell).
    [[nodiscard]] int refusedKeyCount() const { return refused_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void stopRecording();
    void showTitle();

    std::optional<TerminalKeyBinding> binding_{};
    bool recording_ = false;
    bool monitorInstalled_ = false;
    int refused_ = 0;
};

// A recorder bound to one stored text: the button shows the text's binding, and a recorded
// or cleared binding is written back (the empty text when cleared). By default reserved
// shortcuts are refused.
class TerminalKeyShortcutRecorder : public QWidget {
public:
    struct StorageValue {
        std::function<std::string()> get;
        std::function<void(const std::string&)> set;
    };

    explicit TerminalKeyShortcutRecorder(StorageValue storageValue,
                                         TerminalKeyShortcutRecorderButton::Validator validator = {},
                                         QWidget* parent = nullptr);

    // Reads the stored text again.
    void update();
    [[nodiscard]] TerminalKeyShortcutRecorderButton* button() const { return button_; }

private:
    StorageValue storageValue_;
    TerminalKeyShortcutRecorderButton::Validator validator_;
    TerminalKeyShortcutRecorderButton* button_;
};

} // namespace corvane::ui
