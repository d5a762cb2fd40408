#include "app/features/shell/TerminalSelectionContext.h"

#include "app/features/shell/TerminalShellArgumentEscaper.h"
#include "app/model/L10n.h"
#include "common/Base64.h"
#include "runtime-core/text/IcuRegex.h"
#include "runtime-core/text/UnicodeText.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

namespace esc = TerminalShellArgumentEscaper;

bool isAsciiDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

template <class T>
std::optional<T> decimal(std::string_view s)
{
    if (!isAsciiDigits(s))
        return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::u16string utf16(std::string_view text)
{
    std::u16string out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            c = 0xFFFD;
        if (c > 0xFFFF) {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

constexpr std::array<std::string_view, 37> sourceExtensions{
    "bash", "c",      "cc",    "cpp",  "css", "cxx", "fish", "go",  "h",    "hpp", "html", "java", "js",
    "json", "jsx",    "kt",    "kts",  "m",   "md",  "mm",   "php", "py",   "rb",  "rs",   "scss", "sh",
    "sql",  "svelte", "swift", "toml", "ts",  "tsx", "txt",  "vue", "yaml", "yml", "zsh"};

// Absolute http(s) addresses only: scheme, an authority with a host, an optional port in
// range; no white space or control characters anywhere.
std::optional<TerminalSelectionContext::ParsedURL> parseWebAddress(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return std::nullopt;
    }
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    const std::string scheme = text::lowercased(text.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    const auto rest = text.substr(schemeEnd + 3);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string_view host = authority;
    std::optional<std::string_view> portText;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            portText = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
    }
    if (host.empty() || host == "[]")
        return std::nullopt;
    TerminalSelectionContext::ParsedURL url{std::string(text), std::nullopt};
    if (portText && !portText->empty()) {
        const auto port = decimal<std::int64_t>(*portText);
        if (!port || *port < 1 || *port > 65535)
            return std::nullopt;
        url.port = *port;
    } else if (portText) {
        return std::nullopt;
    }
    return url;
}

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isWebPrefixed(std::string_view text)
{
    const std::string lower = text::lowercased(text.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

} // namespace

std::optional<TerminalSelectionContext::ParsedURL>
TerminalSelectionContext::urlForText(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    if (auto url = parseWebAddress(*text))
        return url;
    // file:line[:column] of a source file is a compiler message, not a host and port.
    std::vector<std::string_view> pieces;
    std::string_view rest = *text;
    for (auto colon = rest.find(':'); colon != std::string_view::npos; colon = rest.find(':')) {
        pieces.push_back(rest.substr(0, colon));
        rest = rest.substr(colon + 1);
    }
    pieces.push_back(rest);
    if ((pieces.size() == 2 || pieces.size() == 3)
        && std::all_of(pieces.begin() + 1, pieces.end(), [](std::string_view p) { return isAsciiDigits(p); })) {
        const auto dot = pieces[0].rfind('.');
        if (dot != std::string_view::npos && dot + 1 < pieces[0].size()) {
            const std::string extension = text::lowercased(pieces[0].substr(dot + 1));
            if (std::find(sourceExtensions.begin(), sourceExtensions.end(), extension) != sourceExtensions.end())
                return std::nullopt;
        }
    }
    static const IcuRegex hostAndPort(
        u"^(?:localhost|127(?:\\.\\d{1,3}){3}|\\[::1\\]|[a-zA-Z0-9.-]+):\\d{1,5}(?:/.*)?$");
    if (hostAndPort.matchesWhole(utf16(*text)))
        return parseWebAddress("http://" + *text);
    return std::nullopt;
}

std::optional<std::string> TerminalSelectionContext::prettyPrintedJSON(std::string_view text)
{
    if (!text.starts_with('{') && !text.starts_with('['))
        return std::nullopt;
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array()))
        return std::nullopt;
    return parsed.dump(2); // keys come out sorted
}

std::optional<std::string> TerminalSelectionContext::unquotedShellText(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            const auto close = text.find('\'', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            out += text.substr(i + 1, close - i - 1);
            i = close;
        } else if (c == '\\') {
            if (i + 1 >= text.size())
                return std::nullopt;
            out += text[++i];
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '\'') {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> TerminalSelectionContext::expandPath(std::string_view text)
{
    if (text.starts_with("$'"))
        return std::nullopt;
    std::string path(text);
    if (text.starts_with('\'') || text.find('\\') != std::string_view::npos) {
        auto unquoted = unquotedShellText(text);
        if (!unquoted)
            return std::nullopt;
        path = std::move(*unquoted);
    } else if (text.find('\'') != std::string_view::npos) {
        if (auto unquoted = unquotedShellText(text))
            path = std::move(*unquoted);
    }
    if (path.empty())
        return std::nullopt;
    if (path.front() == '~') {
        const auto slash = path.find('/');
        const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        std::optional<std::string> home;
        if (user.empty()) {
            const char* h = std::getenv("HOME");
            if (h && *h)
                home = h;
        } else if (const passwd* entry = ::getpwnam(user.c_str())) {
            home = entry->pw_dir;
        }
        if (home)
            path = *home + (slash == std::string::npos ? "" : path.substr(slash));
    }
    return path;
}

bool TerminalSelectionContext::looksLikeFileName(std::string_view text)
{
    if (text.find(':') != std::string_view::npos)
        return false;
    if (text.starts_with('.')) {
        const auto rest = text.substr(1);
        return !rest.empty() && std::any_of(rest.begin(), rest.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c));
        }) && std::none_of(rest.begin(), rest.end(), [](char c) {
            return c == '/' || std::isspace(static_cast<unsigned char>(c));
        });
    }
    const auto dot = text.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const auto base = text.substr(0, dot);
    const auto extension = text.substr(dot + 1);
    if (esc::trimmedText(base).empty() || extension.empty() || extension.size() > 12)
        return false;
    if (!std::all_of(extension.begin(), extension.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }))
        return false;
    const bool numericBase = std::all_of(base.begin(), base.end(),
                                         [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    return !(numericBase && isAsciiDigits(extension));
}

std::optional<TerminalSelectionContext> TerminalSelectionContext::make(const std::optional<std::string>& selection)
{
    if (!selection)
        return std::nullopt;
    const auto trimmed = esc::trimmedText(*selection);
    if (trimmed.empty())
        return std::nullopt;
    TerminalSelectionContext c;
    c.rawText = *selection;
    c.trimmedText = std::string(trimmed);
    if (!esc::containsLineBreak(c.trimmedText))
        c.singleLineText = c.trimmedText;
    c.escapedPathArgument = esc::escape(std::string_view(c.trimmedText));
    const auto url = urlForText(c.singleLineText);
    if (url) {
        c.normalizedURL = url->text;
        c.port = url->port;
    }
    if (!c.port && c.singleLineText && c.singleLineText->starts_with(':')) {
        const auto port = decimal<std::int64_t>(std::string_view(*c.singleLineText).substr(1));
        if (port && *port >= 1 && *port <= 65535)
            c.port = port;
    }
    if (c.singleLineText && !c.singleLineText->starts_with(':')) {
        const auto pid = decimal<std::int32_t>(*c.singleLineText);
        if (pid && *pid >= 1)
            c.pid = pid;
    }
    if (c.singleLineText && c.singleLineText->size() >= 7 && c.singleLineText->size() <= 40
        && std::all_of(c.singleLineText->begin(), c.singleLineText->end(),
                       [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }))
        c.gitHash = c.singleLineText;
    c.prettyJSON = prettyPrintedJSON(c.trimmedText);
    return c;
}

std::optional<std::string> TerminalSelectionContext::resolvedPath() const
{
    return singleLineText ? expandPath(*singleLineText) : std::nullopt;
}

bool TerminalSelectionContext::isExistingDirectory() const
{
    struct stat st {};
    const auto path = resolvedPath();
    return path && ::stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TerminalSelectionContext::looksLikePath() const
{
    if (!singleLineText || !escapedPathArgument || normalizedURL || isWebPrefixed(*singleLineText))
        return false;
    if (const auto path = resolvedPath(); path && exists(*path))
        return true;
    const auto& s = *singleLineText;
    if (startsWithAny(s, {"/", "./", "../", "~/", "'", "$'"}) || s.find_first_of("\\/") != std::string::npos)
        return true;
    return !port && !pid && !gitHash && looksLikeFileName(s);
}

std::optional<std::string> TerminalSelectionContext::urlEncodedText() const
{
    static constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/?";
    std::string out;
    for (const char ch : trimmedText) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || allowed.find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> TerminalSelectionContext::urlDecodedText() const
{
    std::string out;
    for (std::size_t i = 0; i < trimmedText.size(); ++i) {
        if (trimmedText[i] != '%') {
            out += trimmedText[i];
            continue;
        }
        if (i + 2 >= trimmedText.size() || !std::isxdigit(static_cast<unsigned char>(trimmedText[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(trimmedText[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(trimmedText.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    if (!text::isValidUtf8(out) || out == trimmedText)
        return std::nullopt;
    return out;
}

std::string TerminalSelectionContext::base64EncodedText() const { return base64Encode(trimmedText); }

std::optional<std::string> TerminalSelectionContext::base64DecodedText() const
{
    std::string compact;
    for (const char c : trimmedText) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;
    }
    if (compact.size() <= 7 || compact.size() % 4 != 0)
        return std::nullopt;
    const auto firstPad = compact.find('=');
    for (std::size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        const bool alphabet = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
        if (firstPad == std::string::npos || i < firstPad) {
            if (!alphabet)
                return std::nullopt;
        } else if (c != '=') {
            return std::nullopt;
        }
    }
    if (firstPad != std::string::npos && compact.size() - firstPad > 2)
        return std::nullopt;
    auto decoded = base64Decode(compact);
    if (!decoded || !text::isValidUtf8(*decoded) || text::trimmed(*decoded).empty() || *decoded == trimmedText)
        return std::nullopt;
    const auto* s = reinterpret_cast<const uint8_t*>(decoded->data());
    const auto length = static_cast<int32_t>(decoded->size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        const auto type = u_charType(c);
        if ((type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) && c != '\t'
            && !text::isNewline(static_cast<char32_t>(c)))
            return std::nullopt;
    }
    return decoded;
}

std::string TerminalSelectionContext::markdownCodeBlock() const
{
    return std::string("```") + (prettyJSON ? "json" : "text") + "\n" + trimmedText + "\n```";
}

std::optional<std::string> TerminalSelectionContext::removeCommand() const
{
    if (!escapedPathArgument)
        return std::nullopt;
    return "rm -i -- " + *escapedPathArgument;
}

std::optional<std::string> TerminalSelectionContext::ripgrepArgument() const
{
    if (!singleLineText || text::graphemeCount(*singleLineText) > 240 || normalizedURL || isWebPrefixed(*singleLineText)
        || port || pid || gitHash || prettyJSON)
        return std::nullopt;
    return esc::escape(std::string_view(*singleLineText));
}

std::string TerminalSelectionContext::aiPrompt() const
{
    return L10n::format("terminal.context.ai_prompt_template", {trimmedText});
}

} // namespace corvane
