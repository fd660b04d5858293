// A shifted copy of the picture shown through the mask; a whole picture
// more on an axis mirrors the copy on that axis.
#pragma once

#include "effects/fx_constructor.h"

namespace lumen {

class QV_BackgroundCopy final : public QV_FX_Constructor {
 public:
  QV_BackgroundCopy();
  QV_BackgroundCopy(const QV_BackgroundCopy&) = default;
  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;
  std::unique_ptr<QV_FX_Constructor> Clone() const override { return std::make_unique<QV_BackgroundCopy>(*this); }

  void Render(SceneContext& scene, QV_2D_Light& layer) override;

  // Only the fifth and sixth values are used: the copy's offset in picture pixels.
  MediaRectangle sourceRect;
  MediaParamT<int32_t> offsetFlagY{0};
  MediaParamT<int32_t> offsetFlagX{0};

 protected:
  LinkKey OwnEffect() const override { return {u"common_res.dll", 75}; }

 private:
  SectionTag tag_{u"QV_BackgroundCopy", 1};
};

}  // namespace lumen
