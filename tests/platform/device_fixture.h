// Shared set-up of the graphics device tests: one headless EGL context for
// the test program, a fresh device per test, and small vertex and picture
// helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/device.h"
#include "platform/egl_context.h"
#include "platform/golden.h"

namespace lumen::testing {

// Pre-transformed vertex with colour and one texture pair (FVF 0x144).
struct RhwVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kRhwFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Position, colour, one texture pair (FVF 0x142, the PCT vertex of sprites).
struct PctVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kPctFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class DeviceTest : public ::testing::Test {
 protected:
  static std::shared_ptr<EglContext> SharedContext() {
    static std::shared_ptr<EglContext> context = [] {
      std::string error;
      std::shared_ptr<EglContext> c = EglContext::Create(&error);
      if (!c) ADD_FAILURE() << "no headless EGL context: " << error;
      return c;
    }();
    return context;
  }

  void SetUp() override {
    ASSERT_NE(SharedContext(), nullptr);
  }

  std::unique_ptr<Device> MakeDevice(uint32_t width, uint32_t height, bool depth = true) {
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.EnableAutoDepthStencil = depth;
    std::string error;
    auto device = Device::Create(SharedContext(), pp, &error);
    EXPECT_NE(device, nullptr) << error;
    return device;
  }

  // A screen-aligned quad in pixel coordinates covering [x0, x1) × [y0, y1)
  // texel for pixel, as a 4-vertex triangle strip.
  static std::vector<RhwVertex> ScreenQuad(float x0, float y0, float x1, float y1, uint32_t color = 0xFFFFFFFF,
                                           float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    return {{x0 - 0.5f, y0 - 0.5f, 0, 1, color, u0, v0},
            {x1 - 0.5f, y0 - 0.5f, 0, 1, color, u1, v0},
            {x0 - 0.5f, y1 - 0.5f, 0, 1, color, u0, v1},
            {x1 - 0.5f, y1 - 0.5f, 0, 1, color, u1, v1}};
  }

  static HRESULT DrawQuad(Device& device, const std::vector<RhwVertex>& quad) {
    device.SetFVF(kRhwFvf);
    return device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(RhwVertex));
  }

  // Stage 0 shows the texture alone, no blending, no depth: a plain copy.
  static void PlainTextureStates(Device& device) {
    device.SetRenderState(D3DRS_LIGHTING, 0);
    device.SetRenderState(D3DRS_ZENABLE, 0);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  }

  static Image MakeImage(uint32_t width, uint32_t height, D3DFORMAT format) {
    Image image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.pixels.assign(size_t(width) * height * BytesPerTexel(format), 0);
    return image;
  }

  static void SetArgb(Image& image, uint32_t x, uint32_t y, uint32_t argb) {
    std::memcpy(image.pixels.data() + (size_t(y) * image.width + x) * 4, &argb, 4);
  }

  // A picture whose every texel has its own colour: red = x, green = y.
  static Image Ramp(uint32_t width, uint32_t height) {
    Image image = MakeImage(width, height, D3DFMT_A8R8G8B8);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        SetArgb(image, x, y, 0xFF000000u | (x * 255 / (width - 1)) << 16 | (y * 255 / (height - 1)) << 8 | 0x40);
      }
    }
    return image;
  }

  static Image Checker(uint32_t size, uint32_t cell, uint32_t a, uint32_t b) {
    Image image = MakeImage(size, size, D3DFMT_A8R8G8B8);
    for (uint32_t y = 0; y < size; ++y) {
      for (uint32_t x = 0; x < size; ++x) SetArgb(image, x, y, ((x / cell + y / cell) & 1) ? b : a);
    }
    return image;
  }

  static Image Capture(Device& device) { return device.ReadSurface(*device.GetBackBuffer()); }
};

}  // namespace lumen::testing
