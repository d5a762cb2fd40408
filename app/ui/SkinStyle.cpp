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
        {QStringLiteral("line.3.horizontal"), QStringLiteral("\u2261")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("\u24D8")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("\u2714")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("\u26A0")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("\u2716")},
        {QStringLiteral("xmark"), QStringLiteral("\u2715")},
        {QStringLiteral("pin.fill"), QStringLiteral("\u25C9")},
        {QStringLiteral("pin.slash"), QStringLiteral("\u25CB")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left.rectangle"), QStringLiteral("\u21F2")},
        {QStringLiteral("link"), QStringLiteral("\u2197")},
        {QStringLiteral("folder"), QStringLiteral("\u25A4")},
        {QStringLiteral("bolt.fill"), QStringLiteral("\u03DF")},
        {QStringLiteral("record.circle"), QStringLiteral("\u25CE")},
        {QStringLiteral("arrow.up.arrow.down.square"), QStringLiteral("\u21C5")},
        {QStringLiteral("network"), QStringLiteral("\u2301")},
    };
    return glyphs.value(symbolName, QStringLiteral("\u25A1"));
}

} // namespace corvane::ui
