/*
 * Blinks and paints the cursor widget above the terminal. applyRenderData stores what a frame says
 * about the cell and typesets its character when that has changed; paintEvent later hands the
 * stored state to drawCaret and blends the result with the current opacity. Style and focus
 * changes go through updateAnimation, which chooses between a running fade and a solid caret.
 */
#include "Vorlith/view/CaretView.h"

#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/glyphs/CaretLine.h"
#include "Vorlith/render/glyphs/PowerlineRenderer.h"
#include "Vorlith/view/TerminalView.h"

#include <QEasingCurve>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace vorlith {

CaretView::CaretView(TerminalView* terminal, CursorStyle style)
    : QWidget(terminal), terminal_(terminal), style_(style), fontSource_(FontLookup::shared()),
      shaper_(FontLookup::shared())
{
    defaultCaretColor = palette().color(QPalette::Highlight);
    caretColor = defaultCaretColor;
    bgColor = caretColor;
    renderCursorColor_ = defaultCaretColor;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Keyboard focus has to stay with the terminal view, whose focus decides how the caret looks.
    setFocusPolicy(Qt::NoFocus);
    update();
}

CaretView::~CaretView() = default;

bool CaretView::isBlinkingStyle(CursorStyle style) noexcept
{
    return style == CursorStyle::blinkBlock || style == CursorStyle::blinkUnderline || style == CursorStyle::blinkBar;
}

bool CaretView::isBlockStyle(CursorStyle style) noexcept
{
    return style == CursorStyle::blinkBlock || style == CursorStyle::steadyBlock;
}

void CaretView::setStyle(CursorStyle style)
{
    style_ = style;
    updateAnimation();
}

void CaretView::setTracksFocus(bool tracks)
{
    tracksFocus_ = tracks;
    updateAnimation();
}

void CaretView::setFocused(bool focused)
{
    focused_ = focused;
    // While focus is tracked, the blink depends on what viewHasFocus returns at this moment and
    // not on the flag just stored.
    updateAnimation();
}

bool CaretView::effectiveFocus() const
{
    // The QPointer turns null once the view is destroyed, and the caret then counts as focused.
    if (tracksFocus_ && terminal_)
        return terminal_->viewHasFocus();
    return true;
}

bool CaretView::isBlinking() const
{
    // The solid wait before a restart also counts as blinking, although nothing fades yet.
    return (animation_ && animation_->state() == QAbstractAnimation::Running)
           || (restartTimer_ && restartTimer_->isActive());
}

void CaretView::stopAnimations()
{
    if (animation_)
        animation_->stop();
    if (restartTimer_)
        restartTimer_->stop();
    // A stopped fade leaves the opacity wherever it had got to, which could be an invisible caret.
    opacity_ = 1;
    update();
}

void CaretView::setBlinkAnimation(bool active)
{
    // Stopping first also cancels a pending restart, so an old timeout cannot interrupt the new
    // fade.
    stopAnimations();
    if (!active)
        return;
    if (!animation_) {
        // 1 to 0 in one interval and back, for ever, easing in.
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(2 * blinkMilliseconds);
        animation_->setLoopCount(-1);
        animation_->setStartValue(1.0);
        animation_->setKeyValueAt(0.5, 0.0);
        animation_->setEndValue(1.0);
        animation_->setEasingCurve(QEasingCurve::InQuad);
        QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            opacity_ = value.toDouble();
            update();
        });
    }
    animation_->start();
}

void CaretView::updateAnimation()
{
    if (isBlinkingStyle(style_))
        setBlinkAnimation(effectiveFocus());
    else
        stopAnimations();
    update();
}

void CaretView::restartBlink()
{
    // An unfocused caret stays solid. The check is needed here because the timer starts the fade
    // without asking about focus again; a focus change reported during the wait reaches
    // stopAnimations, which cancels the timer.
    if (tracksFocus_ && terminal_ && !terminal_->viewHasFocus())
        return;
    if (!isBlinkingStyle(style_))
        return;
    stopAnimations();
    if (!restartTimer_) {
        restartTimer_ = new QTimer(this);
        restartTimer_->setSingleShot(true);
        QObject::connect(restartTimer_, &QTimer::timeout, this, [this] { setBlinkAnimation(true); });
    }
    // Each call begins the wait anew: with input every 200 ms the caret never fades, and the blink
    // resumes 700 ms after the last call.
    restartTimer_->start(blinkMilliseconds);
}

std::array<FontPtr, 4> CaretView::terminalFonts()
{
    if (!terminal_)
        return {};
    const TerminalView::FontSet& set = terminal_->fontSet();
    // applyRenderData takes the first face as the normal one, so this order matters.
    return fontSource_.engineFonts({set.normal, set.bold, set.italic, set.boldItalic});
}

void CaretView::applyRenderData(const CaretViewRenderData& data)
{
    // Zero and negative widths count as one column.
    glyphColumnWidth_ = data.width >= 2 ? data.width : 1;
    renderCursorColor_ = data.cursorColor;
    renderTextColor_ = data.textColor;
    renderCustomBlockGlyphs_ = data.customBlockGlyphs;
    const bool hidden = !data.textBlinkVisible && data.cellAttribute.style.contains(CharacterStyle::blink);
    // In the hidden phase of blinking text the caret covers a space, so the character disappears
    // with the rest of the text. The view points into data's own string, which is why the key
    // below stores a copy.
    const std::string_view character = hidden || data.character.empty() ? std::string_view(" ") : data.character;
    powerlineCodePoint_.reset();
    // The sign is tested before the cast, since a negative code would become a huge code point.
    if (!hidden && data.code >= 0 && PowerlineRenderer::shape(static_cast<uint32_t>(data.code)))
        powerlineCodePoint_ = static_cast<uint32_t>(data.code);
    const std::array<FontPtr, 4> fonts = terminalFonts();
    const auto* fallback = terminal_ ? terminal_->glyphFallbackProvider().get() : nullptr;
    TypesetKey key{std::string(character),
                   data.cellAttribute,
                   data.normalFont,
                   fonts,
                   fallback,
                   fallback ? fallback->fallbackIdentity() : 0};
    // Colours, width and separator are not part of the key and were updated above, so a match
    // skips only the typesetting and still repaints.
    if (typesetKey_ == key) {
        update();
        return;
    }
    typesetKey_ = std::move(key);
    if (!data.normalFont)
        renderNormalFont_ = nullptr;
    else if (terminal_ && *data.normalFont == terminal_->fontSet().normal)
        renderNormalFont_ = fonts[0];
    else
        renderNormalFont_ = engineFontFor(FontLookup::shared(), *data.normalFont);
    CaretTextAttributes attributes = caretTextAttributes(data.cellAttribute, character, fonts, fallback);
    // Text attributes without a face of their own fall back to the normal face, which is null when
    // the frame named no font.
    if (!attributes.font)
        attributes.font = renderNormalFont_;
    text_ = caretText(character, attributes.glyphPolicy.has_value());
    ctline_ = typesetCaretLine(text_, attributes, shaper_);
    update();
}

void CaretView::paintEvent(QPaintEvent*)
{
    if (!terminal_)
        return;
    // The caret is drawn into a layer of its own, which starts clear, and the layer over the
    // terminal: drawn straight into the widget, the clear would punch the cell out of the
    // window and show black around a bar or an underline.
    const qreal scale = devicePixelRatioF();
    // Sized in device pixels: a 10 by 20 caret at scale 2 gets a 20 by 40 layer, while the pixel
    // ratio set next keeps drawing coordinates logical.
    QImage layer((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    CaretViewState caret;
    caret.ctline = ctline_;
    caret.glyphColumnWidth = static_cast<int>(glyphColumnWidth_);
    caret.powerlineRenderMode = powerlineRenderMode_;
    caret.powerlineCodePoint = powerlineCodePoint_;
    caret.renderCursorColor = renderCursorColor_;
    caret.renderTextColor = renderTextColor_;
    caret.renderCustomBlockGlyphs = renderCustomBlockGlyphs_;
    caret.renderNormalFont = renderNormalFont_;
    caret.style = style_;
    caret.bounds = rect();
    CaretTerminalState view;
    view.fonts = terminalFonts();
    view.cellSize = terminal_->cellDimension();
    view.backingScale = terminal_->backingScale();
    {
        // The inner scope ends this painter before the layer is read below.
        QPainter painter(&layer);
        drawCaret(painter, caret, &view, effectiveFocus());
    }
    QPainter painter(this);
    // Fading the finished layer as a whole keeps the character and the block beneath it in step;
    // fading each separately would let the block show through the character.
    painter.setOpacity(opacity_);
    painter.drawImage(QPointF(0, 0), layer);
}

void CaretView::setPowerlineRenderMode(BufferLine::RenderLineMode mode)
{
    // exchange returns the previous mode, so only a real change repaints.
    if (std::exchange(powerlineRenderMode_, mode) != mode)
        update();
}

} // namespace vorlith
