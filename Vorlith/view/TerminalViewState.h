#pragma once

#include "Vorlith/terminal/TerminalDelegate.h"

#include <QSizeF>

#include <cstdint>
#include <optional>

namespace vorlith {

// View values that other threads read, published as a whole by the main thread.
struct TerminalViewCrossThreadState {
    bool reverseColorsActive = false;
    std::optional<QSizeF> cachedCellPointSize;
    std::optional<double> cachedImageScale;
    std::optional<CellPixelSize> cachedCellPixelSize;
    std::optional<TerminalColors> cachedNativeColors;
    bool scrolledDirty = false;
};

// The view's counters (the ones this view keeps itself; the renderer's join when bound).
struct TerminalViewDiagnostics {
    int64_t bytesFed = 0;
    int64_t batches = 0;
    int64_t ticks = 0;
    int64_t frames = 0;
    int64_t idleTicks = 0;
    int64_t pauses = 0;
    int64_t immediateTicks = 0;
    int64_t renders = 0;
    int64_t mainHops = 0;
    // Coalesced host notices delivered (titles, directories, colours, clipboard writes).
    int64_t noticeDeliveries = 0;
    // What the drawing path keeps between draws (its backing image).
    int64_t retainedImageBytes = 0;
    [[nodiscard]] int64_t averageBatchBytes() const noexcept { return batches == 0 ? 0 : bytesFed / batches; }
};

} // namespace vorlith
