#pragma once

#include "app/features/preview/TerminalPreviewContent.h"
#include "app/platform/ImageCodec.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvane::TerminalPreviewLoader {

inline constexpr std::size_t markdownByteLimit = 2'097'152;
inline constexpr std::size_t imageByteLimit = 20'971'520;
inline constexpr int maxImagePixelSize = 4096;

// The formats the process's image codec reads, by their usual extensions.
[[nodiscard]] const std::set<std::string, std::less<>>& imageExtensions();
// "md", "markdown", "mdown", "mkd".
[[nodiscard]] const std::set<std::string, std::less<>>& markdownExtensions();
// The lower-cased extension of a path's last component; empty without one.
[[nodiscard]] std::string lowercasedExtension(std::string_view path);
// Whether a path has a Markdown extension.
[[nodiscard]] bool isMarkdownPath(std::string_view path);
// Whether the file at a path can be previewed: a Markdown extension or an image format the
// process's image codec reads. Pure, any thread.
[[nodiscard]] bool previewKind(std::string_view path);

// Loads a file: Markdown as its text and page (relative images from the file's folder), an
// image as PNG. Throws Failure<TerminalPreviewError>, or std::system_error of a failed read.
[[nodiscard]] TerminalPreviewContent load(const std::string& path, const TerminalPreviewRemoteCache& remoteCache);
// Reads a regular file of at most `limit` bytes through a descriptor that follows no link in
// its last component (the path's links are resolved first). Throws like load.
[[nodiscard]] std::string readLimited(const std::string& path, std::size_t limit);
// Any image the decoder reads, upright, at most 4096 pixels on its longest side, as PNG.
// Throws Failure<TerminalPreviewError> (invalidImage).
[[nodiscard]] std::string normalizedImage(std::string_view bytes);
// The same with its size.
[[nodiscard]] EncodedImage normalizedPicture(std::string_view bytes);
// The Markdown renderer's page of a text; `base` is the folder of relative images (none: every
// relative image is a placeholder). Throws Failure<TerminalPreviewError> (tooLarge).
[[nodiscard]] TerminalPreviewContent renderMarkdown(std::string_view text, const std::optional<std::string>& base,
                                                    const TerminalPreviewRemoteCache& remoteCache);

} // namespace corvane::TerminalPreviewLoader
