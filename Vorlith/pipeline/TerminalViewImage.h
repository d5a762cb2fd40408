#pragma once

#include "Vorlith/buffer/TerminalImage.h"

#include <cstdint>

namespace vorlith {

// One strip (one cell row high) of a picture the terminal view placed on a line. The view's
// drawing side subclasses it with its own image; the snapshot hands only these to renderers.
class TerminalViewImage : public TerminalImage {
public:
    TerminalViewImage(int64_t pixelWidth, int64_t pixelHeight, int64_t col)
        : pixelWidth_(pixelWidth), pixelHeight_(pixelHeight), col_(col)
    {
    }

    [[nodiscard]] int64_t pixelWidth() const noexcept { return pixelWidth_; }
    [[nodiscard]] int64_t pixelHeight() const noexcept { return pixelHeight_; }
    [[nodiscard]] int64_t col() const noexcept { return col_; }
    void setCol(int64_t col) noexcept { col_ = col; }

private:
    int64_t pixelWidth_;
    int64_t pixelHeight_;
    int64_t col_;
};

} // namespace vorlith
