// The slide layer's slow random pan-and-zoom and its border picture.
#pragma once

#include "document/class_registry.h"
#include "document/file_link.h"

namespace lumen {

class QVM_Camera : public QV_IOF_Item {
 public:
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  MediaParamT<int32_t> cameraAnimation{0};
  UINTSclaleTo<float> zoom{120, 0.01f, 0.0f};
  MediaSpeedParam panSpeed{50, 0.02f, 0.0f};
  QV_ImageFileLink borderPicture{u"common_res.dll", 6};

  // Run-time state of the current pan segment.
  MediaParamTB<int32_t> cameraActive{0};
  float panFromX = 0, panToX = 0, panFromY = 0, panToY = 0;
  float segmentStart = 0, segmentEnd = 0;

  // Back to the start when the slide becomes current.
  void Reset();
  // Advances the camera clock to `clock` and gives the zoom and pan (in [-1, 1]) for this frame.
  void Update(float clock, float* zoomOut, float* panX, float* panY);

 private:
  SectionTag tag_{u"QVM_Camera", 2};
};

}  // namespace lumen
