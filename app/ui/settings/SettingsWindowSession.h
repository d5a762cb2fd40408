#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "common/Signal.h"

#include <string>

namespace corvane::ui {

// What the settings window keeps while it exists: the AI API key typed and not yet saved,
// and the status line of the key operations. Main thread only.
class SettingsWindowSession {
public:
    // Fires before either field changes.
    Signal<> objectWillChange;

    [[nodiscard]] const std::string& aiAPIKeyDraft() const { return aiAPIKeyDraft_; }
    [[nodiscard]] const std::string& aiStatusMessage() const { return aiStatusMessage_; }
    void setAIAPIKeyDraft(std::string text);
    void setAIStatusMessage(std::string text);

    // Saves the trimmed draft as the current provider's key: true when nothing was left to
    // save or the save went through (the draft is then emptied), false when it failed.
    bool saveAPIKeyDraft(TerminalPreferences& preferences);

private:
    std::string aiAPIKeyDraft_;
    std::string aiStatusMessage_;
};

} // namespace corvane::ui
