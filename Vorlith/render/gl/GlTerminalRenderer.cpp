/*
 * Draws terminal frames into an offscreen texture and reads them back as RGBA rows. setUp builds
 * the atlases, programs, sampler and framebuffer once; after that, draw and drawData both pass
 * through admitFrame, ensureTarget, a clear and encode. At most one frame is in flight: encode
 * leaves a fence and a batch of buffers behind, and the next admitFrame turns its frame away until
 * that fence has signalled. Each public operation makes the context current on entry and releases
 * it before returning, while the private helpers rely on it being current.
 */
#include "Vorlith/render/gl/GlTerminalRenderer.h"

#include "Vorlith/render/gl/DrawGeometry.h"
#include "Vorlith/render/gl/ShaderLibrary.h"
#include "common/Log.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>

namespace vorlith {

namespace {

// Returns the shader name, or nothing on failure. A compile error goes to log, which must not be
// null; an unknown function leaves log untouched.
std::optional<GLuint> compile(std::string_view function, std::string* log)
{
    const auto source = ShaderLibrary::source(function);
    if (!source) {
        return std::nullopt;
    }
    const GLuint shader = glCreateShader(ShaderLibrary::isVertexFunction(function) ? GL_VERTEX_SHADER
                                                                                   : GL_FRAGMENT_SHADER);
    const GLchar* text = source->data();
    // The length is passed explicitly, so GL does not look for a terminating NUL in the source.
    const GLint length = static_cast<GLint>(source->size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char buffer[1024] = {};
        glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
        *log = std::string(function) + ": " + buffer;
        glDeleteShader(shader);
        return std::nullopt;
    }
    return shader;
}

} // namespace

std::unique_ptr<GlTerminalRenderer> GlTerminalRenderer::make(std::unique_ptr<GlContext> context, FontLookup& lookup,
                                                             std::string* error)
{
    if (!context) {
        if (error) {
            *error = describe(GlError::deviceUnavailable);
        }
        return nullptr;
    }
    std::unique_ptr<GlTerminalRenderer> renderer(new GlTerminalRenderer(std::move(context)));
    // When setUp fails partway, the destructor of renderer frees what was already made. This works
    // because unset names are 0, which the GL delete calls ignore.
    if (!renderer->setUp(lookup, error)) {
        return nullptr;
    }
    return renderer;
}

GlTerminalRenderer::GlTerminalRenderer(std::unique_ptr<GlContext> context) : context_(std::move(context)) {}

GlTerminalRenderer::~GlTerminalRenderer()
{
    // If the context is lost or busy elsewhere, no GL call is made and the objects are left to go
    // with the context.
    if (context_ && context_->makeCurrent()) {
        if (inFlight_) {
            glDeleteSync(static_cast<GLsync>(inFlight_));
        }
        // Reset here, not by member destruction, because GL buffers and textures delete their
        // names only while their context is current.
        builder_.reset();
        bufferPool_.reset();
        const GLuint programs[] = {textPipeline_.program,
                                   textGrayPipeline_.program,
                                   colorPipeline_.program,
                                   cellTextPipeline_.program,
                                   cellTextGrayPipeline_.program,
                                   cellColorPipeline_.program,
                                   cellBackgroundReplacePipeline_.program};
        for (GLuint p : programs) {
            if (p) {
                glDeleteProgram(p);
            }
        }
        glDeleteSamplers(1, &sampler_);
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &colorTexture_);
        context_->doneCurrent();
    }
}

bool GlTerminalRenderer::setUp(FontLookup& lookup, std::string* error)
{
    auto fail = [&](std::string text) {
        if (error) {
            *error = std::move(text);
        }
        context_->doneCurrent();
        return false;
    };
    if (!context_->makeCurrent()) {
        return fail(describe(GlError::deviceUnavailable));
    }
    // GlDevice reads the current context and its texture limit when constructed, so this must
    // follow makeCurrent.
    device_ = std::make_unique<GlDevice>();
    bufferPool_ = std::make_unique<BufferPool>(*device_);
    std::string atlasError;
    builder_ = RowDrawDataBuilder::make(*device_, lookup, device_->maxTextureSize() >= 16384, &atlasError);
    if (!builder_) {
        return fail(describe(GlError::atlasUnavailable));
    }
    // The functions, then the seven pipelines made from them.
    std::map<std::string_view, GLuint> shaders;
    // Each function is compiled once and shared, since several programs below use the same vertex
    // or fragment function.
    for (auto name : ShaderLibrary::requiredFunctions) {
        std::string log;
        auto shader = compile(name, &log);
        if (!shader) {
            for (auto& [n, s] : shaders) {
                glDeleteShader(s);
            }
            return fail(describe(GlError::shaderCompilationFailed, log));
        }
        shaders[name] = *shader;
    }
    // Pairs shaders with blending. The last two entries use the same shaders and differ only in
    // whether a cell blends with the target or overwrites it.
    struct Spec {
        Pipeline* pipeline;
        std::string_view vertex, fragment;
        Pipeline::Blend blend;
    } specs[] = {
        {&textPipeline_, "terminal_text_vertex", "terminal_text_fragment", Pipeline::Blend::premultiplied},
        {&textGrayPipeline_, "terminal_text_vertex", "terminal_text_fragment_gray", Pipeline::Blend::premultiplied},
        {&colorPipeline_, "terminal_color_vertex", "terminal_color_fragment", Pipeline::Blend::straight},
        {&cellTextPipeline_, "terminal_cell_text_vertex", "terminal_text_fragment", Pipeline::Blend::premultiplied},
        {&cellTextGrayPipeline_, "terminal_cell_text_vertex", "terminal_text_fragment_gray",
         Pipeline::Blend::premultiplied},
        {&cellColorPipeline_, "terminal_cell_color_vertex", "terminal_color_fragment", Pipeline::Blend::straight},
        {&cellBackgroundReplacePipeline_, "terminal_cell_color_vertex", "terminal_color_fragment",
         Pipeline::Blend::replace},
    };
    bool linked = true;
    for (auto& spec : specs) {
        const GLuint program = glCreateProgram();
        glAttachShader(program, shaders[spec.vertex]);
        glAttachShader(program, shaders[spec.fragment]);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        // Stored even if linking failed, so that the destructor can delete the program.
        spec.pipeline->program = program;
        spec.pipeline->blend = spec.blend;
        spec.pipeline->viewport = glGetUniformLocation(program, "viewport");
        // GL gives -1 for a uniform the program does not use, and setting location -1 does
        // nothing.
        spec.pipeline->texture = glGetUniformLocation(program, "glyphTexture");
        linked = linked && ok == GL_TRUE;
    }
    // GL keeps a deleted shader alive while it is attached to a program, so the linked programs
    // are unaffected.
    for (auto& [n, s] : shaders) {
        glDeleteShader(s);
    }
    if (!linked) {
        return fail(describe(GlError::pipelineCreationFailed, "text/color/cell"));
    }
    glGenSamplers(1, &sampler_);
    if (sampler_ == 0) {
        return fail(describe(GlError::samplerUnavailable));
    }
    // A bound sampler overrides the texture's own filter and wrap settings, so the textures need
    // none of their own.
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The core profile refuses to draw without a vertex array object bound; bindRecords sets this
    // one up again for each layout.
    glGenVertexArrays(1, &vertexArray_);
    glGenFramebuffers(1, &framebuffer_);
    context_->doneCurrent();
    return true;
}

// Keeps the current texture while the size is unchanged and replaces it otherwise. A size out of
// range returns before anything is touched, so the previous picture can still be read.
bool GlTerminalRenderer::ensureTarget(int width, int height)
{
    if (width < 1 || height < 1 || width > device_->maxTextureSize() || height > device_->maxTextureSize()) {
        return false;
    }
    if (width == width_ && height == height_ && colorTexture_ != 0) {
        return true;
    }
    if (colorTexture_ != 0) {
        glDeleteTextures(1, &colorTexture_);
    }
    glGenTextures(1, &colorTexture_);
    glBindTexture(GL_TEXTURE_2D, colorTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // The texture is a new object, so it has to be attached again even though the framebuffer is
    // the same.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

// Records that a frame is owed; encode clears the flag. The callback runs before draw returns, so
// it should schedule a redraw. Drawing at once would meet the same unfinished fence and call back
// again.
void GlTerminalRenderer::skipFrame()
{
    pendingRedraw_ = true;
    if (redrawCallback) {
        redrawCallback();
    }
}

// On true the context stays current and the caller must release it; on false the frame is already
// marked as skipped and the context let go.
bool GlTerminalRenderer::admitFrame()
{
    if (!context_->makeCurrent()) {
        skipFrame();
        return false;
    }
    if (inFlight_) {
        auto fence = static_cast<GLsync>(inFlight_);
        // A timeout of 0 only polls, so a slow GPU costs a skipped frame instead of a blocked
        // thread. A failed wait counts as unfinished too.
        const GLenum state = glClientWaitSync(fence, 0, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) {
            skipFrame(); // the previous frame is still on the GPU
            context_->doneCurrent();
            return false;
        }
        glDeleteSync(fence);
        inFlight_ = nullptr;
        // The buffers go back for reuse only now, because until the fence signalled the GPU could
        // still have been reading them.
        if (inFlightBatch_) {
            bufferPool_->recycler().complete(*inFlightBatch_);
            inFlightBatch_.reset();
        }
    }
    return true;
}

bool GlTerminalRenderer::draw(const TerminalSnapshot& snapshot, const SnapshotRenderContext& context,
                              const FrameGeometry& geometry)
{
    // The target is measured in device pixels: a 400 by 300 view at scale 2 needs 800 by 600.
    const int width = static_cast<int>(roundHalfAway(geometry.viewWidth * geometry.renderingScale));
    const int height = static_cast<int>(roundHalfAway(geometry.viewHeight * geometry.renderingScale));
    if (!admitFrame()) {
        return false;
    }
    if (!ensureTarget(width, height)) {
        skipFrame();
        context_->doneCurrent();
        return false;
    }
    // Built after admission, so a skipped frame costs no building work and the device has its
    // context current.
    DrawData data = builder_->buildDrawData(snapshot, context, geometry);
    if (capturesDrawData) {
        lastDrawData_ = data;
    }
    // Only the presence of the alpha matters here; its value does not choose the pipeline.
    const bool translucent = context.translucentCellBackgroundAlpha.has_value();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    const RenderColor& bg = context.effectiveBackgroundColor;
    // The clear colour is premultiplied to suit the blending in use: red 1.0 at alpha 0.5 is
    // stored as 0.5.
    glClearColor(static_cast<float>(bg.red * bg.alpha), static_cast<float>(bg.green * bg.alpha),
                 static_cast<float>(bg.blue * bg.alpha), static_cast<float>(bg.alpha));
    glClear(GL_COLOR_BUFFER_BIT);
    encode(data, translucent);
    context_->doneCurrent();
    return true;
}

// Same path as draw for data that is already built, with the size given in pixels. Glyphs are
// still sampled from this renderer's own atlases, so their texture coordinates must refer to
// those. lastDrawData_ is not updated.
bool GlTerminalRenderer::drawData(const DrawData& data, const RenderColor& bg, int width, int height,
                                  bool translucentCellBackgrounds)
{
    if (!admitFrame()) {
        return false;
    }
    if (!ensureTarget(width, height)) {
        skipFrame();
        context_->doneCurrent();
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    glClearColor(static_cast<float>(bg.red * bg.alpha), static_cast<float>(bg.green * bg.alpha),
                 static_cast<float>(bg.blue * bg.alpha), static_cast<float>(bg.alpha));
    glClear(GL_COLOR_BUFFER_BIT);
    encode(data, translucentCellBackgrounds);
    context_->doneCurrent();
    return true;
}

// Sets the program, viewport size and blending for the draws that follow. ensureTarget must have
// run, since the viewport comes from width_ and height_.
void GlTerminalRenderer::use(const Pipeline& p, const GpuTexture* texture)
{
    glUseProgram(p.program);
    glUniform2f(p.viewport, static_cast<float>(width_), static_cast<float>(height_));
    switch (p.blend) {
    case Pipeline::Blend::premultiplied:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // The source colour already contains its alpha: 0.5 at alpha 0.5 over 0.2 gives 0.5 + 0.2
        // × 0.5 = 0.6.
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case Pipeline::Blend::straight:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Colour is multiplied by alpha here, but alpha itself uses GL_ONE. Alpha 0.5 over an
        // opaque target stays 0.5 + 0.5 = 1.0; multiplying it too would give 0.75 and make the
        // target see-through.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    // Without blending, a cell of alpha 0.5 over a background of alpha 0.5 leaves 0.5, where
    // straight blending would build up to 0.75.
    case Pipeline::Blend::replace: glDisable(GL_BLEND); break;
    }
    if (texture) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, GlDevice::textureName(*texture));
        glBindSampler(0, sampler_);
        glUniform1i(p.texture, 0);
    }
}

// Describes one record layout to GL. The strides and offsets are in bytes and must match the
// record structs, and the indices must match the shaders' attribute locations.
void GlTerminalRenderer::bindRecords(RecordKind kind, const GpuBuffer& buffer)
{
    glBindVertexArray(vertexArray_);
    // glVertexAttribPointer captures the buffer bound at that moment, so this bind must come
    // first, and each new buffer needs its own bindRecords call.
    glBindBuffer(GL_ARRAY_BUFFER, GlDevice::bufferName(buffer));
    // All layouts share one vertex array, so attributes left on by the previous layout are
    // switched off first.
    for (GLuint i = 0; i < 5; ++i) {
        glDisableVertexAttribArray(i);
    }
    auto attribute = [](GLuint index, GLint components, GLsizei stride, size_t offset, GLuint divisor) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        glVertexAttribDivisor(index, divisor);
    };
    switch (kind) {
    case RecordKind::glyphVertex:
        // Two, two and four floats make 8 × 4 = 32 bytes, with a divisor of 0 to read one record
        // per vertex.
        attribute(0, 2, 32, 0, 0);
        attribute(1, 2, 32, 8, 0);
        attribute(2, 4, 32, 16, 0);
        break;
    case RecordKind::colorVertex:
        // Bytes 8 to 15 of the record are skipped, so attribute 1 stays off.
        attribute(0, 2, 32, 0, 0);
        attribute(2, 4, 32, 16, 0);
        break;
    case RecordKind::textCell:
        // Twelve floats make 48 bytes. Divisor 1 moves on once per instance, so all six vertices
        // of a cell see the same record.
        attribute(0, 2, 48, 0, 1);
        attribute(1, 2, 48, 8, 1);
        attribute(2, 2, 48, 16, 1);
        attribute(3, 2, 48, 24, 1);
        attribute(4, 4, 48, 32, 1);
        break;
    case RecordKind::colorCell:
        attribute(0, 2, 32, 0, 1);
        attribute(1, 2, 32, 8, 1);
        attribute(4, 4, 32, 16, 1);
        break;
    }
}

// Copies the records into a pooled buffer and draws them in one call. An empty list changes no GL
// state; if no buffer can be had, the list is left out of the frame.
template <typename Record>
void GlTerminalRenderer::drawList(const Pipeline& p, RecordKind kind, const std::vector<Record>& records,
                                  const GpuTexture* texture)
{
    if (records.empty()) {
        return;
    }
    GpuBufferPtr buffer = bufferPool_->makeBuffer(records);
    if (!buffer) {
        return;
    }
    use(p, texture);
    bindRecords(kind, *buffer);
    const bool cells = kind == RecordKind::textCell || kind == RecordKind::colorCell;
    if (cells) {
        // A cell is two triangles spun from one record, so 10 cells are 10 instances of 6
        // vertices. Vertex records are counted directly below: 6 records make two triangles.
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(records.size()));
    } else {
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(records.size()));
    }
}

// Draws one layer from buffers that are already filled, setting the pipeline once and changing
// only the attributes per buffer. Draws are always instanced, so kind must be one of the cell
// kinds.
void GlTerminalRenderer::drawBuffers(const Pipeline& p, RecordKind kind,
                                     const std::vector<std::pair<const GpuBuffer*, int64_t>>& buffers,
                                     const GpuTexture* texture)
{
    // Checks first whether anything will be drawn, to avoid a pointless pipeline switch for an
    // empty layer.
    bool any = false;
    for (const auto& [buffer, count] : buffers) {
        any = any || (buffer && count > 0);
    }
    if (!any) {
        return;
    }
    use(p, texture);
    for (const auto& [buffer, count] : buffers) {
        if (buffer && count > 0) {
            bindRecords(kind, *buffer);
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(count));
        }
    }
}

// Each image has its own texture, so each needs its own draw call.
void GlTerminalRenderer::drawImages(const std::vector<ImageDraw>& draws)
{
    for (const auto& draw : draws) {
        if (draw.texture && !draw.vertices.empty()) {
            drawList(textPipeline_, RecordKind::glyphVertex, draw.vertices, draw.texture.get());
        }
    }
}

// Issues the frame's draws from back to front, then sets up the fence that admitFrame checks. The
// target must be bound and cleared beforehand.
void GlTerminalRenderer::encode(const DrawData& data, bool translucentCellBackgrounds)
{
    // Has to precede the drawList calls, which take their buffers from the pool.
    bufferPool_->beginFrame();
    const Pipeline& background = translucentCellBackgrounds ? cellBackgroundReplacePipeline_ : cellColorPipeline_;
    const GpuTexture* gray = builder_->grayscaleAtlas().texture().get();
    const GpuTexture* color = builder_->colorAtlas().texture().get();
    // The data comes either as whole-frame lists or as buffers per row. Both branches keep the
    // same layer order, so a change to one belongs in the other.
    if (data.frame) {
        const FrameDrawData& f = *data.frame;
        drawImages(f.belowBackgroundImageDraws);
        drawList(background, RecordKind::colorCell, f.backgroundCells, nullptr);
        drawImages(f.underImageDraws);
        drawList(cellColorPipeline_, RecordKind::colorCell, f.powerlineJoinCells, nullptr);
        drawList(cellTextGrayPipeline_, RecordKind::textCell, f.glyphCellsGray, gray);
        drawList(cellTextPipeline_, RecordKind::textCell, f.glyphCellsColor, color);
        drawList(cellColorPipeline_, RecordKind::colorCell, f.decorationCells, nullptr);
        drawImages(f.placeholderImageDraws);
        drawImages(f.overImageDraws);
        drawImages(f.otherImageDraws);
    } else {
        using List = std::vector<std::pair<const GpuBuffer*, int64_t>>;
        // Gathers one layer from all rows. Drawing layer by layer, not row by row, keeps a row's
        // background from covering a glyph that reaches into it from the row above.
        auto layer = [&](auto member, auto count) {
            List list;
            for (const auto& row : data.rows) {
                list.emplace_back((row.*member).get(), row.*count);
            }
            return list;
        };
        auto images = [&](std::vector<ImageDrawBuffer> RowDrawBuffers::*member) {
            for (const auto& row : data.rows) {
                for (const auto& image : row.*member) {
                    if (image.texture && image.buffer && image.vertexCount > 0) {
                        use(textPipeline_, image.texture.get());
                        bindRecords(RecordKind::glyphVertex, *image.buffer);
                        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(image.vertexCount));
                    }
                }
            }
        };
        images(&RowDrawBuffers::belowBackgroundImageBuffers);
        drawBuffers(background, RecordKind::colorCell,
                    layer(&RowDrawBuffers::backgroundBuffer, &RowDrawBuffers::backgroundCount), nullptr);
        images(&RowDrawBuffers::underImageBuffers);
        drawBuffers(cellColorPipeline_, RecordKind::colorCell,
                    layer(&RowDrawBuffers::powerlineJoinBuffer, &RowDrawBuffers::powerlineJoinCount), nullptr);
        drawBuffers(cellTextGrayPipeline_, RecordKind::textCell,
                    layer(&RowDrawBuffers::glyphGrayBuffer, &RowDrawBuffers::glyphGrayCount), gray);
        drawBuffers(cellTextPipeline_, RecordKind::textCell,
                    layer(&RowDrawBuffers::glyphColorBuffer, &RowDrawBuffers::glyphColorCount), color);
        drawBuffers(cellColorPipeline_, RecordKind::colorCell,
                    layer(&RowDrawBuffers::decorationBuffer, &RowDrawBuffers::decorationCount), nullptr);
        images(&RowDrawBuffers::placeholderImageBuffers);
        images(&RowDrawBuffers::overImageBuffers);
        images(&RowDrawBuffers::otherImageBuffers);
    }
    // The cursor comes last in both forms, so it lies on top of the text and images.
    drawList(colorPipeline_, RecordKind::colorVertex, data.cursorColorVertices, nullptr);
    drawList(textGrayPipeline_, RecordKind::glyphVertex, data.cursorGlyphVerticesGray, gray);
    drawList(textPipeline_, RecordKind::glyphVertex, data.cursorGlyphVerticesColor, color);

    // Counts frames submitted; the GPU may not have finished this one yet.
    ++completedRenderCount_;
    pendingRedraw_ = false;
    inFlightBatch_ = bufferPool_->recycler().registerPending(bufferPool_->frameBuffers());
    // Placed after the last draw, so its signal covers all use of this frame's buffers.
    inFlight_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The poll in admitFrame does not flush, so without this the fence might stay queued and keep
    // holding frames back.
    glFlush();
    if (waitForCompletionAfterCommit && inFlight_) {
        // Blocks until the GPU is done but keeps the fence and batch; the next admitFrame collects
        // both.
        glClientWaitSync(static_cast<GLsync>(inFlight_), GL_SYNC_FLUSH_COMMANDS_BIT, UINT64_MAX);
    }
}

// Returns the target as RGBA bytes, top row first, or an empty vector if there is no target yet or
// the context is unavailable. glReadPixels itself waits for pending drawing, so the fence is not
// needed here.
std::vector<uint8_t> GlTerminalRenderer::readPixels()
{
    std::vector<uint8_t> pixels;
    if (width_ < 1 || height_ < 1 || !context_->makeCurrent()) {
        return pixels;
    }
    // Widened to size_t before multiplying, so a large target does not overflow int. An 800 by 600
    // target takes 1,920,000 bytes.
    pixels.resize(static_cast<size_t>(width_) * height_ * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows run bottom up: turned over in place.
    const size_t row = static_cast<size_t>(width_) * 4;
    // Swaps rows from both ends towards the middle: with height 5, rows 0 and 4, then 1 and 3,
    // while row 2 stays.
    for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * row),
                         pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                         pixels.begin() + static_cast<std::ptrdiff_t>(bottom * row));
    }
    context_->doneCurrent();
    return pixels;
}

} // namespace vorlith
