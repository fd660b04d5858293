// Two equal render-target textures used in turn: the scene targets of a
// slide layer and the canvases of the resource store.
#pragma once

#include <cstdint>
#include <memory>

namespace lumen {

class Device;
class Surface;
class Texture;

class RenderTargetPair {
 public:
  // Releases the old targets, then (unless a size is 0) creates two A8R8G8B8
  // default-pool targets and takes the first as current.
  void CreateTargets(Device& device, uint32_t width, uint32_t height);
  // Keeps the targets (and their contents) when they exist at that size
  // already, otherwise CreateTargets.
  void EnsureTargets(Device& device, uint32_t width, uint32_t height);
  void Release();
  bool Empty() const { return !targets_[0]; }

  // Makes the other target current and the device's render target 0,
  // cleared to opaque black; returns the previous one (the picture so far).
  std::shared_ptr<Texture> Flip(Device& device);
  // Saves the device's render target and depth-stencil surface and draws into
  // `other`'s current target with no depth buffer.
  void BeginRedirect(Device& device, RenderTargetPair& other);
  // Puts the saved surfaces back.
  void EndRedirect(Device& device);

  const std::shared_ptr<Texture>& Current() const { return targets_[index_]; }
  uint32_t Index() const { return index_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }

 private:
  std::shared_ptr<Texture> targets_[2];
  uint32_t index_ = 0;
  uint32_t width_ = 0, height_ = 0;
  std::shared_ptr<Surface> savedTarget_, savedDepth_;
};

}  // namespace lumen
