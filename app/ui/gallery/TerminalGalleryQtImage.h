#pragma once

#include "app/features/gallery/TerminalGalleryState.h"

#include <QImage>

#include <string_view>

namespace corvane {

// A gallery picture decoded with Qt.
class TerminalGalleryQtImage final : public TerminalGalleryImage {
public:
    explicit TerminalGalleryQtImage(QImage image) : image_(std::move(image)) {}
    [[nodiscard]] const QImage& image() const { return image_; }

    // The decoder the gallery uses for received images: any format Qt reads; null otherwise.
    [[nodiscard]] static TerminalGalleryImageRef decode(std::string_view bytes);
    // The QImage of a gallery picture, or a null image.
    [[nodiscard]] static QImage imageOf(const TerminalGalleryImageRef& image);

private:
    QImage image_;
};

} // namespace corvane
