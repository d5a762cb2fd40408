/*
 * Gives the task panel one source for font sizes, text tones and symbol buttons. label() picks a
 * font through font() and tags faint text with a "tone" property, and styleSheet() turns those
 * tags into shades of one ink colour. The tones therefore show only where that sheet is applied to
 * the label or an ancestor.
 */
#include "app/ui/tasks/TaskPanelStyle.h"

#include "app/ui/SkinStyle.h"

#include <QApplication>
#include <QFontDatabase>

namespace corvane::ui::taskpanel {

QFont font(TextStyle style, QFont::Weight weight, bool monospaced)
{
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    // A font sized in pixels reports a point size of -1, so 10 serves as the base instead.
    const double base = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0;
    double size = base;
    switch (style) {
    case TextStyle::title2: size = base + 7; break;
    case TextStyle::title3: size = base + 4; break;
    case TextStyle::headline:
        size = base + 1;
        // A headline asked for in Normal weight comes out DemiBold, so callers cannot get a Normal
        // headline.
        if (weight == QFont::Normal)
            weight = QFont::DemiBold;
        break;
    case TextStyle::callout: size = base; break;
    case TextStyle::caption: size = base - 1; break;
    case TextStyle::caption2: size = base - 2; break;
    }
    // Keeps small fonts readable: with a base of 7, caption2 would be 5 and is raised to 6.
    f.setPointSizeF(std::max(size, 6.0));
    f.setWeight(weight);
    return f;
}

QLabel* label(const QString& text, TextStyle style, QWidget* parent, QFont::Weight weight, bool monospaced,
              double opacity)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font(style, weight, monospaced));
    // The panel's style sheet draws the tones in its skin's ink.
    if (opacity < 0.5)
        l->setProperty("tone", QStringLiteral("tertiary"));
    else if (opacity < 1.0)
        l->setProperty("tone", QStringLiteral("secondary"));
    return l;
}

// The attribute selectors are more specific than the plain QLabel rule, so a tagged label takes
// its fainter tone while the rest get the full ink.
QString styleSheet(const QColor& ink)
{
    const auto tone = [&](double alpha) {
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(ink.red()).arg(ink.green()).arg(ink.blue()).arg(alpha);
    };
    return QStringLiteral("QLabel, QToolButton, QLineEdit { color: %1; } QLabel[tone=\"secondary\"] { color: %2; } "
                          "QLabel[tone=\"tertiary\"] { color: %3; }")
        .arg(tone(1.0), tone(0.62), tone(0.42));
}

// The text is only a glyph, so help serves as both tooltip and accessible name, and the symbol's
// name stays readable as a property.
QToolButton* symbolButton(const QString& symbolName, const QString& help, QSize frame, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(symbolGlyph(symbolName));
    b->setProperty("symbolName", symbolName);
    b->setToolTip(help);
    b->setAccessibleName(help);
    b->setAutoRaise(true);
    b->setFixedSize(frame);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace corvane::ui::taskpanel
