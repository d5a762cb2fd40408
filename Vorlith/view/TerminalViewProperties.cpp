// Host-configurable properties of the view, its colour rebuild, and focus.
#include "Vorlith/view/TerminalView.h"

#include "Vorlith/render/text/TextBlink.h"
#include "Vorlith/view/CaretView.h"
#include "Vorlith/view/TerminalProgressBarView.h"
#include "Vorlith/view/TerminalViewTerminalHost.h"

#include <QWindow>

#include <atomic>
#include <cmath>

namespace vorlith {

namespace {

// One value for the whole process rather than one per view. It is atomic so that reads and writes
// need no lock.
std::atomic<bool> reduceMotionSetting{false};

} // namespace

void TerminalView::setReduceMotion(bool on) { reduceMotionSetting = on; }
bool TerminalView::reduceMotion() { return reduceMotionSetting; }

// Without a blink controller text counts as visible, so nothing disappears before one exists.
bool TerminalView::textBlinkVisible() const { return !textBlink_ || textBlink_->textBlinkVisible(); }

// ---------------------------------------------------------------- redraws

void TerminalView::fullRedraw()
{
    // Rows are marked dirty under the terminal lock before the frame is requested, so the frame
    // that follows finds them marked.
    if (terminal_)
        terminal_->terminalLock.withLock([&] { terminal_->markScreenDirty(); });
    requestFrame();
    QWidget::update();
}

// The shared tail of the colour setters. It does what fullRedraw does and also republishes the
// reverse-video flag, but does nothing at all without a terminal.
void TerminalView::colorsChanged()
{
    if (!terminal_)
        return;
    const bool reverse = terminal_->terminalLock.withLock([&] {
        terminal_->markScreenDirty();
        return terminal_->modes.reverseColors;
    });
    // The flag was copied out under the terminal lock and is published after that lock is
    // released, so the two locks are taken in turn and not nested here.
    host_->crossThreadState.withLock([&](TerminalViewCrossThreadState& state) { state.reverseColorsActive = reverse; });
    requestFrame();
    QWidget::update();
}

// Needs a terminal. The palette cache is emptied after the new colours are in and before
// colorsChanged asks for a frame; in another order a frame could be drawn from old palette
// entries.
void TerminalView::installColors(const std::vector<Color>& colors)
{
    terminal_->terminalLock.withLock([&] { terminal_->installColors(colors); });
    nativeColorCache_.resetPalette();
    colorsChanged();
}

// ---------------------------------------------------------------- colour options

void TerminalView::setUseBrightColors(bool on)
{
    // std::exchange stores the new value and hands back the old one, so setting the same value
    // again costs no redraw. The other colour switches use the same test.
    if (std::exchange(colorOptions_.useBrightColors, on) != on)
        colorsChanged();
}

void TerminalView::setCollapseBrightColorsToBase(bool on)
{
    if (std::exchange(colorOptions_.collapseBrightColorsToBase, on) != on)
        colorsChanged();
}

void TerminalView::setMinimumContrastRatio(double ratio)
{
    const double old = std::exchange(colorOptions_.minimumContrastRatio, ratio);
    // NaN on either side counts as a change, so moving to or from NaN redraws.
    if (std::isnan(old) || std::isnan(ratio) || old != ratio)
        colorsChanged();
}

void TerminalView::setTranslucentCellBackgrounds(bool on)
{
    if (std::exchange(colorOptions_.translucentCellBackgrounds, on) != on)
        colorsChanged();
}

void TerminalView::setNativeBackgroundAlpha(double alpha)
{
    QColor color = nativeBg_.value_or(QColor(Qt::black));
    // NaN is tested first because std::clamp would pass it through. NaN gives 1.0, 1.7 gives 1.0
    // and -0.2 gives 0.0. Without a background set, the alpha goes onto black.
    color.setAlphaF(static_cast<float>(std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0)));
    setNativeBackgroundColor(color);
    colorsChanged();
}

void TerminalView::setCustomBlockGlyphs(bool on)
{
    colorOptions_.customBlockGlyphs = on;
    fullRedraw();
}

void TerminalView::setAntiAliasCustomBlockGlyphs(bool on)
{
    antiAliasCustomBlockGlyphs_ = on;
    fullRedraw();
}

void TerminalView::setGlyphFallbackProvider(std::shared_ptr<const TerminalGlyphFallbackProvider> provider)
{
    glyphFallbackProvider_ = std::move(provider);
    fullRedraw();
}

void TerminalView::setSelectedTextBackgroundColor(const QColor& color)
{
    selectedTextBackgroundColor_ = color;
    fullRedraw();
}

void TerminalView::setSelectedTextForegroundColor(std::optional<QColor> color)
{
    selectedTextForegroundColor_ = std::move(color);
    fullRedraw();
}

void TerminalView::setLinkColor(std::optional<QColor> color)
{
    linkColor_ = std::move(color);
    fullRedraw();
}

void TerminalView::setLinkUnderlineColor(std::optional<QColor> color)
{
    linkUnderlineColor_ = std::move(color);
    fullRedraw();
}

void TerminalView::setBidiHostPolicy(BidiHostPolicy policy)
{
    bidiHostPolicy = policy;
    fullRedraw();
    // Refreshes the snapshot within this call, where the neighbouring setters stop at requesting a
    // redraw.
    refreshSnapshotNow();
}

QColor TerminalView::caretColor() const { return caretView_->caretColor; }

void TerminalView::setCaretColor(const QColor& color)
{
    // Records that the caret colour was chosen explicitly and is no longer the default one.
    cursorColorIsDefault_ = false;
    caretView_->caretColor = color;
    caretView_->bgColor = color;
    caretView_->update();
    requestFrame();
}

std::optional<QColor> TerminalView::caretTextColor() const { return caretView_->caretTextColor; }

void TerminalView::setCaretTextColor(std::optional<QColor> color)
{
    caretView_->caretTextColor = std::move(color);
    caretView_->update();
    requestFrame();
}

// Empty both when there is no progress bar and when the bar has no tint of its own.
std::optional<QColor> TerminalView::progressBarTint() const
{
    return progressBar_ ? progressBar_->tint() : std::nullopt;
}

void TerminalView::setProgressBarTint(std::optional<QColor> tint)
{
    // The tint is kept by the bar alone, so a tint set before the bar exists is dropped and not
    // remembered.
    if (!progressBar_)
        return;
    if (progressBar_->tint() != tint)
        progressBar_->setTint(std::move(tint));
}

// ---------------------------------------------------------------- focus

bool TerminalView::viewHasFocus() const
{
    const QWidget* top = window();
    const bool inWindow = top && top->windowHandle() && isVisible();
    return hasFocus_ && (!inWindow || isActiveWindow());
}

// Changes the view's flag and the caret only; telling the terminal is left to updateTerminalFocus.
void TerminalView::setViewHasFocus(bool focused)
{
    hasFocus_ = focused;
    // The caret gets the combined answer, not the raw argument, so it stays unfocused in an
    // inactive window.
    if (caretView_)
        caretView_->setFocused(viewHasFocus());
    requestFrame();
}

void TerminalView::updateTerminalFocus()
{
    if (uiShutdownState_ != UIShutdownState::active || !terminal_)
        return;
    const bool focused = viewHasFocus();
    terminal_->terminalLock.withLock([&] {
        // The terminal hears about changes only, so repeated calls with the same focus do not
        // report it twice. The comparison and the report share one lock hold.
        if (reportedFocus_ != focused) {
            reportedFocus_ = focused;
            terminal_->setFocused(focused);
        }
    });
    // The caret is refreshed even when nothing was reported, since its own state may have been set
    // elsewhere.
    if (caretView_) {
        caretView_->setFocused(focused);
        requestFrame();
    }
}

void TerminalView::installKeyWindowObservers() { keyWindowObserved_ = true; }
void TerminalView::removeKeyWindowObservers() { keyWindowObserved_ = false; }

} // namespace vorlith
