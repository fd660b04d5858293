#include "scene/picture_show.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/device.h"
#include "platform/texture.h"
#include "scene/slide_layer.h"

namespace lumen {
namespace {

// Links of the show's own store; stamp 0 is never uploaded, so it resolves to no picture.
constexpr char16_t kShowLinkPath[] = u"pictures";

uint32_t ScaledSetting(float value, float unit) {
  return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0f, 100.0f) / unit));
}

}  // namespace

PictureShow::PictureShow(PathList files, const PictureShowTimings& timings, std::ostream& errors)
    : files_(std::make_shared<const PathList>(std::move(files))), timings_(timings), errors_(errors) {}

PictureShow::~PictureShow() {
  // The worker goes first: it may still be decoding into a picture nobody will take.
  prefetcher_.reset();
}

void PictureShow::Start(SceneContext& scene, PicturePosition position, PictureFileDecoder decoder) {
  store_.Prepare(scene.device);
  scene.store = &store_;
  uint32_t width = 0, height = 0;
  if (scene.device) {
    width = scene.device->presentParameters().BackBufferWidth;
    height = scene.device->presentParameters().BackBufferHeight;
  }
  for (Slot& slot : slots_) {
    slot.layer = std::make_shared<QV_2D_Light>();
    QVM_Camera& camera = slot.layer->camera;
    camera.cameraAnimation.SetValue(timings_.zoom > 1.0f || timings_.panSpeed > 0.0f ? 1 : 0);
    camera.zoom.SetValue(ScaledSetting(timings_.zoom, 0.01f));
    camera.panSpeed.SetValue(ScaledSetting(timings_.panSpeed, 0.02f));
    slot.layer->picture.Set(LinkKey{kShowLinkPath, 0});
    slot.layer->CreateDeviceObjects(scene);
    slot.layer->SetScreenSize(scene, 1, 1);  // the real size comes with the slide's turn
    slot.layer->SetPicturePosition(scene, position);
  }
  const float corners[4][2] = {{0, float(height)}, {0, 0}, {float(width), float(height)}, {float(width), 0}};
  for (int i = 0; i < 4; ++i) overlay_[i] = {corners[i][0], corners[i][1], 0.0f, 1.0f, 0xFF000000u};

  if (!decoder) {
    const uint32_t maxSide = scene.device ? std::min(kMaxDecodedSide, scene.device->MaxTextureSide()) : kMaxDecodedSide;
    decoder = ScreenPictureDecoder(std::max(width, 1u), std::max(height, 1u), timings_.zoom, maxSide);
  }
  const auto hurryAfter = std::chrono::duration_cast<PicturePrefetcher::Clock::duration>(
      std::chrono::duration<float>(timings_.HurrySeconds()));
  prefetcher_ = std::make_unique<PicturePrefetcher>(files_, std::move(decoder), hurryAfter);
  if (waitForPictures_) prefetcher_->ExpectWaits();
  if (!files_->empty()) {
    awaited_ = 0;
    prefetcher_->Want({0});
    WarmUp(scene, width, height);
    if (scene.device) MakeSpareForFirst(*scene.device, width, height, scene.device->MaxTextureSide());
  }
}

void PictureShow::MakeSpareForFirst(Device& device, uint32_t width, uint32_t height, uint32_t maxSide) {
  constexpr size_t kHeaderBytes = 64 * 1024;
  const auto head = ReadPictureFileHead((*files_)[0], kHeaderBytes);
  if (!head || width == 0 || height == 0) return;
  const auto size = ScreenPictureSize(*head, width, height, timings_.zoom, std::min(kMaxDecodedSide, maxSide));
  if (size) spare_ = device.CreateTexture(size->width, size->height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
}

std::shared_ptr<Texture> PictureShow::TextureFor(Device& device, Image&& image) {
  std::shared_ptr<Texture> spare = std::move(spare_);
  if (spare && spare->format() == image.format && spare->UploadLevel(0, std::move(image)) == D3D_OK) return spare;
  return device.CreateTextureFromImage(std::move(image));
}

void PictureShow::WarmUp(SceneContext& scene, uint32_t width, uint32_t height) {
  Device* device = scene.device;
  if (!device || width == 0 || height == 0) return;
  // A picture-sized texture would take the same shader variants; a power of
  // two could not (software renderers key them on it), so 3 x 3.
  Image black{3, 3, D3DFMT_A8R8G8B8, std::vector<uint8_t>(3 * 3 * 4, 0)};
  for (size_t alpha = 3; alpha < black.pixels.size(); alpha += 4) black.pixels[alpha] = 0xFF;
  TextureInfo info;
  info.texture = device->CreateTextureFromImage(std::move(black));
  info.width = info.height = 3;
  info.aspect = 1.0f;
  const LinkKey key{kShowLinkPath, 5};  // the slots use 1 to 4
  TextureSet& set = store_.GetTextures(key);
  set = TextureSet{};
  set.textures = {info.texture};
  set.Take(info);

  const ScreenView view = scene.view;
  const PictureMetrics metrics = scene.metrics;
  QV_2D_Light& layer = *slots_[0].layer;
  layer.picture.Set(key);
  layer.SetScreenSize(scene, width, height);
  layer.RestoreDeviceObjects(scene);
  SetOverlay(1);
  // Drawn into a few pixels of the back buffer's format: the same shaders
  // are compiled, and the renderer's threads fill 64 pixels, not two
  // full-screen passes on the cores the first decode needs.
  const std::shared_ptr<Surface> screen = device->GetRenderTarget(0);
  const auto small = device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET,
                                           device->presentParameters().BackBufferFormat, D3DPOOL_DEFAULT);
  if (small) device->SetRenderTarget(0, small->GetSurfaceLevel(0));
  if (device->BeginScene() == D3D_OK) {
    layer.DrawBackground(scene, false);
    layer.DrawObjects(scene, {}, 0);
    layer.EndFrame(scene, false);
    layer.DrawOverlay(scene, overlay_);
  }
  device->EndScene();
  if (screen) device->SetRenderTarget(0, screen);
  layer.picture.Set(LinkKey{kShowLinkPath, 0});
  store_.GetTextures(key).textures.clear();
  layer.SetScreenSize(scene, 1, 1);
  slots_[1].layer->RestoreDeviceObjects(scene);
  scene.view = view;
  scene.metrics = metrics;
}

std::optional<size_t> PictureShow::Following(size_t from) const {
  for (size_t step = 1; step <= files_->size(); ++step) {
    const size_t index = (from + step) % files_->size();
    if (!unreadable_.contains(index)) return index;
  }
  return std::nullopt;
}

std::optional<size_t> PictureShow::CurrentPicture() const {
  return current_ >= 0 ? slots_[current_].picture : std::nullopt;
}

const std::vector<std::shared_ptr<QV_ABObj>>& PictureShow::CurrentObjects() const {
  static const std::vector<std::shared_ptr<QV_ABObj>> none;
  return current_ >= 0 ? slots_[current_].objects : none;
}

std::optional<size_t> PictureShow::NextPicture() const {
  const int free = current_ >= 0 ? 1 - current_ : 0;
  return slots_[free].picture;
}

void PictureShow::Upload(SceneContext& scene, Slot& slot, size_t index, DecodedPicture picture) {
  TextureInfo info;
  if (scene.device) info.texture = TextureFor(*scene.device, std::move(picture.image));
  info.width = picture.sourceWidth;
  info.height = picture.sourceHeight;
  info.aspect = info.width ? static_cast<float>(info.height) / static_cast<float>(info.width) : 1.0f;
  // Each slot alternates between two links of its own, so the layer sees a
  // new link at every upload and the store never holds more than four.
  const int64_t base = &slot == &slots_[0] ? 1 : 3;
  slot.key = LinkKey{kShowLinkPath, slot.key.stamp == base ? base + 1 : base};
  TextureSet& set = store_.GetTextures(slot.key);  // a link of our own: nothing is decoded
  set = TextureSet{};
  set.textures = {info.texture};
  set.Take(info);
  slot.picture = index;
  // The layer reloads its quad at the picture's size and, as a layer does,
  // publishes its placement into the unit's view; the slide on screen keeps
  // drawing with its own, so that is put back.
  const ScreenView view = scene.view;
  const PictureMetrics metrics = scene.metrics;
  slot.layer->picture.Set(slot.key);
  // The living objects are made against the new picture's placement, as a
  // document's objects are made against their slide's.
  slot.objects.clear();
  if (living_ && living_->FamilyCount() > 0) {
    const size_t family = living_->FamilyFor(livingSeed_, index);
    for (auto& description : living_->Build(family, float(info.width), float(info.height)))
      if (auto object = description->CreateLiveObject(scene)) slot.objects.push_back(std::move(object));
  }
  scene.view = view;
  scene.metrics = metrics;
}

void PictureShow::Forget(Slot& slot) {
  TextureSet& set = store_.GetTextures(slot.key);
  std::shared_ptr<Texture> texture = set.textures.empty() ? nullptr : set.textures.front();
  slot.layer->picture.Set(LinkKey{kShowLinkPath, 0});  // lets go of the texture
  set.textures.clear();
  slot.picture.reset();
  slot.objects.clear();
  // Kept for the next picture only when nothing else holds it any more.
  if (texture && texture.use_count() == 1) spare_ = std::move(texture);
}

void PictureShow::CollectNext(SceneContext& scene) {
  while (awaited_ && prefetcher_) {
    const size_t index = *awaited_;
    const auto state = waitForPictures_ ? prefetcher_->WaitFor(index) : prefetcher_->PollState(index);
    if (state == PicturePrefetcher::State::Pending) return;
    if (state == PicturePrefetcher::State::Ready) {
      if (auto picture = prefetcher_->Take(index)) {
        Slot& slot = slots_[current_ >= 0 ? 1 - current_ : (slots_[0].picture ? 1 : 0)];
        Upload(scene, slot, index, std::move(*picture));
        awaited_.reset();
        return;
      }
    }
    errors_ << "lumen-scene: skipped " << files_->View(index) << ": not a picture that can be read\n";
    unreadable_.insert(index);
    const std::optional<size_t> shown = CurrentPicture();
    awaited_ = Following(index);
    if (awaited_ && awaited_ == shown) awaited_.reset();  // the picture on screen is the only one left
    if (awaited_) prefetcher_->Want({*awaited_});
  }
}

void PictureShow::Activate(SceneContext& scene, int slot, float time) {
  current_ = slot;
  start_ = time;
  held_ = 0;
  QV_2D_Light& layer = *slots_[slot].layer;
  if (scene.device) {
    const auto& pp = scene.device->presentParameters();
    if (pp.BackBufferWidth != 0) layer.SetScreenSize(scene, pp.BackBufferWidth, pp.BackBufferHeight);
  }
  layer.ResetCamera();
  for (auto& object : slots_[slot].objects) object->ResetTime();
  layer.RestoreDeviceObjects(scene);
  // The next picture decodes while this one shows.
  const size_t shown = *slots_[slot].picture;
  if (!slots_[1 - slot].picture) {
    awaited_ = Following(shown);
    if (awaited_ == shown) awaited_.reset();
    if (awaited_) prefetcher_->Want({*awaited_});
  }
}

void PictureShow::SetOverlay(float alpha) {
  const auto byte = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
  for (auto& v : overlay_) v.colour = byte << 24;
}

void PictureShow::Advance(SceneContext& scene, float time) {
  scene.clock = time;
  CollectNext(scene);
  if (current_ < 0) {
    const int ready = slots_[0].picture ? 0 : (slots_[1].picture ? 1 : -1);
    if (ready < 0) {
      SetOverlay(1);  // black until the first picture is decoded
      return;
    }
    Activate(scene, ready, time);
  }
  const float fade = std::max(0.0f, timings_.fadeSeconds);
  const float show = std::max(0.0f, timings_.showSeconds);
  const bool nextReady = slots_[1 - current_].picture.has_value();
  const bool alone = !nextReady && !awaited_;  // nothing to go to: the picture stays
  float elapsed = time - start_ - held_;
  if (elapsed > fade + show && !nextReady) {
    // Before its fade-out the slide holds while the next picture decodes
    // (for a while), or for good when there is no other picture.
    const float hold = std::min(elapsed - fade - show, alone ? elapsed : timings_.HoldLimit() - held_);
    if (hold > 0) {
      held_ += hold;
      elapsed -= hold;
    }
  }
  if (elapsed >= 2 * fade + show) {
    Forget(slots_[current_]);
    if (nextReady) {
      Activate(scene, 1 - current_, time);
      elapsed = 0;
    } else {
      current_ = -1;  // held long enough: black until the late picture arrives
      SetOverlay(1);
      return;
    }
  }
  float alpha = 0;
  if (fade > 0 && elapsed < fade)
    alpha = 1 - elapsed / fade;
  else if (fade > 0 && elapsed > fade + show)
    alpha = (elapsed - fade - show) / fade;
  SetOverlay(alpha);
  slots_[current_].layer->Update(scene, time);
  for (auto& object : slots_[current_].objects) object->Step(scene, time);
}

void PictureShow::Render(SceneContext& scene) {
  Device* device = scene.device;
  if (!device) return;
  if (current_ < 0) {
    device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    return;
  }
  QV_2D_Light& layer = *slots_[current_].layer;
  const auto& objects = slots_[current_].objects;
  int passes = 0;
  for (const auto& object : objects) passes += object->NeedsSceneCopy();
  if (passes > 0) layer.BeginSceneCapture(scene);
  layer.DrawBackground(scene, false);
  layer.DrawObjects(scene, objects, passes);
  layer.EndFrame(scene, false);
  layer.DrawOverlay(scene, overlay_);
}

void PictureShow::ReleaseDeviceObjects() {
  spare_.reset();
  for (Slot& slot : slots_)
    if (slot.layer) slot.layer->ReleaseDeviceObjects();
  store_.ReleaseDeviceObjects();
}

void PictureShow::RestoreDeviceObjects(SceneContext& scene) {
  store_.RestoreDeviceObjects();
  if (current_ >= 0) slots_[current_].layer->RestoreDeviceObjects(scene);
}

}  // namespace lumen
