#pragma once

#include "app/model/profiles/TerminalProfile.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The editable fields of one profile in the editor sheet, and the profile they make on Save.
// The sheet never touches the store: it hands the finished profile to its presenter.
class TerminalProfileEditorModel {
public:
    using CancelHandler = std::function<void()>;
    using SaveHandler = std::function<void(const TerminalProfile&)>;

    // Fields from the normalized profile.
    TerminalProfileEditorModel(const TerminalProfile& profile, CancelHandler onCancel, SaveHandler onSave);

    Uuid id;
    std::string name;
    ProfileShellKind shell = ProfileShellKind::login;
    std::string customShellPath;
    PromptStyle promptStyle = PromptStyle::system;
    std::string customPrompt;
    std::string environmentText;
    std::string startupText;
    std::string workingDirectory;
    bool makeDefault = false;
    const bool wasDefault;

    // Save stays disabled while the trimmed name is empty.
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] bool showsCustomShellPath() const { return shell == ProfileShellKind::custom; }
    [[nodiscard]] bool showsCustomPrompt() const { return promptStyle == PromptStyle::custom; }
    [[nodiscard]] bool canChangeMakeDefault() const { return !wasDefault; }

    // The profile made of the fields: default kept when it was the default, never a
    // favourite, creation index 0, normalized.
    [[nodiscard]] TerminalProfile makeProfile() const;
    // Calls onSave with makeProfile() (nothing happens while canSave() is false).
    void save() const;
    void cancel() const;

    // "KEY=value" lines sorted by key in code-point order.
    [[nodiscard]] static std::string formatEnvironment(const std::map<std::string, std::string>& environment);
    // One variable per line at the first "="; lines without "=" or with an empty key are
    // dropped; later lines win; values are kept as written.
    [[nodiscard]] static std::map<std::string, std::string> parseEnvironment(std::string_view text);
    // One command per non-empty line, unchanged.
    [[nodiscard]] static std::vector<std::string> parseStartupCommands(std::string_view text);

private:
    CancelHandler onCancel_;
    SaveHandler onSave_;
};

} // namespace corvane
