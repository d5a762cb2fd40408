#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QToolButton>

namespace corvane::ui::taskpanel {

// The panel's text sizes, relative to the application font.
enum class TextStyle { title2, title3, headline, callout, caption, caption2 };

[[nodiscard]] QFont font(TextStyle style, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// A label in a style; secondary and tertiary texts are drawn dimmer.
[[nodiscard]] QLabel* label(const QString& text, TextStyle style, QWidget* parent, QFont::Weight weight = QFont::Normal,
                            bool monospaced = false, double opacity = 1.0);
// The panel's text colours for an ink: labels, buttons and fields, secondary and tertiary labels.
[[nodiscard]] QString styleSheet(const QColor& ink);
// A borderless button that shows only a symbol in a fixed frame, with its help text.
[[nodiscard]] QToolButton* symbolButton(const QString& symbolName, const QString& help, QSize frame, QWidget* parent);

} // namespace corvane::ui::taskpanel
