#include "app/features/shortcuts/TerminalShortcutJSONEditorState.h"

#include "app/features/shortcuts/TerminalShortcutStore.h"
#include "app/model/L10n.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace corvane {

TerminalShortcutJSONEditorState::TerminalShortcutJSONEditorState(std::string text) { setText(std::move(text)); }

bool TerminalShortcutJSONEditorState::textDecodes() const
{
    try {
        (void)TerminalShortcutStore::decodeShortcuts(text_);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<TerminalShortcutProtectedInput> TerminalShortcutJSONEditorState::protectedInputs() const
{
    try {
        return TerminalShortcutStore::protectedInputs(text_);
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<TerminalShortcutProtectedInput> TerminalShortcutJSONEditorState::selectedProtectedInput() const
{
    const auto inputs = protectedInputs();
    if (inputs.empty())
        return std::nullopt;
    const auto found = std::find_if(inputs.begin(), inputs.end(),
                                    [&](const auto& input) { return input.id() == selectedPasswordID_; });
    return found != inputs.end() ? *found : inputs.front();
}

void TerminalShortcutJSONEditorState::setText(std::string text)
{
    text_ = std::move(text);
    const auto inputs = protectedInputs();
    if (inputs.empty()) {
        // A text that does not decode changes only the panel: the choice comes back with it.
        if (textDecodes()) {
            selectedPasswordID_.reset();
            passwordText.clear();
            passwordMessage_.clear();
        }
        return;
    }
    if (std::any_of(inputs.begin(), inputs.end(), [&](const auto& input) { return input.id() == selectedPasswordID_; }))
        return;
    selectedPasswordID_ = inputs.front().id();
    passwordText.clear();
    refreshStatus();
}

void TerminalShortcutJSONEditorState::select(std::optional<std::string> id)
{
    selectedPasswordID_ = std::move(id);
    refreshStatus();
}

std::string TerminalShortcutJSONEditorState::label(const TerminalShortcutProtectedInput& input)
{
    const std::string name = input.accountBelongsToShortcut()
                                 ? L10n::format("shortcut.password.default_name", {input.eventIndex + 1})
                                 : input.account;
    return L10n::format("shortcut.password.item", {input.shortcutTitle, name});
}

void TerminalShortcutJSONEditorState::refreshStatus()
{
    const auto input = selectedProtectedInput();
    if (!input) {
        passwordMessage_.clear();
        return;
    }
    passwordMessage_ = L10n::string(TerminalShortcutStore::hasProtectedSecret(input->account)
                                        ? "shortcut.password.stored"
                                        : "shortcut.password.not_stored");
}

void TerminalShortcutJSONEditorState::storePassword()
{
    const auto input = selectedProtectedInput();
    if (!input)
        return;
    if (passwordText.empty()) {
        passwordMessage_ = L10n::string("shortcut.password.empty_value");
        return;
    }
    if (!TerminalShortcutStore::setProtectedSecret(passwordText, input->account, appendReturnToPassword))
        return;
    OPENSSL_cleanse(passwordText.data(), passwordText.size());
    passwordText.clear();
    passwordMessage_ = L10n::format("shortcut.password.saved", {label(*input)});
}

void TerminalShortcutJSONEditorState::clearPassword()
{
    const auto input = selectedProtectedInput();
    if (!input)
        return;
    TerminalShortcutStore::clearProtectedSecret(input->account);
    passwordText.clear();
    passwordMessage_ = L10n::format("shortcut.password.cleared", {label(*input)});
}

bool TerminalShortcutJSONEditorState::save(const std::function<void(const std::string& text)>& onSave)
{
    try {
        onSave(text_);
        return true;
    } catch (const std::exception& error) {
        errorMessage_ = error.what();
        return false;
    }
}

} // namespace corvane
