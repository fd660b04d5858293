// The common properties of sprite particle systems.
#pragma once

#include <vector>

#include "document/file_link.h"
#include "scene/view_obj_ctrl.h"

namespace lumen {

class QV_BaseSpriteProp : public QV_ViewObjCtrl {
 public:
  QV_BaseSpriteProp() = default;
  QV_BaseSpriteProp(const QV_BaseSpriteProp&) = default;

  MediaParamT<uint32_t> particleCount{1};
  MediaParamT<uint32_t> particleSize{0};
  UINTSclaleTo<uint8_t> transparency{0, -2.55f, 255.0f};
  MediaParamT<int32_t> blendMode{0};
  MediaColor colour;
  float alphaRate = 0, alphaMin = 0, alphaMax = 1, sizeMin = 1, sizeMax = 1;
  QV_ImageFileLink picture;
  QV_ImageFileLink overlayPicture;
  uint32_t unnamedCount = 1;
  float unnamedValue = 0;
  uint32_t frameCount = 1;
  float framesPerSecond = 0;
  uint8_t animated = 0;
  int32_t startFrame = 0;
  MediaParamT<int32_t> mirrorVertical{0};
  MediaParamT<int32_t> mirrorHorizontal{0};
  MediaParamT<int32_t> refreshOnFrameChange{0};
  MediaSpeedParam animationSpeed{100, 0.01f, 0.0f};

  // Version-1 records keep a list of picture links, a single link and a
  // list of frame times in place of today's fields; they are kept as read.
  std::vector<QV_ImageFileLink> oldPictureList;
  QV_ImageFileLink oldPictureLink;
  std::vector<float> oldFrameTimes;

  // The sheet frame that follows frame i.
  virtual uint32_t NextFrame(uint32_t i) const { return frameCount ? (i + 1) % frameCount : 0; }
  // The colour with its alpha byte scaled by the timeline's current opacity.
  virtual uint32_t SpriteColor(uint32_t argb) const {
    const auto alpha = static_cast<uint32_t>(static_cast<float>(argb >> 24) * timeline->CurrentOpacity());
    return (argb & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24);
  }
  virtual uint32_t VisibleCount() const { return particleCount.Value(); }

 protected:
  // The "QV_BaseSpriteProp" section (it starts with the view section).
  void PersistSpriteProp(FieldVisitor& v);

 private:
  SectionTag spriteTag_{u"QV_BaseSpriteProp", 7};
};

}  // namespace lumen
