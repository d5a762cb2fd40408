#pragma once

#include "app/model/shortcuts/TerminalShortcut.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// What the JSON editor sheet shows and does, apart from drawing it: the text under edit, the
// protected events that text holds with the one chosen in the password panel, the secret being
// typed and the two status lines. Secrets go straight to the vault through the store; they
// never appear in the text. Main thread only.
class TerminalShortcutJSONEditorState {
public:
    explicit TerminalShortcutJSONEditorState(std::string text);

    [[nodiscard]] const std::string& text() const { return text_; }
    // Keeps the selection in step: none left clears it, the password and the status; a
    // selection that is gone moves to the first protected input.
    void setText(std::string text);

    // The text decodes as a list of shortcuts.
    [[nodiscard]] bool textDecodes() const;
    // Its protected events; none when it does not decode.
    [[nodiscard]] std::vector<TerminalShortcutProtectedInput> protectedInputs() const;
    // The chosen one, else the first; none when the text holds none.
    [[nodiscard]] std::optional<TerminalShortcutProtectedInput> selectedProtectedInput() const;
    [[nodiscard]] const std::optional<std::string>& selectedPasswordID() const { return selectedPasswordID_; }
    void select(std::optional<std::string> id);
    // "shortcut.password.item" with the title and the event's name: its position from 1 when
    // the account is the shortcut's own, else the account.
    [[nodiscard]] static std::string label(const TerminalShortcutProtectedInput& input);

    std::string passwordText{};
    bool appendReturnToPassword = true;
    [[nodiscard]] const std::string& passwordMessage() const { return passwordMessage_; }
    [[nodiscard]] const std::string& errorMessage() const { return errorMessage_; }

    // Stores the typed secret for the selected input (an empty one is refused with a message).
    void storePassword();
    // Removes the selected input's secret from the vault and the older keychain service.
    void clearPassword();
    // Hands the text to `onSave`; its failure becomes the error message and false.
    bool save(const std::function<void(const std::string& text)>& onSave);

private:
    void refreshStatus();

    std::string text_;
    std::optional<std::string> selectedPasswordID_;
    std::string passwordMessage_;
    std::string errorMessage_;
};

} // namespace corvane
