/*
 * Fills a plain text edit with the given text, makes it read-only yet selectable, and fixes its
 * size, font and colours, all within the constructor.
 */
#include "app/ui/host/SafetyPreviewTextView.h"

#include <QApplication>
#include <QFontDatabase>

namespace corvane::ui {

SafetyPreviewTextView::SafetyPreviewTextView(const QString& text, QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName("safetyPreview");
    setPlainText(text);
    setReadOnly(true);
    // These follow setReadOnly because that call sets interaction flags of its own; set earlier,
    // the keyboard selection would be lost.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFixedSize(previewWidth, previewHeight);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(previewPointSize);
    font.setWeight(QFont::Normal);
    setFont(font);

    // The system's text colours, not those of the window the alert belongs to (a terminal skin).
    const QPalette system = QApplication::palette();
    QPalette colours = palette();
    // The three groups are set separately, so the colours stay the same when the window loses
    // focus or the view is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto role : {QPalette::Base, QPalette::Text, QPalette::Highlight, QPalette::HighlightedText})
            colours.setColor(group, role, system.color(group, role));
    setPalette(colours);
    moveCursor(QTextCursor::Start);
}

} // namespace corvane::ui
