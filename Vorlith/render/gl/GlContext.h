#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace vorlith {

// An OpenGL core context of its own made through EGL. With no display it uses Mesa's surfaceless
// platform, so it draws only into framebuffer objects. One thread at a time may have it current.
class GlContext {
public:
    struct Options {
        int major = 3;
        int minor = 3;
    };

    // None, with the reason in error, when no such context can be made (the view then draws on
    // the CPU path).
    [[nodiscard]] static std::unique_ptr<GlContext> makeSurfaceless(const Options& options, std::string* error);
    [[nodiscard]] static std::unique_ptr<GlContext> makeSurfaceless(std::string* error)
    {
        return makeSurfaceless(Options{}, error);
    }
    // A context a toolkit made and keeps current while it asks for drawing (a GL widget's):
    // makeCurrent asks the toolkit, doneCurrent leaves the context current.
    [[nodiscard]] static std::unique_ptr<GlContext> adopt(std::function<bool()> makeCurrent, std::string renderer);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // False when the context cannot be made current on this thread (current on another thread,
    // or lost); the caller then skips the frame.
    [[nodiscard]] bool makeCurrent();
    void doneCurrent();
    // True when the driver reports the context reset (robust contexts only).
    [[nodiscard]] bool wasReset() const;
    // The context is gone for good (reset by the driver, or destroyed): nothing can be drawn
    // with it again, and a new context is needed. Any thread.
    [[nodiscard]] bool isLost() const noexcept { return lost_.load(); }
    // Destroys the context now, as a driver reset leaves it; a thread that has it current keeps
    // it until it lets go. Every later makeCurrent fails.
    void abandon();
    [[nodiscard]] const std::string& renderer() const noexcept { return renderer_; }

private:
    GlContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
    bool robust_ = false;
    std::atomic<bool> lost_{false};
    std::string renderer_;
    std::function<bool()> adoptedMakeCurrent_;
};

} // namespace vorlith
