/*
 * Cuts a word out of a row of characters and decides what a word points at: a web page, a web
 * image, a local item or another scheme. The extractor grows from an index in both directions and
 * trims punctuation at the ends. resolve parses a word as a URL and hands file URLs, and texts
 * without a usable scheme, to resolvePath. That tries the text as it stands, then without its line
 * number, and takes the first path the lookup finds. The home folder and the lookup are
 * parameters, with defaults at the end.
 */
#include "app/features/preview/links/TerminalLinkResolver.h"

#include "app/platform/XdgPaths.h"
#include "runtime-core/text/IcuRegex.h"
#include "runtime-core/text/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// These keep paths, URLs and mail addresses in one piece; blanks, quotes and brackets are absent
// and so end a word.
constexpr std::string_view wordPunctuation = "-_.~/:@+%#,=";
constexpr std::string_view leadingTrim = ",:;=";
// The full stop is trimmed at the end only, since a leading one belongs to names such as "./run"
// and ".profile".
constexpr std::string_view trailingTrim = ".,:;=";

std::vector<char32_t> scalars(std::string_view text)
{
    std::vector<char32_t> out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i forward itself and gives a negative value for malformed bytes. Those
        // become U+FFFD, which is a symbol and thus no word character.
        U8_NEXT(bytes, i, length, c);
        out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
    }
    return out;
}

std::string lowercase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// "/a/Photo.PNG" gives "png", while "README", ".zshrc" and "file." give an empty string. Final
// slashes are ignored, so "/x/Foo.app/" gives "app".
std::string extensionOf(std::string_view path)
{
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return lowercase(name.substr(dot + 1));
}

// Resolves "." and ".." in the text alone, then drops the final slash that lexically_normal keeps;
// "/" stays as it is.
std::string standardized(const std::string& path)
{
    auto normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.ends_with('/'))
        normal.pop_back();
    return normal;
}

std::string joined(const std::string& folder, std::string_view rest)
{
    return folder.ends_with('/') ? folder + std::string(rest) : folder + "/" + std::string(rest);
}

// The text without a trailing ":line", ":line:column" or either with a final ':'.
std::optional<std::string> withoutLocationSuffix(const std::string& text)
{
    // "main.cpp:12:5:" loses ":12:5:" and "main.cpp:12" loses ":12". The pattern is compiled once,
    // at the first call.
    static const IcuRegex suffix(u":\\d+(?::\\d+)?:?$");
    const auto units = text::toUtf16(text);
    const auto matches = suffix.findAll(units);
    // ICU's $ also matches before a final line break, so the match must reach the very end. One
    // that starts at 0, as in ":12", would leave no name.
    if (matches.empty() || matches.back().second != units.size() || matches.back().first == 0)
        return std::nullopt;
    return text::toUtf8(std::u16string_view(units).substr(0, matches.back().first));
}

using Failure = TerminalLinkResolutionFailure;
using Target = TerminalLinkTarget;

TerminalLinkResolver::Result resolvePath(const std::string& text, const TerminalLinkContext& context,
                                         const std::string& home, const TerminalLinkResolver::FileInfoLookup& lookup)
{
    if (text.empty())
        return Failure{Failure::Kind::invalid, text};
    // Refused before any lookup: the path belongs to another machine, and a local file of the same
    // name would be the wrong one.
    if (context.isRemoteSession)
        return Failure{Failure::Kind::remotePath, text};
    std::vector<std::string> candidates{text};
    if (auto bare = withoutLocationSuffix(text))
        candidates.push_back(std::move(*bare));
    for (const auto& candidate : candidates) {
        std::string path;
        if (candidate == "~") {
            path = home;
        } else if (candidate.starts_with("~/")) {
            path = joined(home, std::string_view(candidate).substr(2));
        } else if (candidate.starts_with('/')) {
            path = standardized(candidate);
        } else {
            // A leading '$' is a variable that is not expanded here, and a relative path means
            // nothing without a current directory. Both skip the candidate, which ends in notFound
            // if none is left.
            if (candidate.starts_with('$') || !context.currentDirectory)
                continue;
            std::string directory(text::trimmed(*context.currentDirectory));
            if (directory.empty())
                continue;
            // The current directory may be a file URL, a path below "~" or a plain path. The
            // prefix test keeps a plain path from being read as a URL.
            if (const auto url = Url::parse(directory, Url::Reading::tolerant);
                directory.starts_with("file:") && url && url->isLocalFile()) {
                directory = url->toLocalFile();
                if (directory.empty())
                    continue;
            } else if (directory == "~" || directory.starts_with("~/")) {
                directory = directory == "~" ? home : joined(home, std::string_view(directory).substr(2));
            } else {
                directory = xdg::expandingTilde(directory);
            }
            path = standardized(joined(directory, candidate));
        }
        // An empty lookup finds nothing, so each path then ends in notFound.
        const auto info = lookup ? lookup(path) : std::nullopt;
        if (!info)
            continue;
        // A folder's path gets a final slash, except the root, which already is one. The extension
        // below is taken from the path without it.
        Url location = Url::fromLocalFile(info->isDirectory && path != "/" ? path + "/" : path);
        const auto extension = extensionOf(path);
        const auto& reveal = TerminalLinkResolver::revealOnlyExtensions();
        // Anything that could run when opened is only shown: bundles, scripts and launchers by
        // their extension, and every executable file.
        const bool revealOnly = std::find(reveal.begin(), reveal.end(), extension) != reveal.end()
                                || (info->isExecutable && !info->isDirectory);
        // A folder's execute permission only means it may be entered, so it does not count as
        // executable; a folder named "Foo.app" is still revealed for its extension.
        return Target{revealOnly ? Target::Kind::revealInFinder : Target::Kind::localItem, location};
    }
    return Failure{Failure::Kind::notFound, text};
}

} // namespace

namespace TerminalLinkWordExtractor {

bool isWordCharacter(std::string_view character)
{
    if (character.empty())
        return false;
    for (const char32_t c : scalars(character)) {
        // Marks count along with letters and numbers, so a letter followed by a combining accent
        // passes as one character.
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
        const bool alphanumeric = (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        // The ASCII test must come before the cast: U+202F, a narrow space, would be cut to 0x2F
        // and taken for '/'.
        if (!alphanumeric && !(c < 0x80 && wordPunctuation.find(static_cast<char>(c)) != std::string_view::npos))
            return false;
    }
    return true;
}

// For the characters of "(see src/a.cpp:7:)" and an index inside "src", the word grows to
// "src/a.cpp:7:" and is trimmed to "src/a.cpp:7". An index past the end or on a blank gives
// nothing.
std::optional<std::string> word(const std::vector<std::string>& characters, std::size_t index)
{
    if (index >= characters.size() || !isWordCharacter(characters[index]))
        return std::nullopt;
    std::size_t start = index;
    while (start > 0 && isWordCharacter(characters[start - 1]))
        --start;
    std::size_t end = index + 1;
    while (end < characters.size() && isWordCharacter(characters[end]))
        ++end;
    std::string text;
    for (std::size_t i = start; i < end; ++i)
        text += characters[i];
    // The trimmed characters are all ASCII, one byte each.
    const auto first = text.find_first_not_of(leadingTrim);
    if (first == std::string::npos)
        return std::nullopt;
    text.erase(0, first);
    // The leading trim keeps full stops, so a word such as "..." gets this far and is dropped
    // here.
    const auto last = text.find_last_not_of(trailingTrim);
    if (last == std::string::npos)
        return std::nullopt;
    text.erase(last + 1);
    return text;
}

} // namespace TerminalLinkWordExtractor

namespace TerminalLinkResolver {

const std::vector<std::string_view>& imageExtensions()
{
    static const std::vector<std::string_view> extensions{"png",  "jpg",  "jpeg", "gif", "webp", "heic",
                                                          "heif", "avif", "bmp",  "tif", "tiff", "ico"};
    return extensions;
}

// Entries are compared with an extension already in lower case and without its dot, so new ones
// must be written that way.
const std::vector<std::string_view>& revealOnlyExtensions()
{
    static const std::vector<std::string_view> extensions{
        "app", "appex", "command", "tool", "terminal", "sh", "bash", "zsh", "fish", "csh", "ksh", "py", "rb", "pl",
        "jar", "pkg", "mpkg", "scpt", "scptd", "applescript", "workflow", "action", "prefpane", "saver", "kext",
        "plugin", "webloc", "inetloc", "fileloc", "url",
        // Linux launchers
        "desktop", "appimage", "run"};
    return extensions;
}

Result resolve(std::string_view word, const TerminalLinkContext& context, const std::string& home,
               const FileInfoLookup& fileInfo)
{
    const std::string trimmed(text::trimmed(text::repairedUtf8(word)));
    // The failure carries the word as given, because nothing is left of the trimmed one.
    if (trimmed.empty())
        return Failure{Failure::Kind::invalid, std::string(word)};
    const auto url = Url::parse(trimmed);
    if (!url || url->scheme.empty())
        return resolvePath(trimmed, context, home, fileInfo);
    const std::string& scheme = url->scheme;
    static const std::vector<std::string_view> recognised{"file", "mailto", "tel", "magnet", "news", "ssh"};
    // "notes.md:12" parses with the scheme "notes.md": a path with a line number.
    if (!lowercase(trimmed).starts_with(scheme + "://")
        && std::find(recognised.begin(), recognised.end(), scheme) == recognised.end())
        return resolvePath(trimmed, context, home, fileInfo);
    if (scheme == "http" || scheme == "https") {
        if (url->host.empty())
            return Failure{Failure::Kind::invalid, trimmed};
        const auto extension = extensionOf(url->decodedPath());
        const auto& images = imageExtensions();
        const bool image = std::find(images.begin(), images.end(), extension) != images.end();
        return Target{image ? Target::Kind::webImage : Target::Kind::webPage, *url};
    }
    if (scheme == "file")
        return resolvePath(url->decodedPath(), context, home, fileInfo);
    return Target{Target::Kind::otherScheme, *url};
}

std::string defaultHomeDirectory() { return xdg::homeDirectory(); }

std::optional<TerminalLinkFileInfo> defaultFileInfo(const std::string& path)
{
    struct stat status {};
    // stat follows links, so a link is described by its target and a dangling one counts as not
    // found.
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    if (S_ISDIR(status.st_mode))
        return TerminalLinkFileInfo{true, false};
    // access asks whether this user may run the file, not merely whether some execute bit is set.
    return TerminalLinkFileInfo{false, ::access(path.c_str(), X_OK) == 0};
}

} // namespace TerminalLinkResolver

} // namespace corvane
