// Cost of the graphics device layer over raw OpenGL: k full-screen textured
// quads at 1920 × 1080, drawn through the device (states set per draw as the
// scene code does) and through hand-written GL doing the same work (same
// target format, texture, filtering and shading), with glFinish per frame.
// The ratio Device/k ÷ RawGl/k is the layer's overhead.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/device.h"
#include "platform/egl_context.h"
#include "raw_gl_target.h"

namespace {

using namespace lumen;

// Times the same picture stretched over the same target k times per frame along two paths. Both
// take their texels from MakePicture, their corners from kQuad and their GL context from
// Context(), so the input is identical. Each run builds its own resources, draws one quad untimed,
// waits for the GPU, and then times frames of k quads that each end in glFinish. The device path
// sets texture, vertex format and stream again before each draw, while the raw path binds its
// state once before the loop.
constexpr uint32_t kWidth = 1920, kHeight = 1080, kTextureSize = 512;

// Created on the first call and kept until the program exits, so the runs of both benchmarks share
// it. A null result is kept too: creation is not tried again, and each caller has to test for
// null.
std::shared_ptr<EglContext> Context() {
  static std::shared_ptr<EglContext> context = EglContext::Create();
  return context;
}

Image MakePicture() {
  Image image;
  image.width = image.height = kTextureSize;
  image.format = D3DFMT_A8R8G8B8;
  image.pixels.resize(size_t(kTextureSize) * kTextureSize * 4);
  for (uint32_t y = 0; y < kTextureSize; ++y) {
    for (uint32_t x = 0; x < kTextureSize; ++x) {
      // Bytes run blue, green, red, alpha, the little-endian layout of A8R8G8B8, which the raw
      // path uploads as GL_BGRA. The casts keep the low 8 bits, so the pattern repeats every 256
      // texels: x = 300 stores 44.
      uint8_t* p = &image.pixels[(size_t(y) * kTextureSize + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = 255;
    }
  }
  return image;
}

// The layout must match FVF 0x144 (XYZRHW, diffuse, one texture coordinate pair) and the raw
// path's attribute offsets: 16 bytes of position, 4 of colour, then u at byte 20, for a stride of
// 28.
struct RhwVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

// Strip order: top left, top right, bottom left, bottom right. Direct3D 9 puts pixel centres at
// whole coordinates, so the edges lie at -0.5 and 1919.5 to cover pixels 0 to 1919 exactly.
const RhwVertex kQuad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                            {kWidth - 0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                            {-0.5f, kHeight - 0.5f, 0, 1, 0xFFFFFFFF, 0, 1},
                            {kWidth - 0.5f, kHeight - 0.5f, 0, 1, 0xFFFFFFFF, 1, 1}};

void DeviceQuads(benchmark::State& state) {
  const auto k = static_cast<int>(state.range(0));
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = kWidth;
  pp.BackBufferHeight = kHeight;
  pp.EnableAutoDepthStencil = false;
  std::unique_ptr<Device> device = Context() ? Device::Create(Context(), pp) : nullptr;
  if (!device) {
    state.SkipWithError("no headless device");
    return;
  }
  auto texture = device->CreateTextureFromImage(MakePicture());
  auto vb = device->CreateVertexBuffer(sizeof(kQuad), D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_MANAGED);
  void* data = nullptr;
  vb->Lock(0, 0, &data);
  std::memcpy(data, kQuad, sizeof(kQuad));
  vb->Unlock();
  device->SetRenderState(D3DRS_LIGHTING, 0);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  // Outputs the texture colour alone and ignores the vertex colour, as kFragmentShader does.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // Warm-up outside the timing: the fixed-function program is compiled on the first draw.
  device->SetTexture(0, texture);
  device->SetFVF(0x144);
  device->SetStreamSource(0, vb, 0, sizeof(RhwVertex));
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  glFinish();
  for (auto _ : state) {
    device->BeginScene();
    for (int i = 0; i < k; ++i) {
      device->SetTexture(0, texture);
      device->SetFVF(0x144);
      device->SetStreamSource(0, vb, 0, sizeof(RhwVertex));
      device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
    device->EndScene();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * k);
}

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 4) in vec2 aTex;
uniform vec2 uScale;
out vec2 vTex;
void main() {
  gl_Position = vec4((aPosition.xy + 0.5) * uScale - 1.0, aPosition.z * 2.0 - 1.0, 1.0);
  vTex = aTex;
}
)";

const char* kFragmentShader = R"(#version 330 core
in vec2 vTex;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vTex); }
)";

GLuint Compile(GLenum stage, const char* source) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

void RawGlQuads(benchmark::State& state) {
  const auto k = static_cast<int>(state.range(0));
  if (!Context() || !Context()->MakeCurrent()) {
    state.SkipWithError("no headless context");
    return;
  }
  const RawGlTarget target = MakeRawGlTarget(GL_RGB8, kWidth, kHeight);
  GLuint texture, vao, vbo;
  glViewport(0, 0, kWidth, kHeight);
  const Image picture = MakePicture();
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
               picture.pixels.data());
  // Only level 0 is uploaded, so sampling is limited to it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(RhwVertex), nullptr);
  // Byte 20 skips the position and the colour, which this shader does not read.
  glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(RhwVertex), reinterpret_cast<void*>(20));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(4);
  const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader), fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glUseProgram(program);
  glUniform2f(glGetUniformLocation(program, "uScale"), 2.0f / kWidth, 2.0f / kHeight);
  glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);  // warm-up, as for the device
  glFinish();
  for (auto _ : state) {
    // Four strip vertices make the two triangles that the device path asks for by primitive count.
    for (int i = 0; i < k; ++i) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
  }
  // Counts quads, not frames, so the rate is comparable between values of k: 100 iterations at k =
  // 16 are 1600 items.
  state.SetItemsProcessed(state.iterations() * k);
  // The shared context outlives the run, so each object is deleted by hand. The program is still
  // current, so GL frees it only once it is no longer in use.
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteTextures(1, &texture);
  glDeleteRenderbuffers(1, &target.colour);
  glDeleteFramebuffers(1, &target.framebuffer);
}

// Both benchmarks need the same counts, since the ratio is taken for equal k.
BENCHMARK(DeviceQuads)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(RawGlQuads)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
