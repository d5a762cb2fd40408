#pragma once

#include "Vorlith/pipeline/TerminalViewImage.h"
#include "Vorlith/terminal/TerminalOptions.h"

#include <QImage>

#include <cstdint>

namespace vorlith {

class Terminal;
struct TerminalViewCrossThreadState;

// One cell-row stripe of an inline image, stored with its buffer line, with the pixels the
// view draws.
class TerminalViewPicture final : public TerminalViewImage {
public:
    TerminalViewPicture(QImage image, int64_t pixelWidth, int64_t pixelHeight, int64_t col)
        : TerminalViewImage(pixelWidth, pixelHeight, col),
          image(image.format() == QImage::Format_RGBA8888_Premultiplied
                    ? std::move(image)
                    : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied))
    {}

    [[nodiscard]] std::optional<TerminalViewImagePixels> pixels() const override
    {
        if (image.isNull() || image.format() != QImage::Format_RGBA8888_Premultiplied)
            return std::nullopt;
        return TerminalViewImagePixels{image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                                       static_cast<int64_t>(image.sizeInBytes())};
    }

    QImage image;
};

// Largest inline image: the screen's width and this many rows; larger requests are scaled
// down before any stripe is made.
inline constexpr int64_t maximumInlineImageRows = 500;
// Encoded images with more pixels than this are not decoded.
inline constexpr int64_t maximumDecodedImagePixels = 64LL * 1024 * 1024;

// Scales an image to the requested size and attaches it as stripes at the cursor, moving the
// cursor a line per stripe. The caller holds the terminal lock. Dropped without a cell size.
void placeInlineImage(Terminal& terminal, const TerminalViewCrossThreadState& state, const QImage& image,
                      ImageSizeRequest width, ImageSizeRequest height, bool preserveAspectRatio);
// Raw RGBA pixels, rows top to bottom; wider than the screen: scaled to its width.
void placeRGBAImage(Terminal& terminal, const TerminalViewCrossThreadState& state, const std::vector<uint8_t>& bytes,
                    int64_t width, int64_t height);
// Decoded with Qt's image readers; undecodable or oversized data is ignored.
void placeEncodedImage(Terminal& terminal, const TerminalViewCrossThreadState& state, const std::vector<uint8_t>& data,
                       ImageSizeRequest width, ImageSizeRequest height, bool preserveAspectRatio);

} // namespace vorlith
