/*
 * Decodes received bytes into a gallery picture, with Qt detecting the format from the content,
 * and gets the QImage back out of one.
 */
#include "app/ui/gallery/TerminalGalleryQtImage.h"

namespace corvane {

TerminalGalleryImageRef TerminalGalleryQtImage::decode(std::string_view bytes)
{
    QImage image;
    if (bytes.empty()
        || !image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        return nullptr;
    return std::make_shared<const TerminalGalleryQtImage>(std::move(image));
}

QImage TerminalGalleryQtImage::imageOf(const TerminalGalleryImageRef& image)
{
    // The cast gives null for an empty reference and for another kind of picture, so both end as a
    // null image.
    const auto* qt = dynamic_cast<const TerminalGalleryQtImage*>(image.get());
    return qt ? qt->image() : QImage();
}

} // namespace corvane
