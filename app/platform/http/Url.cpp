/*
 * Splits URL text into checked and normalised parts, joins them again, and converts between raw
 * and percent-encoded text. Url::parse() cuts off scheme, fragment, query and authority in that
 * order and takes what is left as the path; strictPart() normalises the encoded parts, while
 * readAuthority() and validHost() deal with the host. The tolerant reading reaches only fragment,
 * query and path, so user info and host are held to the strict rules either way. toString() joins
 * the stored parts without encoding them, so whoever sets a part must store it encoded, as
 * setPath() does.
 */
#include "app/platform/http/Url.h"

#include "common/Hex.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>

namespace corvane {

namespace {

constexpr std::string_view hexDigits = "0123456789ABCDEF";
// Never allowed raw in a URL, whatever the part.
constexpr std::string_view forbidden = "\"<>\\^`{|}\x7f";

// The bound at 0x80 keeps the result for higher bytes independent of the locale.
bool isUnreserved(unsigned char c)
{
    return (c < 0x80 && std::isalnum(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isEscape(std::string_view text, std::size_t at)
{
    // Both digits must lie inside the text, so "%4" at the end is no escape.
    return at + 2 < text.size() && hexDigitValue(text[at + 1]) >= 0 && hexDigitValue(text[at + 2]) >= 0;
}

// The digits are upper-case, so "%2f" and "%2F" end up as the same text.
void appendEscape(std::string& out, unsigned char c)
{
    out += '%';
    out += hexDigits[c >> 4];
    out += hexDigits[c & 0xF];
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A part read in strict form: none for what may not stand raw; escapes of unreserved
// characters decoded, the others with upper-case digits, bytes outside ASCII escaped.
std::optional<std::string> strictPart(std::string_view text, std::string_view alsoForbidden = {},
                                      Url::Reading reading = Url::Reading::strict)
{
    const bool tolerant = reading == Url::Reading::tolerant;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A '%' that starts no escape is taken literally: "50%" becomes "50%25" and "%zz" becomes
        // "%25zz".
        if (c == '%' && tolerant && !isEscape(text, i)) {
            out += "%25";
        } else if (c == '%') {
            if (!isEscape(text, i))
                return std::nullopt;
            // "%7e" is 7 * 16 + 14 = 126, the unreserved '~', and is written raw. "%2f" stays
            // escaped as "%2F", since a decoded slash would split a path segment in two.
            const auto byte = static_cast<unsigned char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            if (isUnreserved(byte))
                out += static_cast<char>(byte);
            else
                appendEscape(out, byte);
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else if (c <= 0x20 || forbidden.find(static_cast<char>(c)) != std::string_view::npos
                   || alsoForbidden.find(static_cast<char>(c)) != std::string_view::npos) {
            // A space, control character or forbidden character fails the strict reading, while
            // the tolerant one escapes it: a space becomes "%20".
            if (!tolerant)
                return std::nullopt;
            appendEscape(out, c);
        } else if (c >= 0x80) {
            // Escaped byte by byte in both readings, so a UTF-8 "é" becomes "%C3%A9".
            appendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// RFC 3986 IP-literal: an IPv6 address with an optional zone ("%25" and its name), or an
// IPvFuture address ("v", hex digits, '.', then unreserved, sub-delimiters or ':').
bool validIpLiteral(std::string_view inside)
{
    if (inside.starts_with('v')) {
        const auto dot = inside.find('.');
        // Refuses a literal with no version digits, as in "v.x", or with nothing after the dot, as
        // in "v1.".
        if (dot == std::string_view::npos || dot == 1 || dot + 1 == inside.size())
            return false;
        const auto digits = inside.substr(1, dot - 1);
        const auto rest = inside.substr(dot + 1);
        return std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); })
               && std::all_of(rest.begin(), rest.end(), [](char ch) {
                      const auto c = static_cast<unsigned char>(ch);
                      return isUnreserved(c) || c == ':'
                             || std::string_view("!$&'()*+,;=").find(ch) != std::string_view::npos;
                  });
    }
    std::string address(inside);
    if (const auto zone = inside.find("%25"); zone != std::string_view::npos) {
        // strictPart() serves only as a check here: its normalised result is dropped and the zone
        // must not be empty.
        if (zone + 3 == inside.size() || !strictPart(inside.substr(zone + 3)))
            return false;
        // inet_pton() accepts no zone, so "fe80::1%25eth0" is cut at 7 and only "fe80::1" is
        // tested.
        address.resize(zone);
    }
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// A registered name as URL parsers read it: text outside ASCII mapped to its ACE form (UTS
// #46), then labels of letters, digits, '-' and '_', none empty but a last one, none longer
// than 63 or starting or ending with '-'.
bool validRegisteredName(std::string_view host)
{
    // The ACE form is used for the checks alone; the caller's host keeps its text outside ASCII.
    std::string ace(host);
    if (std::any_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        UErrorCode status = U_ZERO_ERROR;
        // Opened once for the process and never closed. If opening fails, the null pointer stays
        // and names outside ASCII are refused from then on.
        static UIDNA* const idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        if (!idna)
            return false;
        status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        // Room for the ACE form, which can be longer than the UTF-8 text. A result that still does
        // not fit sets a failing status, and the name is refused.
        ace.assign(host.size() * 4 + 64, '\0');
        const int32_t length = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()), ace.data(),
                                                      static_cast<int32_t>(ace.size()), &info, &status);
        if (U_FAILURE(status))
            return false;
        ace.resize(static_cast<std::size_t>(length));
    }
    std::string_view rest = ace;
    // One final dot marks a fully qualified name, so "example.com." passes. "a.." still ends in an
    // empty label and fails, as does "." alone.
    if (rest.ends_with('.'))
        rest.remove_suffix(1);
    for (;;) {
        const auto dot = rest.find('.');
        // Without a further dot, `dot` is npos and the label is all that remains.
        const auto label = rest.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (const char ch : label) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 0x80 || (!std::isalnum(c) && c != '-' && c != '_'))
                return false;
        }
        if (dot == std::string_view::npos)
            return true;
        rest.remove_prefix(dot + 1);
    }
}

bool validHost(std::string& host)
{
    if (host.empty())
        return true;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']' || !validIpLiteral(std::string_view(host).substr(1, host.size() - 2)))
            return false;
        host = lowerAscii(host);
        return true;
    }
    if (!validRegisteredName(host))
        return false;
    host = lowerAscii(host);
    return true;
}

// Fills `url` as it goes, so after a false return it may be half set; parse() then gives up the
// whole Url.
bool readAuthority(std::string_view authority, Url& url)
{
    url.hasAuthority = true;
    // Splits at the last '@'. An earlier one falls into the user info, where it is forbidden raw,
    // so "a@b@host" is refused.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        auto userInfo = strictPart(authority.substr(0, at), "/?#[]@");
        if (!userInfo)
            return false;
        url.userInfo = std::move(*userInfo);
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::optional<std::string_view> port;
    // An IPv6 address has colons of its own, so the port is looked for only after the bracket:
    // "[::1]:80" gives the host "[::1]", brackets kept, and the port "80".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(0, close + 1);
        const auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            port = rest.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        // The last colon splits, so "a:b:80" leaves "a:b" as the host, which validRegisteredName()
        // refuses for its colon.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // "host:" is accepted with no port set, so toString() writes it back without the colon.
    if (port && !port->empty()) {
        // At most five digits keep std::stoi() from overflowing; the range check then refuses
        // 65536 to 99999.
        if (port->size() > 5 || !std::all_of(port->begin(), port->end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        const int value = std::stoi(std::string(*port));
        if (value > 65535)
            return false;
        url.port = value;
    }
    url.host = std::string(host);
    return validHost(url.host);
}

} // namespace

std::optional<Url> Url::parse(std::string_view text, Reading reading)
{
    Url url;
    std::string_view rest = text;
    // A colon counts as the end of a scheme only if no '/', '?' or '#' comes before it, so "a/b:c"
    // has none.
    if (const auto end = text.find_first_of(":/?#"); end != std::string_view::npos && text[end] == ':') {
        const std::string_view scheme = text.substr(0, end);
        const bool valid = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme.front()))
                           && std::all_of(scheme.begin(), scheme.end(), [](char ch) {
                                  const auto c = static_cast<unsigned char>(ch);
                                  return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                              });
        // An invalid scheme is not an error yet: the text stays in `rest` and is read as the start
        // of a relative path, subject to the colon check at the end.
        if (valid) {
            url.scheme = lowerAscii(scheme);
            rest.remove_prefix(end + 1);
        }
    }
    // The fragment goes first because it may contain '?': "a#b?c" has the fragment "b?c" and no
    // query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        auto fragment = strictPart(rest.substr(hash + 1), {}, reading);
        if (!fragment)
            return std::nullopt;
        url.fragment = std::move(*fragment);
        rest = rest.substr(0, hash);
    }
    if (const auto mark = rest.find('?'); mark != std::string_view::npos) {
        auto query = strictPart(rest.substr(mark + 1), {}, reading);
        if (!query)
            return std::nullopt;
        // "a?" stores an empty query, which is not the same as none: toString() writes the '?'
        // again.
        url.query = std::move(*query);
        rest = rest.substr(0, mark);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        // Query and fragment are already gone, so only a '/' or the end of the text can end the
        // authority.
        const auto slash = rest.find('/');
        if (!readAuthority(rest.substr(0, slash), url))
            return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    auto path = strictPart(rest, {}, reading);
    if (!path)
        return std::nullopt;
    url.path = std::move(*path);
    // "12:30" would read as a scheme once written out again.
    if (url.scheme.empty() && !url.hasAuthority) {
        // Without a slash find() gives npos, the largest value, so any colon is refused. "./12:30"
        // passes, with its slash at 1 and its colon at 4.
        const auto colon = url.path.find(':');
        if (colon != std::string::npos && colon < url.path.find('/'))
            return std::nullopt;
    }
    return url;
}

Url Url::fromLocalFile(std::string_view path)
{
    Url url;
    url.scheme = "file";
    url.hasAuthority = true;
    // '%', '?' and '#' are not in the kept set, so a file name holding them survives: "/100%.txt"
    // becomes "/100%25.txt". The path must start with '/', or its first segment would be read back
    // as the host.
    url.path = percentEncoded(path, "/!$&'()*+,;=:@");
    return url;
}

std::string Url::toString() const
{
    std::string out;
    if (!scheme.empty())
        out += scheme + ":";
    if (hasAuthority) {
        out += "//";
        if (userInfo)
            out += *userInfo + "@";
        out += host;
        if (port)
            out += ":" + std::to_string(*port);
    }
    out += path;
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

void Url::setPath(std::string_view encodedPath)
{
    // One '%' that starts no escape makes every '%' a literal one.
    bool escapesHold = true;
    // The whole text is examined before any of it is converted: "a%20b" keeps its escape, but
    // "50%/a%20b" becomes "50%25/a%2520b".
    for (std::size_t i = 0; i < encodedPath.size(); ++i)
        if (encodedPath[i] == '%' && !isEscape(encodedPath, i))
            escapesHold = false;
    std::string out;
    for (std::size_t i = 0; i < encodedPath.size(); ++i) {
        const auto c = static_cast<unsigned char>(encodedPath[i]);
        if (c == '%' && escapesHold) {
            const auto byte = static_cast<unsigned char>(hexDigitValue(encodedPath[i + 1]) * 16
                                                         + hexDigitValue(encodedPath[i + 2]));
            if (isUnreserved(byte))
                out += static_cast<char>(byte);
            else
                appendEscape(out, byte);
            i += 2;
        } else if (c == '%' || c <= 0x20 || c >= 0x80 || c == '?' || c == '#'
                   || forbidden.find(static_cast<char>(c)) != std::string_view::npos) {
            // '?' and '#' are escaped here too, since written raw they would end the path when the
            // URL is parsed again.
            appendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    // Assigned only at the end, so `encodedPath` may be a view into the current path.
    path = std::move(out);
}

std::string Url::toLocalFile() const
{
    if (!isLocalFile())
        return {};
    if (!host.empty())
        return "//" + host + decodedPath();
    return decodedPath();
}

std::string Url::decodedPath() const { return percentDecoded(path); }

// Names and values stay percent-encoded, and a '+' stays a '+'. "a=1&b&c=x=y" gives a with "1", b
// with an empty value and c with "x=y", since only the first '=' splits. An empty piece between
// two '&' gives a pair of empty strings.
std::vector<std::pair<std::string, std::string>> Url::queryItems() const
{
    std::vector<std::pair<std::string, std::string>> items;
    if (!query || query->empty())
        return items;
    std::string_view rest = *query;
    for (;;) {
        const auto amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        const auto equals = item.find('=');
        items.emplace_back(std::string(item.substr(0, equals)),
                           equals == std::string_view::npos ? std::string() : std::string(item.substr(equals + 1)));
        if (amp == std::string_view::npos)
            break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

std::string percentEncoded(std::string_view bytes, std::string_view keep)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // A '%' is escaped unless `keep` holds it, so encoding twice turns a space into "%2520". A
        // zero byte is escaped whatever `keep` holds.
        if ((c < 0x80 && isUnreserved(c)) || (c != 0 && keep.find(ch) != std::string_view::npos))
            out += ch;
        else
            appendEscape(out, c);
    }
    return out;
}

// Decodes in a single pass, so "%2541" gives "%41" and not "A". A '%' that starts no escape is
// copied as it is, and the result can hold any byte, zero included.
std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && isEscape(text, i)) {
            out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string queryText(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string out;
    for (const auto& [name, value] : items) {
        // An empty `out` marks the first pair reliably, because each pair adds at least its '='.
        if (!out.empty())
            out += '&';
        // '&' and '=' inside a name or value are escaped, so queryItems() splits the text into the
        // same pairs, still encoded.
        out += percentEncoded(name) + "=" + percentEncoded(value);
    }
    return out;
}

} // namespace corvane
