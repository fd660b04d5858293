// A slide layer on a headless device with a picture of a chosen size and a
// mask, for driving effect descriptions by hand: resources, update, render.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "effects/fx_constructor.h"
#include "effects/recording_effect.h"
#include "platform/device_fixture.h"
#include "scene/slide_layer.h"
#include "support/png_bytes.h"

namespace lumen::testing {

// A variable's expected values after a render (the last values set).
struct Expectation {
  const char* variable;
  std::vector<float> values;
  float tolerance = 1e-4f;
};

inline void ExpectRecorded(const RecordingEffect& recorder, const std::vector<Expectation>& expected) {
  for (const Expectation& e : expected) {
    SCOPED_TRACE(e.variable);
    const auto* call = recorder.Last(e.variable);
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->values.size(), e.values.size());
    for (size_t i = 0; i < e.values.size(); ++i) EXPECT_NEAR(call->values[i], e.values[i], e.tolerance) << i;
  }
}

// A table entry's maker: a fresh T set up by `set`.
using FxMaker = std::function<std::unique_ptr<QV_FX_Constructor>()>;
template <class T, class Set>
FxMaker Make(Set set) {
  return [set] {
    auto fx = std::make_unique<T>();
    set(*fx);
    return fx;
  };
}

class EffectHarness : public DeviceTest {
 protected:
  // A layer showing a width × height picture on a 64 × 64 device, with the
  // mask (white unless given) under kMaskGuid.
  void MakeLayer(uint32_t width, uint32_t height, std::vector<uint8_t> maskPng = {}) {
    device_ = MakeDevice(64, 64, false);
    ASSERT_TRUE(device_);
    store_ = std::make_unique<QV_DocResManager>();
    ResourceRecord picture;
    picture.key = u"picture.png";
    picture.data = ByteBlock::Adopt(test_support::SolidPngBytes(width, height, 0xFF336699));
    store_->Stored().pictures.push_back({{u"picture.png", 1}, {picture}});
    GuidPictureEntry mask;
    mask.guidText = u"{11111111-2222-3333-4444-555555555555}";
    mask.guid = *ParseGuid(mask.guidText);
    mask.flag = 1;
    mask.picture.data =
        ByteBlock::Adopt(maskPng.empty() ? test_support::SolidPngBytes(8, 8, 0xFFFFFFFF) : std::move(maskPng));
    store_->Stored().guidPictures.push_back(mask);
    store_->Prepare(device_.get());
    scene_.device = device_.get();
    scene_.store = store_.get();
    layer_ = std::make_unique<QV_2D_Light>();
    layer_->picture.Set({u"picture.png", 1});
    layer_->CreateDeviceObjects(scene_);
    layer_->SetScreenSize(scene_, 64, 64);
    layer_->RestoreDeviceObjects(scene_);
  }

  // Gives the description its resources as its live object would, then
  // makes it draw into `recorder`.
  void Prepare(QV_FX_Constructor& fx, const std::shared_ptr<RecordingEffect>& recorder) {
    fx.InitResources(scene_, MaskTexture());
    fx.SetEffect(recorder);
  }

  std::shared_ptr<Texture> MaskTexture() {
    return store_->GetGuidTexture(*ParseGuid(u"{11111111-2222-3333-4444-555555555555}"));
  }

  // The layer's picture, then (unless null) the member drawn over it, read back.
  Image DrawFrame(QV_FX_Constructor* fx) {
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    layer_->DrawBackground(scene_, false);
    if (fx) fx->Render(scene_, *layer_);
    device_->EndScene();
    return device_->ReadSurface(*device_->GetBackBuffer());
  }

  // Brings the effect clock to exactly `tau` with one update step.
  static void RunTo(SceneContext& scene, QV_FX_Constructor& fx, float tau) {
    fx.speed.SetScale(tau * 10.0f, 0.0f);
    fx.speed.SetValue(1);
    fx.Update(scene, 0.0f);
    fx.Update(scene, 0.1f);
  }

  std::unique_ptr<Device> device_;
  std::unique_ptr<QV_DocResManager> store_;
  SceneContext scene_;
  std::unique_ptr<QV_2D_Light> layer_;
};

}  // namespace lumen::testing
