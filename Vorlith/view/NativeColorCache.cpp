// The view's native colour caches and the cell colour resolver built on them.
#include "Vorlith/view/NativeColorCache.h"

#include "Vorlith/render/colors/TerminalViewColors.h"

#include "Vorlith/view/ColorConversions.h"
#include "Vorlith/view/TerminalView.h"
#include "Vorlith/view/TerminalViewTerminalHost.h"
#include "common/Log.h"

namespace vorlith {

QColor NativeColorCache::trueColor(uint8_t r, uint8_t g, uint8_t b)
{
    // One byte per channel, so each colour has its own key: 0x12, 0x34, 0x56 gives 0x123456.
    const uint32_t key = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    if (const auto it = trueColors_.find(key); it != trueColors_.end())
        return it->second;
    // Only a miss gets this far, so a hit never empties the cache. Clearing before the insertion
    // keeps the size at or below the limit.
    if (trueColors_.size() >= trueColorLimit)
        trueColors_.clear();
    const QColor made(r, g, b);
    trueColors_.emplace(key, made);
    return made;
}

// Bit i stands for palette entry i. Cleared entries are filled again from the terminal's palette
// when a cell next resolves to them.
void NativeColorCache::resetPaletteEntries(const std::bitset<256>& entries) noexcept
{
    for (size_t i = 0; i < colors_.size(); ++i)
        if (entries.test(i))
            colors_[i].reset();
}

size_t NativeColorCache::cachedPaletteEntries() const noexcept
{
    size_t n = 0;
    for (const auto& entry : colors_)
        n += entry.has_value() ? 1 : 0;
    return n;
}

QColor TerminalView::resolveNativeColor(const Attribute::Color& color, bool isForeground, bool isBold,
                                        bool brightColors)
{
    // The caller must hold the terminal lock, because the palette is read below.
    terminal_->terminalLock.assertHeld();
    using Kind = Attribute::Color::Kind;
    switch (color.kind) {
    case Kind::ansi256: {
        // The cache is keyed by the index left after the bold and bright rules, so those settings
        // can change without making cached entries stale.
        const int index = resolvedPaletteIndex(color.code(), isBold, brightColors,
                                               colorOptions_.collapseBrightColorsToBase);
        // A reference into the cache, so the assignment below also stores the colour for later
        // cells.
        std::optional<QColor>& slot = nativeColorCache_.paletteEntry(static_cast<uint8_t>(index));
        if (!slot) {
            const std::vector<Color>& palette = terminal_->palette.ansiColors;
            // The terminal keeps 256 entries; a shorter palette reads as black.
            slot = static_cast<size_t>(index) < palette.size() ? makeQColor(palette[static_cast<size_t>(index)])
                                                               : QColor(Qt::black);
        }
        return *slot;
    }
    case Kind::trueColor: return nativeColorCache_.trueColor(color.red, color.green, color.blue);
    case Kind::defaultColor:
    case Kind::defaultInvertedColor: break;
    }
    // Only the two default kinds get here; palette and true colours have already returned and do
    // not need these to be set.
    if (!nativeFg_ || !nativeBg_)
        corvane::fatalError("TerminalView: default colours resolved before the view set them");
    // The flag is copied out under its lock, then decides which native colour plays which role.
    // With reverse active, a default foreground resolves to nativeBg_.
    const bool reverse = host_->crossThreadState.withLock(
        [](const TerminalViewCrossThreadState& state) { return state.reverseColorsActive; });
    const QColor& fg = reverse ? *nativeBg_ : *nativeFg_;
    const QColor& bg = reverse ? *nativeFg_ : *nativeBg_;
    if (color.kind == Kind::defaultColor)
        return isForeground ? fg : bg;
    // Swaps the roles once more, so under reverse an inverted foreground is nativeFg_ again. Alpha
    // is forced to opaque because a translucent background colour may now be drawn as text.
    QColor inverted = isForeground ? bg : fg;
    inverted.setAlphaF(1);
    return inverted;
}

} // namespace vorlith
