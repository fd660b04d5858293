/*
 * Paints the loading picture as one textured quad on a cleared back buffer. Draw decodes the
 * picture from the program's resources on first use and keeps the texture until Release, then
 * takes SplashQuad's vertices for the current back buffer size. If the picture cannot be found or
 * decoded, the texture stays empty and the next Draw tries again.
 */
#include "shell/saver/splash.h"

#include "platform/device.h"
#include "platform/picture_decode.h"
#include "document/resource_library.h"
#include "builtin/builtin_resources.h"

namespace lumen {

std::array<SplashVertex, 4> SplashQuad(uint32_t width, uint32_t height) {
  // For 1440 × 900 the side is 2 * 900 / 3 = 600, so left is 420 and top is 150.
  const float a = 2.0f * static_cast<float>(height) / 3.0f;
  const float left = (static_cast<float>(width) - a) / 2.0f;
  const float top = (static_cast<float>(height) - a) / 2.0f;
  constexpr uint32_t white = 0xFFFFFFFF;
  return {{{left, top + a, 0, 1, white, 0, 1},
           {left, top, 0, 1, white, 0, 0},
           {left + a, top + a, 0, 1, white, 1, 1},
           {left + a, top, 0, 1, white, 1, 0}}};
}

bool Splash::Draw(Device& device) {
  if (!texture_) {
    // The program's own resources are registered as the library with the empty name.
    if (const ResourceLibrary* own = FindResourceLibrary(u""))
      if (auto bytes = (*own)(ResourceKind::kQvd, kLoadingPictureResourceId))
        if (auto picture = DecodePicture(*bytes)) texture_ = device.CreateTextureFromImage(picture->image);
  }
  const auto& parameters = device.GetBackBuffer();
  const auto quad = SplashQuad(parameters->width(), parameters->height());
  if (device.BeginScene() != D3D_OK) return false;
  device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
  device.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device.SetTexture(0, texture_);
  // XYZRHW positions are already in pixels, so no transform applies.
  device.SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(SplashVertex));
  device.EndScene();
  return true;
}

}  // namespace lumen
