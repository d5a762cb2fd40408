#pragma once

#include "Vorlith/render/colors/RenderColor.h"
#include "Vorlith/render/fonts/Font.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vorlith {

// The four fonts of a frame. Fonts are immutable and safe on any thread, so the render thread
// shares them instead of copying.
struct FrameFontSet {
    FontPtr normalReference;
    FontPtr boldReference;
    FontPtr italicReference;
    FontPtr boldItalicReference;
    friend bool operator==(const FrameFontSet&, const FrameFontSet&) = default;
};

// A colour as plain numbers, each 0-1.
struct FrameColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const FrameColor&, const FrameColor&) = default;
};

struct FrameAppearance {
    FrameColor effectiveForegroundColor;
    FrameColor effectiveBackgroundColor;
    FrameColor selectedTextBackgroundColor;
    FrameColor selectedTextForegroundColor;
    FrameColor caretColor;
    FrameColor caretTextColor;
    std::optional<FrameColor> linkColor;
    std::optional<FrameColor> linkUnderlineColor;
    friend bool operator==(const FrameAppearance&, const FrameAppearance&) = default;
};

// The view's colours as the capture reads them.
struct FrameAppearanceSources {
    RenderColor nativeForeground;
    RenderColor nativeBackground;
    RenderColor selectedTextBackground;
    RenderColor selectedTextForeground;
    bool reverseColorsActive = false;
    bool cursorColorIsDefault = true;
    RenderColor caretColor;
    bool cursorTextColorIsDefault = true;
    std::optional<RenderColor> caretTextColor;
    std::optional<RenderColor> linkColor;
    std::optional<RenderColor> linkUnderlineColor;
    std::string appearanceName; // light or dark
};

// Captures the view's fonts and colours into values the render thread may use, reusing the last
// capture while nothing changed. Main thread only (one per view).
class FrameCaptureCache {
public:
    [[nodiscard]] FrameFontSet snapshotFontSet(const std::array<FontPtr, 4>& fontSet);
    [[nodiscard]] FrameAppearance captureAppearance(const FrameAppearanceSources& sources);

    // Channels clamped to 0-1; a colour with a channel that is no number reads as the fixed grey.
    [[nodiscard]] static FrameColor frameColor(const RenderColor& color) noexcept;

    [[nodiscard]] uint64_t appearanceCaptures() const noexcept { return appearanceCaptures_; }

private:
    std::optional<std::array<FontPtr, 4>> sourceFonts_;
    std::optional<FrameFontSet> cachedFonts_;
    std::array<RenderColor, 6> sourceColors_{};
    std::optional<RenderColor> sourceLinkColor_;
    std::optional<RenderColor> sourceLinkUnderlineColor_;
    uint64_t appearanceSignature_ = 0;
    std::optional<FrameAppearance> cachedAppearance_;
    uint64_t appearanceCaptures_ = 0;
};

} // namespace vorlith
