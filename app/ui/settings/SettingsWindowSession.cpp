/*
 * Keeps the key draft and status line behind setters that notify before they store, and clears the
 * draft only after a successful save.
 */
#include "app/ui/settings/SettingsWindowSession.h"

#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane::ui {

void SettingsWindowSession::setAIAPIKeyDraft(std::string text)
{
    objectWillChange.notify();
    aiAPIKeyDraft_ = std::move(text);
}

void SettingsWindowSession::setAIStatusMessage(std::string text)
{
    objectWillChange.notify();
    aiStatusMessage_ = std::move(text);
}

bool SettingsWindowSession::saveAPIKeyDraft(TerminalPreferences& preferences)
{
    // A draft of "  abc  " is saved as "abc"; one of blanks alone returns true and leaves draft
    // and status as they were.
    const std::string key(text::trimmed(aiAPIKeyDraft_));
    if (key.empty())
        return true;
    if (!preferences.saveAPIKey(key)) {
        setAIStatusMessage(L10n::string("settings.ai.api_key.save_failed"));
        return false;
    }
    setAIAPIKeyDraft({});
    setAIStatusMessage(L10n::string("settings.ai.api_key.save_success"));
    return true;
}

} // namespace corvane::ui
