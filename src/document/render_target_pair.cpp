/*
 * Keeps two textures that trade places: Flip moves index_ to the other one, binds and clears it,
 * and hands back the one just left so its picture can still be sampled. Both slots are filled
 * together or left empty together, which lets Empty() look at slot 0 alone. BeginRedirect parks
 * the device's surfaces in this object until EndRedirect, so the two calls go in pairs.
 */
#include "document/render_target_pair.h"

#include "platform/device.h"

namespace lumen {

void RenderTargetPair::Release() {
  targets_[0].reset();
  targets_[1].reset();
  index_ = 0;
}

void RenderTargetPair::CreateTargets(Device& device, uint32_t width, uint32_t height) {
  Release();
  width_ = height_ = 0;
  if (width == 0 || height == 0) return;
  for (auto& t : targets_) t = device.CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  // If either creation fails, both go, and the size stays 0 by 0.
  if (!targets_[0] || !targets_[1]) {
    Release();
    return;
  }
  D3DSURFACE_DESC desc{};
  targets_[0]->GetLevelDesc(0, &desc);
  width_ = desc.Width;
  height_ = desc.Height;
}

void RenderTargetPair::EnsureTargets(Device& device, uint32_t width, uint32_t height) {
  // Empty() must be tested too, because Release leaves width_ and height_ unchanged.
  if (!Empty() && width_ == width && height_ == height) return;
  CreateTargets(device, width, height);
}

std::shared_ptr<Texture> RenderTargetPair::Flip(Device& device) {
  if (Empty()) return nullptr;
  const uint32_t previous = index_;
  // Toggles 0 to 1 and 1 to 0.
  index_ = (index_ + 1) % 2;
  device.SetRenderTarget(0, targets_[index_]->GetSurfaceLevel(0));
  device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
  return targets_[previous];
}

void RenderTargetPair::BeginRedirect(Device& device, RenderTargetPair& other) {
  savedTarget_ = device.GetRenderTarget(0);
  savedDepth_ = device.GetDepthStencilSurface();
  if (other.Current()) device.SetRenderTarget(0, other.Current()->GetSurfaceLevel(0));
  device.SetDepthStencilSurface(nullptr);
}

void RenderTargetPair::EndRedirect(Device& device) {
  if (savedTarget_) device.SetRenderTarget(0, savedTarget_);
  device.SetDepthStencilSurface(savedDepth_);
  savedTarget_.reset();
  savedDepth_.reset();
}

}  // namespace lumen
