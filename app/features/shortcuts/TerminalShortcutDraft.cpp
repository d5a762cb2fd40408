/*
 * Turns a title and a list of typed steps into a playable shortcut, or refuses them with an error
 * that carries a localized message. makeShortcut checks the title, the target and the number of
 * steps, then walks the steps once, validating and converting them together. The shortcut is
 * assembled only after that loop, so a throw leaves nothing half built.
 */
#include "app/features/shortcuts/TerminalShortcutDraft.h"

#include "app/model/L10n.h"
#include "app/model/LocalizedCompare.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

Json TerminalShortcutStep::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "text", text, c);
    put(j, "delayMilliseconds", delayMilliseconds, c);
    put(j, "sendReturn", sendReturn, c);
    return j;
}

// Only the text is required. A missing delay or return flag stays unset here and gets its default,
// 0 or true, in makeShortcut.
TerminalShortcutStep TerminalShortcutStep::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    return {.text = required<std::string>(j, "text", c),
            .delayMilliseconds = optional<std::int64_t>(j, "delayMilliseconds", c),
            .sendReturn = optional<bool>(j, "sendReturn", c)};
}

TerminalShortcutDraftError::TerminalShortcutDraftError(Case kind, Payload payload)
    : kind_(kind), payload_(std::move(payload))
{
    // Built once and stored, because what() is noexcept and returns a pointer into this string.
    // The message therefore keeps the wording it had when the error was created.
    description_ = localizedDescription();
}

const char* TerminalShortcutDraftError::localizationKey(Case kind)
{
    switch (kind) {
    case Case::duplicateTitle: return "tools.error.shortcut_duplicate_title";
    case Case::targetNotFound: return "tools.error.shortcut_target_not_found";
    case Case::ambiguousTarget: return "tools.error.shortcut_ambiguous_target";
    case Case::protectedTarget: return "tools.error.shortcut_protected_target";
    case Case::tooManySteps: return "tools.error.shortcut_too_many_steps";
    case Case::stepTooLarge: return "tools.error.shortcut_step_too_large";
    case Case::delayOutOfRange: return "tools.error.shortcut_delay_out_of_range";
    case Case::emptyTitle: return "tools.error.shortcut_empty_title";
    case Case::titleTooLong: return "tools.error.shortcut_title_too_long";
    case Case::noSteps: return "tools.error.shortcut_no_steps";
    case Case::tooManyBytes: return "tools.error.shortcut_too_many_bytes";
    }
    return "";
}

std::string TerminalShortcutDraftError::localizedDescription() const
{
    const char* key = localizationKey(kind_);
    // The payload's type picks the form of the message: a string or a number is formatted into it,
    // an empty payload uses the text as it is.
    if (const auto* text = std::get_if<std::string>(&payload_))
        return L10n::format(key, {*text});
    if (const auto* number = std::get_if<std::int64_t>(&payload_))
        return L10n::format(key, {*number});
    return L10n::string(key);
}

namespace TerminalShortcutDraft {

TerminalShortcut makeShortcut(const std::string& title, const std::vector<TerminalShortcutStep>& steps,
                              const std::optional<TerminalShortcut>& existing,
                              const std::vector<std::string>& otherTitles,
                              std::optional<bool> requiresUserAuthentication,
                              std::optional<bool> allowsAutomationPlayback, Date now, Uuid newID)
{
    using Case = TerminalShortcutDraftError::Case;
    const std::string trimmedTitle(text::trimmed(title));
    if (trimmedTitle.empty())
        throw TerminalShortcutDraftError(Case::emptyTitle);
    // Counts characters as a reader sees them, so a letter followed by a combining accent is one,
    // not two.
    if (text::graphemeCount(trimmedTitle) > maxTitleCharacters)
        throw TerminalShortcutDraftError(Case::titleTooLong);
    // The payload is the title of the existing shortcut, not the new one that was asked for.
    if (existing && existing->hasProtectedInput)
        throw TerminalShortcutDraftError(Case::protectedTarget, existing->title);
    // Titles that differ only in case clash. The caller must leave the edited shortcut's own title
    // out of the list, or saving it under the same name would be refused.
    for (const auto& other : otherTitles)
        if (localizedCaseInsensitiveCompare(other, trimmedTitle) == 0)
            throw TerminalShortcutDraftError(Case::duplicateTitle, trimmedTitle);
    if (steps.empty())
        throw TerminalShortcutDraftError(Case::noSteps);
    if (steps.size() > maxSteps)
        throw TerminalShortcutDraftError(Case::tooManySteps, static_cast<std::int64_t>(maxSteps));

    std::vector<TerminalShortcutEvent> events;
    std::size_t totalBytes = 0;
    std::int64_t totalDelay = 0;
    for (const auto& step : steps) {
        const std::int64_t delay = step.delayMilliseconds.value_or(0);
        if (delay < 0 || delay > maxDelayMilliseconds)
            throw TerminalShortcutDraftError(Case::delayOutOfRange, maxDelayMilliseconds);
        std::string bytes = step.text;
        // Return is sent unless it is switched off, and it counts towards the limit: 4095 bytes of
        // text plus Return just fit, 4096 plus Return do not.
        if (step.sendReturn.value_or(true))
            bytes.push_back('\r');
        // Reached only by an empty text with Return switched off; an empty text with Return is a
        // valid one-byte step.
        if (bytes.empty())
            throw TerminalShortcutDraftError(Case::noSteps);
        if (bytes.size() > maxStepBytes)
            throw TerminalShortcutDraftError(Case::stepTooLarge, static_cast<std::int64_t>(maxStepBytes));
        // Can fail although each step is within its own limit: sixteen full steps of 4096 bytes
        // reach exactly 65536, and a seventeenth is refused.
        if (totalBytes + bytes.size() > maxTotalBytes)
            throw TerminalShortcutDraftError(Case::tooManyBytes);
        totalBytes += bytes.size();
        // Nothing plays before the first event, so it gets 0: delays of 500, 200 and 300 are
        // stored as 0, 200 and 300, with a total of 500.
        const std::int64_t played = events.empty() ? 0 : delay;
        totalDelay += played;
        // Moves the bytes away, so their size has to be added to the total before this.
        events.emplace_back(Uuid::random(), played, std::move(bytes), false, std::nullopt, std::string());
    }

    // A new shortcut is dated as if it had just been recorded: a total of 500 ms puts its creation
    // half a second before now. An existing one keeps its creation date.
    const Date start = now.addingSeconds(-static_cast<double>(totalDelay) / 1000.0);
    TerminalShortcut shortcut;
    shortcut.id = existing ? existing->id : newID;
    shortcut.title = trimmedTitle;
    shortcut.createdAt = existing ? existing->createdAt : start;
    shortcut.updatedAt = now;
    // The span from start to now, taken exactly rather than through the dates' seconds.
    shortcut.durationMilliseconds = std::max<std::int64_t>(0, totalDelay);
    shortcut.events = std::move(events);
    shortcut.hasProtectedInput = false;
    shortcut.executionContext = std::nullopt;
    // An explicit value wins, then the existing shortcut's setting, then the default: no
    // authentication, automation allowed.
    shortcut.requiresUserAuthentication = requiresUserAuthentication.value_or(
        existing ? existing->requiresUserAuthentication : false);
    shortcut.allowsAutomationPlayback = allowsAutomationPlayback.value_or(existing ? existing->allowsAutomationPlayback
                                                                                   : true);
    return shortcut.normalized();
}

} // namespace TerminalShortcutDraft

} // namespace corvane
