/*
 * Opens an OpenGL core context on EGL's surfaceless platform, or wraps one that a toolkit owns,
 * and guards its use and destruction. makeSurfaceless goes from extension checks through display,
 * API and config to the context, and any failing step returns null with a reason. The other
 * methods share the atomic lost_: whoever flips it from false to true first destroys the EGL
 * context, so this happens once. An adopted context has no EGL handles here and passes makeCurrent
 * on to its callback.
 */
#include "Vorlith/render/gl/GlContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstring>

namespace vorlith {

namespace {

// Finds name as a whole word in a space-separated list. A plain substring test would be wrong:
// "EGL_EXT_platform" also occurs inside "EGL_EXT_platform_base", but the '_' after the match
// rejects it and the search moves on.
bool hasExtension(const char* list, const char* name)
{
    if (list == nullptr) {
        return false;
    }
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) {
            return true;
        }
    }
    return false;
}

// eglGetError also clears the stored error, so this must run right after the failing call, before
// another EGL call replaces the code.
std::string eglErrorText(const char* what)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
    return buffer;
}

} // namespace

std::unique_ptr<GlContext> GlContext::makeSurfaceless(const Options& options, std::string* error)
{
    auto fail = [&](std::string reason) -> std::unique_ptr<GlContext> {
        if (error) {
            *error = std::move(reason);
        }
        return nullptr;
    };
    // Client extensions are queried without a display. EGL returns null here when it lacks such a
    // query, which hasExtension treats as an empty list.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        return fail("EGL has no surfaceless platform");
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        return fail("EGL cannot open a platform display");
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        return fail(eglErrorText("no surfaceless EGL display"));
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        return fail(eglErrorText("EGL did not initialise"));
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        return fail(eglErrorText("EGL has no OpenGL"));
    }
    const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
    // Rendering only into framebuffer objects needs no surface configuration where EGL allows that.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    // Without this extension eglCreateContext needs a real config. eglChooseConfig can succeed
    // with zero matches, so the count is checked as well.
    if (!hasExtension(displayExtensions, "EGL_KHR_no_config_context")) {
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint configCount = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
            return fail(eglErrorText("no EGL configuration for OpenGL"));
        }
    }
    const bool robust = hasExtension(displayExtensions, "EGL_EXT_create_context_robustness");
    EGLint contextAttributes[16] = {EGL_CONTEXT_MAJOR_VERSION,
                                    options.major,
                                    EGL_CONTEXT_MINOR_VERSION,
                                    options.minor,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                    EGL_NONE};
    // Slot 6 held the terminator. The reset strategy takes slots 6 and 7, and the terminator moves
    // to slot 8.
    if (robust) {
        contextAttributes[6] = EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY;
        contextAttributes[7] = EGL_LOSE_CONTEXT_ON_RESET;
        contextAttributes[8] = EGL_NONE;
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    // A driver may list robustness and still refuse it. Putting EGL_NONE back in slot 6 ends the
    // list there, so the second attempt asks for the same version and profile without reset
    // reporting.
    if (context == EGL_NO_CONTEXT && robust) {
        contextAttributes[6] = EGL_NONE;
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    }
    if (context == EGL_NO_CONTEXT) {
        char what[64];
        std::snprintf(what, sizeof what, "no OpenGL %d.%d core context", options.major, options.minor);
        return fail(eglErrorText(what));
    }
    // From here the object owns the context, so a failure below destroys it through the
    // destructor.
    std::unique_ptr<GlContext> result(new GlContext());
    result->display_ = display;
    result->context_ = context;
    // Slot 6 still holds the strategy only if the first attempt succeeded.
    result->robust_ = robust && contextAttributes[6] != EGL_NONE;
    if (!result->makeCurrent()) {
        return fail(eglErrorText("the OpenGL context cannot be made current"));
    }
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
        result->renderer_ = name;
    }
    // Released so that the thread that will draw, perhaps a different one, can make it current.
    result->doneCurrent();
    return result;
}

// display_ and context_ stay null and robust_ stays false, so the destructor and abandon destroy
// nothing and wasReset reports false.
std::unique_ptr<GlContext> GlContext::adopt(std::function<bool()> makeCurrent, std::string renderer)
{
    std::unique_ptr<GlContext> result(new GlContext());
    result->adoptedMakeCurrent_ = std::move(makeCurrent);
    result->renderer_ = std::move(renderer);
    return result;
}

GlContext::~GlContext()
{
    // EGL puts off destroying a context while it is current, so this thread lets go of it first.
    if (context_ != nullptr && !lost_.exchange(true)) {
        if (eglGetCurrentContext() == context_) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display_, context_);
    }
}

bool GlContext::makeCurrent()
{
    if (adoptedMakeCurrent_) {
        return adoptedMakeCurrent_();
    }
    if (lost_.load()) {
        return false;
    }
    if (eglGetCurrentContext() != context_
        && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) {
        const EGLint error = eglGetError();
        // Only these two errors mark the context lost for good. Others, such as the context being
        // current on another thread, fail this call and leave later ones free to succeed.
        if (error == EGL_BAD_CONTEXT || error == EGL_CONTEXT_LOST) {
            lost_ = true;
        }
        return false;
    }
    // The reset query speaks for the current context, so it has to follow the eglMakeCurrent
    // above.
    if (wasReset()) {
        // A reset context never recovers; it is dropped once this thread lets go of it.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (!lost_.exchange(true)) {
            eglDestroyContext(display_, context_);
        }
        return false;
    }
    return true;
}

void GlContext::abandon()
{
    // The exchange comes last so that an adopted context is not flagged as lost.
    if (adoptedMakeCurrent_ || context_ == nullptr || lost_.exchange(true)) {
        return;
    }
    eglDestroyContext(display_, context_);
}

void GlContext::doneCurrent()
{
    if (adoptedMakeCurrent_) {
        return;
    }
    if (eglGetCurrentContext() == context_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

bool GlContext::wasReset() const
{
    return robust_ && eglGetCurrentContext() == context_ && glGetGraphicsResetStatus() != GL_NO_ERROR;
}

} // namespace vorlith
