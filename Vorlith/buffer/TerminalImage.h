#pragma once

#include <cstdint>

namespace vorlith {

// An image anchored in a row (Kitty graphics, sixel, inline images). Lines only store and
// drop these; the protocol implementations subclass it.
class TerminalImage {
public:
    virtual ~TerminalImage() = default;

    [[nodiscard]] virtual int64_t pixelWidth() const { return 0; }
    [[nodiscard]] virtual int64_t pixelHeight() const { return 0; }

    // The cell column where the image starts.
    int64_t col = 0;
};

} // namespace vorlith
