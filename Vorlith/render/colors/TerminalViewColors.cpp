/*
 * Turns cell colours into drawable ones, caching palette and true-colour results, and keeps them
 * in step with the terminal. Terminal callbacks post their work to the main queue; there it
 * updates the view's fields and, for palette and default colours, takes the terminal lock and runs
 * rebuild, which calls the hooks. crossThreadMutex_ guards the reverse flag and the published
 * default colours, which other threads read. It may be taken while the terminal lock is held, and
 * no block here takes the two in the opposite order.
 */
#include "Vorlith/render/colors/TerminalViewColors.h"

#include "Vorlith/terminal/Terminal.h"
#include "common/Log.h"

namespace vorlith {

// The constructor is private, so std::make_shared cannot reach it. The object must be owned by a
// shared_ptr, or weak_from_this in onMain yields an empty pointer and the posted work is dropped.
std::shared_ptr<TerminalViewColors> TerminalViewColors::make(std::shared_ptr<Terminal> terminal,
                                                             std::shared_ptr<corvane::MainQueue> mainQueue, Hooks hooks)
{
    return std::shared_ptr<TerminalViewColors>(
        new TerminalViewColors(std::move(terminal), std::move(mainQueue), std::move(hooks)));
}

TerminalViewColors::TerminalViewColors(std::shared_ptr<Terminal> terminal,
                                       std::shared_ptr<corvane::MainQueue> mainQueue, Hooks hooks)
    : terminal_(std::move(terminal)), mainQueue_(std::move(mainQueue)), hooks_(std::move(hooks))
{}

template <typename F>
void TerminalViewColors::onMain(F&& work)
{
    // The queued work holds a weak reference, so it does not prolong the view's life and does
    // nothing once the view is gone. While it runs, self keeps the view alive.
    mainQueue_->post([weak = weak_from_this(), work = std::forward<F>(work)]() mutable {
        if (const auto self = weak.lock())
            work(*self);
    });
}

RenderColor TerminalViewColors::resolveNativeColor(const Attribute::Color& color, bool isForeground, bool isBold,
                                                   bool brightColors)
{
    terminal_->terminalLock.assertHeld();
    using Kind = Attribute::Color::Kind;
    switch (color.kind) {
    case Kind::ansi256: {
        // The slot belongs to the resolved index, so bold 1 with bright colours shares slot 9 with
        // plain 9. Changing the bright or collapse option therefore selects other slots and leaves
        // the cached ones valid.
        const int index = resolvedPaletteIndex(color.code(), isBold, brightColors, collapseBrightColorsToBase);
        auto& slot = colors_[static_cast<size_t>(index)];
        if (!slot) {
            const auto& palette = terminal_->palette.ansiColors;
            // The terminal keeps 256 entries; a shorter palette reads as black.
            slot = static_cast<size_t>(index) < palette.size()
                       ? RenderColor::fromColor(palette[static_cast<size_t>(index)])
                       : RenderColor{0, 0, 0, 1};
        }
        return *slot;
    }
    case Kind::trueColor: {
        // Packs the bytes as 0xRRGGBB: 1, 2, 3 becomes 0x010203. The result depends on nothing
        // else, so palette changes need not clear this cache.
        const uint32_t key = (uint32_t{color.red} << 16) | (uint32_t{color.green} << 8) | color.blue;
        if (const auto it = trueColors_.find(key); it != trueColors_.end())
            return it->second;
        // Emptying the whole map at the limit bounds its size without tracking use. Callers
        // receive copies, so no result is left dangling.
        if (trueColors_.size() >= trueColorCacheLimit)
            trueColors_.clear();
        const RenderColor made = RenderColor::fromBytes(color.red, color.green, color.blue);
        trueColors_.emplace(key, made);
        return made;
    }
    case Kind::defaultColor:
    case Kind::defaultInvertedColor: {
        // Both are required even for a single lookup, as reverse video or an inverted cell may
        // need the opposite one.
        if (!nativeFg_ || !nativeBg_) {
            corvane::fatalError("TerminalViewColors: native colours used before the view set them");
        }
        const bool reverse = reverseColorsActive();
        const RenderColor& fg = reverse ? *nativeBg_ : *nativeFg_;
        const RenderColor& bg = reverse ? *nativeFg_ : *nativeBg_;
        if (color.kind == Kind::defaultColor)
            return isForeground ? fg : bg;
        // An inverted default takes the opposite role's colour. With reverse video on as well, the
        // two swaps cancel and an inverted foreground is the native foreground again. Alpha is
        // forced to 1, so a translucent background colour does not give translucent text.
        return (isForeground ? bg : fg).withAlpha(1.0);
    }
    }
    return {};
}

bool TerminalViewColors::reverseColorsActive() const
{
    std::lock_guard guard(crossThreadMutex_);
    return reverseColorsActive_;
}

size_t TerminalViewColors::cachedPaletteEntries() const noexcept
{
    size_t n = 0;
    for (const auto& c : colors_)
        n += c.has_value() ? 1 : 0;
    return n;
}

// Unset native colours read as opaque black here instead of being fatal, so rebuild can run before
// they are set.
RenderColor TerminalViewColors::effectiveBackgroundColor() const
{
    const RenderColor fg = nativeFg_.value_or(RenderColor{});
    const RenderColor bg = nativeBg_.value_or(RenderColor{});
    return reverseColorsActive() ? fg : bg;
}

void TerminalViewColors::rebuild()
{
    terminal_->terminalLock.assertHeld();
    {
        // The flag must be refreshed before effectiveBackgroundColor reads it below. The scope
        // also releases the mutex first: that call locks it again, and std::mutex is not
        // recursive.
        std::lock_guard guard(crossThreadMutex_);
        reverseColorsActive_ = terminal_->modes.reverseColors;
    }
    // The hooks run with the terminal lock held, and an empty hook is skipped.
    if (hooks_.clearRenderCache)
        hooks_.clearRenderCache();
    if (hooks_.updateLayerBackground)
        hooks_.updateLayerBackground(effectiveBackgroundColor());
    terminal_->markScreenDirty();
    if (hooks_.postDirty)
        hooks_.postDirty();
}

void TerminalViewColors::colorsChanged()
{
    terminal_->terminalLock.withLock([&] { rebuild(); });
}

void TerminalViewColors::colorsChangedOnMain()
{
    if (terminal_)
        colorsChanged();
}

void TerminalViewColors::installColors(const std::vector<Color>& colors)
{
    // One lock spans the new palette, the emptied cache and the rebuild, so resolveNativeColor,
    // which needs the same lock, cannot refill a slot from the old palette in between.
    terminal_->terminalLock.withLock([&] {
        if (colors.size() == 16) {
            terminal_->palette.installedColors = colors;
            terminal_->rebuildAnsiPalette(false);
        }
        colors_.fill(std::nullopt);
        rebuild();
    });
}

void TerminalViewColors::colorChanged(std::optional<int64_t> index)
{
    {
        // Publishes the flag at once, so other threads see it before the main queue reaches the
        // work below.
        std::lock_guard guard(crossThreadMutex_);
        reverseColorsActive_ = terminal_->modes.reverseColors;
    }
    onMain([index](TerminalViewColors& self) {
        // No index means the whole palette may have changed; otherwise one slot is emptied and
        // refilled at its next lookup.
        if (!index)
            self.colors_.fill(std::nullopt);
        else if (*index >= 0 && *index < 256) // the terminal reports only palette indices
            self.colors_[static_cast<size_t>(*index)].reset();
        self.colorsChangedOnMain();
    });
}

void TerminalViewColors::applyFromTerminal(const Color& color, bool foreground)
{
    terminal_->terminalLock.withLock([&] {
        // A later change already replaced this one: drop it.
        const Color& current = foreground ? terminal_->foregroundColor() : terminal_->backgroundColor();
        // If red and then blue are set before the main queue runs, the work for red finds blue
        // current and stores nothing; the work for blue then applies it. Both still rebuild.
        if (current == color) {
            (foreground ? nativeFg_ : nativeBg_) = RenderColor::fromColor(color);
            publishNativeColors();
        }
        rebuild();
    });
}

void TerminalViewColors::setForegroundColor(const Color& color)
{
    onMain([color](TerminalViewColors& self) { self.applyFromTerminal(color, true); });
}

void TerminalViewColors::setBackgroundColor(const Color& color)
{
    onMain([color](TerminalViewColors& self) { self.applyFromTerminal(color, false); });
}

void TerminalViewColors::setCursorColor(const std::optional<Color>& color, const std::optional<Color>& textColor)
{
    // The colours are captured by value because the caller's references may be gone when this
    // runs. It touches main-thread fields alone, so it takes no terminal lock.
    onMain([color, textColor](TerminalViewColors& self) {
        self.cursorColorIsDefault_ = !color;
        self.caretColor_ = color ? std::optional(RenderColor::fromColor(*color)) : std::nullopt;
        self.cursorTextColorIsDefault_ = !textColor;
        self.caretTextColor_ = textColor ? std::optional(RenderColor::fromColor(*textColor)) : std::nullopt;
        if (self.hooks_.postDirty)
            self.hooks_.postDirty();
    });
}

std::pair<Color, Color> TerminalViewColors::queryColors() const
{
    {
        // Reads the published copy, since the main thread may be writing nativeFg_ and nativeBg_.
        // Until both have been set, the terminal's own defaults answer.
        std::lock_guard guard(crossThreadMutex_);
        if (cachedNativeColors_)
            return *cachedNativeColors_;
    }
    return {terminal_->foregroundColor(), terminal_->backgroundColor()};
}

void TerminalViewColors::setNativeForegroundColor(const RenderColor& color)
{
    // Stores and publishes only; no rebuild or redraw starts here.
    nativeFg_ = color;
    publishNativeColors();
}

void TerminalViewColors::setNativeBackgroundColor(const RenderColor& color)
{
    nativeBg_ = color;
    publishNativeColors();
}

void TerminalViewColors::publishNativeColors()
{
    std::lock_guard guard(crossThreadMutex_);
    // Publishes nothing until both exist, and replaces them as a pair under the mutex, so a reader
    // cannot see half an update. toColor drops the alpha.
    if (nativeFg_ && nativeBg_)
        cachedNativeColors_ = std::pair{nativeFg_->toColor(), nativeBg_->toColor()};
}

} // namespace vorlith
