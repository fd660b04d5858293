// A slide show of picture files (a user's photo folder): each picture a
// slide with the camera's slow zoom and pan, fading through black to the
// next. Pictures are decoded ahead on a worker (PicturePrefetcher), only the
// one on screen and the next are held, and the frame never waits for a
// decode: when the next picture is late, the current one stays on screen
// (up to a hold limit, then the screen fades to black until it arrives).
// Files that cannot be decoded are skipped with one line on the error
// stream, the first time they come up. A living show dresses each picture
// with one family of scene objects (see LivingSlides).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include "document/doc_res_manager.h"
#include "platform/picture_prefetch.h"
#include "scene/living_slides.h"
#include "scene/picture_folder.h"
#include "scene/picture_placement.h"
#include "scene/scene_context.h"

namespace lumen {

class Device;
class QV_2D_Light;
class Texture;

class PictureShow {
 public:
  PictureShow(PathList files, const PictureShowTimings& timings, std::ostream& errors);
  ~PictureShow();
  PictureShow(const PictureShow&) = delete;
  PictureShow& operator=(const PictureShow&) = delete;

  // On the unit's device: the show's own resource store becomes the
  // context's, the slide layers are made, and decoding starts with
  // `decoder` (null: ScreenPictureDecoder for the back buffer).
  void Start(SceneContext& scene, PicturePosition position, PictureFileDecoder decoder = nullptr);
  // Offline use (render), before Start: each picture is waited for when it is due, so the
  // frames do not depend on how fast the machine decodes.
  void SetWaitForPictures(bool wait) { waitForPictures_ = wait; }
  // Before Start: each picture gets the family `families` picks for it with `seed`.
  void SetLiving(std::shared_ptr<const LivingSlides> families, uint32_t seed) {
    living_ = std::move(families);
    livingSeed_ = seed;
  }

  void Advance(SceneContext& scene, float time);
  void Render(SceneContext& scene);
  void ReleaseDeviceObjects();
  void RestoreDeviceObjects(SceneContext& scene);

  // The file on screen, if any.
  std::optional<size_t> CurrentPicture() const;
  // The file uploaded to follow it, if any.
  std::optional<size_t> NextPicture() const;
  // The alpha byte of the black fade (0 clear, 255 black).
  uint8_t OverlayAlpha() const { return static_cast<uint8_t>(overlay_[0].colour >> 24); }
  size_t FileCount() const { return files_->size(); }
  // The live objects drawn over the picture on screen.
  const std::vector<std::shared_ptr<QV_ABObj>>& CurrentObjects() const;

 private:
  struct Slot {
    std::shared_ptr<QV_2D_Light> layer;
    std::optional<size_t> picture;  // the file whose texture the layer holds
    LinkKey key;
    std::vector<std::shared_ptr<QV_ABObj>> objects;  // a living show's objects for that picture
  };
  struct OverlayVertex {
    float x, y, z, rhw;
    uint32_t colour;
  };

  // The first file after `from` (wrapping) not known to be unreadable.
  std::optional<size_t> Following(size_t from) const;
  // Uploads the awaited picture into the free slot once decoded, or skips it when it cannot be.
  void CollectNext(SceneContext& scene);
  void Upload(SceneContext& scene, Slot& slot, size_t index, DecodedPicture picture);
  void Activate(SceneContext& scene, int slot, float time);
  void Forget(Slot& slot);
  void SetOverlay(float alpha);
  // The texture for a decoded picture: the spare refilled when it has the
  // picture's size (no fresh storage for the renderer to clear and the
  // system to fault in), else a new one.
  std::shared_ptr<Texture> TextureFor(Device& device, Image&& image);
  // Made while the first picture decodes, at the size it will decode to as
  // its header tells (nothing when the header cannot be read).
  void MakeSpareForFirst(Device& device, uint32_t width, uint32_t height, uint32_t maxSide);
  // While the first picture decodes: one black frame through the picture's
  // own drawing path and both slots' scene targets made, so the shaders are
  // compiled (a software renderer compiles them at the first draw) and the
  // targets exist before the picture is due, not after.
  void WarmUp(SceneContext& scene, uint32_t width, uint32_t height);

  std::shared_ptr<const PathList> files_;  // shared with the prefetcher
  PictureShowTimings timings_;
  std::ostream& errors_;
  std::set<size_t> unreadable_;
  QV_DocResManager store_;
  std::unique_ptr<PicturePrefetcher> prefetcher_;
  Slot slots_[2];
  int current_ = -1;                 // the slot on screen
  std::optional<size_t> awaited_;    // the file being decoded to follow
  float start_ = 0;                  // when the current slide began its fade-in
  float held_ = 0;                   // seconds the current slide was held for a late picture
  bool waitForPictures_ = false;
  std::shared_ptr<const LivingSlides> living_;
  uint32_t livingSeed_ = 0;
  OverlayVertex overlay_[4] = {};
  // A texture no picture uses: the one that last left the screen (whose
  // successor usually has its size), or the one made for the first picture.
  std::shared_ptr<Texture> spare_;
};

}  // namespace lumen
