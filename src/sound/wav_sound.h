// A scene sound from a WAV file that the document's resource store holds.
// It plays as a buffer voice: its own volume and pan, under the primary
// level that follows the user's volume.
#pragma once

#include "document/file_link.h"
#include "sound/sound_ctrl.h"

namespace lumen {

class QV_WAV_Constructor : public QV_Sound_Ctrl {
 public:
  QV_WAV_Constructor();
  // A copy shares the loaded sound; its voice is its own.
  QV_WAV_Constructor(const QV_WAV_Constructor& other);

  SectionTag& HeadTag() override { return tag_; }
  void Persist(FieldVisitor& v) override;

  void Prepare(const SceneContext& scene) override;
  void UpdateSound(float objectTime) override;
  std::unique_ptr<QV_Sound_Ctrl> Clone() const override { return std::make_unique<QV_WAV_Constructor>(*this); }

  QV_FileLink3 file;
  int32_t unnamedInteger = 0;  // copied with the description, read nowhere

 private:
  SectionTag tag_{u"QV_WAV_Constructor", 1};
};

}  // namespace lumen
