/*
 * Creates an OpenGL 3.3 core context without a window and makes it current before handing it out.
 * Create goes from extension check to display, API choice and context, and each step depends on
 * the one before.
 */
#include "platform/egl_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace lumen {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text + " (EGL error 0x" + std::to_string(eglGetError()) + ")";
}

}  // namespace

std::unique_ptr<EglContext> EglContext::Create(std::string* error) {
  // Client extensions are queried without a display, because they tell whether the surfaceless
  // platform can be asked for one.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!clientExtensions || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    SetError(error, "EGL_MESA_platform_surfaceless is not available");
    return nullptr;
  }
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    SetError(error, "no surfaceless EGL display");
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    SetError(error, "eglInitialize failed");
    return nullptr;
  }
  // The API binding decides which kind of context eglCreateContext makes, so it has to come first.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    SetError(error, "desktop OpenGL is not offered by EGL");
    eglTerminate(display);
    return nullptr;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  // Configless contexts (EGL_KHR_no_config_context) need no surface type at all.
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    SetError(error, "no OpenGL 3.3 core context");
    eglTerminate(display);
    return nullptr;
  }
  // From here result owns the context, and a failed MakeCurrent destroys it through the
  // destructor.
  std::unique_ptr<EglContext> result(new EglContext());
  result->display_ = display;
  result->context_ = context;
  if (!result->MakeCurrent()) {
    SetError(error, "eglMakeCurrent without surface failed");
    return nullptr;
  }
  return result;
}

EglContext::~EglContext() {
  if (!display_) return;
  // EGL defers destroying a context that is still current, so it is unbound first; another
  // context's binding is left alone.
  if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_) eglDestroyContext(display_, context_);
  // The display is shared by every context of the process; Mesa reference
  // counts nothing here, so terminating would pull it from under others.
}

bool EglContext::MakeCurrent() {
  if (IsCurrent()) return true;
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

bool EglContext::IsCurrent() const { return eglGetCurrentContext() == context_; }

// There is no surface to swap, so the frame's commands are only pushed to the driver.
void EglContext::SwapBuffers() { glFlush(); }

void EglContext::GetDrawableSize(uint32_t& width, uint32_t& height) const {
  width = 0;
  height = 0;
}

}  // namespace lumen
