/*
 * Shows the finished scene through a round lens over a gradient or a second picture. Creating the
 * device objects computes the refraction map, edge mask and gradient once and fetches the pictures
 * and the effect. Update turns the scene clock into two numbers, scroll_ for the turning modes and
 * pulse_ for the wobble, and EndFrame passes them on with the ball's size, position and lens
 * strength. The lens is one quad over the whole target, drawn after the base layer has ended its
 * frame; the pixel program decides what lies inside the ball.
 */
#include "layers/glass_ball_light.h"

#include <cmath>
#include <cstring>

#include "document/doc_res_manager.h"
#include "layers/layer_fields.h"
#include "layers/builtin/layer_programs.h"
#include "platform/device.h"
#include "platform/effect.h"

namespace lumen {
namespace {

std::shared_ptr<Texture> FirstFrame(SceneContext& scene, const QV_ImageFileLink& link) {
  if (!scene.store) return nullptr;
  TextureSet& set = scene.store->GetTextures(link.Key());
  return set.textures.empty() ? nullptr : set.textures.front();
}

// The pixels start at zero, which MakeEdgeMask relies on: it writes just the texels outside the
// circle.
Image Blank(uint32_t w, uint32_t h, D3DFORMAT format, uint32_t bytes) {
  Image image;
  image.width = w;
  image.height = h;
  image.format = format;
  image.pixels.assign(size_t{w} * h * bytes, 0);
  return image;
}

}  // namespace

Image MakeRefractionMap() {
  Image map = Blank(256, 256, D3DFMT_V16U16, 4);
  // Height of a hemisphere of radius 128 (16384 = 128²) centred on texel (128, 128), and 0 outside
  // it, so the surroundings are flat.
  auto h = [](int x, int y) {
    const int r2 = (x - 128) * (x - 128) + (y - 128) * (y - 128);
    return r2 > 16384 ? 0.0 : std::sqrt(16384.0 - r2);
  };
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const double hc = h(x, y);
      const double hr = x == 255 ? hc : h(x + 1, y), hd = x == 255 ? hc : h(x, y + 1);
      // The slope is stored as an angle. The factor maps ±π/2 to ±25600, which fits 16 bits, and
      // the pixel program multiplies by 32767/25600 to get back to ±1. At texel (0, 128) the
      // height rises from 0 to about 15.97, giving about −24580.
      const auto u = static_cast<int16_t>(std::atan(hc - hr) * 16297.466);
      const auto v = static_cast<int16_t>(std::atan(hc - hd) * 16297.466);
      // u fills the low half and v the high half. The cast to uint16_t keeps the sign bits of a
      // negative u from overwriting v.
      const uint32_t texel = static_cast<uint16_t>(u) | uint32_t{static_cast<uint16_t>(v)} << 16;
      std::memcpy(&map.pixels[(size_t{static_cast<uint32_t>(y)} * 256 + static_cast<uint32_t>(x)) * 4], &texel, 4);
    }
  }
  return map;
}

// 258064 is 508², so a texel at exactly radius 508 stays clear. The pixel program lets the
// background show where the mask is set, which trims the ball just inside its edge.
Image MakeEdgeMask() {
  Image mask = Blank(1024, 1024, D3DFMT_A8, 1);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x)
      if ((x - 512) * (x - 512) + (y - 512) * (y - 512) > 258064)
        mask.pixels[size_t{static_cast<uint32_t>(y)} * 1024 + static_cast<uint32_t>(x)] = 0xFF;
  return mask;
}

Image MakeGradient(uint32_t colour1, uint32_t colour2) {
  Image gradient = Blank(256, 256, D3DFMT_A8R8G8B8, 4);
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t texel = 0;  // alpha 0
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((colour1 >> shift) & 0xFF), b = static_cast<int>((colour2 >> shift) & 0xFF);
      // Signed arithmetic lets a channel fall as well as rise. From 200 to 100, row 128 gives 200
      // − 50 = 150; rows 0 and 255 hit the two colours exactly.
      const auto c = static_cast<uint32_t>(a + (b - a) * static_cast<int>(i) / 255);
      texel |= c << (16 - shift);  // 0x00BBGGRR → A8R8G8B8
    }
    for (uint32_t x = 0; x < 256; ++x) std::memcpy(&gradient.pixels[(size_t{i} * 256 + x) * 4], &texel, 4);
  }
  return gradient;
}

float BallPulse(float clockValue) {
  // Taking the fraction with floor keeps f between 0 and 1 for negative clocks too. Clock 0 gives
  // 1, 0.5 gives 0 and 1 gives −1.
  const float f = clockValue * 0.5f - std::floor(clockValue * 0.5f);
  return std::fabs(f * 2.0f - 1.0f) * 2.0f - 1.0f;
}

void QV_GlassBallLight::Persist(FieldVisitor& v) {
  VisitParam(v, "highlightPicture1", highlightPicture1);
  VisitParam(v, "highlightPicture2", highlightPicture2);
  VisitParam(v, "shadowPicture", shadowPicture);
  VisitParam(v, "backgroundPicture", backgroundPicture);
  VisitParam(v, "rotationSpeed", rotationSpeed);
  VisitParam(v, "ballPosition", ballPosition);
  VisitParam(v, "ballSize", ballSize);
  VisitParam(v, "lensAmount", lensAmount);
  VisitIntAsULong(v, "highlight1On", highlight1On);
  VisitIntAsULong(v, "highlight2On", highlight2On);
  VisitIntAsULong(v, "shadowOn", shadowOn);
  VisitIntAsULong(v, "backgroundSource", backgroundSource);
  VisitIntAsULong(v, "animationMode", animationMode);
  VisitColourAsInt(v, "gradientColor1", gradientColor1);
  VisitColourAsInt(v, "gradientColor2", gradientColor2);
  VisitSection(v, "layer", layerTag_, [&] { PersistLayer(v); });
}

void QV_GlassBallLight::CreateDeviceObjects(SceneContext& scene) {
  QV_2D_Light::CreateDeviceObjects(scene);
  if (!scene.device) return;
  Device& d = *scene.device;
  highlight1_ = FirstFrame(scene, highlightPicture1);
  highlight2_ = FirstFrame(scene, highlightPicture2);
  shadow_ = FirstFrame(scene, shadowPicture);
  background_ = FirstFrame(scene, backgroundPicture);
  refraction_ = d.CreateTextureFromImage(MakeRefractionMap());
  edgeMask_ = d.CreateTextureFromImage(MakeEdgeMask());
  // The colours are baked in here, so a later colour change shows once the device objects are
  // created again.
  gradient_ = d.CreateTextureFromImage(MakeGradient(gradientColor1.Value(), gradientColor2.Value()));
  effect_ = scene.store ? scene.store->GetEffect({kLayersLibrary, kGlassBallEffectId}) : nullptr;
  // The whole target in clip space, v growing downwards.
  screenQuad_.vertexBuffer = d.CreateVertexBuffer(4 * sizeof(DX_V::PT), D3DUSAGE_WRITEONLY, DX_V::PT::kFvf,
                                                  D3DPOOL_MANAGED);
  screenQuad_.vertexCount = 4;
  screenQuad_.primitiveType = D3DPT_TRIANGLESTRIP;
  screenQuad_.primitiveCount = 2;
  if (DX_V::PT* q = screenQuad_.LockVertices()) {
    q[0] = {-1, -1, 0, 0, 1};
    q[1] = {-1, 1, 0, 0, 0};
    q[2] = {1, -1, 0, 1, 1};
    q[3] = {1, 1, 0, 1, 0};
    screenQuad_.UnlockVertices();
  }
}

void QV_GlassBallLight::Update(SceneContext& scene, float clock) {
  QV_2D_Light::Update(scene, clock);
  const int32_t mode = animationMode.Value();
  // Mode 0 stops the wobble but leaves scroll_ as it was, so a turned scene holds its position.
  if (mode == 0) {
    pulse_ = 0;
    return;
  }
  // The first animated call only notes the time, so its step is zero however late the layer
  // starts.
  if (!clockStarted_) {
    lastClock_ = clock;
    clockStarted_ = true;
  }
  // The clock is summed from steps, so a changed rotationSpeed alters the pace from now on without
  // a jump.
  clockValue_ += (clock - lastClock_) * rotationSpeed.ScaledValue() * 0.0625f;
  lastClock_ = clock;
  if (mode == 1 || mode == 2) {
    pulse_ = 0;
    // Modes 1 and 2 turn in opposite directions and wrap into 0 to 1: at clock value 0.5, mode 1
    // gives −0.25 and so 0.75, mode 2 gives 0.25.
    const float v = clockValue_ * (mode == 1 ? -0.5f : 0.5f);
    scroll_ = v - std::floor(v);
  } else if (mode == 3) {
    pulse_ = BallPulse(clockValue_);
    scroll_ = 0;
  }
}

void QV_GlassBallLight::DrawBackground(SceneContext& scene, bool) { QV_2D_Light::DrawBackground(scene, false); }

void QV_GlassBallLight::EndFrame(SceneContext& scene, bool noClear) {
  if (disabled.Value() != 0 || !effect_ || !scene.device) {
    QV_2D_Light::EndFrame(scene, noClear);
    return;
  }
  // The base layer ends its frame before the finished texture is fetched, with true in place of
  // the caller's noClear.
  QV_2D_Light::EndFrame(scene, true);
  const std::shared_ptr<Texture> finished = FinalSceneTarget(scene, false).Current();
  const auto& pp = scene.device->presentParameters();
  const float w = static_cast<float>(pp.BackBufferWidth), h = static_cast<float>(pp.BackBufferHeight);
  const float s = static_cast<float>(ballSize.Value()), lens = static_cast<float>(lensAmount.Value());
  // ballSize 0 to 100 maps to a quarter up to the full size. On a target 1000 pixels high that is
  // a radius of 115 to 460.
  const float radius = 0.5f * h * (s * 0.75f / 100.0f + 0.25f) * 0.92f;
  // Both axes use units of 1/500 of the target height, so a position means the same distance
  // across and down: x = 100 at height 1000 is 200 pixels right of the centre.
  const tagPOINT& at = ballPosition.Value();
  const float ball[4] = {w * 0.5f + static_cast<float>(at.x) * h / 500.0f,
                         h * 0.5f + static_cast<float>(at.y) * h / 500.0f, radius, 0};
  const float target[2] = {w, h};
  // lensAmount 0 to 100 raises the magnification k1 from about 1.16 to 1.74 and the wobble width
  // k3 from 0.125 to 0.1875.
  const float k1 = 1.105f * 1.05f * (lens * 0.5f / 100.0f + 1.0f), k3 = lens * 0.5f * 0.125f / 100.0f + 0.125f;
  const float lensValues[4] = {k1, k3, shadowOn.Value() != 0 ? 1.0f : 0.0f, 0};
  const float look[4] = {scroll_, k3 * pulse_, highlight1On.Value() != 0 ? 1.0f : 0.0f,
                         highlight2On.Value() != 0 ? 1.0f : 0.0f};
  const float pw = GetPictureWidth(), ph = GetPictureHeight();
  Effect& e = *effect_;
  e.SetTechnique("Main");
  e.SetTexture("SceneTex", finished);
  // The gradient also stands in when the background picture is chosen but did not load.
  e.SetTexture("Background", backgroundSource.Value() == 1 && background_ ? background_ : gradient_);
  e.SetTexture("Refraction", refraction_);
  e.SetTexture("EdgeMask", edgeMask_);
  e.SetTexture("Highlight1", highlight1_);
  e.SetTexture("Highlight2", highlight2_);
  e.SetTexture("Shadow", shadow_);
  e.SetFloatArray("Ball", ball, 4);
  e.SetFloatArray("Target", target, 2);
  e.SetFloatArray("Lens", lensValues, 4);
  e.SetFloatArray("Look", look, 4);
  e.SetFloat("PictureAspect", ph > 0 ? pw / ph : 1.0f);
  DrawQuadWithEffect(scene, screenQuad_, e);
  // The ball's pass is declared opaque, so blending is enabled again for later drawing.
  scene.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
}

}  // namespace lumen
