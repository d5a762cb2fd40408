/*
 * Puts preview text and images on the system clipboard through Qt; each method looks the clipboard
 * up afresh and does nothing when there is no application object.
 */
#include "app/ui/preview/TerminalPreviewQtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace corvane::ui {

namespace {

QClipboard* systemClipboard() { return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr; }

} // namespace

void TerminalPreviewQtPasteboard::clear()
{
    if (auto* clipboard = systemClipboard())
        clipboard->clear();
}

void TerminalPreviewQtPasteboard::writeText(const std::string& text)
{
    if (auto* clipboard = systemClipboard())
        clipboard->setText(QString::fromStdString(text));
}

void TerminalPreviewQtPasteboard::writeImage(const std::string& png)
{
    auto* clipboard = systemClipboard();
    if (!clipboard)
        return;
    const QImage image = QImage::fromData(QByteArray::fromStdString(png));
    // Bytes that do not decode give a null image, and the clipboard then keeps what it held.
    if (!image.isNull())
        clipboard->setImage(image);
}

} // namespace corvane::ui
