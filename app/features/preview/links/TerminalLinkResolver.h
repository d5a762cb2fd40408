#pragma once

#include "app/platform/http/Url.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

// Where the clicked text of a tab is read: its current directory as the shell reported it
// (a path, possibly with "~", or a file URL) and whether its shell runs on another machine.
struct TerminalLinkContext {
    std::optional<std::string> currentDirectory{};
    bool isRemoteSession = false;
    friend bool operator==(const TerminalLinkContext&, const TerminalLinkContext&) = default;
};

struct TerminalLinkFileInfo {
    bool isDirectory = false;
    bool isExecutable = false;
    friend bool operator==(const TerminalLinkFileInfo&, const TerminalLinkFileInfo&) = default;
};

// What a clicked word points to.
struct TerminalLinkTarget {
    enum class Kind { webPage, webImage, localItem, revealInFinder, otherScheme };
    Kind kind = Kind::webPage;
    Url url{};
    friend bool operator==(const TerminalLinkTarget&, const TerminalLinkTarget&) = default;
};

// Why a clicked word cannot be followed, with the text that failed.
struct TerminalLinkResolutionFailure {
    enum class Kind { remotePath, notFound, invalid };
    Kind kind = Kind::invalid;
    std::string text{};
    friend bool operator==(const TerminalLinkResolutionFailure&, const TerminalLinkResolutionFailure&) = default;
};

// The word of a terminal row under a click: letters, marks, digits and "-_.~/:@+%#,=", with
// ",:;=" taken off its start and ".,:;=" off its end.
namespace TerminalLinkWordExtractor {
// `characters`: one user-perceived character per cell ("\0" for an empty one).
[[nodiscard]] std::optional<std::string> word(const std::vector<std::string>& characters, std::size_t index);
[[nodiscard]] bool isWordCharacter(std::string_view character);
} // namespace TerminalLinkWordExtractor

// Turns a clicked word into a web page, a web image, a local item to open or only to show,
// a link of another scheme, or a failure. No side effects beyond the file lookup.
namespace TerminalLinkResolver {

using FileInfoLookup = std::function<std::optional<TerminalLinkFileInfo>(const std::string& path)>;
using Result = std::variant<TerminalLinkTarget, TerminalLinkResolutionFailure>;

// Extensions of images on the web, and of local items that are shown, never opened (bundles,
// scripts, launchers).
[[nodiscard]] const std::vector<std::string_view>& imageExtensions();
[[nodiscard]] const std::vector<std::string_view>& revealOnlyExtensions();

[[nodiscard]] Result resolve(std::string_view word, const TerminalLinkContext& context, const std::string& home,
                             const FileInfoLookup& fileInfo);
[[nodiscard]] std::string defaultHomeDirectory();
// None when nothing exists at the path (links followed).
[[nodiscard]] std::optional<TerminalLinkFileInfo> defaultFileInfo(const std::string& path);

} // namespace TerminalLinkResolver

} // namespace corvane
