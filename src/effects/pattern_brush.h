// A pattern picture, possibly animated, tiled over the masked area: turned,
// mirrored, moved and scaled to a size relative to the picture.
// QV_PatternBrushC is the same brush under another class name.
#pragma once

#include <vector>

#include "effects/fx_constructor.h"

namespace lumen {

class QV_PatternBrush : public QV_FX_Constructor {
 public:
  QV_PatternBrush();
  QV_PatternBrush(const QV_PatternBrush&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override { PersistPattern(v); }
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_PatternBrush>(*this); }

  void InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) override;
  void Update(SceneContext& scene, float objectTime) override;
  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  QV_ImageFileLink patternPicture;
  MediaParamT<int32_t> flipY{0};
  MediaParamT<int32_t> flipX{0};
  MediaParamT<uint32_t> patternAngle{0};
  UINTSclaleTo<float> patternScale{100, 0.01f, 0.0f};
  UINTSclaleTo<float> offsetX{0, -0.01f, 0.0f};
  UINTSclaleTo<float> offsetY{0, 0.01f, 0.0f};

  // The pattern's frames as taken from the store (empty before InitResources).
  const std::vector<std::shared_ptr<Texture>>& Frames() const { return frames_; }
  const std::vector<float>& FrameDurations() const { return durations_; }
  uint32_t CurrentFrameIndex() const { return currentFrame_; }
  float TileX() const { return tileX_; }
  float TileY() const { return tileY_; }
  // For tests and hosts without a store: the frames and the pattern's size.
  void SetFrames(std::vector<std::shared_ptr<Texture>> frames, std::vector<float> durations, uint32_t width,
                 uint32_t height);

 protected:
  // The "QV_PatternBrush" section, which ends with the effect section.
  void PersistPattern(FieldVisitor& v);
  LinkKey OwnEffect() const override { return {u"common_res.dll", 78}; }
  SectionTag& PatternTag() { return tag_; }

 private:
  std::vector<std::shared_ptr<Texture>> frames_;
  std::vector<float> durations_;
  uint32_t patternWidth_ = 0, patternHeight_ = 0;
  float tileX_ = 1, tileY_ = 1;
  uint32_t currentFrame_ = 0;
  float lastSwitch_ = 0;
  SectionTag tag_{u"QV_PatternBrush", 1};
};

class QV_PatternBrushC final : public QV_PatternBrush {
 public:
  QV_PatternBrushC() = default;
  QV_PatternBrushC(const QV_PatternBrushC&) = default;
  SectionTag& HeadTag() override { return wrapperTag_; }
  // Its own empty section, then a whole pattern-brush section.
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_PatternBrushC>(*this); }

 private:
  SectionTag wrapperTag_{u"QV_PatternBrushC", 1};
};

}  // namespace lumen
