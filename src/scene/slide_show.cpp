#include "scene/slide_show.h"

#include "platform/device.h"
#include "scene/scene_registries.h"

namespace lumen {

void QV_AudioFile::Persist(FieldVisitor& v) {
  v.String("name", name);
  v.Blob("file", file);
}

void QV_SlideShow_Light::Persist(FieldVisitor& v) {
  VisitList(v, "slides", slides, kMinSectionBytes,
            [](FieldVisitor& fv, std::shared_ptr<QV_SlideContainer>& slide) {
              VisitPolymorphic(fv, nullptr, SlideRegistry(), slide);
            });
  VisitList(v, "audioFiles", audioFiles, kMinSectionBytes + kMinStringBytes + 4 + kMinStringBytes,
            [](FieldVisitor& fv, std::shared_ptr<QV_AudioFile>& audio) {
              if (!audio) audio = std::make_shared<QV_AudioFile>();
              VisitFixedRecord(fv, nullptr, *audio);
            });
}

}  // namespace lumen

namespace lumen {

void QV_SlideShow_Light::CreateLiveObjects(SceneContext& scene) {
  for (size_t i = 0; i < slides.size(); ++i) {
    // What a slide's objects ask the store for is that slide's: decoded when it comes near.
    if (scene.store) scene.store->SetSlideBeingMade(i);
    slides[i]->CreateLiveObjects(scene);
    // The first two slides' pictures are known once those slides are made:
    // they start decoding now, beside the making of the other slides.
    if (scene.store && i < 2) WantPictures(scene, 0);
  }
  if (!scene.store) return;
  scene.store->SettleSlidePictures(slides.size());
  // Now with the pictures the later slides share with the first two.
  WantPictures(scene, 0);
}

void QV_SlideShow_Light::WantPictures(SceneContext& scene, size_t current) {
  if (!scene.store || slides.empty()) return;
  std::vector<size_t> wanted{current};
  if (slides.size() >= 2) wanted.push_back(current + 1 < slides.size() ? current + 1 : 0);
  scene.store->WantSlides(wanted);
}

bool QV_SlideShow_Light::PicturesReady(SceneContext& scene, size_t slide) {
  return !scene.store || scene.store->SlidePicturesReady(slide);
}

void QV_SlideShow_Light::SetPicturePosition(SceneContext& scene, PicturePosition mode) {
  for (auto& slide : slides) slide->SetPicturePosition(scene, mode);
}

void QV_SlideShow_Light::BuildOverlay(const SceneContext& scene) {
  float w = 0, h = 0;
  if (Device* device = scene.device) {
    w = static_cast<float>(device->presentParameters().BackBufferWidth);
    h = static_cast<float>(device->presentParameters().BackBufferHeight);
  }
  const float corners[4][2] = {{0, h}, {0, 0}, {w, h}, {w, 0}};
  for (int i = 0; i < 4; ++i) overlay_[i] = {corners[i][0], corners[i][1], 0.0f, 1.0f, 0x00000000u};
  hasOverlay_ = true;
}

void QV_SlideShow_Light::Advance(SceneContext& scene, float time) {
  scene.clock = time;
  if (slides.empty()) return;  // nothing to show: the frame stays black
  if (!current_ || !hasOverlay_) {
    // The first slide starts fully visible, without a fade-in, once its
    // pictures are in; until then the frame stays black.
    if (!current_) {
      WantPictures(scene, 0);
      if (!PicturesReady(scene, 0)) return;
    }
    currentIndex_ = 0;
    current_ = slides[0];
    slideStartTime_ = time - static_cast<float>(current_->fadeInTime.Value());
    current_->Activate(scene);
    BuildOverlay(scene);
  } else if (slides.size() >= 2) {
    float alpha = 0;
    bool held = false;
    if (time - slideStartTime_ > current_->TotalTime()) {
      // The next slide comes once its pictures are in; a late one keeps the
      // screen black at the end of the fade-out rather than show it empty.
      if (PicturesReady(scene, nextSlideIndex_)) {
        current_->Deactivate();
        currentIndex_ = nextSlideIndex_;
        current_ = slides[currentIndex_];
        slideStartTime_ = time;
        nextSlideIndex_ = nextSlideIndex_ + 1 < slides.size() ? nextSlideIndex_ + 1 : 0;
        WantPictures(scene, currentIndex_);
        current_->Activate(scene);
      } else {
        held = true;
        alpha = 1;
      }
    }
    if (!held) {
      // The fade follows the slide now current, so the frame of a switch
      // starts the new slide's fade-in from black (and a slide without a
      // fade-in appears at once), whatever the outgoing slide's durations.
      const float fadeIn = static_cast<float>(current_->fadeInTime.Value());
      const float fadeOut = static_cast<float>(current_->fadeOutTime.Value());
      const float show = static_cast<float>(current_->showTime.Value());
      const float elapsed = time - slideStartTime_;
      if (elapsed < fadeIn)
        alpha = (fadeIn - elapsed) / fadeIn;
      else if (elapsed > fadeIn + show)
        alpha = (elapsed - fadeIn - show) / fadeOut;
    }
    const auto byte = static_cast<uint32_t>(static_cast<int32_t>(alpha * 255.0f)) & 0xFF;
    for (auto& v : overlay_) v.colour = (v.colour & 0x00FFFFFFu) | (byte << 24);
  }
  if (scene.store) scene.store->SlidePicturesReady(currentIndex_);  // uploads what the worker finished
  current_->Update(scene, time);
}

void QV_SlideShow_Light::Render(SceneContext& scene, bool noClear) {
  if (!current_) {
    if (scene.device) scene.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    return;
  }
  current_->Render(scene, noClear);
  current_->layer->DrawOverlay(scene, overlay_);
}

void QV_SlideShow_Light::ReleaseDeviceObjects() {
  for (auto& slide : slides) slide->ReleaseDeviceObjects();
}

void QV_SlideShow_Light::RestoreDeviceObjects(SceneContext& scene) {
  for (auto& slide : slides) slide->RestoreDeviceObjects(scene, slide == current_);
}

}  // namespace lumen
