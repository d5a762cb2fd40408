/*
 * Turns clipboard contents into the PNG bytes and decoded picture of a gallery paste, or into the
 * reason why that is impossible, and finds the texts for failures and rejections. The overloads
 * without arguments fetch the system clipboard and pass it to those that take the data, where the
 * checks are made. Sizes are checked twice: the raw data before it is decoded, and the PNG form at
 * the end.
 */
#include "app/ui/gallery/TerminalGalleryPasteboard.h"

#include "app/ui/gallery/TerminalGalleryQtImage.h"
#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace corvane {

namespace {

constexpr const char* pngType = "image/png";
constexpr const char* tiffType = "image/tiff";

} // namespace

std::string_view key(TerminalGalleryPasteFailure failure)
{
    switch (failure) {
    case TerminalGalleryPasteFailure::notJoined: return "gallery.failure.not_joined";
    case TerminalGalleryPasteFailure::unsupportedFormat: return "gallery.failure.unsupported_format";
    case TerminalGalleryPasteFailure::pasteboardTooLarge: return "gallery.failure.pasteboard_too_large";
    case TerminalGalleryPasteFailure::imageTooLarge: return "gallery.failure.image_too_large";
    case TerminalGalleryPasteFailure::thumbnailLimit: return "gallery.failure.thumbnail_limit";
    case TerminalGalleryPasteFailure::protocolEncodeFailed: return "gallery.failure.encode_failed";
    }
    // Reached only by a value outside the cases above; the key is then empty.
    return {};
}

std::string localizedText(TerminalGalleryPasteFailure failure) { return L10n::string(key(failure)); }

namespace TerminalGalleryPasteboard {

bool hasImage(const QMimeData* data) { return data && (data->hasFormat(pngType) || data->hasFormat(tiffType)); }

std::variant<PastedImage, TerminalGalleryPasteFailure> readImage(const QMimeData* data)
{
    using Failure = TerminalGalleryPasteFailure;
    // This also turns away a null pointer, so the data can be dereferenced below.
    if (!hasImage(data))
        return Failure::unsupportedFormat;
    // PNG wins when both types are offered, since it needs no conversion.
    const bool png = data->hasFormat(pngType);
    const QByteArray bytes = data->data(png ? pngType : tiffType);
    if (bytes.isEmpty())
        return Failure::unsupportedFormat;
    // Checked before decoding, so oversized data costs no decoding work.
    if (static_cast<std::size_t>(bytes.size()) > maxPasteboardBytes)
        return Failure::pasteboardTooLarge;
    QImage image;
    if (!image.loadFromData(bytes, png ? "PNG" : "TIFF"))
        return Failure::unsupportedFormat;
    // PNG data is passed on byte for byte; decoding it only proves that it is a picture and
    // supplies the preview. TIFF data is replaced by a new PNG encoding.
    QByteArray encoded = bytes;
    if (!png) {
        encoded.clear();
        QBuffer buffer(&encoded);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return Failure::unsupportedFormat;
    }
    // The limit applies to what would be sent, not to what was offered: a TIFF within the 20 MiB
    // clipboard limit can still fail here once it is a PNG.
    if (static_cast<std::size_t>(encoded.size()) > TerminalGalleryProtocol::maxImageBytes)
        return Failure::imageTooLarge;
    return PastedImage{encoded.toStdString(), std::make_shared<const TerminalGalleryQtImage>(std::move(image))};
}

bool hasImage()
{
    return QGuiApplication::instance() && hasImage(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

std::variant<PastedImage, TerminalGalleryPasteFailure> readImage()
{
    // Without an application object there is no clipboard to ask, so the result is the same as for
    // a clipboard without a picture.
    if (!QGuiApplication::instance())
        return TerminalGalleryPasteFailure::unsupportedFormat;
    return readImage(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

} // namespace TerminalGalleryPasteboard

namespace TerminalGalleryRejectionText {

std::string text(std::string_view reason)
{
    const std::string trimmed(text::trimmed(text::repairedUtf8(reason)));
    if (trimmed.empty())
        return L10n::string("gallery.rejected.generic");
    const std::string codeKey = "gallery.reject." + trimmed;
    // A lookup that returns the key itself means there is no such text. The reason "busy" finds
    // gallery.reject.busy, while "disk is full" finds nothing and is quoted below.
    if (auto known = L10n::string(codeKey); known != codeKey)
        return known;
    return L10n::format("gallery.rejected.reason", {trimmed});
}

} // namespace TerminalGalleryRejectionText

} // namespace corvane
