/*
 * Cleans, reads, writes and describes SSH connection profiles with their jump hosts and port
 * forwards. Two paths treat bad text differently: fromJson() throws on a control character, while
 * normalized() returns a cleaned copy in which such text is emptied or its entry dropped. Decoding
 * keeps spaces and out-of-range numbers as they are, so callers that need tidy values must call
 * normalized() afterwards. The helpers in the unnamed namespace are shared by all three types,
 * which keeps their rules for text and numbers alike.
 */
#include "app/model/ssh/SSHConnectionProfile.h"

#include "app/model/L10n.h"
#include "app/model/LocalizedCompare.h"
#include "app/platform/XdgPaths.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <charconv>

namespace corvane {

namespace {

std::string trimmed(std::string_view text) { return std::string(text::trimmed(text)); }

// Trimmed, or empty when what is left holds a control character.
std::string clean(std::string_view text, bool allowTab = false)
{
    // The text is dropped whole and not stripped: "a", a control byte and "b" give an empty
    // string, never "ab".
    auto t = text::trimmed(text);
    return sshTextHasControlCharacter(t, allowTab) ? std::string() : std::string(t);
}

// normalizedList() removes blank entries first, then those with control characters go. Order and
// duplicates stay. The loop moves out of a temporary list, so the caller's list is untouched.
std::vector<std::string> cleanList(const std::vector<std::string>& list, bool allowTab = false)
{
    std::vector<std::string> out;
    for (auto& entry : SSHConnectionProfile::normalizedList(list))
        if (!sshTextHasControlCharacter(entry, allowTab))
            out.push_back(std::move(entry));
    return out;
}

// `low` must not exceed `high`, as std::clamp requires.
std::int64_t clamped(std::int64_t value, std::int64_t low, std::int64_t high) { return std::clamp(value, low, high); }

// Treats the files as a set: "b", "a", "b" becomes "a", "b", and the order of entry is lost. The
// sort has to come first because std::unique removes only neighbouring duplicates.
std::vector<std::string> identityFileSet(const std::vector<std::string>& files)
{
    auto out = cleanList(files);
    std::sort(out.begin(), out.end()); // UTF-8 byte order is code-point order
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Without a user there is no "@" either, so the result is the bare host.
std::string destinationOf(std::string_view user, std::string_view host)
{
    auto h = trimmed(host);
    auto u = trimmed(user);
    return u.empty() ? h : u + "@" + h;
}

// Trims before checking, just as clean() does, so a text accepted here is not emptied later by
// normalized().
void rejectControl(std::string_view text, const char* key, bool allowTab = false)
{
    if (sshTextHasControlCharacter(text::trimmed(text), allowTab))
        throw JsonDecodeError(key, "holds a control character");
}

void rejectControl(const std::vector<std::string>& list, const char* key, bool allowTab = false)
{
    // The index goes into the error path, so a bad third file is reported as "identityFiles[2]".
    for (std::size_t i = 0; i < list.size(); ++i)
        if (sshTextHasControlCharacter(text::trimmed(list[i]), allowTab))
            throw JsonDecodeError(std::string(key) + "[" + std::to_string(i) + "]", "holds a control character");
}

// Reads a key that may be absent. The fallback is an ordinary argument, so it is evaluated even
// when the key is present.
template <class T>
T member(const Json& j, const char* key, T fallback, const JsonCoding& coding)
{
    auto value = optional<T>(j, key, coding);
    return value ? std::move(*value) : std::move(fallback);
}

} // namespace

// Scans bytes and not characters. Bytes from 0x80 up pass as parts of UTF-8 characters, except for
// the pair that encodes U+0080...U+009F; C2 A0, the no-break space, is therefore accepted.
bool sshTextHasControlCharacter(std::string_view text, bool allowTab)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20,
        // making all non-ASCII text look like control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t' && allowTab)
            continue;
        if (c < 0x20 || c == 0x7f)
            return true;
        // U+0080...U+009F in UTF-8: C2 80...C2 9F.
        if (c == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f)
                return true;
        }
    }
    return false;
}

// Only builds the path; it does not create the directory.
std::string sshConfigDirectoryPath() { return xdg::dataHome() + "/Corvane/SSH"; }

std::string displayName(TerminalEnvironmentKind kind)
{
    // The enum's raw text is part of the key, so changing it also needs new entries in the string
    // table.
    return L10n::string("environment." + std::string(toString(kind)) + ".name");
}

std::string shortName(TerminalEnvironmentKind kind)
{
    return L10n::string("environment." + std::string(toString(kind)) + ".short");
}

// `inherited` counts only for the `inherit` policy; the other two override it.
bool effectiveConfirmation(SSHSafetyConfirmationPolicy policy, bool inherited)
{
    switch (policy) {
    case SSHSafetyConfirmationPolicy::inherit: return inherited;
    case SSHSafetyConfirmationPolicy::forceConfirm: return true;
    case SSHSafetyConfirmationPolicy::disableConfirmations: return false;
    }
    // Reached only if `policy` holds a value outside the enumerators.
    return inherited;
}

std::string displayName(SSHSafetyConfirmationPolicy policy)
{
    return L10n::string("ssh.safety_policy." + std::string(toString(policy)) + ".name");
}

std::string summary(SSHSafetyConfirmationPolicy policy)
{
    return L10n::string("ssh.safety_policy." + std::string(toString(policy)) + ".summary");
}

std::string displayName(SSHPortForwardKind kind)
{
    return L10n::string("ssh.port_forward.kind." + std::string(toString(kind)));
}

// Works on a copy and keeps the id. A port of 0 becomes 1 and 70000 becomes 65535. A hop whose
// host ends up empty is still returned; SSHConnectionProfile::normalized() drops it.
SSHJumpHost SSHJumpHost::normalized() const
{
    SSHJumpHost out = *this;
    out.name = clean(name);
    out.host = clean(host);
    out.user = clean(user);
    out.port = clamped(port, 1, 65535);
    out.identityFiles = identityFileSet(identityFiles);
    return out;
}

// Writes the fields as they stand, without normalising. The keys must match those in fromJson(),
// which requires each of them.
Json SSHJumpHost::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "name", name, coding);
    put(j, "host", host, coding);
    put(j, "user", user, coding);
    put(j, "port", port, coding);
    put(j, "identityFiles", identityFiles, coding);
    return j;
}

// Goes through normalized(), so a name that is blank or holds a control character gives way to
// user and host.
std::string SSHJumpHost::displayName() const
{
    const auto n = normalized();
    if (!n.name.empty())
        return n.name;
    return n.user.empty() ? n.host : n.user + "@" + n.host;
}

// Unlike a profile, a jump host has no fallbacks: `required` is used for each key. Port and spaces
// are kept as read.
SSHJumpHost SSHJumpHost::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    SSHJumpHost h;
    h.id = required<Uuid>(j, "id", coding);
    h.name = required<std::string>(j, "name", coding);
    h.host = required<std::string>(j, "host", coding);
    h.user = required<std::string>(j, "user", coding);
    h.port = required<std::int64_t>(j, "port", coding);
    h.identityFiles = required<std::vector<std::string>>(j, "identityFiles", coding);
    rejectControl(h.name, "name");
    rejectControl(h.host, "host");
    rejectControl(h.user, "user");
    rejectControl(h.identityFiles, "identityFiles");
    return h;
}

SSHPortForward SSHPortForward::normalized() const
{
    SSHPortForward out = *this;
    out.bindHost = clean(bindHost);
    out.destinationHost = clean(destinationHost);
    out.bindPort = clamped(bindPort, 1, 65535);
    out.destinationPort = clamped(destinationPort, 1, 65535);
    return out;
}

// Has to be asked before normalized(): cleaning would turn a bind host with a control character
// into an empty one, and the forward would then pass as one without a bind host. A dynamic forward
// needs no destination.
bool SSHPortForward::isUsable() const
{
    if (sshTextHasControlCharacter(text::trimmed(bindHost))
        || sshTextHasControlCharacter(text::trimmed(destinationHost)))
        return false;
    return kind == SSHPortForwardKind::dynamic || !text::trimmed(destinationHost).empty();
}

// Accepts "[::1]:8080", "localhost:8080" and a bare "8080", which leaves the host empty. A port
// that is not a number becomes 0, and fromEditorLine() turns that away with its check for ports
// below 1.
SSHPortForward::Endpoint SSHPortForward::parseEndpoint(std::string_view raw)
{
    const auto t = text::trimmed(raw);
    if (t.empty())
        return {};
    // Brackets protect the colons of an IPv6 address from the split at the last colon below.
    if (t.front() == '[' && t.find(']') != std::string_view::npos) {
        const auto close = t.find(']');
        const auto rest = t.substr(close + 1);
        if (rest.empty() || rest.front() != ':')
            return {};
        // In "[::1]:8080" the closing bracket is at index 4, so three characters from index 1 give
        // "::1", and the port starts after the colon.
        return {std::string(t.substr(1, close - 1)), sshInteger(rest.substr(1)).value_or(0)};
    }
    if (const auto colon = t.rfind(':'); colon != std::string_view::npos)
        return {std::string(t.substr(0, colon)), sshInteger(t.substr(colon + 1)).value_or(0)};
    return {"", sshInteger(t).value_or(0)};
}

// Reads kind, bind endpoint and destination separated by "|", as in "dynamic|1080". Returns
// nullopt when a needed piece is absent or unusable; pieces after the third are ignored. Each
// success gets a new random id, so reading the same line twice gives two different forwards.
std::optional<SSHPortForward> SSHPortForward::fromEditorLine(std::string_view line)
{
    std::vector<std::string_view> pieces;
    // At least one piece is always added, even for an empty line, so pieces[0] below exists.
    for (std::size_t start = 0;;) {
        const auto bar = line.find('|', start);
        pieces.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    // Lowercased first, so the kind may be typed in any case.
    const auto kind = fromString<SSHPortForwardKind>(text::lowercased(text::trimmed(pieces[0])));
    if (!kind || pieces.size() < 2)
        return std::nullopt;
    const auto bind = parseEndpoint(pieces[1]);
    if (bind.port < 1)
        return std::nullopt;
    // Decided before the third piece is looked at: a dynamic forward keeps no destination even if
    // one was typed.
    if (*kind == SSHPortForwardKind::dynamic)
        return SSHPortForward{Uuid::random(), *kind, bind.host, bind.port, "", 0};
    if (pieces.size() < 3)
        return std::nullopt;
    const auto destination = parseEndpoint(pieces[2]);
    // Unlike the bind side, the destination must name a host, so a bare port is refused.
    if (destination.host.empty() || destination.port < 1)
        return std::nullopt;
    return SSHPortForward{Uuid::random(), *kind, bind.host, bind.port, destination.host, destination.port};
}

Json SSHPortForward::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "kind", kind, coding);
    put(j, "bindHost", bindHost, coding);
    put(j, "bindPort", bindPort, coding);
    put(j, "destinationHost", destinationHost, coding);
    put(j, "destinationPort", destinationPort, coding);
    return j;
}

// Only control characters are refused here. A forward without a destination host can be decoded;
// SSHConnectionProfile::normalized() drops it later through isUsable().
SSHPortForward SSHPortForward::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    SSHPortForward f;
    f.id = required<Uuid>(j, "id", coding);
    f.kind = required<SSHPortForwardKind>(j, "kind", coding);
    f.bindHost = required<std::string>(j, "bindHost", coding);
    f.bindPort = required<std::int64_t>(j, "bindPort", coding);
    f.destinationHost = required<std::string>(j, "destinationHost", coding);
    f.destinationPort = required<std::int64_t>(j, "destinationPort", coding);
    rejectControl(f.bindHost, "bindHost");
    rejectControl(f.destinationHost, "destinationHost");
    return f;
}

SSHSafetyConfirmationPolicy SSHConnectionProfile::defaultSafetyPolicy(TerminalEnvironmentKind environment)
{
    return environment == TerminalEnvironmentKind::production ? SSHSafetyConfirmationPolicy::forceConfirm
                                                              : SSHSafetyConfirmationPolicy::inherit;
}

// Keeps order and duplicates; only blank entries go.
std::vector<std::string> SSHConnectionProfile::normalizedList(const std::vector<std::string>& list)
{
    std::vector<std::string> out;
    for (const auto& entry : list) {
        auto t = trimmed(entry);
        if (!t.empty())
            out.push_back(std::move(t));
    }
    return out;
}

// Strips "#" from both ends and drops duplicates without regard to case. The first spelling wins:
// "#Prod" and "prod" give just "Prod".
std::vector<std::string> SSHConnectionProfile::normalizedTags(const std::vector<std::string>& tags)
{
    std::vector<std::string> out;
    std::vector<std::string> seen;
    for (const auto& tag : tags) {
        // A view into the caller's string; the text is copied only when the tag is kept.
        std::string_view t = text::trimmed(tag);
        while (!t.empty() && t.front() == '#')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == '#')
            t.remove_suffix(1);
        // Catches tags that consisted of "#" alone.
        if (t.empty())
            continue;
        auto lower = text::lowercased(t);
        if (std::find(seen.begin(), seen.end(), lower) != seen.end())
            continue;
        seen.push_back(std::move(lower));
        out.emplace_back(t);
    }
    // Stable, so tags that compare as equal keep their order of entry and the result does not vary
    // between runs.
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return localizedCaseInsensitiveCompare(a, b) < 0;
    });
    return out;
}

// Returns a cleaned copy and leaves this profile unchanged. Flags, dates, environment and policy
// are carried over by the initial copy; the lines below replace the texts, lists and numbers that
// have rules.
SSHConnectionProfile SSHConnectionProfile::normalized() const
{
    SSHConnectionProfile out = *this;
    out.name = clean(name);
    out.host = clean(host);
    out.user = clean(user);
    out.groupName = clean(groupName);
    out.port = clamped(port, 1, 65535);
    out.identityFiles = identityFileSet(identityFiles);
    out.jumpHosts.clear();
    // Hops keep their order, since routeSummary() shows it as the path to the host. The host is
    // tested after cleaning, so a hop whose host held a control character goes too.
    for (const auto& hop : jumpHosts) {
        auto n = hop.normalized();
        if (!n.host.empty())
            out.jumpHosts.push_back(std::move(n));
    }
    out.portForwards.clear();
    // Usability is judged on the original texts, before cleaning can hide a bad one.
    for (const auto& forward : portForwards)
        if (forward.isUsable())
            out.portForwards.push_back(forward.normalized());
    // Tabs may stand inside options and commands, matching what fromJson() accepts.
    out.extraOptions = cleanList(extraOptions, true);
    out.startupCommands = cleanList(startupCommands, true);
    const auto into = [](std::int64_t value, SSHProfileNumberRange range) {
        return clamped(value, range.low, range.high);
    };
    namespace R = SSHProfileNumberRanges;
    out.keepAliveIntervalSeconds = into(keepAliveIntervalSeconds, R::keepAliveIntervalSeconds);
    out.keepAliveCountMax = into(keepAliveCountMax, R::keepAliveCountMax);
    out.connectionReusePersistMinutes = into(connectionReusePersistMinutes, R::connectionReusePersistMinutes);
    out.automaticReconnectAttempts = into(automaticReconnectAttempts, R::automaticReconnectAttempts);
    out.automaticReconnectDelaySeconds = into(automaticReconnectDelaySeconds, R::automaticReconnectDelaySeconds);
    // A counter: it has a lower bound but no upper one.
    out.connectionOpenCount = std::max<std::int64_t>(connectionOpenCount, 0);
    // Tags with control characters go first, then "#" signs and duplicates.
    out.tags = normalizedTags(cleanList(tags));
    return out;
}

// Trims user and host but does not check them for control characters, and leaves out the port.
std::string SSHConnectionProfile::destination() const { return destinationOf(user, host); }

std::string SSHConnectionProfile::displayName() const
{
    auto n = trimmed(name);
    return n.empty() ? destination() : n;
}

// Normalises first, so dropped hops do not appear. With one hop the result reads as the local
// label, the hop and the destination, joined by " -> ".
std::string SSHConnectionProfile::routeSummary() const
{
    const auto n = normalized();
    std::string out = L10n::string("ssh.route.local");
    for (const auto& hop : n.jumpHosts)
        out += " -> " + hop.displayName();
    return out + " -> " + n.destination();
}

// A plain file path. It is built from the id, so renaming the profile does not move the file.
std::string SSHConnectionProfile::configURL() const { return sshConfigDirectoryPath() + "/" + id.toString() + ".conf"; }

Json SSHConnectionProfile::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "name", name, coding);
    put(j, "host", host, coding);
    put(j, "user", user, coding);
    put(j, "port", port, coding);
    put(j, "identityFiles", identityFiles, coding);
    put(j, "jumpHosts", jumpHosts, coding);
    put(j, "portForwards", portForwards, coding);
    put(j, "extraOptions", extraOptions, coding);
    put(j, "startupCommands", startupCommands, coding);
    put(j, "keepAliveEnabled", keepAliveEnabled, coding);
    put(j, "keepAliveIntervalSeconds", keepAliveIntervalSeconds, coding);
    put(j, "keepAliveCountMax", keepAliveCountMax, coding);
    put(j, "connectionReuseEnabled", connectionReuseEnabled, coding);
    put(j, "connectionReusePersistMinutes", connectionReusePersistMinutes, coding);
    put(j, "automaticReconnectEnabled", automaticReconnectEnabled, coding);
    put(j, "automaticReconnectAttempts", automaticReconnectAttempts, coding);
    put(j, "automaticReconnectDelaySeconds", automaticReconnectDelaySeconds, coding);
    put(j, "remoteShellIntegrationEnabled", remoteShellIntegrationEnabled, coding);
    put(j, "isFavorite", isFavorite, coding);
    put(j, "lastConnectedAt", lastConnectedAt, coding);
    put(j, "connectionOpenCount", connectionOpenCount, coding);
    put(j, "environment", environment, coding);
    put(j, "safetyPolicy", safetyPolicy, coding);
    put(j, "groupName", groupName, coding);
    put(j, "tags", tags, coding);
    return j;
}

// Absent keys get the defaults given here, so a profile with few fields can be read. Entries in
// jumpHosts and portForwards follow the stricter rules of their own types.
SSHConnectionProfile SSHConnectionProfile::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    SSHConnectionProfile p;
    // Without a stored id each reading yields a new one, so such a profile has no lasting identity
    // until it is saved.
    p.id = member<Uuid>(j, "id", Uuid::random(), coding);
    p.name = member<std::string>(j, "name", "", coding);
    p.host = member<std::string>(j, "host", "", coding);
    p.user = member<std::string>(j, "user", "", coding);
    p.port = member<std::int64_t>(j, "port", 22, coding);
    p.identityFiles = member<std::vector<std::string>>(j, "identityFiles", {}, coding);
    p.jumpHosts = member<std::vector<SSHJumpHost>>(j, "jumpHosts", {}, coding);
    p.portForwards = member<std::vector<SSHPortForward>>(j, "portForwards", {}, coding);
    p.extraOptions = member<std::vector<std::string>>(j, "extraOptions", {}, coding);
    p.startupCommands = member<std::vector<std::string>>(j, "startupCommands", {}, coding);
    p.keepAliveEnabled = member<bool>(j, "keepAliveEnabled", true, coding);
    p.keepAliveIntervalSeconds = member<std::int64_t>(j, "keepAliveIntervalSeconds", 30, coding);
    p.keepAliveCountMax = member<std::int64_t>(j, "keepAliveCountMax", 6, coding);
    p.connectionReuseEnabled = member<bool>(j, "connectionReuseEnabled", true, coding);
    p.connectionReusePersistMinutes = member<std::int64_t>(j, "connectionReusePersistMinutes", 10, coding);
    p.automaticReconnectEnabled = member<bool>(j, "automaticReconnectEnabled", true, coding);
    p.automaticReconnectAttempts = member<std::int64_t>(j, "automaticReconnectAttempts", 3, coding);
    p.automaticReconnectDelaySeconds = member<std::int64_t>(j, "automaticReconnectDelaySeconds", 3, coding);
    p.remoteShellIntegrationEnabled = member<bool>(j, "remoteShellIntegrationEnabled", true, coding);
    p.isFavorite = member<bool>(j, "isFavorite", false, coding);
    p.lastConnectedAt = optional<Date>(j, "lastConnectedAt", coding);
    p.connectionOpenCount = member<std::int64_t>(j, "connectionOpenCount", 0, coding);
    p.environment = member<TerminalEnvironmentKind>(j, "environment", TerminalEnvironmentKind::development, coding);
    // The environment has to be read first, because the default depends on it: a production
    // profile without a stored policy gets forceConfirm, the others inherit.
    p.safetyPolicy = member<SSHSafetyConfirmationPolicy>(j, "safetyPolicy", defaultSafetyPolicy(p.environment), coding);
    p.groupName = member<std::string>(j, "groupName", "", coding);
    p.tags = member<std::vector<std::string>>(j, "tags", {}, coding);
    rejectControl(p.name, "name");
    rejectControl(p.host, "host");
    rejectControl(p.user, "user");
    rejectControl(p.groupName, "groupName");
    rejectControl(p.identityFiles, "identityFiles");
    // Tabs are allowed in these two lists only, as in normalized(); a mismatch would let decoded
    // entries vanish on cleaning.
    rejectControl(p.extraOptions, "extraOptions", true);
    rejectControl(p.startupCommands, "startupCommands", true);
    rejectControl(p.tags, "tags");
    return p;
}

// Parses a whole text as a signed decimal number: "22", "+22" and "-5" are read, while "22a", "
// 22" and an empty text give nullopt.
std::optional<std::int64_t> sshInteger(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::string_view digits = text;
    // std::from_chars does not accept a leading plus, so it is removed by hand.
    if (digits.front() == '+')
        digits.remove_prefix(1);
    // Refuses a lone "+", and "+-5", which would otherwise be read as -5 once the plus is gone.
    if (digits.empty() || (digits.front() == '-' && text.front() == '+'))
        return std::nullopt;
    std::int64_t value = 0;
    const auto* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // The error code covers texts without digits and values too large for 64 bits; the pointer
    // check catches characters left after the number.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace corvane
