/*
 * Creates GL buffers and textures behind the GpuDevice interface and hands out their GL names to
 * drawing code. The device notes the context current at its construction and gives it to each
 * object, which compares it with the current one before deleting its name. Creating, writing and
 * replacing do not check this, so the caller must have that context current. These calls also
 * leave their object bound.
 */
#include "Vorlith/render/gl/GlDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <GL/glcorearb.h>

namespace vorlith {

namespace {

class GlBuffer final : public GpuBuffer {
public:
    GlBuffer(void* context, size_t length) : context_(context), length_(length)
    {
        glGenBuffers(1, &name_);
        glBindBuffer(GL_ARRAY_BUFFER, name_);
        // Null data reserves the storage and leaves its contents undefined until write fills it.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(length), nullptr, GL_DYNAMIC_DRAW);
    }
    ~GlBuffer() override
    {
        // Names are numbers local to a context. Deleting under another context could remove an
        // unrelated object that has the same number there.
        if (eglGetCurrentContext() == context_) {
            glDeleteBuffers(1, &name_);
        }
    }
    size_t length() const noexcept override { return length_; }
    void write(const void* bytes, size_t byteCount) override
    {
        glBindBuffer(GL_ARRAY_BUFFER, name_);
        // Writes from offset 0 and cuts off the excess: 100 bytes sent to a 64-byte buffer store
        // the first 64.
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(byteCount < length_ ? byteCount : length_), bytes);
    }
    GLuint name_ = 0;

private:
    void* context_;
    size_t length_;
};

struct GlFormat {
    GLint internal;
    GLenum format;
};

GlFormat glFormat(GpuPixelFormat f)
{
    switch (f) {
    case GpuPixelFormat::r8: return {GL_R8, GL_RED};
    // GL_BGRA describes only the byte order of uploads; the texture itself is stored as RGBA.
    case GpuPixelFormat::bgra8: return {GL_RGBA8, GL_BGRA};
    case GpuPixelFormat::rgba8: return {GL_RGBA8, GL_RGBA};
    }
    return {GL_RGBA8, GL_RGBA};
}

class GlTexture final : public GpuTexture {
public:
    GlTexture(void* context, GpuPixelFormat format, int width, int height)
        : context_(context), format_(format), width_(width), height_(height)
    {
        glGenTextures(1, &name_);
        glBindTexture(GL_TEXTURE_2D, name_);
        const auto f = glFormat(format);
        glTexImage2D(GL_TEXTURE_2D, 0, f.internal, width, height, 0, f.format, GL_UNSIGNED_BYTE, nullptr);
        // Declares level 0 to be the whole mipmap chain, so the texture counts as complete without
        // further levels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    ~GlTexture() override
    {
        if (eglGetCurrentContext() == context_) {
            glDeleteTextures(1, &name_);
        }
    }
    GpuPixelFormat format() const noexcept override { return format_; }
    int width() const noexcept override { return width_; }
    int height() const noexcept override { return height_; }
    void replace(int x, int y, int width, int height, const uint8_t* bytes, size_t bytesPerRow) override
    {
        // A rectangle that does not fit is ignored, not clipped: width 4 at x 14 in a 16-wide
        // texture reaches 18, so nothing is uploaded.
        if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > width_ || y + height > height_) {
            return;
        }
        glBindTexture(GL_TEXTURE_2D, name_);
        // GL assumes rows start on 4-byte boundaries by default, which would skew one-byte formats
        // with odd row lengths.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // GL counts the row length in pixels, so bytesPerRow should be a multiple of the pixel
        // size: 256 bytes at 4 per pixel give 64.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(bytesPerRow / bytesPerPixel(format_)));
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, glFormat(format_).format, GL_UNSIGNED_BYTE, bytes);
        // The setting is context-wide; left in place, it would make later uploads read with this
        // stride.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    GLuint name_ = 0;

private:
    void* context_;
    GpuPixelFormat format_;
    int width_;
    int height_;
};

} // namespace

GlDevice::GlDevice() : context_(eglGetCurrentContext())
{
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    maxTextureSize_ = size;
}

GpuBufferPtr GlDevice::makeBuffer(size_t length)
{
    if (length == 0) {
        return nullptr;
    }
    auto buffer = std::make_shared<GlBuffer>(context_, length);
    // GL does not hand out name 0, so 0 means no buffer was created.
    return buffer->name_ != 0 ? buffer : nullptr;
}

GpuTexturePtr GlDevice::makeTexture(GpuPixelFormat format, int width, int height)
{
    if (width < 1 || height < 1 || width > maxTextureSize_ || height > maxTextureSize_) {
        return nullptr;
    }
    auto texture = std::make_shared<GlTexture>(context_, format, width, height);
    return texture->name_ != 0 ? texture : nullptr;
}

// Gives 0, GL's "no object" name, for a buffer of another class.
uint32_t GlDevice::bufferName(const GpuBuffer& buffer) noexcept
{
    const auto* b = dynamic_cast<const GlBuffer*>(&buffer);
    return b ? b->name_ : 0;
}

uint32_t GlDevice::textureName(const GpuTexture& texture) noexcept
{
    const auto* t = dynamic_cast<const GlTexture*>(&texture);
    return t ? t->name_ : 0;
}

} // namespace vorlith
