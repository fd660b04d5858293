/*
 * Wraps an SDL2 OpenGL context: Create makes one for a window it borrows, and the destructor
 * deletes the context but leaves the window alone.
 */
#include "platform/sdl_gl_context.h"

#include <SDL.h>

namespace lumen {

void SdlGlContext::PrepareWindowAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

std::unique_ptr<SdlGlContext> SdlGlContext::Create(SDL_Window* window, std::string* error) {
  if (!window) {
    if (error) *error = "no window";
    return nullptr;
  }
  // SDL holds these attributes globally and reads the version and profile when the context is
  // made, so they are set again in case they changed since the window was created.
  PrepareWindowAttributes();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    if (error) *error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlGlContext> result(new SdlGlContext());
  result->window_ = window;
  result->context_ = context;
  return result;
}

SdlGlContext::~SdlGlContext() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

bool SdlGlContext::MakeCurrent() {
  if (IsCurrent()) return true;
  return SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0;
}

bool SdlGlContext::IsCurrent() const { return SDL_GL_GetCurrentContext() == context_; }

void SdlGlContext::SwapBuffers() { SDL_GL_SwapWindow(window_); }

void SdlGlContext::GetDrawableSize(uint32_t& width, uint32_t& height) const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  // A negative size becomes 0 here; cast directly, -1 would turn into 4294967295.
  width = static_cast<uint32_t>(w > 0 ? w : 0);
  height = static_cast<uint32_t>(h > 0 ? h : 0);
}

}  // namespace lumen
