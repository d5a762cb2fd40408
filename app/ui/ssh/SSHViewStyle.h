#pragma once

#include "app/features/ssh/SSHRouteDiagnosticResults.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QString>
#include <QToolButton>

#include <optional>
#include <string_view>

// Fonts, colours and small building blocks the SSH host list and its sheets share.
namespace corvane::ui::sshview {

enum class TextStyle { headline, subheadline, caption, caption2 };

[[nodiscard]] QFont textFont(TextStyle style, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// A font of a fixed point size, as the badges and symbols use.
[[nodiscard]] QFont sizedFont(double pointSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// A label in a style and colour; `secondary` dims it to the palette's placeholder ink.
[[nodiscard]] QLabel* label(const QString& text, const QFont& font, std::optional<QColor> colour = std::nullopt,
                            QWidget* parent = nullptr);
[[nodiscard]] QColor secondaryColor();
// Gives a label its colour as `label` does.
void setLabelColour(QLabel* label, const QColor& colour);

// The platform colours the Parts name.
[[nodiscard]] QColor systemColor(std::string_view name);

// A symbol as a label; its name stays on the label as "symbolName".
[[nodiscard]] QLabel* symbol(const QString& name, const QFont& font, std::optional<QColor> colour = std::nullopt);
// A borderless button showing a symbol in a fixed frame, with its help text.
[[nodiscard]] QToolButton* symbolButton(const QString& name, const QString& help, QSize frame);

// Texts in the skin's ink, so they read on its control fill.
void applySkinInk(QWidget* widget, bool darkScheme);
// The sheet's window and ink in the skin's colour scheme, so its control-fill panels read.
void applySkinPalette(QWidget* sheet, bool darkScheme);

// The colour and symbol of a result status; none is the summary without any counted result.
[[nodiscard]] QColor statusColor(std::optional<SSHRouteDiagnosticResultStatus> status);
[[nodiscard]] QString statusSymbol(std::optional<SSHRouteDiagnosticResultStatus> status);

// Removes every item of the layout, nested layouts too; the widgets are deleted at once, or
// later when one of them may be sending the signal that got here.
void clearLayout(QLayout* layout, bool deferred = false);

// A style sheet rule that fills an object with a colour inside a rounded rectangle.
[[nodiscard]] QString filled(const QString& objectName, const QColor& fill, int radius);

[[nodiscard]] QString localized(std::string_view key);
[[nodiscard]] inline QString qs(const std::string& s) { return QString::fromStdString(s); }

} // namespace corvane::ui::sshview
