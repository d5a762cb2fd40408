/*
 * Turns symbol names into characters that a plain text label can show. A name is looked up in a
 * fixed table first and, if it is not there, goes on to symbolGlyph.
 */
#include "app/ui/ai/AICommandGlyphs.h"

#include "app/ui/SkinStyle.h"

#include <QHash>

namespace corvane::ui {

QString aiGlyph(const QString& symbolName)
{
    // Built once, on the first call. The outlined and the filled triangle share one character, so
    // those two names look the same on screen.
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("sparkles"), QStringLiteral("\u2728")},
        {QStringLiteral("xmark"), QStringLiteral("\u2715")},
        {QStringLiteral("info.circle"), QStringLiteral("\u24D8")},
        {QStringLiteral("checkmark.shield"), QStringLiteral("\u2713")},
        {QStringLiteral("circle.dotted"), QStringLiteral("\u25CC")},
        {QStringLiteral("largecircle.fill.circle"), QStringLiteral("\u25C9")},
        {QStringLiteral("circle"), QStringLiteral("\u25CB")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("\u26A0")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("\u26A0")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("\u2714")},
    };
    if (const auto found = glyphs.find(symbolName); found != glyphs.end())
        return *found;
    return symbolGlyph(symbolName);
}

} // namespace corvane::ui
