/*
 * Captures where a tab's commands run as a plain value and renders it as text in two forms. The
 * session overload of make reads the tab and hands its parts to the other overload, which fills
 * the fields from the execution context. promptText then writes the fields for a model, with
 * control characters replaced in the free-text values, while summary joins the known ones into one
 * localized line.
 */
#include "app/features/ai/AICommandContext.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane {

AICommandContext AICommandContext::make(const Uuid& tabID, const TerminalExecutionContext& context,
                                        TerminalEnvironmentKind environment)
{
    AICommandContext out;
    out.tabID = tabID;
    out.targetKind = context.targetKind;
    out.targetName = context.displayTargetName();
    out.workingDirectory = context.normalizedWorkingDirectory();
    out.user = context.normalizedUser();
    // A host of blanks becomes a present but empty value, not a missing one, so summary tests for
    // emptiness as well.
    if (context.host)
        out.host = std::string(text::trimmed(*context.host));
    out.shell = context.normalizedShellName();
    out.environment = environment;
    return out;
}

AICommandContext AICommandContext::make(const TerminalSession& tab)
{
    return make(tab.id, tab.executionContext(), tab.environmentKind());
}

namespace {

// C0 controls, DEL and C1 controls become U+FFFD.
std::string withoutControls(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        // In UTF-8 a C1 control is 0xC2 followed by 0x80 to 0x9F, so C2 9B becomes one U+FFFD and
        // both bytes are used up, while C2 A9 is copied as it is.
        if (byte == 0xC2 && i + 1 < value.size()) {
            const auto next = static_cast<unsigned char>(value[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                out += "\xEF\xBF\xBD";
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

std::string valueOrUnknown(const std::optional<std::string>& value)
{
    // Only a missing value reads as unknown; a present but empty one leaves nothing after the
    // equals sign.
    return value ? withoutControls(*value) : std::string("unknown");
}

std::string kindLabel(TerminalExecutionTargetKind kind)
{
    return L10n::string(kind == TerminalExecutionTargetKind::ssh ? "execution_context.ssh" : "execution_context.local");
}

} // namespace

std::string AICommandContext::promptText() const
{
    std::string text;
    text += "target_kind=" + std::string(toString(targetKind)) + "\n";
    text += "target_name=" + withoutControls(targetName) + "\n";
    text += "user=" + valueOrUnknown(user) + "\n";
    text += "host=" + valueOrUnknown(host) + "\n";
    text += "working_directory=" + valueOrUnknown(workingDirectory) + "\n";
    text += "shell=" + valueOrUnknown(shell) + "\n";
    // The last line has no line feed, so a caller that appends text must add its own.
    text += "environment=" + std::string(toString(environment));
    return text;
}

std::string AICommandContext::summary() const
{
    constexpr std::string_view separator = " \u00B7 ";
    std::string text = kindLabel(targetKind);
    text += separator;
    // The user@host form needs both parts; if either is missing or empty, the target name stands
    // in.
    if (user && host && !user->empty() && !host->empty())
        text += *user + "@" + *host;
    else
        text += targetName;
    if (workingDirectory)
        text += std::string(separator) + *workingDirectory;
    if (shell)
        text += std::string(separator) + *shell;
    if (environment != TerminalEnvironmentKind::local)
        text += std::string(separator) + L10n::string("environment." + std::string(toString(environment)) + ".short");
    return text;
}

} // namespace corvane
