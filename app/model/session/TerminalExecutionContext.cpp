#include "app/model/session/TerminalExecutionContext.h"

#include "app/model/L10n.h"
#include "app/model/session/LocalMachine.h"
#include "app/model/session/TerminalLaunchConfiguration.h"
#include "runtime-core/text/UnicodeText.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace corvane {

namespace {

// Trimmed, absent when nothing is left.
std::optional<std::string> nonEmpty(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    auto t = std::string(text::trimmed(*value));
    if (t.empty())
        return std::nullopt;
    return t;
}

template <class T>
std::optional<T> firstOf(std::optional<T> a, std::optional<T> b)
{
    return a ? a : b;
}

// A path with a leading tilde expanded, "." and ".." resolved and redundant or trailing
// separators removed.
std::string standardizedPath(std::string path)
{
    if (path == "~" || path.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        path = std::string(home ? home : "") + path.substr(1);
    }
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::string kindLabel(TerminalExecutionTargetKind kind)
{
    return L10n::string(kind == TerminalExecutionTargetKind::ssh ? "execution_context.ssh" : "execution_context.local");
}

} // namespace

std::optional<std::string> TerminalExecutionContext::normalizedWorkingDirectory() const
{
    return nonEmpty(workingDirectory);
}

std::optional<std::string> TerminalExecutionContext::normalizedUser() const { return nonEmpty(user); }

std::optional<std::string> TerminalExecutionContext::normalizedShellName() const
{
    const auto trimmedShell = nonEmpty(shell);
    if (!trimmedShell)
        return std::nullopt;
    const auto name = std::filesystem::path(*trimmedShell).filename().string();
    if (name.empty())
        return std::nullopt;
    return text::lowercased(name);
}

std::string TerminalExecutionContext::displayTargetName() const
{
    if (auto name = nonEmpty(targetName))
        return *name;
    if (auto h = nonEmpty(host))
        return *h;
    return kindLabel(targetKind);
}

std::string TerminalExecutionContext::summaryText() const
{
    std::string text = kindLabel(targetKind) + " \u00B7 " + displayTargetName();
    if (auto directory = normalizedWorkingDirectory())
        text += " \u00B7 " + *directory;
    if (auto u = normalizedUser())
        text += " \u00B7 " + L10n::format("execution_context.user", {*u});
    return text;
}

std::string TerminalExecutionContext::scopeKey() const
{
    const std::string separator = "\x1f";
    return std::string(toString(targetKind)) + separator + (targetID ? targetID->toString() : targetFingerprint)
           + separator + normalizedWorkingDirectory().value_or("") + separator + normalizedUser().value_or("")
           + separator + normalizedShellName().value_or("");
}

bool TerminalExecutionContext::matches(const TerminalLaunchConfiguration& launch) const
{
    if (targetKind == TerminalExecutionTargetKind::ssh) {
        const auto* profile = launch.sshProfile();
        if (!profile)
            return false;
        if (targetID && profile->normalized().id != *targetID)
            return false;
        return sshFingerprint(*profile) == targetFingerprint;
    }
    if (!launch.isLocalShell())
        return false;
    if (!targetID)
        return true;
    const auto profile = launch.localProfile();
    return profile && profile->id == *targetID;
}

bool TerminalExecutionContext::isSatisfied(const TerminalShellReportedContext& report) const
{
    if (const auto u = normalizedUser()) {
        const auto reported = nonEmpty(report.user);
        if (!reported || *reported != *u)
            return false;
    }
    const auto directory = normalizedWorkingDirectory();
    if (!directory)
        return true;
    const auto reported = nonEmpty(report.workingDirectory);
    return reported && standardizedPath(*reported) == standardizedPath(*directory);
}

std::string TerminalExecutionContext::sshFingerprint(const SSHConnectionProfile& profile)
{
    const auto n = profile.normalized();
    return n.id.toString() + "|" + n.user + "|" + n.host + "|" + std::to_string(n.port);
}

TerminalExecutionContext TerminalExecutionContext::make(const TerminalLaunchConfiguration& launch,
                                                        const std::optional<std::string>& currentDirectory,
                                                        const std::optional<std::string>& shellName,
                                                        const std::optional<TerminalShellReportedContext>& reported,
                                                        Date capturedAt)
{
    const bool hasReport = reported.has_value();
    auto fromReport = [&](const std::optional<std::string> TerminalShellReportedContext::*member) {
        return hasReport ? nonEmpty((*reported).*member) : std::nullopt;
    };

    TerminalExecutionContext c;
    c.workingDirectory = firstOf(fromReport(&TerminalShellReportedContext::workingDirectory),
                                 nonEmpty(currentDirectory));
    c.shell = firstOf(fromReport(&TerminalShellReportedContext::shell), nonEmpty(shellName));
    c.uid = hasReport ? reported->uid : std::nullopt;
    if (const auto* ssh = launch.sshProfile()) {
        const auto profile = ssh->normalized();
        c.targetKind = TerminalExecutionTargetKind::ssh;
        c.targetID = profile.id;
        c.targetName = ssh->displayName();
        c.targetFingerprint = sshFingerprint(*ssh);
        c.user = firstOf(fromReport(&TerminalShellReportedContext::user), nonEmpty(profile.user));
        c.host = firstOf(fromReport(&TerminalShellReportedContext::host), nonEmpty(profile.host));
        c.port = profile.port;
    } else {
        const auto profile = launch.localProfile();
        c.targetKind = TerminalExecutionTargetKind::local;
        c.targetID = profile ? std::optional<Uuid>(profile->id) : std::nullopt;
        c.targetName = profile ? profile->displayName() : L10n::string("profile.default.name");
        c.targetFingerprint = profile ? "local:" + profile->id.toString() : "local:system";
        c.user = firstOf(fromReport(&TerminalShellReportedContext::user),
                         std::optional<std::string>(localMachine::loginName()));
        if (!c.uid)
            c.uid = static_cast<std::int64_t>(::getuid());
        std::optional<std::string> host;
        for (const auto& candidate : localMachine::hostNameCandidates()) {
            if (!candidate.empty()) {
                host = candidate;
                break;
            }
        }
        c.host = firstOf(fromReport(&TerminalShellReportedContext::host), host);
    }
    c.confidence = hasReport && !reported->isEmpty() ? TerminalExecutionContextConfidence::observed
                                                     : TerminalExecutionContextConfidence::inferred;
    c.capturedAt = capturedAt;
    return c;
}

Json TerminalExecutionContext::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "targetKind", targetKind, coding);
    put(j, "targetID", targetID, coding);
    put(j, "targetName", targetName, coding);
    put(j, "targetFingerprint", targetFingerprint, coding);
    put(j, "workingDirectory", workingDirectory, coding);
    put(j, "user", user, coding);
    put(j, "uid", uid, coding);
    put(j, "host", host, coding);
    put(j, "port", port, coding);
    put(j, "shell", shell, coding);
    put(j, "confidence", confidence, coding);
    put(j, "capturedAt", capturedAt, coding);
    return j;
}

TerminalExecutionContext TerminalExecutionContext::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {.targetKind = required<TerminalExecutionTargetKind>(j, "targetKind", coding),
            .targetID = optional<Uuid>(j, "targetID", coding),
            .targetName = required<std::string>(j, "targetName", coding),
            .targetFingerprint = required<std::string>(j, "targetFingerprint", coding),
            .workingDirectory = optional<std::string>(j, "workingDirectory", coding),
            .user = optional<std::string>(j, "user", coding),
            .uid = optional<std::int64_t>(j, "uid", coding),
            .host = optional<std::string>(j, "host", coding),
            .port = optional<std::int64_t>(j, "port", coding),
            .shell = optional<std::string>(j, "shell", coding),
            .confidence = required<TerminalExecutionContextConfidence>(j, "confidence", coding),
            .capturedAt = required<Date>(j, "capturedAt", coding)};
}

} // namespace corvane
