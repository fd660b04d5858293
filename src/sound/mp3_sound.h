// A scene sound from an MP3 file embedded in its description. It plays at
// its own volume and balance only (the user's volume does not apply).
#pragma once

#include "sound/sound_ctrl.h"

namespace lumen {

class QV_MP3_Constructor : public QV_Sound_Ctrl {
 public:
  QV_MP3_Constructor() : QV_Sound_Ctrl(VoiceMix::kStream) {}
  QV_MP3_Constructor(const QV_MP3_Constructor& other)
      : QV_Sound_Ctrl(other, VoiceMix::kStream), file(other.file), tag_(other.tag_) {}

  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  void Prepare(const SceneContext& scene) override;
  void UpdateSound(float objectTime) override;
  std::unique_ptr<QV_Sound_Ctrl> Clone() const override { return std::make_unique<QV_MP3_Constructor>(*this); }

  // The file's bytes (may be empty) and the path it had when the document was written.
  NamedBlob file;

 private:
  SectionTag tag_{u"QV_MP3_Constructor", 1};
};

}  // namespace lumen
