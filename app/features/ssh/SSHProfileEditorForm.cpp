/*
 * Turns a stored SSH profile into editable texts and the edited texts back into a profile. `from`
 * writes one line per jump host, forward, option or command, and `makeProfile` reads them with the
 * matching parsers, so a writer and its parser have to agree on the line format. Unreadable input
 * raises no error: jump and forward lines that do not parse are left out, and numbers fall back to
 * a default. `canSave`, `limitNote` and `environmentChanged` work on the current fields without
 * building a profile.
 */
#include "app/features/ssh/SSHProfileEditorForm.h"

#include "app/features/ssh/SSHProfileTexts.h"
#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <charconv>

namespace corvane {

namespace {

std::string joined(const std::vector<std::string>& items, std::string_view separator)
{
    std::string out;
    for (const auto& item : items) {
        // The address test matters when the first item is empty: `out` is still empty then, yet
        // {"", "a"} with "," has to give ",a".
        if (!out.empty() || &item != &items.front())
            out += separator;
        out += item;
    }
    return out;
}

// At most two non-empty pieces at `separator`: leading separators are skipped, the second
// piece is the whole rest.
std::vector<std::string_view> splitOnce(std::string_view text, char separator)
{
    while (!text.empty() && text.front() == separator)
        text.remove_prefix(1);
    if (text.empty())
        return {};
    const auto at = text.find(separator);
    if (at == std::string_view::npos)
        return {text};
    std::vector<std::string_view> pieces{text.substr(0, at)};
    if (at + 1 < text.size())
        pieces.push_back(text.substr(at + 1));
    return pieces;
}

// Unlike `splitOnce` this keeps empty pieces: "a||b" gives three and an empty text gives one, so
// there is always a first element. The pieces are views into `text` and must not outlive it.
std::vector<std::string_view> splitAll(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return pieces;
        start = at + 1;
    }
}

std::int64_t numberOr(std::string_view text, std::int64_t fallback)
{
    return SSHProfileEditorForm::integerValue(text).value_or(fallback);
}

} // namespace

// Finds the row whose text pointer equals `member` and tests the parsed number against that row's
// range, both ends included. A switched-off option or an unreadable text gives no note;
// `makeProfile` puts a default in place of the latter.
std::optional<std::string> SSHProfileEditorForm::limitNote(std::string SSHProfileEditorForm::*member) const
{
    namespace R = SSHProfileNumberRanges;
    using F = SSHProfileEditorForm;
    // Each row ties a number text to its switch, range and label. A new number field needs a row
    // here, otherwise the search finds nothing and no note appears.
    const struct {
        std::string F::*text;
        bool F::*enabled;
        SSHProfileNumberRange range;
        const char* label;
    } fields[] = {
        {&F::keepAliveIntervalText, &F::keepAliveEnabled, R::keepAliveIntervalSeconds, "ssh.keep_alive.interval"},
        {&F::keepAliveCountText, &F::keepAliveEnabled, R::keepAliveCountMax, "ssh.keep_alive.count"},
        {&F::connectionReusePersistText, &F::connectionReuseEnabled, R::connectionReusePersistMinutes,
         "ssh.connection_reuse.persist"},
        {&F::automaticReconnectAttemptsText, &F::automaticReconnectEnabled, R::automaticReconnectAttempts,
         "ssh.reconnect.attempts"},
        {&F::automaticReconnectDelayText, &F::automaticReconnectEnabled, R::automaticReconnectDelaySeconds,
         "ssh.reconnect.delay"},
    };
    for (const auto& f : fields) {
        if (f.text != member)
            continue;
        const auto value = integerValue(this->*member);
        if (!(this->*f.enabled) || !value || (*value >= f.range.low && *value <= f.range.high))
            return std::nullopt;
        return L10n::format(
            "ssh.editor.limit_note",
            {L10n::string(f.label), std::clamp(*value, f.range.low, f.range.high), f.range.low, f.range.high});
    }
    return std::nullopt;
}

// Checks the characters first and converts afterwards: " 42" and "+42" give 42, "-5" gives -5,
// while "4 2", "+-5" and a lone sign give none.
std::optional<std::int64_t> SSHProfileEditorForm::integerValue(std::string_view text)
{
    text = text::trimmed(text);
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // `std::from_chars` takes a minus sign but no plus, so the plus has to go first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The digits are already checked, so what is caught here is overflow: 9223372036854775808 is
    // one above the largest value and gives none.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::vector<std::string> SSHProfileEditorForm::nonEmptyLines(std::string_view text)
{
    std::vector<std::string> out;
    for (const auto line : text::lines(text))
        if (const auto t = text::trimmed(line); !t.empty())
            out.emplace_back(t);
    return out;
}

std::string SSHProfileEditorForm::jumpLine(const SSHJumpHost& jump)
{
    std::string line = jump.name.empty() ? std::string() : jump.name + "|";
    // A colon in the host marks an IPv6 address. Without brackets `parseDestination` would end the
    // host at its first colon.
    const bool v6 = jump.host.find(':') != std::string::npos;
    // The bar after the port is written even without identity files. Without it
    // "name|user@host:22" would have two parts, and `parseJumpHostLine` would take the name for
    // the destination.
    line += jump.user + "@" + (v6 ? "[" + jump.host + "]" : jump.host) + ":" + std::to_string(jump.port) + "|";
    return line + joined(jump.identityFiles, ",");
}

// Cuts the user off at the first "@", then the port at the first colon: "root@box:2200" gives
// "root", "box" and 2200. A text of separators only leaves the host empty, which
// `parseJumpHostLine` rejects.
SSHProfileEditorForm::Destination SSHProfileEditorForm::parseDestination(std::string_view text)
{
    Destination out;
    const auto userAndRest = splitOnce(text::trimmed(text), '@');
    std::string_view rest;
    if (userAndRest.size() == 2) {
        out.user = std::string(userAndRest[0]);
        rest = userAndRest[1];
    } else if (userAndRest.size() == 1) {
        rest = userAndRest[0];
    }
    // A bracketed IPv6 literal keeps its colons.
    if (rest.starts_with('[')) {
        if (const auto close = rest.find(']'); close != std::string_view::npos) {
            out.host = std::string(rest.substr(1, close - 1));
            // What follows the bracket counts only as ":port": "[::1]:2200" gives host "::1" and
            // port 2200, while "[::1]" and "[::1]:" keep 22.
            const auto after = rest.substr(close + 1);
            if (after.starts_with(':') && after.size() > 1)
                out.port = integerValue(after.substr(1)).value_or(22);
            return out;
        }
    }
    const auto hostAndPort = splitOnce(rest, ':');
    if (!hostAndPort.empty())
        out.host = std::string(hostAndPort[0]);
    if (hostAndPort.size() == 2) {
        const auto port = hostAndPort[1];
        // A blank between the colon and the port makes the port unreadable, so "box: 2200" gets
        // 22, although `integerValue` alone would trim it.
        const bool plain = port == text::trimmed(port);
        out.port = plain ? integerValue(port).value_or(22) : 22;
    }
    return out;
}

// The number of parts decides their meaning: one is the destination, two are destination and
// identities, and from three on the first is the name. A line without a host gives none.
std::optional<SSHJumpHost> SSHProfileEditorForm::parseJumpHostLine(std::string_view line)
{
    const auto pieces = splitAll(line, '|');
    std::string_view name, destination, identities;
    // Owns the rejoined text that `identities` looks into, so it has to live until the last loop
    // has copied the pieces.
    std::string identityPart;
    if (pieces.size() == 1) {
        destination = pieces[0];
    } else if (pieces.size() == 2) {
        destination = pieces[0];
        identities = pieces[1];
    } else {
        name = pieces[0];
        destination = pieces[1];
        // Bars beyond the second belong to the identities and are put back: "hop|u@h:22|a|b" gives
        // the identity text "a|b".
        for (std::size_t i = 2; i < pieces.size(); ++i)
            identityPart += (i > 2 ? "|" : "") + std::string(pieces[i]);
        identities = identityPart;
    }
    const auto d = parseDestination(destination);
    if (d.host.empty())
        return std::nullopt;
    SSHJumpHost jump;
    jump.name = std::string(name);
    jump.host = d.host;
    jump.user = d.user;
    jump.port = d.port;
    for (const auto piece : splitAll(identities, ','))
        if (!piece.empty())
            jump.identityFiles.emplace_back(piece);
    return jump;
}

std::vector<SSHJumpHost> SSHProfileEditorForm::parseJumpHosts(std::string_view text)
{
    std::vector<SSHJumpHost> out;
    for (const auto& line : nonEmptyLines(text))
        if (auto jump = parseJumpHostLine(line))
            out.push_back(std::move(*jump));
    return out;
}

std::vector<SSHPortForward> SSHProfileEditorForm::parsePortForwards(std::string_view text)
{
    std::vector<SSHPortForward> out;
    for (const auto& line : nonEmptyLines(text))
        if (auto forward = SSHPortForward::fromEditorLine(line))
            out.push_back(std::move(*forward));
    return out;
}

std::vector<std::string> SSHProfileEditorForm::parseTags(std::string_view text)
{
    // The comma's three UTF-8 bytes. Comparing bytes is enough, since in UTF-8 neither this
    // sequence nor an ASCII separator can begin inside another character.
    static constexpr std::string_view fullWidthComma = "\xEF\xBC\x8C";
    std::vector<std::string> pieces;
    std::string current;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i).starts_with(fullWidthComma)) {
            pieces.push_back(std::exchange(current, {}));
            i += fullWidthComma.size();
        } else if (text[i] == ',' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t') {
            pieces.push_back(std::exchange(current, {}));
            ++i;
        } else {
            current += text[i++];
        }
    }
    pieces.push_back(current);
    return SSHConnectionProfile::normalizedTags(pieces);
}

SSHProfileEditorForm SSHProfileEditorForm::from(const SSHConnectionProfile& stored)
{
    // The fields are read from this normalised copy, not from `stored`, so the editor may show
    // values that differ from the stored ones.
    const auto p = stored.normalized();
    SSHProfileEditorForm f;
    f.id = p.id;
    f.name = p.name;
    f.groupName = p.groupName;
    // `parseTags` cuts only at the comma, so the blank after it reaches `normalizedTags` as part
    // of the next tag.
    f.tagsText = joined(p.tags, ", ");
    f.host = p.host;
    f.user = p.user;
    f.portText = std::to_string(p.port);
    f.identityText = joined(p.identityFiles, "\n");
    std::vector<std::string> jumps, forwards;
    for (const auto& j : p.jumpHosts)
        jumps.push_back(jumpLine(j));
    for (const auto& forward : p.portForwards)
        forwards.push_back(editorLine(forward));
    f.jumpText = joined(jumps, "\n");
    f.portForwardText = joined(forwards, "\n");
    f.optionText = joined(p.extraOptions, "\n");
    f.startupText = joined(p.startupCommands, "\n");
    f.keepAliveEnabled = p.keepAliveEnabled;
    f.keepAliveIntervalText = std::to_string(p.keepAliveIntervalSeconds);
    f.keepAliveCountText = std::to_string(p.keepAliveCountMax);
    f.connectionReuseEnabled = p.connectionReuseEnabled;
    f.connectionReusePersistText = std::to_string(p.connectionReusePersistMinutes);
    f.automaticReconnectEnabled = p.automaticReconnectEnabled;
    f.automaticReconnectAttemptsText = std::to_string(p.automaticReconnectAttempts);
    f.automaticReconnectDelayText = std::to_string(p.automaticReconnectDelaySeconds);
    f.remoteShellIntegrationEnabled = p.remoteShellIntegrationEnabled;
    f.environment = p.environment;
    f.safetyPolicy = p.safetyPolicy;
    f.isFavorite = p.isFavorite;
    f.lastConnectedAt = p.lastConnectedAt;
    f.connectionOpenCount = p.connectionOpenCount;
    return f;
}

// Copies the plain fields and parses the texts. The fallbacks apply only to unreadable numbers; a
// readable one outside its range is handed on unclamped.
SSHConnectionProfile SSHProfileEditorForm::makeProfile() const
{
    SSHConnectionProfile p;
    p.id = id;
    p.name = name;
    p.groupName = groupName;
    p.tags = parseTags(tagsText);
    p.host = host;
    p.user = user;
    p.port = numberOr(portText, 22);
    p.identityFiles = nonEmptyLines(identityText);
    p.jumpHosts = parseJumpHosts(jumpText);
    p.portForwards = parsePortForwards(portForwardText);
    p.extraOptions = nonEmptyLines(optionText);
    p.startupCommands = nonEmptyLines(startupText);
    p.keepAliveEnabled = keepAliveEnabled;
    p.keepAliveIntervalSeconds = numberOr(keepAliveIntervalText, 30);
    p.keepAliveCountMax = numberOr(keepAliveCountText, 6);
    p.connectionReuseEnabled = connectionReuseEnabled;
    p.connectionReusePersistMinutes = numberOr(connectionReusePersistText, 10);
    p.automaticReconnectEnabled = automaticReconnectEnabled;
    p.automaticReconnectAttempts = numberOr(automaticReconnectAttemptsText, 3);
    p.automaticReconnectDelaySeconds = numberOr(automaticReconnectDelayText, 3);
    p.remoteShellIntegrationEnabled = remoteShellIntegrationEnabled;
    p.environment = environment;
    p.safetyPolicy = safetyPolicy;
    p.isFavorite = isFavorite;
    p.lastConnectedAt = lastConnectedAt;
    p.connectionOpenCount = connectionOpenCount;
    return p;
}

// Only the host is tested, and blanks count as empty; unreadable lines or numbers elsewhere do not
// block saving.
bool SSHProfileEditorForm::canSave() const { return !text::trimmed(host).empty(); }

// Acts on the value `environment` already has, so assign that first. Only `inherit` is replaced,
// which keeps an explicit choice; going back from production leaves `forceConfirm` in place.
void SSHProfileEditorForm::environmentChanged()
{
    if (environment == TerminalEnvironmentKind::production && safetyPolicy == SSHSafetyConfirmationPolicy::inherit)
        safetyPolicy = SSHSafetyConfirmationPolicy::forceConfirm;
}

} // namespace corvane
