#include "app/ui/SkinStyle.h"

#include <QHash>

namespace corvane::ui {

QString symbolGlyph(const QString& symbolName)
{
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("person.crop.rectangle.stack"), QStringLiteral("\u2630")},
        {QStringLiteral("plus"), QStringLiteral("+")},
        {QStringLiteral("star.fill"), QStringLiteral("\u2605")},
        {QStringLiteral("star"), QStringLiteral("\u2606")},
        {QStringLiteral("terminal"), QStringLiteral(">_")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("\u22EF")},
        {QStringLiteral("plus.rectangle.on.rectangle"), QStringLiteral("\u229E")},
        {QStringLiteral("pencil"), QStringLiteral("\u270E")},
        {QStringLiteral("trash"), QStringLiteral("\u2715")},
        {QStringLiteral("chevron.down"), QStringLiteral("\u25BE")},
        {QStringLiteral("chevron.right"), QStringLiteral("\u25B8")},
        {QStringLiteral("eye.slash"), QStringLiteral("\u2298")},
    };
    return glyphs.value(symbolName, QStringLiteral("\u25A1"));
}

} // namespace corvane::ui
