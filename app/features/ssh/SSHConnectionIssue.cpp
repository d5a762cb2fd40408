/*
 * Turns what the SSH client printed into a known problem, a reason for the disconnect, repair text
 * for a changed host key and a decision on reconnecting. Output first goes into the log, which
 * keeps text from before and after the session start apart and hands out the part fit for
 * matching. The issue classifier looks for fixed phrases in that text, and its result feeds the
 * disconnect classifier, whose reason in turn feeds the reconnect policy. Apart from the log,
 * nothing here keeps state between calls. Phrases are written in lower case because they are
 * compared with lower-cased output.
 */
#include "app/features/ssh/SSHConnectionIssue.h"

#include "app/features/shell/TerminalShellArgumentEscaper.h"
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

using Kind = SSHConnectionIssueKind;

// Kind permissionDenied with the suffix ".title" gives "ssh.diagnostic.permissionDenied.title".
std::string issueKey(Kind kind, std::string_view suffix)
{
    return "ssh.diagnostic." + std::string(toString(kind)) + std::string(suffix);
}

// These kinds need the user to act, so both the disconnect classifier and the reconnect policy ask
// here before anything else about the issue. With no issue every comparison is false, so an
// unknown problem is not a security stop.
bool isSecurityStop(std::optional<Kind> issue)
{
    return issue == Kind::permissionDenied || issue == Kind::hostKeyVerificationFailed
           || issue == Kind::tooManyAuthenticationFailures;
}

// Lines split at every line break (CR LF counts once), empty lines skipped.
std::vector<std::string_view> nonEmptyLines(std::string_view text)
{
    // The result holds views, not copies, so the text passed in must outlive it.
    std::vector<std::string_view> lines;
    for (const auto line : text::lines(text))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::string_view stripFullStops(std::string_view t)
{
    while (!t.empty() && t.front() == '.')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == '.')
        t.remove_suffix(1);
    return t;
}

// Finds the first line with " key in " and returns what follows it. "Offending ECDSA key in
// /home/u/.ssh/known_hosts:12" gives "/home/u/.ssh/known_hosts:12". A matching line with nothing
// after the words is passed over and the search goes on.
std::optional<std::string> findOffendingLocation(std::string_view output)
{
    for (const auto line : nonEmptyLines(output)) {
        const auto trimmed = text::trimmed(line);
        // The lower-cased copy serves only the search; the path is cut from the original line,
        // since file names are case-sensitive.
        const auto lower = text::lowercased(trimmed);
        const auto at = lower.find(" key in ");
        // Lower-casing keeps ASCII offsets; a line whose length changed is searched as is.
        if (at == std::string::npos || lower.size() != trimmed.size())
            continue;
        // 8 is the length of " key in ", both blanks included. Stops are stripped so that one
        // ending the sentence does not become part of the path.
        const auto rest = stripFullStops(text::trimmed(trimmed.substr(at + 8)));
        if (!rest.empty())
            return std::string(rest);
    }
    return std::nullopt;
}

// True for an empty text too, so a location that ends in a bare colon still loses that colon in
// knownHostsFile.
bool allNumeric(std::string_view digits)
{
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The file part of "path:line"; none when only a line number is left.
std::optional<std::string> knownHostsFile(std::string_view location)
{
    // "/etc/ssh/known_hosts:7" gives "/etc/ssh/known_hosts" and ":7" gives none. The last colon is
    // the one tested, and what follows it must be digits; otherwise the colon belongs to the file
    // name and the whole text is kept.
    const auto t = text::trimmed(location);
    const auto colon = t.rfind(':');
    if (colon == std::string_view::npos)
        return std::string(t);
    if (allNumeric(t.substr(colon + 1))) {
        const auto file = t.substr(0, colon);
        return file.empty() ? std::nullopt : std::optional<std::string>(std::string(file));
    }
    return std::string(t);
}

// A known-hosts file by name, or one the profile's options point the client to.
bool isKnownHostsPath(const std::string& file, const SSHConnectionProfile& profile)
{
    // The path comes from printed output and ends up in a command shown to the user, so one with
    // control characters is refused before its name is looked at.
    if (file.empty() || sshTextHasControlCharacter(file))
        return false;
    const auto slash = file.rfind('/');
    const auto base = slash == std::string::npos ? std::string_view(file) : std::string_view(file).substr(slash + 1);
    if (base.starts_with("known_hosts"))
        return true;
    // Both sides are tilde-expanded before they are compared, so "~/hosts" in an option matches
    // the full path that the client prints.
    const auto expanded = SSHConfigMaterializer::expandTilde(file);
    for (const auto& line : profile.extraOptions) {
        const auto key = SSHConfigMaterializer::optionKey(line);
        if (key != "userknownhostsfile" && key != "globalknownhostsfile")
            continue;
        // One option may name several files, so each word is unquoted and compared by itself.
        for (const auto& word :
             SSHConfigMaterializer::splitAtBlanks(SSHConfigMaterializer::optionValue(line), 64, true))
            if (SSHConfigMaterializer::expandTilde(SSHConfigMaterializer::unquotedOptionValue(word)) == expanded)
                return true;
    }
    return false;
}

// Trailing line breaks are dropped first, so they do not count as lines. "a\nb\nc\n" with a count
// of 2 gives "b\nc"; a text with fewer lines comes back whole, without its trailing breaks.
std::string lastLines(std::string_view text, std::size_t count)
{
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    std::size_t start = end;
    for (std::size_t seen = 0; start > 0; --start) {
        if (text[start - 1] == '\n' && ++seen == count)
            break;
    }
    return std::string(text.substr(start, end - start));
}

// The last `limit` characters (UTF-8 sequences), never starting inside one.
void keepTail(std::string& text, std::size_t limit)
{
    // A character takes at least one byte, so a text of no more than `limit` bytes cannot hold too
    // many characters and needs no scan.
    if (text.size() <= limit)
        return;
    std::size_t cut = text.size();
    for (std::size_t kept = 0; cut > 0 && kept < limit;) {
        --cut;
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the cut lands on
        // a lead byte. With a limit of 2, "aéb" is 4 bytes long; the walk stops at the first byte
        // of "é" and leaves "éb".
        if ((static_cast<unsigned char>(text[cut]) & 0xc0) != 0x80)
            ++kept;
    }
    text.erase(0, cut);
}

} // namespace

std::string title(SSHConnectionIssueKind kind) { return L10n::string(issueKey(kind, ".title")); }
std::string summary(SSHConnectionIssueKind kind) { return L10n::string(issueKey(kind, ".summary")); }
std::string suggestion(SSHConnectionIssueKind kind) { return L10n::string(issueKey(kind, ".suggestion")); }

std::string title(SSHDisconnectReasonKind reason)
{
    return L10n::string("ssh.disconnect_reason." + std::string(toString(reason)));
}

// A switch-like list by choice of kind: a clean exit, a security stop and a close by the remote
// host stay closed until the user reconnects.
bool allowsAutomaticReconnect(SSHDisconnectReasonKind reason)
{
    return reason == SSHDisconnectReasonKind::networkInterrupted || reason == SSHDisconnectReasonKind::unknownFailure;
}

bool containsAnyPhrase(std::string_view text, const std::vector<std::string_view>& phrases)
{
    // An empty phrase list gives false. Callers here pass text that is already lower-cased.
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return text.find(phrase) != std::string_view::npos; });
}

std::optional<SSHConnectionIssueKind> SSHConnectionIssueClassifier::classify(std::string_view output)
{
    // The order of the table decides, not the place in the output. When the output holds both
    // "Permission denied" and "Too many authentication failures", the second is reported because
    // its row comes first, so moving rows changes results.
    static const std::pair<std::string_view, Kind> table[] = {
        {"too many authentication failures", Kind::tooManyAuthenticationFailures},
        {"permission denied", Kind::permissionDenied},
        {"host key verification failed", Kind::hostKeyVerificationFailed},
        {"remote host identification has changed", Kind::hostKeyVerificationFailed},
        {"connection timed out", Kind::connectionTimedOut},
        {"operation timed out", Kind::connectionTimedOut},
        {"connection refused", Kind::connectionRefused},
        {"cannot listen to port", Kind::portForwardFailure},
        {"port forwarding failed", Kind::portForwardFailure},
        {"channel_setup_fwd_listener", Kind::portForwardFailure},
        {"administratively prohibited", Kind::portForwardFailure},
    };
    const auto lower = text::lowercased(output);
    for (const auto& [phrase, kind] : table)
        if (lower.find(phrase) != std::string::npos)
            return kind;
    return std::nullopt;
}

std::optional<SSHConnectionHostKeyRepairGuide>
SSHConnectionHostKeyRepairGuide::make(const SSHConnectionProfile& profile, std::string_view output)
{
    const auto p = profile.normalized();
    if (p.host.empty())
        return std::nullopt;
    // A host written as "[::1]" loses its brackets here, so that they are not doubled when the
    // port form below adds its own.
    std::string name(text::trimmed(p.host));
    if (name.starts_with('[') && name.find(']') != std::string::npos)
        name = name.substr(1, name.find(']') - 1);
    SSHConnectionHostKeyRepairGuide guide;
    // known_hosts names a host on port 22 plainly and any other port as "[host]:port".
    // "example.org" on port 2222 becomes "[example.org]:2222", and ssh-keygen finds the entry only
    // under that form.
    guide.knownHostsTarget = p.port == 22 ? name : "[" + name + "]:" + std::to_string(p.port);
    guide.offendingLocation = findOffendingLocation(output);
    std::optional<std::string> file;
    if (guide.offendingLocation) {
        file = knownHostsFile(*guide.offendingLocation);
        if (file && !isKnownHostsPath(*file, p)) {
            // Not a known-hosts file: the line is not the client's to trust.
            guide.offendingLocation.reset();
            // With both values cleared, the command falls back to the form without "-f" and
            // guidanceText picks the text for an unknown location, so the refused path is shown
            // nowhere.
            file.reset();
        }
    }
    // The command is text for a shell, so host and file are each quoted as one argument.
    const auto target = TerminalShellArgumentEscaper::singleQuoted(guide.knownHostsTarget);
    guide.removalCommand = file ? "ssh-keygen -f " + TerminalShellArgumentEscaper::singleQuoted(*file) + " -R " + target
                                : "ssh-keygen -R " + target;
    return guide;
}

std::string SSHConnectionHostKeyRepairGuide::guidanceText() const
{
    if (offendingLocation && !offendingLocation->empty())
        return L10n::format("ssh.diagnostic.hostKeyVerificationFailed.repair_known_location",
                            {knownHostsTarget, *offendingLocation, removalCommand});
    return L10n::format("ssh.diagnostic.hostKeyVerificationFailed.repair_unknown_location",
                        {knownHostsTarget, removalCommand});
}

std::optional<std::string> SSHConnectionIssueRepairGuide::guidance(SSHConnectionIssueKind kind,
                                                                   const SSHConnectionProfile& profile,
                                                                   std::string_view output)
{
    if (kind != Kind::hostKeyVerificationFailed)
        return std::nullopt;
    // A profile without a host yields no guide, and therefore no text.
    const auto guide = SSHConnectionHostKeyRepairGuide::make(profile, output);
    return guide ? std::optional<std::string>(guide->guidanceText()) : std::nullopt;
}

namespace {

// Where the shared-connection client's closing words, "shared connection to HOST closed.", stand
// at the end of the lower-cased output (after what the remote side printed last on that line,
// a prompt say); npos when the output does not end with them.
std::size_t sharedConnectionEndAt(std::string_view lower)
{
    // Expects lower-cased output and returns an offset into it. "$ shared connection to
    // example.org closed.\r\n" gives 2, the offset after the prompt.
    std::size_t end = lower.size();
    while (end > 0 && (lower[end - 1] == '\n' || lower[end - 1] == '\r' || lower[end - 1] == ' '))
        --end;
    const auto tail = lower.substr(0, end);
    // The last occurrence is taken, since earlier sessions may have left the same words further
    // up.
    const auto at = tail.rfind("shared connection to ");
    if (at == std::string_view::npos)
        return std::string_view::npos;
    auto rest = tail.substr(at + std::string_view("shared connection to ").size());
    if (rest.ends_with('.'))
        rest.remove_suffix(1);
    if (!rest.ends_with(" closed"))
        return std::string_view::npos;
    const auto host = rest.substr(0, rest.size() - std::string_view(" closed").size());
    // A host has no blanks or line breaks. This rejects a closing line that was followed by other
    // output which happens to end in " closed".
    if (host.empty() || host.find_first_of(" \t\r\n") != std::string_view::npos)
        return std::string_view::npos;
    return at;
}

} // namespace

bool SSHDisconnectReasonClassifier::endedThroughSharedConnection(std::string_view output)
{
    return sharedConnectionEndAt(text::lowercased(output)) != std::string_view::npos;
}

// The tests run from the surest evidence to the weakest and the first match wins. Exit status 0 is
// a clean exit whatever the output says; a missing status is not equal to 0 and falls through to
// the text.
SSHDisconnectReasonKind SSHDisconnectReasonClassifier::classify(std::optional<SSHConnectionIssueKind> issue,
                                                                std::optional<std::int32_t> exitStatus,
                                                                std::string_view output, SSHSharedMasterState shared)
{
    if (exitStatus == 0)
        return SSHDisconnectReasonKind::cleanExit;
    if (isSecurityStop(issue))
        return SSHDisconnectReasonKind::authenticationOrSecurityStopped;
    auto lower = text::lowercased(output);
    if (containsAnyPhrase(lower,
                          {"broken pipe", "connection reset by peer", "operation timed out", "connection timed out",
                           "network is unreachable", "no route to host", "connection refused"}))
        return SSHDisconnectReasonKind::networkInterrupted;
    // Security stops have returned above, so a timeout, a refusal or a failed port forward is
    // left. It counts as an interruption even when the output holds none of the phrases just
    // tested.
    if (issue)
        return SSHDisconnectReasonKind::networkInterrupted;
    // Through a shared master the client's closing line says nothing of the cause; the master
    // still up means the remote host ended this session, the master gone that the connection
    // went, which may be the network's doing.
    if (shared != SSHSharedMasterState::notAsked) {
        if (const auto at = sharedConnectionEndAt(lower); at != std::string_view::npos) {
            if (shared == SSHSharedMasterState::running)
                return SSHDisconnectReasonKind::remoteClosedConnection;
            // The closing line contains "connection to ", which the next test would take for a
            // close by the remote host and so block the automatic reconnect. Once it is cut off,
            // only earlier output counts, and without a phrase there the result is unknownFailure,
            // which may reconnect.
            lower.erase(at);
        }
    }
    if (containsAnyPhrase(lower,
                          {"connection closed by remote host", "closed by remote host",
                           "kex_exchange_identification: connection closed", "connection to ", "received disconnect"}))
        return SSHDisconnectReasonKind::remoteClosedConnection;
    return SSHDisconnectReasonKind::unknownFailure;
}

// Suppression is tested before the attempt count, so a connection that must not reconnect never
// reports its attempts as exhausted. Without a reason, only the profile, the status and the issue
// decide.
SSHAutomaticReconnectDecision SSHReconnectPolicy::decision(const SSHConnectionProfile& profile,
                                                           std::optional<SSHConnectionIssueKind> issue,
                                                           std::optional<std::int32_t> exitStatus, int attemptsMade,
                                                           std::optional<SSHDisconnectReasonKind> reason)
{
    const auto p = profile.normalized();
    if (!p.automaticReconnectEnabled || p.automaticReconnectAttempts <= 0 || exitStatus == 0 || isSecurityStop(issue)
        || (reason && !allowsAutomaticReconnect(*reason)))
        return SSHAutomaticReconnectDecision::suppress();
    // `attemptsMade` counts attempts already made: with 3 allowed, values 0 to 2 reconnect and 3
    // is exhausted.
    if (attemptsMade >= p.automaticReconnectAttempts)
        return SSHAutomaticReconnectDecision::exhausted();
    // The delay grows with each attempt and stops at 30 seconds. With a base of 5, the third
    // attempt waits 15 seconds and the seventh 30 instead of 35. The product is taken in 64 bits
    // and capped before it is narrowed to int.
    const std::int64_t attempt = std::max(attemptsMade, 0) + 1;
    return SSHAutomaticReconnectDecision::reconnect(
        static_cast<int>(std::min<std::int64_t>(p.automaticReconnectDelaySeconds * attempt, 30)));
}

void SSHConnectionOutputLog::append(std::string_view chunk)
{
    // The flag alone picks the buffer, so markSessionStarted must be called before the session's
    // first output is appended. Each buffer has its own limit, so a long session cannot push out
    // the connection text.
    auto& target = started_ ? session_ : connecting_;
    target.append(chunk);
    keepTail(target, keptCharacters);
}

// Nothing sets the flag back; a new connection needs a new log.
void SSHConnectionOutputLog::markSessionStarted() { started_ = true; }

std::string SSHConnectionOutputLog::classificationText() const { return connecting_; }

std::string SSHConnectionOutputLog::exitClassificationText() const
{
    if (!started_)
        return connecting_;
    // The line break keeps a phrase from forming across the end of one part and the start of the
    // other.
    return connecting_ + "\n" + lastLines(session_, exitTailLines);
}

} // namespace corvane
