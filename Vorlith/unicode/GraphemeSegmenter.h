#pragma once

#include <cstddef>
#include <span>

namespace vorlith {

// Extended grapheme clusters (UAX #29) over the engine's own Unicode tables,
// so that cluster decisions agree with the print path's property bytes.
class GraphemeSegmenter {
public:
    // The index just past the cluster that starts at start (text.size() at the end).
    [[nodiscard]] static std::size_t nextBoundary(std::span<const char32_t> text, std::size_t start) noexcept;
    [[nodiscard]] static std::size_t countClusters(std::span<const char32_t> text) noexcept;
    // True when text is non-empty and forms exactly one cluster.
    [[nodiscard]] static bool isSingleCluster(std::span<const char32_t> text) noexcept;
};

} // namespace vorlith
