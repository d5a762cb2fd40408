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
        {QStringLiteral("sidebar.left"), QStringLiteral("\u25E7")},
        {QStringLiteral("sidebar.right"), QStringLiteral("\u25E8")},
        {QStringLiteral("rectangle.stack.badge.plus"), QStringLiteral("\u229E")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("\u2315")},
        {QStringLiteral("server.rack"), QStringLiteral("\u2261")},
        {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("\u21C4")},
        {QStringLiteral("doc.richtext"), QStringLiteral("\u2263")},
        {QStringLiteral("gearshape"), QStringLiteral("\u2699")},
        {QStringLiteral("sparkles"), QStringLiteral("\u2726")},
        {QStringLiteral("rectangle.on.rectangle.slash"), QStringLiteral("\u2750")},
        {QStringLiteral("square.split.2x1"), QStringLiteral("\u25EB")},
        {QStringLiteral("square.split.1x2"), QStringLiteral("\u229F")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("\u21BB")},
        {QStringLiteral("arrow.clockwise.circle.fill"), QStringLiteral("\u21BB")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("\u29C9")},
        {QStringLiteral("text.page"), QStringLiteral("\u2263")},
        {QStringLiteral("text.badge.checkmark"), QStringLiteral("\u2611")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("\u21B3")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("\u2727")},
        {QStringLiteral("scroll"), QStringLiteral("\u2398")},
        {QStringLiteral("exclamationmark.shield"), QStringLiteral("\u26C9")},
        {QStringLiteral("timer"), QStringLiteral("\u23F1")},
        {QStringLiteral("chevron.up"), QStringLiteral("\u25B4")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("\u21BA")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("\u2913")},
        {QStringLiteral("play.rectangle"), QStringLiteral("\u25B7")},
        {QStringLiteral("play.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("pin"), QStringLiteral("\u26B2")},
        {QStringLiteral("nosign"), QStringLiteral("\u29B8")},
    };
    return glyphs.value(symbolName, QStringLiteral("\u25A1"));
}

} // namespace corvane::ui
