#include "layers/underwater_light.h"

#include "document/class_registry.h"
#include "platform/device.h"
#include "platform/image.h"

namespace lumen {

void FakeUndervater::Persist(FieldVisitor& v) {
  if (tag_.version == 1) {
    // Older records kept only a speed, at twice the effect's scale. An odd
    // stored value halves with a loss, so it is kept to be written back.
    uint32_t stored = underwater.speed.Value() == storedSpeed_ >> 1 ? storedSpeed_ : underwater.speed.Value() << 1;
    v.UInt("speed", stored);
    if (v.IntoObject()) {
      storedSpeed_ = stored;
      underwater.speed.SetValue(stored >> 1);
    }
  } else {
    VisitFixedRecord(v, "underwater", underwater);
  }
  VisitSection(v, "layer", layerTag_, [&] { PersistLayer(v); });
}

void FakeUndervater::CreateDeviceObjects(SceneContext& scene) {
  QV_2D_Light::CreateDeviceObjects(scene);
  live_ = underwater.Clone();
  live_->wholeLayer.SetValue(1);
  // The layer's slot for a mask is empty, and the waves cover the whole
  // picture: a single white texel lets them through everywhere.
  std::shared_ptr<Texture> everywhere;
  if (scene.device) {
    Image white;
    white.width = white.height = 1;
    white.format = D3DFMT_A8R8G8B8;
    white.pixels.assign(4, 0xFF);
    everywhere = scene.device->CreateTextureFromImage(white);
  }
  live_->InitResources(scene, std::move(everywhere));
}

void FakeUndervater::Update(SceneContext& scene, float clock) {
  QV_2D_Light::Update(scene, clock);
  if (live_) live_->Update(scene, clock);
}

void FakeUndervater::EndFrame(SceneContext& scene, bool noClear) {
  SetSceneTexture(FinalSceneTarget(scene, false).Current());
  // Without its effect nothing is drawn over the finished picture.
  if (live_ && live_->GetEffect()) live_->Render(scene, *this);
  QV_2D_Light::EndFrame(scene, noClear);
}

}  // namespace lumen
