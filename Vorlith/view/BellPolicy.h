#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

namespace vorlith {

enum class BellStyle : uint8_t { none, sound, visual, soundAndVisual };

[[nodiscard]] std::span<const BellStyle> allBellStyles() noexcept;
[[nodiscard]] std::string_view toString(BellStyle style) noexcept;
// Exact raw value only.
[[nodiscard]] std::optional<BellStyle> bellStyleFromString(std::string_view text) noexcept;
[[nodiscard]] std::string_view displayName(BellStyle style) noexcept;

// Lets at most one bell through per 100 ms, measured from the last delivered ring.
class BellPolicy {
public:
    static constexpr uint64_t minimumSpacingNs = 100'000'000;

    [[nodiscard]] bool shouldDeliver(uint64_t nowNs);
    void setStyle(BellStyle style);
    [[nodiscard]] BellStyle style();
    [[nodiscard]] int64_t suppressedCount();

private:
    std::mutex lock_;
    BellStyle style_ = BellStyle::sound;
    uint64_t lastDeliveryNs_ = 0;
    int64_t suppressedCount_ = 0;
};

} // namespace vorlith
