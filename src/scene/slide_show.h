// The root of a scene document: the slides in order and the background-music
// playlist.
#pragma once

#include <memory>
#include <vector>

#include "scene/slide_container.h"

namespace lumen {

// One background-music entry: its name, and the music file embedded with the
// path it had when the document was written.
class QV_AudioFile : public QV_IOF_Item {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  qv_string name;
  NamedBlob file;  // file.name is the stored path

 private:
  SectionTag tag_{u"QV_AudioFile", 1};
};

class QV_SlideShow_Light : public QV_IOF_Item {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  std::vector<std::shared_ptr<QV_SlideContainer>> slides;
  std::vector<std::shared_ptr<QV_AudioFile>> audioFiles;

  void CreateLiveObjects(SceneContext& scene);
  void SetPicturePosition(SceneContext& scene, PicturePosition mode);
  // Switches slides after their fade-in + show + fade-out time (looping) and
  // steps the current one. A slide whose pictures are still decoding is not
  // switched to: the first one leaves the frame black, a later one holds the
  // screen black at the end of the fade-out until they are in.
  void Advance(SceneContext& scene, float time);
  void Render(SceneContext& scene, bool noClear);
  void ReleaseDeviceObjects();
  void RestoreDeviceObjects(SceneContext& scene);

  const std::shared_ptr<QV_SlideContainer>& CurrentSlide() const { return current_; }
  uint32_t NextSlideIndex() const { return nextSlideIndex_; }
  float SlideStartTime() const { return slideStartTime_; }
  // The alpha byte of the black fade overlay (0 clear, 255 black).
  uint8_t OverlayAlpha() const { return static_cast<uint8_t>(overlay_[0].colour >> 24); }
  bool HasOverlay() const { return hasOverlay_; }

 private:
  struct OverlayVertex {
    float x, y, z, rhw;
    uint32_t colour;
  };
  void BuildOverlay(const SceneContext& scene);
  // The store holds the pictures of slide `current` and the one after it.
  void WantPictures(SceneContext& scene, size_t current);
  bool PicturesReady(SceneContext& scene, size_t slide);

  SectionTag tag_{u"QV_SlideShow_Light", 1};
  std::shared_ptr<QV_SlideContainer> current_;
  float slideStartTime_ = 0;
  uint32_t currentIndex_ = 0;
  uint32_t nextSlideIndex_ = 1;
  OverlayVertex overlay_[4] = {};
  bool hasOverlay_ = false;
};

}  // namespace lumen
