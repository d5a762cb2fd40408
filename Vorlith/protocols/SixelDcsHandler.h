#pragma once

#include "Vorlith/parser/DcsHandler.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace vorlith {

class Terminal;

// Sixel images (DCS q ... ST). The data is kept whole and decoded at the end in two passes: one
// that measures the image and checks every bound, one that draws into a buffer allocated once.
// A finished image goes to the terminal's delegate as RGBA rows; a rejected sequence gives
// nothing, silently.
class SixelDcsHandler : public DcsHandler {
public:
    struct Limits {
        int64_t maximumInputBytes = 0;
        int64_t maximumPixels = 0; // width x height
        int64_t maximumPixelWrites = 0;
    };
    static constexpr Limits dispatchLimits{67108864, 16777216, 67108864};

    SixelDcsHandler(Terminal& terminal, Limits limits) : limits(limits), terminal(&terminal) {}

    void hook(std::span<const uint8_t> intermediates, CsiParameters parameters, uint8_t finalByte) override;
    void put(std::span<const uint8_t> bytes) override;
    void unhook() override;

    [[nodiscard]] bool isInvalid() const noexcept { return invalid; }

private:
    void reject();
    // Both non-negative and width x height within maximumPixels, without overflow.
    [[nodiscard]] bool fits(int64_t width, int64_t height) const noexcept;
    // A decimal number at pos; none (pos unchanged) when no digit is there.
    [[nodiscard]] bool readNumber(size_t& pos, int64_t& value);
    // Values separated by single ";", at most 32.
    [[nodiscard]] std::vector<int64_t> readParameters(size_t& pos);
    void measure();
    void draw();
    void defineColor(const std::vector<int64_t>& values);
    [[nodiscard]] uint32_t colorOf(int64_t reg) const;

    Limits limits;
    std::vector<uint8_t> data;
    bool invalid = false;
    int64_t pixelWrites = 0;
    Terminal* terminal;                            // not owned; the terminal outlives its DCS handlers
    std::unordered_map<int64_t, uint32_t> palette; // red << 24 | green << 16 | blue << 8 | alpha
    std::vector<uint8_t> pixels;
    int64_t x = 0;
    int64_t y = 0;
    int64_t maxX = 0;
    int64_t maxY = 0;
};

} // namespace vorlith
