/*
 * Turns SSH profiles and their port forwards into text: endpoints, addresses, editor lines, search
 * terms and capability lines. Forward lists start at effectivePortForwards, which drops the
 * unusable ones; summaries and access entries are built from its result, and the copy text joins
 * the two. A search is folded to lower case once, when SSHProfileSearchQuery is built, and then
 * tested against each profile. Apart from localized strings cached in function statics, nothing is
 * kept between calls, so the texts follow from the arguments, the string table and the user's
 * locale.
 */
#include "app/features/ssh/SSHProfileTexts.h"

#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <array>
#include <set>

namespace corvane {

namespace {

// Puts the newline before each line but the first, so there is no trailing one. No lines give an
// empty string, which portForwardCopyText relies on to tell that a part is absent.
std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

// A colon marks an IPv6 literal, which needs brackets in an address so that its colons are not
// read as the port separator. "::1" qualifies, "[::1]" and "example" do not.
bool isBracketable(std::string_view host)
{
    return host.find(':') != std::string_view::npos && !host.starts_with('[') && !host.ends_with(']');
}

// Lines without a recognizable key are skipped and repeated keys collapse. capabilityLines looks
// the keys up by lower-case names, so it depends on optionKey returning that form.
std::set<std::string> optionKeys(const std::vector<std::string>& options)
{
    std::set<std::string> keys;
    for (const auto& line : options)
        if (auto key = SSHConfigMaterializer::optionKey(line); !key.empty())
            keys.insert(std::move(key));
    return keys;
}

// The short date and time of the user's locale and time zone.
std::string shortDateTime(Date date)
{
    // ICU calls do nothing when handed a failed status, so it must start as U_ZERO_ERROR. The null
    // locale and null zone select the defaults.
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format = udat_open(UDAT_SHORT, UDAT_SHORT, nullptr, nullptr, -1, nullptr, -1, &status);
    if (U_FAILURE(status))
        return {};
    UChar buffer[128];
    // ICU counts dates in milliseconds, hence the factor: 1.5 seconds become 1500.0. A text longer
    // than the buffer sets a failure status and ends as an empty string.
    const int32_t length = udat_format(format, date.unixSeconds() * 1000.0, buffer, 128, nullptr, &status);
    // Closed before the status is looked at, so the failure return below does not leak the
    // formatter.
    udat_close(format);
    if (U_FAILURE(status))
        return {};
    // One UTF-16 unit needs at most three bytes in UTF-8, so 128 units take at most 384 and fit.
    char out[512];
    int32_t written = 0;
    u_strToUTF8(out, sizeof out, &written, buffer, length, &status);
    return U_FAILURE(status) ? std::string() : std::string(out, static_cast<std::size_t>(written));
}

// Bytes of the white-space character at `i`, 0 when there is none.
std::size_t whiteSpaceAt(std::string_view t, std::size_t i)
{
    // Needs i < t.size(). The cast matters where char is signed: bytes from 0x80 up would be
    // negative and never equal the lead bytes below.
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    // Quick way out for most text: the multi-byte sequences tested below start with one of these
    // four bytes.
    if (c != 0xc2 && c != 0xe1 && c != 0xe2 && c != 0xe3)
        return 0;
    static constexpr std::string_view wide[] = {"\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\xa8",
                                                "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
    // Near the end of the text substr returns a shorter piece, which compares unequal, so a
    // cut-off sequence is not read past the end.
    for (const auto w : wide)
        if (t.substr(i, w.size()) == w)
            return w.size();
    // U+2000...U+200A
    if (c == 0xe2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80
        && static_cast<unsigned char>(t[i + 2]) >= 0x80 && static_cast<unsigned char>(t[i + 2]) <= 0x8a)
        return 3;
    return 0;
}

// Splits at runs of white space, without empty tokens: "  db  prod " gives "db" and "prod". The
// tokens are views into `t` and must not outlive its text.
std::vector<std::string_view> whiteSpaceTokens(std::string_view t)
{
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    for (std::size_t i = 0; i < t.size();) {
        const auto w = whiteSpaceAt(t, i);
        if (w == 0) {
            // Moving by one byte inside a multi-byte character is harmless in valid UTF-8, as
            // continuation bytes (0x80 to 0xbf) match neither the ASCII spaces nor the lead bytes.
            ++i;
            continue;
        }
        // Equal positions mean leading white space or two separators in a row, and no token.
        if (i > start)
            tokens.push_back(t.substr(start, i - start));
        i += w;
        start = i;
    }
    if (start < t.size())
        tokens.push_back(t.substr(start));
    return tokens;
}

// Lower case, without the locale's machinery for plain ASCII.
std::string lowered(std::string_view t)
{
    // One byte outside ASCII sends the whole text to the Unicode routine, since case mapping there
    // cannot be done byte by byte.
    if (std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return text::lowercased(t);
    std::string out(t);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Whether the lower-cased term holds the (lower-cased) token; plain ASCII is compared in place.
bool containsLowered(std::string_view term, std::string_view token)
{
    if (token.size() > term.size())
        return false;
    if (std::any_of(term.begin(), term.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return text::lowercased(term).find(token) != std::string::npos;
    // Folds only the term, because the token must already be lower case; an upper-case token would
    // not match here. With "Prod-DB" and "od-d" the loop succeeds at i = 2, where 'D' folds to
    // 'd'. An empty token matches at once.
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i + token.size() <= term.size(); ++i) {
        std::size_t k = 0;
        while (k < token.size() && fold(term[i + k]) == token[k])
            ++k;
        if (k == token.size())
            return true;
    }
    return false;
}

// The normalized tags as a set, unsorted: trimmed, "#" stripped from both ends, empty ones dropped.
std::vector<std::string_view> matchableTags(const std::vector<std::string>& tags)
{
    // The views point into the strings of `tags`, which must outlive the result. " ##db# " becomes
    // "db" and "###" is dropped. Duplicates stay, which does not matter to callers that only ask
    // whether some tag matches.
    std::vector<std::string_view> out;
    for (const auto& tag : tags) {
        auto t = text::trimmed(tag);
        while (!t.empty() && t.front() == '#')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == '#')
            t.remove_suffix(1);
        if (!t.empty())
            out.push_back(t);
    }
    return out;
}

} // namespace

// Unique within one result of portForwardAccessEntries, because that list holds each address once.
std::string SSHPortForwardAccessEntry::id() const { return std::string(toString(kind)) + "|" + urlString; }

std::string SSHPortForwardAccessEntry::label() const
{
    switch (kind) {
    case SSHPortForwardKind::local: return L10n::format("ssh.port_forward.access.local", {urlString});
    case SSHPortForwardKind::dynamic: return L10n::format("ssh.port_forward.access.dynamic", {urlString});
    case SSHPortForwardKind::remote: return {};
    }
    return {};
}

// An empty bind host is shown as the localized word for localhost. accessHost uses the literal
// "localhost" instead, since its result goes into an address that must resolve.
std::string bindEndpointText(const SSHPortForward& forward)
{
    const auto f = forward.normalized();
    return SSHConfigMaterializer::endpointText(
        f.bindHost.empty() ? L10n::string("ssh.port_forward.localhost") : f.bindHost, f.bindPort);
}

// A dynamic forward has no fixed destination: the SOCKS client names one for each connection.
std::optional<std::string> destinationEndpointText(const SSHPortForward& forward)
{
    const auto f = forward.normalized();
    if (f.kind == SSHPortForwardKind::dynamic)
        return std::nullopt;
    return SSHConfigMaterializer::endpointText(f.destinationHost, f.destinationPort);
}

// An empty or wildcard bind host says where to listen and is no address to visit, so it becomes
// "localhost". "::" must be caught here, before the bracketing, or it would come out as "[::]".
// "::1" becomes "[::1]".
std::string accessHost(const SSHPortForward& forward)
{
    const auto host = forward.normalized().bindHost;
    if (host.empty() || host == "*" || host == "0.0.0.0" || host == "::")
        return "localhost";
    return isBracketable(host) ? "[" + host + "]" : host;
}

// A remote forward listens on the server's side, so there is no address for it on this machine.
// The port in the address is always the bind port, the one that is open locally.
std::optional<std::string> accessURLString(const SSHPortForward& forward)
{
    const auto f = forward.normalized();
    const auto port = std::to_string(f.bindPort);
    switch (f.kind) {
    case SSHPortForwardKind::remote: return std::nullopt;
    case SSHPortForwardKind::local:
        return std::string(f.bindPort == 443 || f.destinationPort == 443 ? "https" : "http") + "://" + accessHost(f)
               + ":" + port;
    case SSHPortForwardKind::dynamic: return "socks5://" + accessHost(f) + ":" + port;
    }
    return std::nullopt;
}

// The helpers normalize the forward themselves. value_or only unwraps the destination, which is
// missing for the dynamic kind alone.
std::string summaryText(const SSHPortForward& forward)
{
    const auto bind = bindEndpointText(forward);
    switch (forward.kind) {
    case SSHPortForwardKind::local:
        return L10n::format("ssh.port_forward.summary.local", {bind, destinationEndpointText(forward).value_or("")});
    case SSHPortForwardKind::remote:
        return L10n::format("ssh.port_forward.summary.remote", {bind, destinationEndpointText(forward).value_or("")});
    case SSHPortForwardKind::dynamic: return L10n::format("ssh.port_forward.summary.dynamic", {bind});
    }
    return {};
}

// Dynamic forwards get a fixed phrase in place of the destination they do not have.
std::string previewDestinationText(const SSHPortForward& forward)
{
    if (forward.kind == SSHPortForwardKind::dynamic)
        return L10n::string("ssh.port_forward.preview.socks");
    return destinationEndpointText(forward).value_or("");
}

std::string previewAccessText(const SSHPortForward& forward)
{
    return accessURLString(forward).value_or(L10n::string("ssh.port_forward.preview.no_local_entry"));
}

// The kind words and the "|" separators are literals and must not be localized, because the line
// is parsed again. Without a bind host the port stands alone, so a local forward on 8080 starts
// "local|8080|"; writing a default host would turn an unset field into a set one.
std::string editorLine(const SSHPortForward& forward)
{
    const auto f = forward.normalized();
    const auto bind = f.bindHost.empty() ? std::to_string(f.bindPort)
                                         : SSHConfigMaterializer::endpointText(f.bindHost, f.bindPort);
    const auto destination = SSHConfigMaterializer::endpointText(f.destinationHost, f.destinationPort);
    switch (f.kind) {
    case SSHPortForwardKind::local: return "local|" + bind + "|" + destination;
    case SSHPortForwardKind::remote: return "remote|" + bind + "|" + destination;
    case SSHPortForwardKind::dynamic: return "dynamic|" + bind;
    }
    return {};
}

// The common source of the forward lists: what is dropped here appears in no summary, access line
// or copy text. An empty result means the profile has nothing usable to forward.
std::vector<SSHPortForward> effectivePortForwards(const SSHConnectionProfile& profile)
{
    std::vector<SSHPortForward> out;
    for (const auto& f : profile.normalized().portForwards)
        if (f.isUsable())
            out.push_back(f.normalized());
    return out;
}

std::vector<std::string> portForwardSummaries(const SSHConnectionProfile& profile)
{
    std::vector<std::string> out;
    for (const auto& f : effectivePortForwards(profile))
        out.push_back(summaryText(f));
    return out;
}

std::string portForwardSummaryText(const SSHConnectionProfile& profile)
{
    return joined(portForwardSummaries(profile));
}

std::vector<SSHPortForwardAccessEntry> portForwardAccessEntries(const SSHConnectionProfile& profile)
{
    std::vector<SSHPortForwardAccessEntry> out;
    std::set<std::string> seen;
    for (const auto& f : effectivePortForwards(profile))
        if (auto url = accessURLString(f); url && seen.insert(*url).second)
            out.push_back({f.kind, *url});
    return out;
}

std::vector<std::string> portForwardAccessLines(const SSHConnectionProfile& profile)
{
    std::vector<std::string> out;
    for (const auto& entry : portForwardAccessEntries(profile))
        if (auto label = entry.label(); !label.empty())
            out.push_back(std::move(label));
    return out;
}

// The heading appears only when both parts exist. Remote forwards alone give just their summaries,
// and no usable forwards give an empty string, which callers take as nothing to copy or show.
std::string portForwardCopyText(const SSHConnectionProfile& profile)
{
    const auto summaries = joined(portForwardSummaries(profile));
    const auto access = joined(portForwardAccessLines(profile));
    if (summaries.empty())
        return access;
    if (access.empty())
        return summaries;
    return summaries + "\n\n" + L10n::string("ssh.port_forward.access") + "\n" + access;
}

// SSHProfileSearchQuery::matches collects the same texts by itself for speed, so a term added or
// removed here must be changed there too.
std::vector<std::string> searchTerms(const SSHConnectionProfile& p)
{
    std::vector<std::string> terms{
        p.displayName(),         p.name, p.host, p.user, p.destination(), p.groupName, displayName(p.environment),
        shortName(p.environment)};
    if (p.isFavorite) {
        terms.push_back(L10n::string("ssh.group.favorites"));
        // Literal English words next to the localized one, so these searches work in every
        // interface language.
        terms.emplace_back("favorite");
        terms.emplace_back("star");
    }
    if (p.lastConnectedAt) {
        terms.push_back(L10n::string("ssh.group.recent"));
        terms.emplace_back("recent");
    }
    for (auto& tag : SSHConnectionProfile::normalizedTags(p.tags))
        terms.push_back(std::move(tag));
    for (const auto& hop : p.jumpHosts) {
        terms.push_back(hop.displayName());
        terms.push_back(hop.host);
        terms.push_back(hop.user);
        terms.push_back(hop.name);
    }
    return terms;
}

// Blank search text leaves no tokens and so excludes no profile. Without a tag loweredTag stays
// unset, which switches the tag test off.
SSHProfileSearchQuery::SSHProfileSearchQuery(std::string_view searchText, const std::optional<std::string>& tag)
{
    if (tag)
        loweredTag = lowered(*tag);
    for (const auto word : whiteSpaceTokens(searchText))
        tokens.push_back(lowered(word));
}

// Splits and folds the search text on every call. To test many profiles, build one
// SSHProfileSearchQuery and reuse it.
bool matches(const SSHConnectionProfile& profile, std::string_view searchText, const std::optional<std::string>& tag)
{
    return SSHProfileSearchQuery(searchText, tag).matches(profile);
}

bool SSHProfileSearchQuery::matches(const SSHConnectionProfile& profile) const
{
    // Runs for every host at every keystroke: the terms are the searchTerms() texts, taken
    // without copies or sorting where the order does not matter to the result.
    if (loweredTag) {
        // The whole tag must be equal, not a part of it: selecting "prod" does not let
        // "production" through.
        const auto tags = matchableTags(profile.tags);
        if (std::none_of(tags.begin(), tags.end(), [&](const auto& t) { return lowered(t) == *loweredTag; }))
            return false;
    }
    // Must follow the tag test, so that a selected tag still filters when the search text is
    // empty.
    if (tokens.empty())
        return true;
    // Views into the profile where it holds the text; owned copies only for computed texts.
    std::vector<std::string> owned;
    // The views in `terms` point into these strings. If the vector grew, short strings would move
    // together with their characters and leave the views dangling. The two calls of own() below
    // fit; another one needs a larger reserve.
    owned.reserve(2);
    std::vector<std::string_view> terms;
    // Only a size hint: the views stay valid if this vector grows.
    terms.reserve(16);
    const auto own = [&](std::string text) {
        owned.push_back(std::move(text));
        return std::string_view(owned.back());
    };
    terms.push_back(own(profile.displayName()));
    terms.push_back(profile.name);
    terms.push_back(profile.host);
    terms.push_back(profile.user);
    terms.push_back(own(profile.destination()));
    terms.push_back(profile.groupName);
    // The string table is fixed for the process, so its texts are looked up once.
    static const auto environmentNames = [] {
        std::array<std::pair<std::string, std::string>, 4> names;
        // The enumerator's value is the index, here and in the lookup below, and neither is
        // range-checked. The values must stay within 0 to 3, so a further environment kind needs a
        // larger array.
        for (const auto& [kind, raw] : EnumTable<TerminalEnvironmentKind>::entries)
            names[static_cast<std::size_t>(kind)] = {displayName(kind), shortName(kind)};
        return names;
    }();
    static const auto favorites = L10n::string("ssh.group.favorites");
    static const auto recent = L10n::string("ssh.group.recent");
    const auto& environment = environmentNames[static_cast<std::size_t>(profile.environment)];
    terms.push_back(environment.first);
    terms.push_back(environment.second);
    if (profile.isFavorite) {
        terms.push_back(favorites);
        terms.push_back("favorite");
        terms.push_back("star");
    }
    if (profile.lastConnectedAt) {
        terms.push_back(recent);
        terms.push_back("recent");
    }
    // The temporary vector dies after the loop, but its views point into the profile's own tags
    // and stay valid.
    for (const auto t : matchableTags(profile.tags))
        terms.push_back(t);
    std::vector<std::string> hopNames;
    // Reserving the full hop count is required, for the same reason as with `owned`: views into
    // earlier names must survive later additions.
    hopNames.reserve(profile.jumpHosts.size());
    for (const auto& hop : profile.jumpHosts) {
        hopNames.push_back(hop.displayName());
        terms.push_back(hopNames.back());
        terms.push_back(hop.host);
        terms.push_back(hop.user);
        terms.push_back(hop.name);
    }
    // Each word may be found in a different term, so "db ops" matches host "db1" with the tag
    // "ops". A word is not matched across two terms.
    return std::all_of(tokens.begin(), tokens.end(), [&](const std::string& token) {
        return std::any_of(terms.begin(), terms.end(),
                           [&](std::string_view term) { return containsLowered(term, token); });
    });
}

// A title of nothing but white space counts as ungrouped. The trimmed view is copied, so the
// result does not depend on the profile's lifetime.
std::string groupTitle(const SSHConnectionProfile& profile)
{
    const auto group = text::trimmed(profile.groupName);
    return group.empty() ? L10n::string("ssh.group.ungrouped") : std::string(group);
}

std::optional<std::string> recentSummary(const SSHConnectionProfile& profile)
{
    const auto p = profile.normalized();
    if (!p.lastConnectedAt)
        return std::nullopt;
    // If the date cannot be formatted its text is empty, and the summary is still returned with
    // the count.
    return L10n::format("ssh.recent.summary", {shortDateTime(*p.lastConnectedAt), p.connectionOpenCount});
}

// Options written by hand take precedence in the text: where extraOptions holds one of a feature's
// keys, the line says "manual" whatever the profile's own switch is. The first three features give
// one line each in either state, so the result has three lines, or four with usable forwards.
std::vector<std::string> capabilityLines(const SSHConnectionProfile& profile)
{
    const auto p = profile.normalized();
    const auto keys = optionKeys(p.extraOptions);
    std::vector<std::string> lines;
    if (keys.contains("serveraliveinterval") || keys.contains("serveralivecountmax"))
        lines.push_back(L10n::string("ssh.capability.keep_alive.manual"));
    else if (p.keepAliveEnabled)
        lines.push_back(
            L10n::format("ssh.capability.keep_alive.enabled", {p.keepAliveIntervalSeconds, p.keepAliveCountMax}));
    else
        lines.push_back(L10n::string("ssh.capability.keep_alive.disabled"));
    if (keys.contains("controlmaster") || keys.contains("controlpersist") || keys.contains("controlpath"))
        lines.push_back(L10n::string("ssh.capability.reuse.manual"));
    else if (p.connectionReuseEnabled)
        lines.push_back(L10n::format("ssh.capability.reuse.enabled", {p.connectionReusePersistMinutes}));
    else
        lines.push_back(L10n::string("ssh.capability.reuse.disabled"));
    // Being switched on with zero attempts amounts to no reconnecting and reads as disabled.
    if (p.automaticReconnectEnabled && p.automaticReconnectAttempts > 0)
        lines.push_back(L10n::format("ssh.capability.reconnect.enabled",
                                     {p.automaticReconnectAttempts, p.automaticReconnectDelaySeconds}));
    else
        lines.push_back(L10n::string("ssh.capability.reconnect.disabled"));
    if (!effectivePortForwards(p).empty())
        lines.push_back(L10n::string(keys.contains("exitonforwardfailure") ? "ssh.capability.forward_failure.manual"
                                                                           : "ssh.capability.forward_failure.enabled"));
    return lines;
}

// Never empty, since the heading is followed by at least three lines.
std::string capabilitySummary(const SSHConnectionProfile& profile)
{
    auto lines = capabilityLines(profile);
    lines.insert(lines.begin(), L10n::string("ssh.capability.summary"));
    return joined(lines);
}

} // namespace corvane
