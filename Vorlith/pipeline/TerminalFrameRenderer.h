#pragma once

#include "Vorlith/pipeline/CursorBlink.h"

#include <cstdint>
#include <memory>
#include <semaphore>

namespace vorlith {

class TerminalSnapshot;

// A renderer a render owner can bind (the GL renderer, the CPU path, a benchmark's). Every call
// below comes from the owner under its render-state lock, so calls never overlap; drawing reads
// the prepared snapshot without the terminal lock.
class TerminalFrameRenderer {
public:
    virtual ~TerminalFrameRenderer() = default;

    // The snapshot the next draw shows (null: none). The snapshot stays unchanged until the
    // owner's next refresh, which also runs under the render-state lock.
    virtual void setPreparedSnapshot(std::shared_ptr<const TerminalSnapshot> snapshot) = 0;
    // Draws the prepared snapshot into the surface's current target. A renderer whose last
    // frame is still in flight skips the frame and marks a redraw owed in redrawState.
    virtual void draw() = 0;
    // Frames the renderer finished since it was made.
    [[nodiscard]] virtual int64_t completedRenderCount() = 0;

    // Held from the start of a frame's drawing until the frame is complete: at most one frame
    // in flight. The owner borrows it to wait until the renderer is idle.
    std::binary_semaphore frameSemaphore{1};
    const std::shared_ptr<RedrawState> redrawState = std::make_shared<RedrawState>();
};

} // namespace vorlith
