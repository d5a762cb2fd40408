/*
 * Draws a prepared snapshot into plain strings that can be read back. The snapshot stays in place
 * between draws; a draw that gets the frame semaphore extracts its rows, counts a completion and
 * releases the semaphore, and lastFrame returns a copy taken under the mutex.
 */
#pragma once

#include "Vorlith/pipeline/TerminalFrameRenderer.h"
#include "Vorlith/pipeline/TerminalSnapshot.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vorlith {

// A renderer whose frames are the snapshot's row texts; each frame completes as it is drawn.
class TextCaptureRenderer final : public TerminalFrameRenderer {
public:
    void setPreparedSnapshot(std::shared_ptr<const TerminalSnapshot> snapshot) override
    {
        prepared_ = std::move(snapshot);
    }

    void draw() override
    {
        // A draw that finds the semaphore taken leaves frame and count alone and only records that
        // a redraw is owed.
        if (!frameSemaphore.try_acquire()) {
            redrawState->markRedrawOwed();
            return;
        }
        if (prepared_) {
            std::vector<std::string> text;
            for (size_t i = 0; i < prepared_->rows.size(); ++i)
                text.push_back(prepared_->rowText(i));
            // The rows are gathered before locking, so the mutex covers only the move.
            std::lock_guard guard(mutex_);
            frame_ = std::move(text);
        }
        // Counted even with no snapshot set, when frame_ keeps its earlier text.
        ++completed_;
        frameSemaphore.release();
        redrawState->takeOwedRedraw();
    }

    int64_t completedRenderCount() override { return completed_.load(); }

    [[nodiscard]] bool hasPreparedSnapshot() const { return prepared_ != nullptr; }
    [[nodiscard]] std::vector<std::string> lastFrame()
    {
        std::lock_guard guard(mutex_);
        return frame_;
    }

private:
    std::shared_ptr<const TerminalSnapshot> prepared_;
    std::atomic<int64_t> completed_{0};
    std::mutex mutex_;
    std::vector<std::string> frame_;
};

} // namespace vorlith
