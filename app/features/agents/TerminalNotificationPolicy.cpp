/*
 * Holds the rules for terminal notifications and builds their texts. Eligibility looks only at the
 * event and its settings, and delivery builds on it by adding the main switch, focus and AI
 * control. The payload builder turns an event into title, body and cooldown key, redacting and
 * shortening a command before it is shown. Routes check the stored values of a clicked
 * notification. Nothing here keeps state, so results depend on the arguments and the localized
 * strings.
 */
#include "app/features/agents/TerminalNotificationPolicy.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "runtime-core/commands/TerminalReminderPolicy.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"
#include "runtime-core/text/UnicodeText.h"

#include <cstdio>

namespace corvane {

namespace {

using EventKind = TerminalAttentionEventKind;
using State = TerminalCommandLifecycleState;

// Counted in graphemes, with the three dots of a shortened preview included.
constexpr std::size_t previewCharacters = 96;

// A missing line and one of white space alone both count as absent.
bool present(const std::optional<std::string>& line)
{
    return line && !text::trimmed(text::repairedUtf8(*line)).empty();
}

// Every run of white space as one space. `text` is valid UTF-8.
std::string collapsedWhitespace(std::string_view text)
{
    const std::u16string units = text::toUtf16(text);
    std::u16string out;
    bool inSpace = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size();
        // Joins a surrogate pair into one code point for the white space test. For D83D DE00 this
        // is 10000 + (3D << 10) + 200 = 1F600 in hexadecimal. Valid UTF-8 input guarantees that
        // the second half follows.
        if (pair)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        // Only the first character of a run writes a space, so "a", newline, tab, "b" becomes "a
        // b". A run at either end also leaves one space, which commandPreview trims.
        if (text::isWhitespaceOrNewline(c)) {
            if (!inSpace)
                out += u' ';
            inSpace = true;
            continue;
        }
        inSpace = false;
        out += units[i];
        // The low half is copied along with the high one and skipped, so the loop never tests it
        // as a character of its own.
        if (pair)
            out += units[++i];
    }
    return text::toUtf8(out);
}

} // namespace

// Accepts two shapes: a tab alone, or a tab with an item and a version above zero. An item without
// a version, a version without an item, or an id that does not parse gives no route.
std::optional<TerminalNotificationRoute> TerminalNotificationRoute::make(const std::optional<std::string>& tabID,
                                                                         const std::optional<std::string>& attentionID,
                                                                         const std::optional<std::int64_t>& version)
{
    const auto tab = tabID ? Uuid::parse(*tabID) : std::nullopt;
    if (!tab)
        return std::nullopt;
    if (!attentionID) {
        if (version)
            return std::nullopt;
        return TerminalNotificationRoute{*tab, std::nullopt, std::nullopt};
    }
    const auto item = Uuid::parse(*attentionID);
    if (!item || !version || *version <= 0)
        return std::nullopt;
    return TerminalNotificationRoute{*tab, item, version};
}

namespace TerminalNotificationPolicy {

// One error or stack trace insight is enough, and so is a non-blank error or stack trace line when
// the list of kinds shows neither.
bool hasErrorSignal(const TerminalOutputSummary& summary)
{
    for (const auto kind : summary.insightKinds)
        if (kind == TerminalOutputInsightKind::error || kind == TerminalOutputInsightKind::stackTrace)
            return true;
    return present(summary.errorLine) || present(summary.stackTraceLine);
}

// Bells and exits depend on one setting each, while a command must have ended and pass the
// reminder policy. The main notification switch is not consulted, so an item can be recorded while
// delivery stays silent.
bool isEligible(const TerminalNotificationPolicyInput& input)
{
    switch (input.event.kind) {
    case EventKind::processExited: return input.notifyProcessExits;
    case EventKind::bell: return input.notifyBells;
    case EventKind::commandFinished: break;
    }
    if (!input.event.block || !input.event.block->endedAt)
        return false;
    const auto& block = *input.event.block;
    // Bells and exits have already returned above, so their fields are constants here and only the
    // command settings are taken from the input.
    const TerminalReminderPolicy policy{.bells = true,
                                        .commandFailures = input.notifyCommandFailures,
                                        .longCommandCompletion = input.notifyLongCommandCompletion,
                                        .processExits = false,
                                        .longCommandSeconds = input.longCommandThresholdSeconds,
                                        .failureMinimumSeconds = input.failureMinimumDurationSeconds};
    // Dividing as a double keeps fractions for the thresholds: 1500 ms gives 1.5 seconds. An
    // unknown duration counts as 0.
    const double seconds = static_cast<double>(block.durationMilliseconds().value_or(0)) / 1000.0;
    return policy.allowsCommand(block.commandLifecycleState(), seconds,
                                TerminalReminderPolicy::isLowInformationCommand(block.command),
                                block.outputSummary && hasErrorSignal(*block.outputSummary));
}

bool isSuccessfulCommandCompletion(const TerminalNotificationPolicyInput& input)
{
    const auto& block = input.event.block;
    return input.event.kind == EventKind::commandFinished && block && block->endedAt
           && block->commandLifecycleState() == State::succeeded;
}

TerminalNotificationDelivery delivery(const TerminalNotificationPolicyInput& input)
{
    // With notifications switched off, the tab badge is withheld as well as the system
    // notification.
    if (!input.notificationsEnabled || !isEligible(input))
        return TerminalNotificationDelivery::none();
    // A tab an AI drives does not call the user back for its successes.
    if (input.aiControlled && !input.appIsActive && isSuccessfulCommandCompletion(input))
        return TerminalNotificationDelivery::none();
    // While the application is active no system notification is chosen: the selected tab gets
    // nothing, and another tab gets a badge if badges are on.
    if (input.appIsActive) {
        if (input.tabIsSelected)
            return TerminalNotificationDelivery::none();
        return input.showInactiveTabBadges ? TerminalNotificationDelivery::tabBadge()
                                           : TerminalNotificationDelivery::none();
    }
    // The flag asks for a badge beside the notification. The selected tab gets none even when the
    // application is inactive.
    return TerminalNotificationDelivery::systemNotification(input.showInactiveTabBadges && !input.tabIsSelected);
}

// With the application inactive, each kind but completed is worth a notification. A completion
// counts only when no AI lease is held on the tab.
bool shouldNotifyAgentAttention(const TerminalAttentionItem& item, const TerminalSession& session, bool appIsActive)
{
    if (appIsActive)
        return false;
    if (item.kind != TerminalAttentionKind::completed)
        return true;
    return !session.aiLease().has_value();
}

} // namespace TerminalNotificationPolicy

namespace TerminalNotificationPayloadBuilder {

std::string durationText(const std::optional<std::int64_t>& milliseconds)
{
    if (!milliseconds)
        return L10n::string("notification.duration.unknown");
    const double seconds = static_cast<double>(*milliseconds) / 1000.0;
    char buffer[64];
    // The format is chosen before rounding: 9.94 gives "9.9s", 9.96 gives "10.0s" and 12.6 gives
    // "13s".
    std::snprintf(buffer, sizeof buffer, seconds < 10 ? "%.1fs" : "%.0fs", seconds);
    return buffer;
}

std::string commandPreview(std::string_view command)
{
    // Redaction comes first so that it sees the whole command with its original spacing, before
    // anything is collapsed or cut off.
    const auto redacted = RunbookSensitiveRedactor::redact(text::repairedUtf8(command));
    const auto collapsed = collapsedWhitespace(redacted);
    const std::string_view line = text::trimmed(collapsed);
    if (text::graphemeCount(line) <= previewCharacters)
        return std::string(line);
    // Keeps 93 graphemes and adds three dots, which makes 96. Cutting by grapheme avoids splitting
    // a combined character.
    return std::string(text::graphemePrefix(line, previewCharacters - 3)) + "...";
}

// The cooldown key names the kind of event without the tab, which the caller puts in front.
TerminalNotificationPayload payload(const TerminalAttentionEvent& event, const std::string& tabTitle,
                                    bool includeCommand)
{
    switch (event.kind) {
    case EventKind::processExited: {
        const std::string title = L10n::string("notification.process_exited.title");
        if (event.exitCode)
            return {title,
                    L10n::format("notification.process_exited.body_with_exit",
                                 {tabTitle, static_cast<std::int64_t>(*event.exitCode)}),
                    "process-exited"};
        return {title, L10n::format("notification.process_exited.body", {tabTitle}), "process-exited"};
    }
    case EventKind::bell:
        return {L10n::string("notification.bell.title"), L10n::format("notification.bell.body", {tabTitle}), "bell"};
    case EventKind::commandFinished: break;
    }
    const TerminalCommandBlock block = event.block.value_or(TerminalCommandBlock{});
    const auto state = block.commandLifecycleState();
    // The state is part of the key, so a completed command does not hold back the notice of a
    // failed one.
    const std::string cooldownKey = "command-" + std::string(toString(state));
    const char* kind = state == State::succeeded ? "command_completed"
                       : state == State::failed  ? "command_failed"
                                                 : nullptr;
    // States other than succeeded and failed get a general text without duration or command, even
    // when includeCommand is set.
    if (!kind)
        return {L10n::string("notification.command_finished.title"),
                L10n::format("notification.command_finished.body", {tabTitle}), cooldownKey};
    // The kind selects a family of text keys: a failed command with its text shown uses
    // "notification.command_failed.body_with_command".
    const std::string prefix = std::string("notification.") + kind;
    const auto duration = durationText(block.durationMilliseconds());
    if (includeCommand)
        return {L10n::string(prefix + ".title"),
                L10n::format(prefix + ".body_with_command", {tabTitle, duration, commandPreview(block.command)}),
                cooldownKey};
    return {L10n::string(prefix + ".title"), L10n::format(prefix + ".body", {tabTitle, duration}), cooldownKey};
}

} // namespace TerminalNotificationPayloadBuilder

} // namespace corvane
