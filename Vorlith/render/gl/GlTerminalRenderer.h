#pragma once

#include "Vorlith/render/gl/BufferPool.h"
#include "Vorlith/render/gl/GlContext.h"
#include "Vorlith/render/gl/GlDevice.h"
#include "Vorlith/render/gl/RowDrawDataBuilder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {

class FontLookup;

// The GPU renderer on OpenGL 3.3 core: builds a frame's draw data on the CPU and draws it, layer
// by layer, into its own framebuffer. At most one frame is on the GPU: a draw while the previous
// one is unfinished, or while the context cannot be made current (lost, or held by another
// thread), draws nothing and asks for a redraw, so the next frame after the context is back is
// drawn in full.
class GlTerminalRenderer {
public:
    // None, with the error's text, when a context, the pipelines or the atlases cannot be made;
    // the view then draws on the CPU path.
    [[nodiscard]] static std::unique_ptr<GlTerminalRenderer> make(std::unique_ptr<GlContext> context,
                                                                  FontLookup& lookup, std::string* error);
    ~GlTerminalRenderer();
    GlTerminalRenderer(const GlTerminalRenderer&) = delete;
    GlTerminalRenderer& operator=(const GlTerminalRenderer&) = delete;

    // Draws one frame into a target of the view's size in pixels. False when the frame was
    // skipped (busy GPU, no context, empty target); a redraw is then pending.
    bool draw(const TerminalSnapshot& snapshot, const SnapshotRenderContext& context, const FrameGeometry& geometry);
    // Draws ready-made draw data (the encoding half of draw).
    bool drawData(const DrawData& data, const RenderColor& background, int width, int height,
                  bool translucentCellBackgrounds = false);

    // The target's pixels, top row first, R G B A bytes (premultiplied).
    [[nodiscard]] std::vector<uint8_t> readPixels();
    // The framebuffer object the frames are drawn into (a surface blits it to the screen).
    [[nodiscard]] uint32_t targetFramebuffer() const noexcept { return framebuffer_; }
    [[nodiscard]] int targetWidth() const noexcept { return width_; }
    [[nodiscard]] int targetHeight() const noexcept { return height_; }

    // Called (on the drawing thread) when a skipped frame wants another draw.
    std::function<void()> redrawCallback;
    [[nodiscard]] bool pendingRedraw() const noexcept { return pendingRedraw_; }
    [[nodiscard]] int64_t completedRenderCount() const noexcept { return completedRenderCount_; }
    // Waits for the GPU after each frame (tests and diagnostics).
    bool waitForCompletionAfterCommit = false;
    bool capturesDrawData = false;
    [[nodiscard]] const std::optional<DrawData>& lastDrawData() const noexcept { return lastDrawData_; }

    [[nodiscard]] RowDrawDataBuilder& builder() noexcept { return *builder_; }
    [[nodiscard]] GlContext& context() noexcept { return *context_; }
    // The context is gone for good: this renderer draws nothing again and must be replaced.
    [[nodiscard]] bool contextLost() const noexcept { return context_->isLost(); }
    [[nodiscard]] BufferPool& bufferPool() noexcept { return *bufferPool_; }

private:
    struct Pipeline {
        uint32_t program = 0;
        int viewport = -1;
        int texture = -1;
        enum class Blend : uint8_t { premultiplied, straight, replace } blend = Blend::premultiplied;
    };
    enum class RecordKind : uint8_t { glyphVertex, colorVertex, textCell, colorCell };

    explicit GlTerminalRenderer(std::unique_ptr<GlContext> context);
    bool setUp(FontLookup& lookup, std::string* error);
    bool admitFrame();
    bool ensureTarget(int width, int height);
    void encode(const DrawData& data, bool translucentCellBackgrounds);
    void use(const Pipeline& pipeline, const GpuTexture* texture);
    void bindRecords(RecordKind kind, const GpuBuffer& buffer);
    template <typename Record>
    void drawList(const Pipeline& pipeline, RecordKind kind, const std::vector<Record>& records,
                  const GpuTexture* texture);
    void drawBuffers(const Pipeline& pipeline, RecordKind kind,
                     const std::vector<std::pair<const GpuBuffer*, int64_t>>& buffers, const GpuTexture* texture);
    void drawImages(const std::vector<ImageDraw>& draws);
    void skipFrame();

    std::unique_ptr<GlContext> context_;
    std::unique_ptr<GlDevice> device_;
    std::unique_ptr<BufferPool> bufferPool_;
    std::unique_ptr<RowDrawDataBuilder> builder_;
    Pipeline textPipeline_, textGrayPipeline_, colorPipeline_, cellTextPipeline_, cellTextGrayPipeline_,
        cellColorPipeline_, cellBackgroundReplacePipeline_;
    uint32_t sampler_ = 0;
    uint32_t vertexArray_ = 0;
    uint32_t framebuffer_ = 0;
    uint32_t colorTexture_ = 0;
    int width_ = 0;
    int height_ = 0;
    void* inFlight_ = nullptr; // fence of the frame on the GPU
    std::optional<uint64_t> inFlightBatch_;
    bool pendingRedraw_ = false;
    int64_t completedRenderCount_ = 0;
    std::optional<DrawData> lastDrawData_;
};

} // namespace vorlith
