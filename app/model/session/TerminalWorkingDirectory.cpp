/*
 * Turns a directory text into the path of an existing directory, or nothing. The text is first
 * brought to a plain path, then cleaned by its spelling alone, and only the last step asks the
 * file system. Nothing is kept between calls.
 */
#include "app/model/session/TerminalWorkingDirectory.h"

#include "app/platform/XdgPaths.h"
#include "app/platform/http/Url.h"
#include "runtime-core/text/UnicodeText.h"

#include <filesystem>
#include <vector>

namespace corvane::TerminalWorkingDirectory {

namespace {

// "." and ".." resolved and repeated separators removed, without touching the file system.
std::string standardized(const std::string& path)
{
    const bool absolute = path.starts_with('/');
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= lets an empty path or one ending in a slash run once more with an empty part, which
    // is then dropped.
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            // At the root ".." has nowhere to go and vanishes, while a relative path must keep it:
            // "/a/../../b" gives "/b", "a/../../b" gives "../b".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

} // namespace

std::optional<std::string> normalized(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    std::string path(text::trimmed(*text));
    if (path.empty())
        return std::nullopt;
    if (path.size() >= 5 && text::lowercased(std::string_view(path).substr(0, 5)) == "file:") {
        std::string_view rest = std::string_view(path).substr(5);
        // A file address names a folder only without a user, a password, a query or a fragment.
        if (rest.find_first_of("?#") != std::string_view::npos)
            return std::nullopt;
        if (rest.starts_with("//")) {
            // The host is dropped without being compared: "//host/tmp" leaves "/tmp", and a host
            // with no path leaves nothing and is refused below.
            rest.remove_prefix(2);
            const auto slash = rest.find('/');
            if (rest.substr(0, slash).find('@') != std::string_view::npos)
                return std::nullopt;
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        }
        if (!rest.starts_with('/'))
            return std::nullopt;
        // Decoded only after the search for "?" and "#", so an escaped "%3F" stays part of the
        // folder's name.
        path = percentDecoded(rest);
    }
    // Has to follow the decoding, which can turn "%00" into a NUL that would end the path early in
    // system calls.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    // Only the user's own home is expanded; "~name" stays an ordinary relative name.
    if (path == "~" || path.starts_with("~/"))
        path = xdg::homeDirectory() + path.substr(1);
    path = standardized(path);
    std::error_code error;
    // The error_code overload does not throw on a file system error; it returns false, so an
    // unreadable path is refused like a missing one.
    if (!std::filesystem::is_directory(path, error))
        return std::nullopt;
    return path;
}

} // namespace corvane::TerminalWorkingDirectory
