// Water, light, wave and waterfall members: the values they pass to their
// effects in the cases worth knowing, read through a recording effect.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/effect_harness.h"
#include "effects/effect_noise.h"
#include "effects/light_fx.h"
#include "effects/water_fx.h"
#include "effects/waterfall_fx.h"
#include "effects/waves_fx.h"

namespace lumen {
namespace {

using testing::EffectHarness;
using testing::Expectation;
using testing::ExpectRecorded;
using testing::FxMaker;
using testing::Make;
using testing::RecordingEffect;

// Runs effect members with set property values against a recorder instead of a real effect and
// checks what they pass to it. Each case goes through the same order: build the member, Prepare it
// with a new recorder, RunTo a time tau, Render it on the layer, then read the log. The main table
// covers light, water, waves, underwater and waterfall; two further tests look at state a single
// render can't show, namely the waterfall's wave phases while suppressed and the technique chosen
// per blend mode.
constexpr float kPi = 3.14159265f;

// One row of the table. The member is built by a function and not stored, so each row starts from
// fresh state. An effect with no draw must say so with draws = 0, since the default expects
// exactly one Begin.
struct Case {
  const char* what;
  FxMaker make;
  float tau;
  std::vector<Expectation> expected;
  size_t draws = 1;
};

// Two rows use this member, at tau 0 and at tau pi/9, so their constants differ only through time.
std::unique_ptr<QV_WaterFX> DocumentWater() {
  auto w = std::make_unique<QV_WaterFX>();
  w->pFactor.SetValue(36);
  // Reaches the effect divided by 1000: 45 becomes the 0.045 in BampTrans.
  w->bumpAmplitude.SetValue(45);
  w->direction2Scale.SetValue(18);
  w->direction1Scale.SetValue(32);
  w->waveAngle.SetValue(280);
  w->shadows.SetValue(0);
  w->lightHeight.SetValue(32);
  // Colours are 0x00BBGGRR, so the low byte CC is red: 204 / 255 = 0.8, giving Color {0.8, 1, 1}.
  w->tint.SetValue(0x00FFFFCC);
  w->scale.SetValue(28);
  return w;
}

class WaterAndLight : public EffectHarness {};

TEST_F(WaterAndLight, EdgeCases) {
  MakeLayer(1920, 1080);
  // Maps noise from -1..1 to 0..1. The expected value comes from the same noise function, so the
  // flicker rows check its arguments and the mapping, not the noise itself.
  const float flicker0 = (FractalNoise(0, 75, 0.5f, 2) + 1) / 2;
  // Full intensity and white leave the pulse as the only thing that can change BlendColor, where
  // it shows up in the fourth value.
  auto lightII = [](int32_t pulse) {
    return Make<QV_LightFX_II>([pulse](QV_LightFX_II& l) {
      l.intensity.SetValue(100);
      l.pulseMode.SetValue(pulse);
      l.color.SetValue(0x00FFFFFF);
    });
  };
  // The mode numbers differ from those of lightII: here 0 pulses and 1 blinks, while there 0 is
  // steady, 1 pulses and 2 blinks.
  auto light = [](int32_t pulse) {
    return Make<QV_LightFX>([pulse](QV_LightFX& l) {
      l.intensity.SetValue(100);
      l.pulseMode.SetValue(pulse);
    });
  };
  auto waterfall = [](int32_t suppressed, uint32_t waves, uint32_t noise) {
    return Make<QV_WaterfallFX>([=](QV_WaterfallFX& w) {
      w.waveCount.SetValue(waves);
      w.waveOpacity.SetValue(30);  // P = 0.7
      w.noiseAmplitude.SetValue(noise);
      w.suppressed.SetValue(suppressed);
      w.amount.SetValue(50);
      w.directionAngle.SetValue(270);
    });
  };
  // The light rows fit a phase of tau / 5. The pulse (1 + sin) / 2 is 0.5 at tau 0 and 1 at 2.5
  // pi, where the sine is 1; the blink is off at tau 20, as sin 4 is negative, and also when the
  // sine is exactly 0.
  const Case cases[] = {
      {"light II pulse at tau 0", lightII(1), 0, {{"BlendColor", {1, 1, 1, 0.5f}}}},
      {"light II pulse at its peak", lightII(1), 2.5f * kPi, {{"BlendColor", {1, 1, 1, 1}}}},
      {"light II blink on", lightII(2), 1.0f, {{"BlendColor", {1, 1, 1, 1}}}},
      {"light II blink off at sin 0", lightII(2), 0, {{"BlendColor", {1, 1, 1, 0}}}},
      {"light II blink off", lightII(2), 20.0f, {{"BlendColor", {1, 1, 1, 0}}}},
      {"light II flicker", lightII(3), 0, {{"BlendColor", {1, 1, 1, flicker0}}}},
      {"light II steady", lightII(0), 7.0f, {{"BlendColor", {1, 1, 1, 1}}}},
      {"light pulse", light(0), 0, {{"multiplier", {0.5f}}}},
      {"light blink", light(1), 0, {{"multiplier", {0}}}},
      {"light blink on", light(1), 1.0f, {{"multiplier", {1}}}},
      {"light flicker (mode 5)", light(5), 0, {{"multiplier", {flicker0}}}},
      {"water with the document's values", [] { return DocumentWater(); }, 0,
       {{"P1", {-0.9964f, -1, -0.9964f}},
        {"P2", {1, 1.04435f, 1}},
        {"Direction1", {-5.1073f, 28.9649f}, 2e-3f},
        {"Direction2", {-0.00039f, 0.00222f}, 1e-5f},
        {"Vhalf", {0.25616f, 0.51232f, 0.81970f}},
        {"Color", {0.8f, 1, 1}},
        {"BampTrans", {0.045f, 0, 0, 0.045f}},
        {"Time", {0}},
        {"Shadows", {0}},
        {"Scale", {1.7777778f / 0.56f, 1 / 0.56f}}}},
      {"water turns its bump map", [] { return DocumentWater(); }, kPi / 9.0f,
       {{"BampTrans", {0, -0.045f, 0.045f, 0}}, {"Time", {2 * kPi / 9.0f}}}},
      {"waves across at angle 0", Make<QV_WavesFX>([](QV_WavesFX&) {}), 0,
       {{"direction", {-1, 0}}, {"direction_n", {0, 1}}, {"frequency", {1 / 0.026f}}, {"amplitude", {0.0125f}}}},
      {"waves in parallel at angle 90", Make<QV_WavesFX>([](QV_WavesFX& w) {
         // In parallel mode both directions are the same vector; the row above, at angle 0, has
         // them at right angles.
         w.waveAngle.SetValue(90);
         w.parallelMode.SetValue(1);
       }),
       10.0f, {{"direction", {0, 1}}, {"direction_n", {0, 1}}, {"time", {0.8f}}}},
      {"underwater on 1920 x 1080", Make<QV_UnderwaterFX>([](QV_UnderwaterFX&) {}), 0,
       {{"frequency", {17.6018f, 9.90099f}, 2e-3f}, {"amplitude", {0.00625f}}}},
      {"waterfall: three waves at tau 0.25", waterfall(0, 3, 0), 0.25f,
       {{"transluency", {0.7f * 0.16667f}}, {"treshold", {1}}, {"base_color", {0, 0, 0}}},
       3},
      {"waterfall: suppressed", waterfall(1, 3, 36), 0.25f, {}, 0},
      {"waterfall: no noise and no waves", waterfall(0, 0, 0), 0.25f, {}, 0},
      {"waterfall: noise only", waterfall(0, 0, 36), 1.0f,
       {{"noise_amplitude", {0.0036f}}, {"noise_shift", {0, -0.1f}}, {"bump_scale", {1.7777778f, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto fx = c.make();
    auto recorder = std::make_shared<RecordingEffect>();
    // The recorder must be in place before anything is rendered, and a new one per row keeps draw
    // counts from adding up.
    Prepare(*fx, recorder);
    RunTo(scene_, *fx, c.tau);
    fx->Render(scene_, *layer_);
    ExpectRecorded(*recorder, c.expected);
    EXPECT_EQ(recorder->Draws(), c.draws);
  }
}

// Suppression stops the draws only: the wave phases still advance and the textures are still
// bound.
TEST_F(WaterAndLight, WaterfallPhasesAndItsTexturesEvenWhenSuppressed) {
  MakeLayer(1920, 1080);
  QV_WaterfallFX fx;
  fx.waveCount.SetValue(3);
  fx.waveOpacity.SetValue(0);  // P = 1
  fx.suppressed.SetValue(1);
  auto recorder = std::make_shared<RecordingEffect>();
  Prepare(fx, recorder);
  RunTo(scene_, fx, 0.25f);
  // With x = 0.25 plus 0, 1/3 and 2/3, these equal 1 - |2x - 1|: x = 0.9167 gives 0.16667.
  const float expected[3] = {0.5f, 0.83333f, 0.16667f};
  ASSERT_EQ(fx.Waves().size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(fx.Waves()[i].transluency, expected[i], 1e-4f) << i;
  fx.Render(scene_, *layer_);
  EXPECT_EQ(recorder->Draws(), 0u);
  ASSERT_NE(recorder->Last("Mask"), nullptr);
  ASSERT_NE(recorder->Last("Background"), nullptr);
  // Unsuppressed, the three layers draw in order with their own translucency.
  fx.suppressed.SetValue(0);
  // Without this the log would still hold the suppressed render. It also means the technique must
  // be selected by the second Render itself to be found below.
  recorder->calls.clear();
  fx.Render(scene_, *layer_);
  const auto all = recorder->All("transluency");
  ASSERT_EQ(all.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(all[i][0], expected[i], 1e-4f) << i;
  EXPECT_EQ(recorder->TechniqueAtDraw(), "ColorWaves");
}

// A mode outside 0 to 3 logs no SetTechnique, yet the layer is still drawn once.
TEST_F(WaterAndLight, BlendModesPickTheirTechniquesAndOthersKeepTheCurrentOne) {
  MakeLayer(64, 64);
  const struct {
    int32_t mode;
    const char* technique;  // null: none selected
  } cases[] = {{0, "Blend_Normal"}, {1, "Blend_Screen"}, {2, "Blend_ColorDodge"}, {3, "Blend_Sum"}, {4, nullptr},
               {-1, nullptr}};
  for (const auto& c : cases) {
    QV_LightFX_II fx;
    fx.blendMode.SetValue(c.mode);
    auto recorder = std::make_shared<RecordingEffect>();
    Prepare(fx, recorder);
    fx.Render(scene_, *layer_);
    // TechniqueAtDraw returns an empty string when nothing was selected, so a null in the table is
    // compared as "".
    EXPECT_EQ(recorder->TechniqueAtDraw(), c.technique ? c.technique : "") << c.mode;
    EXPECT_EQ(recorder->Draws(), 1u);
    // The log keeps a bare pointer, so this compares identity: the very mask object, not an equal
    // one.
    EXPECT_EQ(recorder->Last("Texture2")->texture, fx.Mask().get());
  }
}

}  // namespace
}  // namespace lumen
