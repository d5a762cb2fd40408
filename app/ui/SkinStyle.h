#pragma once

#include "app/model/skins/ViewColor.h"

#include <QColor>
#include <QFont>
#include <QString>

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

// The application font at `scale` of its size: the caption styles of rows and headers.
[[nodiscard]] inline QFont captionFont(double scale, bool semibold)
{
    QFont font;
    font.setPointSizeF(font.pointSizeF() * scale);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

// A stand-in glyph for a named system symbol; the name stays on the widget as its
// "symbolName" property.
[[nodiscard]] QString symbolGlyph(const QString& symbolName);

} // namespace corvane::ui
