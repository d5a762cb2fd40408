#pragma once

#include "Vorlith/buffer/TerminalImage.h"

#include <cstdint>
#include <optional>

namespace vorlith {

// Pixels of a strip: premultiplied R G B A bytes, rows top to bottom, bytesPerLine apart.
struct TerminalViewImagePixels {
    const uint8_t* data = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    int64_t bytesPerLine = 0;
    // The bytes the strip holds; renderers read only width x height x 4 of them.
    int64_t byteCount = 0;
};

// One strip (one cell row high) of a picture the terminal view placed on a line. The view's
// drawing side subclasses it with its own image; the snapshot hands only these to renderers.
class TerminalViewImage : public TerminalImage {
public:
    TerminalViewImage(int64_t pixelWidth, int64_t pixelHeight, int64_t column)
        : pixelWidth_(pixelWidth), pixelHeight_(pixelHeight)
    {
        col = column;
    }

    [[nodiscard]] int64_t pixelWidth() const override { return pixelWidth_; }
    [[nodiscard]] int64_t pixelHeight() const override { return pixelHeight_; }
    // None when the strip has no pixels to show. Valid while the strip lives.
    [[nodiscard]] virtual std::optional<TerminalViewImagePixels> pixels() const { return std::nullopt; }

private:
    int64_t pixelWidth_;
    int64_t pixelHeight_;
};

} // namespace vorlith
