#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::TerminalGalleryProtocol {

// One message to the gallery program in a terminal: frames sent in order, and the short
// text (introducer, operation, ";", item) that stands for it in the input path.
struct Outgoing {
    std::vector<std::string> frames;
    std::string validationText;
};

inline constexpr std::size_t maxFrameBytes = 60000;

// True when `bytes` is one complete outgoing drop or delete frame whose header equals
// `validation` and whose fields are well formed.
[[nodiscard]] bool frameMatchesValidation(std::string_view bytes, std::string_view validation);

} // namespace corvane::TerminalGalleryProtocol
