#include "Vorlith/view/CaretView.h"

#include "Vorlith/render/glyphs/BoxDrawing.h"
#include "Vorlith/render/glyphs/PowerlineRenderer.h"
#include "Vorlith/view/TerminalView.h"

#include <QEasingCurve>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <unicode/uchar.h>

#include <algorithm>

namespace vorlith {

CaretView::CaretView(TerminalView* terminal, CursorStyle style) : QWidget(terminal), terminal_(terminal), style_(style)
{
    defaultCaretColor = palette().color(QPalette::Highlight);
    caretColor = defaultCaretColor;
    bgColor = caretColor;
    renderCursorColor_ = defaultCaretColor;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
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
    updateAnimation();
}

bool CaretView::effectiveFocus() const
{
    if (tracksFocus_ && terminal_)
        return terminal_->viewHasFocus();
    return true;
}

bool CaretView::isBlinking() const
{
    return (animation_ && animation_->state() == QAbstractAnimation::Running)
           || (restartTimer_ && restartTimer_->isActive());
}

void CaretView::stopAnimations()
{
    if (animation_)
        animation_->stop();
    if (restartTimer_)
        restartTimer_->stop();
    opacity_ = 1;
    update();
}

void CaretView::setBlinkAnimation(bool active)
{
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
    restartTimer_->start(blinkMilliseconds);
}

void CaretView::applyRenderData(const CaretViewRenderData& data)
{
    glyphColumnWidth_ = data.width >= 2 ? data.width : 1;
    renderCursorColor_ = data.cursorColor;
    renderTextColor_ = data.textColor;
    renderCustomBlockGlyphs_ = data.customBlockGlyphs;
    renderNormalFont_ = data.normalFont;
    const bool hidden = !data.textBlinkVisible && data.cellAttribute.style.contains(CharacterStyle::blink);
    text_ = hidden ? QStringLiteral(" ")
                   : QString::fromUtf8(data.character.data(), static_cast<qsizetype>(data.character.size()));
    powerlineCodePoint_.reset();
    if (!hidden && data.code >= 0 && PowerlineRenderer::shape(static_cast<uint32_t>(data.code)))
        powerlineCodePoint_ = static_cast<uint32_t>(data.code);
    // A lone text-default emoji above Latin-1 asks for the text presentation.
    const QList<uint> scalars = text_.toUcs4();
    if (scalars.size() == 1 && scalars[0] > 0xFF && u_hasBinaryProperty(static_cast<UChar32>(scalars[0]), UCHAR_EMOJI)
        && !u_hasBinaryProperty(static_cast<UChar32>(scalars[0]), UCHAR_EMOJI_PRESENTATION))
        text_ += QChar(0xFE0E);
    update();
}

void CaretView::paintEvent(QPaintEvent*)
{
    if (!terminal_)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    const QRectF bounds = rect();
    if (!effectiveFocus()) {
        QPen pen(renderCursorColor_);
        pen.setWidthF(3);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5));
        return;
    }
    switch (style_) {
    case CursorStyle::blinkUnderline:
    case CursorStyle::steadyUnderline:
        painter.fillRect(QRectF(0, bounds.height() - 2, bounds.width(), 2), renderCursorColor_);
        return;
    case CursorStyle::blinkBar:
    case CursorStyle::steadyBar: painter.fillRect(QRectF(0, 0, 2, bounds.height()), renderCursorColor_); return;
    case CursorStyle::blinkBlock:
    case CursorStyle::steadyBlock: break;
    }
    painter.fillRect(bounds, renderCursorColor_);
    const QFont font = renderNormalFont_ ? *renderNormalFont_ : terminal_->font();
    if (paintPowerline(painter, font))
        return;
    if (text_.trimmed().isEmpty())
        return;
    painter.setFont(font);
    painter.setPen(renderTextColor_);
    const QFontMetricsF metrics(font);
    const double baseline = (bounds.height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    painter.drawText(QPointF(0, baseline), text_);
}

void CaretView::setPowerlineRenderMode(BufferLine::RenderLineMode mode)
{
    if (std::exchange(powerlineRenderMode_, mode) != mode)
        update();
}

bool CaretView::paintPowerline(QPainter& painter, const QFont& font)
{
    if (!powerlineCodePoint_ || !renderCustomBlockGlyphs_)
        return false;
    using Mode = BufferLine::RenderLineMode;
    const double k = terminal_->backingScale();
    const int lineWidth = BoxDrawing::baseThickness(QFontMetricsF(font).lineWidth(), k);
    const double sx = powerlineRenderMode_ == Mode::single ? 1 : 2;
    const double sy = powerlineRenderMode_ == Mode::doubledTop || powerlineRenderMode_ == Mode::doubledDown ? 2 : 1;
    const QRectF bounds = rect();
    painter.save();
    painter.setClipRect(bounds, Qt::IntersectClip);
    // Double height: the shape spans two rows; the lower row shows its lower half.
    painter.translate(bounds.left(), bounds.top() - (powerlineRenderMode_ == Mode::doubledDown ? bounds.height() : 0));
    painter.scale(sx, sy);
    const bool painted = PowerlineRenderer::paint(painter, *powerlineCodePoint_,
                                                  QRectF(0, 0, bounds.width() / sx, bounds.height()), k * sx, k * sy,
                                                  std::max(1.0, lineWidth * sy) / k, renderTextColor_);
    painter.restore();
    return painted;
}

} // namespace vorlith
