#pragma once

#include "app/model/skins/ViewColor.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QToolButton;

namespace corvane {
class TerminalVisualSkin;
}

namespace corvane::ui {

[[nodiscard]] inline QColor qColor(const ViewColor& c)
{
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.alpha));
}

// "rgba(r, g, b, a)" for style sheets.
[[nodiscard]] inline QString cssColor(const ViewColor& c)
{
    const QColor q = qColor(c);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(q.alphaF());
}

// The ink of texts on a skin's panels, by its colour scheme.
[[nodiscard]] inline QColor primaryTextColor(bool darkScheme)
{
    return darkScheme ? QColor(236, 238, 244) : QColor(28, 30, 36);
}

// The colours a skin's colour scheme gives the widgets on its panels: texts in the scheme's
// ink (secondary and disabled ones fainter), buttons on the panel fill, fields a shade apart
// from it, selections in the accent.
[[nodiscard]] QPalette skinPalette(const TerminalVisualSkin& skin);

// The button's menu opens without the arrow that marks it, and without a style sheet, which
// would fix the palette the button has now and keep it from following the colour scheme.
void hideMenuIndicator(QToolButton* button);

// A glass material is a veil over the desktop behind the window, never a solid paint: at full
// glass opacity it hides this share of the desktop, and the rest shows through tinted.
inline constexpr double glassVeilShare = 0.5;

// The alpha of the glass at the glass opacity setting: a veil over the desktop, or blended over
// the window's own background where the desktop cannot show.
[[nodiscard]] inline double glassAlpha(double glassOpacity, bool overDesktop)
{
    const double opacity = glassOpacity < 0 ? 0 : glassOpacity > 1 ? 1 : glassOpacity;
    return overDesktop ? opacity * glassVeilShare : opacity;
}

// Whether the desktop shows through `widget`'s window (a compositing manager draws it
// translucent), as that window records it.
[[nodiscard]] bool windowShowsDesktop(const QWidget* widget);
// Records it on `window` and repaints the window.
void setWindowShowsDesktop(QWidget* window, bool shows);

// The colour at `alpha` opacity.
[[nodiscard]] inline QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// The font at `factor` times its size, in `weight`.
[[nodiscard]] inline QFont scaledFont(QFont f, double factor, QFont::Weight weight = QFont::Normal)
{
    f.setPointSizeF(f.pointSizeF() * factor);
    f.setWeight(weight);
    return f;
}

// The application font at `scale` of its size: the caption styles of rows and headers.
[[nodiscard]] inline QFont captionFont(double scale, bool semibold)
{
    return scaledFont(QFont(), scale, semibold ? QFont::DemiBold : QFont::Normal);
}

// A stand-in glyph for a named system symbol; the name stays on the widget as its
// "symbolName" property.
[[nodiscard]] QString symbolGlyph(const QString& symbolName);

} // namespace corvane::ui
