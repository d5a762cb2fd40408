/*
 * Turns a view's fonts and colours into plain frame values and hands back the previous result
 * while the inputs compare equal. Fonts and colours are cached apart, so a change in one does not
 * rebuild the other. Both keep the raw inputs beside the result and compare against those, not
 * against the converted values.
 */
#include "Vorlith/render/text/FrameCaptureCache.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vorlith {

FrameFontSet FrameCaptureCache::snapshotFontSet(const std::array<FontPtr, 4>& fontSet)
{
    if (sourceFonts_ && cachedFonts_ && *sourceFonts_ == fontSet)
        return *cachedFonts_;
    sourceFonts_ = fontSet;
    cachedFonts_ = FrameFontSet{fontSet[0], fontSet[1], fontSet[2], fontSet[3]};
    return *cachedFonts_;
}

FrameColor FrameCaptureCache::frameColor(const RenderColor& c) noexcept
{
    // This test must precede the clamp: std::clamp returns a NaN unchanged. One bad channel
    // replaces the whole colour, its alpha included.
    if (!std::isfinite(c.red) || !std::isfinite(c.green) || !std::isfinite(c.blue) || !std::isfinite(c.alpha)) {
        constexpr double grey = 35389.0 / 65535.0;
        return {grey, grey, grey, 1};
    }
    const auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return {clamp(c.red), clamp(c.green), clamp(c.blue), clamp(c.alpha)};
}

FrameAppearance FrameCaptureCache::captureAppearance(const FrameAppearanceSources& s)
{
    const bool reverse = s.reverseColorsActive;
    // The swap comes before the caret defaults, so under reverse colours a default caret takes the
    // native background and its text the native foreground. A caret text colour that is not
    // default but absent falls back to fg.
    const RenderColor& fg = reverse ? s.nativeBackground : s.nativeForeground;
    const RenderColor& bg = reverse ? s.nativeForeground : s.nativeBackground;
    const RenderColor caret = s.cursorColorIsDefault ? fg : s.caretColor;
    const RenderColor caretText = s.cursorTextColorIsDefault ? bg : s.caretTextColor.value_or(fg);
    const std::array<RenderColor, 6> sources{fg,    bg,       s.selectedTextBackground, s.selectedTextForeground,
                                             caret, caretText};
    // The name does not enter the result; its hash only forces a new capture when the name
    // changes.
    const uint64_t signature = std::hash<std::string>{}(s.appearanceName);

    if (cachedAppearance_ && signature == appearanceSignature_ && sources == sourceColors_
        && s.linkColor == sourceLinkColor_ && s.linkUnderlineColor == sourceLinkUnderlineColor_)
        return *cachedAppearance_;

    FrameAppearance a;
    a.effectiveForegroundColor = frameColor(sources[0]);
    a.effectiveBackgroundColor = frameColor(sources[1]);
    a.selectedTextBackgroundColor = frameColor(sources[2]);
    a.selectedTextForegroundColor = frameColor(sources[3]);
    a.caretColor = frameColor(sources[4]);
    a.caretTextColor = frameColor(sources[5]);
    if (s.linkColor)
        a.linkColor = frameColor(*s.linkColor);
    if (s.linkUnderlineColor)
        a.linkUnderlineColor = frameColor(*s.linkUnderlineColor);
    sourceColors_ = sources;
    sourceLinkColor_ = s.linkColor;
    sourceLinkUnderlineColor_ = s.linkUnderlineColor;
    appearanceSignature_ = signature;
    cachedAppearance_ = a;
    // Counts rebuilds only, since a reused capture has returned above.
    ++appearanceCaptures_;
    return a;
}

} // namespace vorlith
