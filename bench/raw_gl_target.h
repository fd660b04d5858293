// A colour render target in raw OpenGL, bound for drawing: for the probes
// that measure the renderer without the device layer in between.
#pragma once

#include <epoxy/gl.h>

namespace lumen {

struct RawGlTarget {
  GLuint framebuffer = 0, colour = 0;
};

// Made at `width` x `height` in `format` and bound as the draw and read
// framebuffer; the caller deletes both names.
inline RawGlTarget MakeRawGlTarget(GLenum format, GLsizei width, GLsizei height) {
  RawGlTarget target;
  glGenFramebuffers(1, &target.framebuffer);
  glGenRenderbuffers(1, &target.colour);
  glBindRenderbuffer(GL_RENDERBUFFER, target.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.colour);
  return target;
}

}  // namespace lumen
