#pragma once

#include "Vorlith/buffer/TerminalImage.h"

#include <cstdint>

namespace vorlith {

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

private:
    int64_t pixelWidth_;
    int64_t pixelHeight_;
};

} // namespace vorlith
