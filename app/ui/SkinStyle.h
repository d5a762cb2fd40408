#pragma once

#include "app/model/skins/ViewColor.h"

#include <QColor>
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

// A stand-in glyph for a named system symbol; the name stays on the widget as its
// "symbolName" property.
[[nodiscard]] QString symbolGlyph(const QString& symbolName);

} // namespace corvane::ui
