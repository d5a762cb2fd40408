/*
 * Supplies the fonts, colours, symbols and small widgets the SSH views are built from, plus the
 * clearing of layouts. Colours reach a widget in two ways: the secondary ink goes through the
 * palette role PlaceholderText, which applySkinInk() sets for a sheet, and other colours go
 * through a style sheet on the label. The functions keep no state between calls. Widgets come back
 * without a parent unless one is passed, so the caller's layout has to take them.
 */
#include "app/ui/ssh/SSHViewStyle.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

namespace corvane::ui::sshview {

// Scales the application's font size: at 10 points a caption becomes 8.8. A font set in pixels
// reports no positive point size, and 10 is used in its place. A fixed-pitch font is sized from
// the same base, so it matches the text around it.
QFont textFont(TextStyle style, QFont::Weight weight, bool monospaced)
{
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    const double base = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0;
    double scale = 1.0;
    switch (style) {
    // A headline asked for in Normal comes out DemiBold; other weights are kept.
    case TextStyle::headline:
        scale = 1.08;
        if (weight == QFont::Normal)
            weight = QFont::DemiBold;
        break;
    case TextStyle::subheadline: scale = 0.95; break;
    case TextStyle::caption: scale = 0.88; break;
    case TextStyle::caption2: scale = 0.8; break;
    }
    f.setPointSizeF(base * scale);
    f.setWeight(weight);
    return f;
}

// Unlike textFont(), the size does not follow the application's font: 10 gives 8.5 points whatever
// the user has set.
QFont sizedFont(double pointSize, QFont::Weight weight, bool monospaced)
{
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    // Point sizes of the Parts are of a denser screen: a little less of them reads the same here.
    f.setPointSizeF(pointSize * 0.85);
    f.setWeight(weight);
    return f;
}

QColor secondaryColor() { return QApplication::palette().color(QPalette::PlaceholderText); }

QLabel* label(const QString& value, const QFont& f, std::optional<QColor> colour, QWidget* parent)
{
    auto* l = new QLabel(value, parent);
    l->setFont(f);
    if (colour)
        setLabelColour(l, *colour);
    return l;
}

// The comparison is exact, so the secondary colour with a changed alpha takes the style sheet path
// and stays as it was at the time of the call.
void setLabelColour(QLabel* l, const QColor& colour)
{
    // The secondary ink follows the palette of the window the label ends up in.
    if (colour == secondaryColor()) {
        l->setForegroundRole(QPalette::PlaceholderText);
        return;
    }
    // A style sheet, so that no style sheet of a frame around it takes the colour away.
    l->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); }")
                         .arg(colour.red())
                         .arg(colour.green())
                         .arg(colour.blue())
                         .arg(colour.alphaF()));
}

// A name not listed here gives the secondary colour, so a misspelt one shows as muted text and
// raises no error.
QColor systemColor(std::string_view name)
{
    if (name == "blue")
        return {0, 122, 255};
    if (name == "orange")
        return {255, 149, 0};
    if (name == "teal")
        return {48, 176, 199};
    if (name == "purple")
        return {175, 82, 222};
    if (name == "green")
        return {52, 199, 89};
    if (name == "red")
        return {255, 59, 48};
    if (name == "yellow")
        return {255, 204, 0};
    return secondaryColor();
}

QLabel* symbol(const QString& name, const QFont& f, std::optional<QColor> colour)
{
    auto* l = label(symbolGlyph(name), f, colour);
    l->setProperty("symbolName", name);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QToolButton* symbolButton(const QString& name, const QString& help, QSize frame)
{
    auto* b = new QToolButton;
    b->setText(symbolGlyph(name));
    b->setProperty("symbolName", name);
    b->setToolTip(help);
    b->setAutoRaise(true);
    b->setFixedSize(frame);
    return b;
}

// The secondary ink is the text colour at an alpha of 0.6. It is stored under PlaceholderText
// because setLabelColour() points its labels at that role.
void applySkinInk(QWidget* widget, bool darkScheme)
{
    QPalette p = widget->palette();
    const QColor ink = primaryTextColor(darkScheme);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, ink);
    p.setColor(QPalette::PlaceholderText, withAlpha(ink, 0.6));
    widget->setPalette(p);
}

// The ink is applied first and the palette read afterwards; a copy taken earlier would put the old
// text colours back at the final setPalette().
void applySkinPalette(QWidget* sheet, bool darkScheme)
{
    applySkinInk(sheet, darkScheme);
    QPalette p = sheet->palette();
    const QColor window = darkScheme ? QColor(34, 36, 42) : QColor(248, 248, 250);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Base, darkScheme ? QColor(26, 28, 33) : QColor(255, 255, 255));
    p.setColor(QPalette::Button, darkScheme ? QColor(52, 55, 63) : QColor(236, 236, 240));
    sheet->setPalette(p);
    sheet->setAutoFillBackground(true);
}

// No status and an unknown one share the secondary colour; statusSymbol() is what tells them
// apart.
QColor statusColor(std::optional<SSHRouteDiagnosticResultStatus> status)
{
    if (!status)
        return secondaryColor();
    switch (*status) {
    case SSHRouteDiagnosticResultStatus::passed: return systemColor("green");
    case SSHRouteDiagnosticResultStatus::failed: return systemColor("red");
    case SSHRouteDiagnosticResultStatus::needsAttention: return systemColor("orange");
    case SSHRouteDiagnosticResultStatus::unknown: break;
    }
    return secondaryColor();
}

// A checklist stands for no status yet, a question mark for a status that is unknown.
QString statusSymbol(std::optional<SSHRouteDiagnosticResultStatus> status)
{
    if (!status)
        return QStringLiteral("checklist");
    switch (*status) {
    case SSHRouteDiagnosticResultStatus::passed: return QStringLiteral("checkmark.seal");
    case SSHRouteDiagnosticResultStatus::failed: return QStringLiteral("xmark.octagon");
    case SSHRouteDiagnosticResultStatus::needsAttention: return QStringLiteral("exclamationmark.triangle");
    case SSHRouteDiagnosticResultStatus::unknown: break;
    }
    return QStringLiteral("questionmark.circle");
}

// takeAt() hands the item to the caller, and deleting an item does not delete its widget, so both
// are dealt with here. Deferred widgets are hidden at once, since they live on until the event
// loop runs. A nested layout is itself the item: it is emptied first and then deleted like a
// spacer.
void clearLayout(QLayout* layout, bool deferred)
{
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) {
            if (deferred) {
                widget->hide();
                widget->deleteLater();
            } else {
                delete widget;
            }
        } else if (auto* inner = item->layout()) {
            clearLayout(inner, deferred);
        }
        delete item;
    }
}

// The name becomes an id selector, so the widget must carry it as its object name. For stepRow,
// opaque white and radius 7 the result is "#stepRow { background-color: rgba(255, 255, 255, 1);
// border-radius: 7px; }".
QString filled(const QString& objectName, const QColor& fill, int radius)
{
    return QStringLiteral("#%1 { background-color: rgba(%2, %3, %4, %5); border-radius: %6px; }")
        .arg(objectName)
        .arg(fill.red())
        .arg(fill.green())
        .arg(fill.blue())
        .arg(fill.alphaF())
        .arg(radius);
}

QString localized(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

} // namespace corvane::ui::sshview
