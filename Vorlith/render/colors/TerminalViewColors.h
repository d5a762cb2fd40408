#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/buffer/Color.h"
#include "Vorlith/render/colors/RenderColor.h"
#include "common/MainQueue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorlith {

class Terminal;

// The palette entry a cell's 256-colour index draws in: with bright colours on, bold lifts 0-6 to
// their bright forms (bold white stays); with them off, collapsing maps 8 and up down by 8.
[[nodiscard]] constexpr int resolvedPaletteIndex(int index, bool isBold, bool brightColors,
                                                 bool collapseBrightColorsToBase) noexcept
{
    if (brightColors)
        return index <= 6 && isBold ? index + 8 : index;
    return collapseBrightColorsToBase && index >= 8 ? index - 8 : index;
}

// The view's colours: native colours of the terminal's palette and defaults, cached and rebuilt
// when the terminal or the host changes them. Main thread, except where a member says otherwise.
class TerminalViewColors : public std::enable_shared_from_this<TerminalViewColors> {
public:
    static constexpr size_t trueColorCacheLimit = 4096;

    // What a rebuild asks of the view around it.
    struct Hooks {
        std::function<void()> clearRenderCache;
        std::function<void(const RenderColor&)> updateLayerBackground;
        std::function<void()> postDirty;
    };

    [[nodiscard]] static std::shared_ptr<TerminalViewColors>
    make(std::shared_ptr<Terminal> terminal, std::shared_ptr<corvane::MainQueue> mainQueue, Hooks hooks);

    // The colour a cell colour draws in. The caller holds the terminal lock (checked).
    [[nodiscard]] RenderColor resolveNativeColor(const Attribute::Color& color, bool isForeground, bool isBold,
                                                 bool useBrightColors);

    // Rebuild after an option changed; takes the terminal lock. The OnMain form does nothing
    // without a terminal.
    void colorsChanged();
    void colorsChangedOnMain();
    // The host's 16 base colours; any other count leaves the palette alone but still redraws.
    void installColors(const std::vector<Color>& colors);

    // Terminal delegate callbacks: parsing thread, terminal lock held. The view's state changes
    // on the main thread.
    void colorChanged(std::optional<int64_t> index);
    void setForegroundColor(const Color& color);
    void setBackgroundColor(const Color& color);
    void setCursorColor(const std::optional<Color>& color, const std::optional<Color>& textColor);
    // Any thread; the caller holds the terminal lock.
    [[nodiscard]] std::pair<Color, Color> queryColors() const;

    // The view's native defaults (its set-up sets both).
    void setNativeForegroundColor(const RenderColor& color);
    void setNativeBackgroundColor(const RenderColor& color);
    [[nodiscard]] const std::optional<RenderColor>& nativeForegroundColor() const noexcept { return nativeFg_; }
    [[nodiscard]] const std::optional<RenderColor>& nativeBackgroundColor() const noexcept { return nativeBg_; }
    // The background as shown: the foreground while reverse video is on.
    [[nodiscard]] RenderColor effectiveBackgroundColor() const;

    // Caret colours: none means the caret's own default.
    [[nodiscard]] bool cursorColorIsDefault() const noexcept { return cursorColorIsDefault_; }
    [[nodiscard]] bool cursorTextColorIsDefault() const noexcept { return cursorTextColorIsDefault_; }
    [[nodiscard]] const std::optional<RenderColor>& caretColor() const noexcept { return caretColor_; }
    [[nodiscard]] const std::optional<RenderColor>& caretTextColor() const noexcept { return caretTextColor_; }

    // Options copied into every frame.
    bool useBrightColors = true;
    bool collapseBrightColorsToBase = true;
    double minimumContrastRatio = 1;
    bool translucentCellBackgrounds = false;

    [[nodiscard]] bool reverseColorsActive() const;
    [[nodiscard]] size_t cachedPaletteEntries() const noexcept;
    [[nodiscard]] size_t cachedTrueColors() const noexcept { return trueColors_.size(); }

private:
    TerminalViewColors(std::shared_ptr<Terminal> terminal, std::shared_ptr<corvane::MainQueue> mainQueue, Hooks hooks);

    // The rebuild; the caller holds the terminal lock (checked).
    void rebuild();
    void publishNativeColors();
    void applyFromTerminal(const Color& color, bool foreground);
    template <typename F>
    void onMain(F&& work);

    std::shared_ptr<Terminal> terminal_;
    std::shared_ptr<corvane::MainQueue> mainQueue_;
    Hooks hooks_;
    std::array<std::optional<RenderColor>, 256> colors_;
    std::unordered_map<uint32_t, RenderColor> trueColors_;
    std::optional<RenderColor> nativeFg_;
    std::optional<RenderColor> nativeBg_;
    bool cursorColorIsDefault_ = true;
    bool cursorTextColorIsDefault_ = true;
    std::optional<RenderColor> caretColor_;
    std::optional<RenderColor> caretTextColor_;

    // Read from other threads.
    mutable std::mutex crossThreadMutex_;
    bool reverseColorsActive_ = false;
    std::optional<std::pair<Color, Color>> cachedNativeColors_;
};

} // namespace vorlith
