#pragma once

#include "app/platform/ImageCodec.h"

class QImage;

namespace corvane {

// The image codec on QImage and QImageReader, with the format plugins Qt has.
class QtImageCodec final : public ImageCodec {
public:
    [[nodiscard]] std::set<std::string, std::less<>> readableFormats() const override;
    [[nodiscard]] std::optional<EncodedImage> normalizedPng(std::string_view bytes, int maxSide) const override;

    // A QImage as PNG; none for a null image or a failed encoding.
    [[nodiscard]] static std::optional<EncodedImage> png(const QImage& image);
};

} // namespace corvane
