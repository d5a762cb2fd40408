#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// Downloaded web images by address, raw bytes as received.
using TerminalPreviewRemoteCache = std::map<std::string, std::string, std::less<>>;

// What one preview load produced: the Markdown source with its page, or an image.
struct TerminalPreviewContent {
    std::optional<std::string> markdown{};
    std::optional<std::string> html{}; // present exactly when markdown is
    std::optional<std::string> imageData{};
    // The distinct web images the Markdown names, in order of first appearance.
    std::vector<std::string> remoteImages{};
    friend bool operator==(const TerminalPreviewContent&, const TerminalPreviewContent&) = default;
};

// Why a file or text cannot be previewed. Thrown as Failure<TerminalPreviewError>.
enum class TerminalPreviewError { unsupported, tooLarge, invalidImage, invalidText };

template <>
struct EnumTable<TerminalPreviewError> {
    static constexpr std::array<std::pair<TerminalPreviewError, std::string_view>, 4> entries{{
        {TerminalPreviewError::unsupported, "unsupported"},
        {TerminalPreviewError::tooLarge, "tooLarge"},
        {TerminalPreviewError::invalidImage, "invalidImage"},
        {TerminalPreviewError::invalidText, "invalidText"},
    }};
};

} // namespace corvane
