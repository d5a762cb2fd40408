#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlith {

// An RGBA bitmap (4 bytes a pixel, rows top to bottom) that a host inserts into the buffer rows
// at the cursor (Terminal::insertRasterImage) and draws itself from the listing of visible strips.
class TerminalRasterImage final {
public:
    static constexpr int64_t maximumSide = 16384;
    static constexpr int64_t maximumPixels = 16777216;

    // None unless 1 <= width, height <= 16384, width * height <= 16777216 and rgba holds exactly
    // width * height * 4 bytes.
    [[nodiscard]] static std::shared_ptr<TerminalRasterImage> make(uint32_t id, int64_t width, int64_t height,
                                                                   std::vector<uint8_t> rgba);

    [[nodiscard]] uint32_t id() const noexcept { return id_; }
    [[nodiscard]] int64_t width() const noexcept { return width_; }
    [[nodiscard]] int64_t height() const noexcept { return height_; }
    [[nodiscard]] const std::vector<uint8_t>& rgba() const noexcept { return rgba_; }
    // Frees the pixels; the strips stay in their lines but are no longer listed. Under the
    // terminal's lock.
    void releasePixels() noexcept;

private:
    TerminalRasterImage(uint32_t id, int64_t width, int64_t height, std::vector<uint8_t> rgba)
        : id_(id), width_(width), height_(height), rgba_(std::move(rgba))
    {}

    uint32_t id_;
    int64_t width_;
    int64_t height_;
    std::vector<uint8_t> rgba_;
};

// One visible strip: source rows [sourceY, sourceY + sourceHeight) of the full image width,
// drawn width x height pixels with its top left corner at cell (column, row); row counts from
// the top of the displayed area.
struct TerminalRasterPlacement {
    std::shared_ptr<TerminalRasterImage> image;
    int64_t column = 0;
    int64_t row = 0;
    double width = 0;
    double height = 0;
    double sourceY = 0;
    double sourceHeight = 0;
};

} // namespace vorlith
