#pragma once

#include <QColor>

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace vorlith {

// The view's native colours of palette entries and true colours, filled as cells are resolved.
// A palette entry stays until the palette changes; true colours are dropped all at once when
// the cache is full. Main thread.
class NativeColorCache {
public:
    static constexpr size_t trueColorLimit = 4096;

    [[nodiscard]] std::optional<QColor>& paletteEntry(uint8_t index) noexcept { return colors_[index]; }
    // The cached colour of r, g, b, made and stored when absent.
    [[nodiscard]] QColor trueColor(uint8_t r, uint8_t g, uint8_t b);

    void resetPalette() noexcept { colors_.fill(std::nullopt); }
    void resetPaletteEntries(const std::bitset<256>& entries) noexcept;

    [[nodiscard]] size_t cachedPaletteEntries() const noexcept;
    [[nodiscard]] size_t cachedTrueColors() const noexcept { return trueColors_.size(); }

private:
    std::array<std::optional<QColor>, 256> colors_;
    std::unordered_map<uint32_t, QColor> trueColors_;
};

} // namespace vorlith
