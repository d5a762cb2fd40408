#pragma once

#include "app/features/gallery/TerminalGalleryState.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

class QMimeData;

namespace corvane {

// The localization key of a paste failure and its text.
[[nodiscard]] std::string_view key(TerminalGalleryPasteFailure failure);
[[nodiscard]] std::string localizedText(TerminalGalleryPasteFailure failure);

// The image on the clipboard, as the gallery sends it: PNG bytes of at most 8 MiB.
namespace TerminalGalleryPasteboard {

inline constexpr std::size_t maxPasteboardBytes = 20'971'520;

struct PastedImage {
    std::string png;
    TerminalGalleryImageRef image;
};

// The clipboard offers PNG or TIFF data.
[[nodiscard]] bool hasImage();
[[nodiscard]] std::variant<PastedImage, TerminalGalleryPasteFailure> readImage();
// The same on given clipboard contents (null: nothing offered).
[[nodiscard]] bool hasImage(const QMimeData* data);
[[nodiscard]] std::variant<PastedImage, TerminalGalleryPasteFailure> readImage(const QMimeData* data);

} // namespace TerminalGalleryPasteboard

// The text under a rejected entry: a known reason code's own text, else the reason quoted
// into the general one; white space alone gives the generic text.
namespace TerminalGalleryRejectionText {
[[nodiscard]] std::string text(std::string_view reason);
}

} // namespace corvane
