#pragma once

#include "Vorlith/pipeline/CursorBlink.h"
#include "Vorlith/pipeline/TerminalFrameRenderer.h"
#include "Vorlith/render/fonts/Font.h"
#include "Vorlith/render/gl/DrawRecords.h"
#include "Vorlith/view/GlRenderTarget.h"
#include "Vorlith/view/TerminalViewDrawer.h"
#include "Vorlith/view/ViewRenderContextSource.h"
#include "common/Locked.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorlith {

class FontLookup;

// A frame of this snapshot asks the blink timer to run: a blinking style on a shown, focused cursor.
[[nodiscard]] bool cursorWantsBlink(const TerminalSnapshot& snapshot, bool cursorHasFocus);
class GlTerminalRenderer;

// The GL renderer bound to a render surface: on the render thread it draws the prepared
// snapshot into the surface's next frame and presents it. It has a GL context of its own, shared
// with nothing. A frame that cannot be drawn (the context is lost or held elsewhere) asks for a
// redraw through the redraw state, so the next frame after the context is back shows it.
class GlSurfaceFrameRenderer final : public TerminalFrameRenderer {
public:
    // What a frame needs from the view besides the snapshot, published by the main thread.
    struct Inputs {
        TerminalDrawContext context;
        std::array<FontPtr, 4> fonts;
        bool cursorHasFocus = true;
        MetalBufferingMode bufferingMode = MetalBufferingMode::perRowPersistent;
    };

    // None, with the reason, when no GL context or renderer can be made.
    [[nodiscard]] static std::shared_ptr<GlSurfaceFrameRenderer> make(std::shared_ptr<GlRenderSurface> surface,
                                                                      FontLookup& lookup, std::string* error);
    GlSurfaceFrameRenderer(std::shared_ptr<GlRenderSurface> surface, std::unique_ptr<GlTerminalRenderer> renderer,
                           FontLookup& lookup);
    ~GlSurfaceFrameRenderer() override;

    // Main thread: the view's drawing state for the frames to come.
    void publishInputs(const TerminalDrawContext& context, bool cursorHasFocus,
                       MetalBufferingMode bufferingMode = MetalBufferingMode::perRowPersistent);
    // Main thread, before frames are drawn: the timer that blinks the cursor of these frames.
    void setBlinkController(std::shared_ptr<CursorBlinkController> controller);

    // TerminalFrameRenderer (under the render owner's render-state lock)
    void setPreparedSnapshot(std::shared_ptr<const TerminalSnapshot> snapshot) override;
    void draw() override;
    [[nodiscard]] int64_t completedRenderCount() override;

    // Frames that could not be drawn (no context); any thread.
    [[nodiscard]] int64_t skippedFrames() const noexcept { return skippedFrames_.load(); }
    // A context that is gone for good is replaced by a new context and renderer, and the frame
    // drawn again; how often that happened. Any thread.
    [[nodiscard]] int64_t rendererRemakes() const noexcept { return rendererRemakes_.load(); }
    // Runs on the drawing thread, with the reason, when a lost context could not be replaced:
    // nothing is drawn from then on. Set before the renderer is attached.
    std::function<void(const std::string&)> onRendererLost;
    // Tests reach the context through it (to take it away from the render thread).
    [[nodiscard]] GlTerminalRenderer& renderer() noexcept { return *renderer_; }

private:
    void configureRenderer();
    bool drawFrame(GlDrawableFrame& frame, const Inputs& inputs);
    // The context is gone: a new context and renderer; false when none can be made.
    bool remakeRenderer();

    std::shared_ptr<GlRenderSurface> surface_;
    std::unique_ptr<GlTerminalRenderer> renderer_;
    FontLookup& lookup_;
    bool lost_ = false;                     // under the frame semaphore
    ViewRenderContextSource fontSource_;    // main thread
    ViewRenderContextSource contextSource_; // render thread
    corvane::Locked<std::optional<Inputs>> inputs_;
    corvane::Locked<std::shared_ptr<CursorBlinkController>> blink_;
    std::shared_ptr<const TerminalSnapshot> snapshot_;
    std::atomic<int64_t> skippedFrames_{0};
    std::atomic<int64_t> rendererRemakes_{0};
};

} // namespace vorlith
