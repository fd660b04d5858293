/*
 * Drives sprites through shader effects in two ways. For the arc, PrepareGlow rewinds segmentIndex
 * once a frame, then each MoveParticle call takes the next segment and blends it between oldArc
 * and newArc. For the explosion and the text, ReloadEffect fetches the resources, MoveParticle
 * places and sizes the quad, and PrepareEffect hands the frame's textures and numbers to the
 * effect.
 */
#include "particles/glow_systems.h"

#include <cmath>

#include "document/doc_res_manager.h"
#include "particles/builtin/particle_programs.h"
#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"
#include "platform/device.h"
#include "platform/effect.h"
#include "platform/font.h"
#include "scene/slide_layer.h"

namespace lumen {

void QV_FXParticleSystemCtrl::PersistFxSystem(FieldVisitor& v) {
  VisitSection(v, "fxSystem", fxTag_, [&] {
    VisitParam(v, "effect", effect);
    PersistSpriteProp(v);
  });
}

void QV_GlowEffectCtrl::PersistGlow(FieldVisitor& v) {
  VisitSection(v, "glow", glowTag_, [&] {
    VisitParam(v, "glowColor", glowColor);
    VisitParam(v, "glowStrength", glowStrength);
    PersistFxSystem(v);
  });
}

// ---- Electric arc ----

QV_DischargeFXConstructor::QV_DischargeFXConstructor() {
  particleSize.SetValue(50);
  blendMode.SetValue(1);
  colour.SetValue(0xFFFFCC);
  glowColor.SetValue(0xFF9900);
  effect.Set({u"common_res.dll", 97});
  picture.Set({u"common_res.dll", 95});
}

void QV_DischargeFXConstructor::Persist(FieldVisitor& v) {
  VisitParam(v, "start", start);
  VisitParam(v, "end", end);
  VisitParam(v, "jitter", jitter);
  VisitParam(v, "variant", variant);
  VisitParam(v, "flickerTime", flickerTime);
  VisitParam(v, "morphSpeed", morphSpeed);
  PersistGlow(v);
}

// Walks from start to end, aiming each step afresh from where the last one landed and making it
// the remaining distance divided by the segments left: 4 segments over a distance of 100 begin
// with a step of 25.
std::vector<ArcSegment> QV_DischargeFXConstructor::NewShape(size_t count) const {
  std::vector<ArcSegment> arc(count);
  const D3DXVECTOR3 s = start.Value(), e = end.Value();
  D3DXVECTOR3 p = s, n;
  // The start-to-end line turned by a right angle in the xy plane, shared by all segments as their
  // normal: from (0, 0) to (100, 0) it normalizes to (0, -1).
  const D3DXVECTOR3 across{e.y - s.y, -(e.x - s.x), 0};
  D3DXVec3Normalize(&n, &across);
  const float j = jitter.ScaledValue();
  for (size_t i = 0; i < count; ++i) {
    D3DXVECTOR3 d{e.x - p.x, e.y - p.y, e.z - p.z};
    const float remaining = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float step = remaining / static_cast<float>(count - i);
    // The last segment is not turned aside and its step is all that remains, so the arc closes at
    // the end point.
    if (i + 1 < count) {
      const float a = RandomRange(-j, j);
      const float b = RandomRange(-j, j);
      // Each component takes a share of the other: (100, 0) with b = 0.2 becomes (100, 20), about
      // 11 degrees off. Only the direction changes, as step is already fixed.
      d = {d.x + a * d.y, d.y + b * d.x, 2 * d.z};
    }
    D3DXVECTOR3 dir;
    D3DXVec3Normalize(&dir, &d);
    const D3DXVECTOR3 q{p.x + dir.x * step, p.y + dir.y * step, p.z + dir.z * step};
    arc[i] = {{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2}, dir, n, step};
    p = q;
  }
  return arc;
}

void QV_DischargeFXConstructor::InitParticle(Particle&) {
  const size_t count = particleCount.Value();
  oldArc = NewShape(count);
  newArc = NewShape(count);
}

void QV_DischargeFXConstructor::ChoosePicture() {
  picture.Set({u"common_res.dll", variant.Value() == 1 ? 95 : 98});
}

void QV_DischargeFXConstructor::PrepareGlow() {
  // Without this rewind MoveParticle would run past the last segment and leave the sprites as they
  // were.
  segmentIndex = 0;
  if (motionTime - lastShapeTime > 0.1f) {
    lastShapeTime = motionTime;
    newShape = true;
    oldArc = newArc;
    newArc = NewShape(particleCount.Value());
  } else {
    newShape = false;
  }
}

void QV_DischargeFXConstructor::MoveParticle(Particle& p) {
  // The arcs differ in size when particleCount changed between two shapes; particles beyond the
  // shorter one are left alone.
  const size_t count = std::min(oldArc.size(), newArc.size());
  if (segmentIndex >= count) return;
  // Zero right after a reshape, then growing with motion time: at a scaled speed of 10 it reaches
  // 1 after 0.1 s, when the next shape is due.
  const float t = (motionTime - lastShapeTime) * morphSpeed.ScaledValue();
  const ArcSegment& a = oldArc[segmentIndex];
  const ArcSegment& b = newArc[segmentIndex];
  auto mix = [t](const D3DXVECTOR3& x, const D3DXVECTOR3& y) {
    return D3DXVECTOR3{x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t};
  };
  p.axisU = mix(a.direction, b.direction);
  p.axisV = mix(a.normal, b.normal);
  p.halfWidth = (a.length + (b.length - a.length) * t) / 2;
  p.halfHeight = static_cast<float>(particleSize.Value()) / 2;
  p.position = mix(a.centre, b.centre);
  p.directionSigns = {};
  p.velocity = {};
  if (flickerTime.ScaledValue() < lastMotionClock - p.lastEventTime) {
    p.lastEventTime = lastMotionClock;
    // The first draw picks one half of the picture's height, the second whether that half is shown
    // upside down.
    if (CrtRand() % 2 == 0) p.vRange[0] = 0.5f, p.vRange[1] = 1;
    else p.vRange[0] = 0, p.vRange[1] = 0.5f;
    if (CrtRand() % 2 != 0) std::swap(p.vRange[0], p.vRange[1]);
  }
  // The inner ends of neighbouring segments overlap.
  p.uRange[0] = segmentIndex == 0 ? 0.0f : 0.195f;
  // Inner segments show 0.195 to 0.805 of the picture's width, while the first and last keep their
  // outer ends. A single segment shows 0 to 1.
  p.uRange[1] = segmentIndex + 1 == count ? 1.0f : 0.805f;
  ++segmentIndex;
  UpdateColor(p);
}

// ---- Effect systems ----

void QV_StatBaseFXCtrl::PersistStatBase(FieldVisitor& v) {
  VisitSection(v, "statBase", statTag_, [&] {
    VisitParam(v, "position", position);
    // Version-1 sections hold no box, so reading one leaves both sizes as they were.
    if (statTag_.version > 1) {
      VisitParam(v, "boxHeight", boxHeight);
      VisitParam(v, "boxWidth", boxWidth);
    }
    VisitSection(v, "baseFx", baseFxTag_, [&] { PersistFxSystem(v); });
  });
}

namespace {

std::shared_ptr<Texture> FirstFrameOf(SceneContext& scene, const QV_ImageFileLink& link) {
  // A link with neither path nor stamp names no picture; that, a missing store and an empty set
  // all give null.
  if (!scene.store || (link.Path().empty() && link.Stamp() == 0)) return nullptr;
  const TextureSet& set = scene.store->GetTextures(link.Key());
  return set.textures.empty() ? nullptr : set.textures.front();
}

void SetColor3(Effect& e, const char* name, uint32_t colorref) {
  // The low byte is red: 0x0000FF gives {1, 0, 0}.
  const float c[3] = {static_cast<float>(colorref & 0xFF) / 255.0f, static_cast<float>(colorref >> 8 & 0xFF) / 255.0f,
                      static_cast<float>(colorref >> 16 & 0xFF) / 255.0f};
  e.SetFloatArray(name, c, 3);
}

}  // namespace

void QV_StatBaseFXCtrl::ReloadEffect(SceneContext& scene) {
  effectObject = ResolveEffectOr(scene, effect.Key(), !effect.Path().empty() || effect.Stamp() != 0,
                                 FallbackEffectId());
}

void QV_StatBaseFXCtrl::ReleaseDeviceObjects() {
  if (effectObject) effectObject->OnLostDevice();
}

void QV_StatBaseFXCtrl::RestoreDeviceObjects(SceneContext&) {
  if (effectObject) effectObject->OnResetDevice();
}

QV_ExplosionConstructor::QV_ExplosionConstructor() {
  particleSize.SetValue(250);
  motionSpeed.SetValue(100);
}

void QV_ExplosionConstructor::Persist(FieldVisitor& v) {
  // When a version-1 object is written, the old record is swapped in before the fields are visited
  // and swapped back after the last one, so the two calls must stay paired.
  const bool writeOld = tag_.version == 1 && !v.IntoObject();
  if (writeOld) oldRecord_.Swap(*this);
  VisitParam(v, "noiseA", noiseA);
  VisitParam(v, "noiseB", noiseB);
  VisitParam(v, "noiseC", noiseC);
  VisitParam(v, "driftDirection", driftDirection);
  VisitParam(v, "driftSpeed", driftSpeed);
  if (tag_.version == 1) {
    static const char* const kNames[5] = {"oldA", "oldB", "oldC", "oldD", "oldE"};
    for (int i = 0; i < 5; ++i) v.UInt(kNames[i], oldTimeline[i]);
  }
  VisitParam(v, "seed", seed);
  VisitParam(v, "randomShifts", randomShifts);
  VisitParam(v, "color2", color2);
  PersistStatBase(v);
  if (writeOld) oldRecord_.Swap(*this);
  if (tag_.version == 1 && v.IntoObject()) oldRecord_.Read(*this, [&](QV_TimeLineControl&) {
    const uint32_t* o = oldTimeline;
    // Minimum and maximum are equal, which leaves no spread in the times. The division rounds
    // down: o[3] = 250 and o[4] = 155 give 40.
    timeline->minHiddenTime.SetValue((o[3] + o[4]) / 10);
    timeline->maxHiddenTime.SetValue((o[3] + o[4]) / 10);
    timeline->minShownTime.SetValue(o[1] / 10);
    timeline->maxShownTime.SetValue(o[1] / 10);
    timeline->objectFadeIn.SetValue(o[0] / 10);
    timeline->objectFadeOut.SetValue(o[2] / 10);
    timeline->appearanceMode.SetValue(1);
  });
}

void QV_ExplosionConstructor::NextShift() {
  if (randomShifts.Value() != 0) {
    nextShift[0] = RandomUnit();
    nextShift[1] = RandomUnit();
    return;
  }
  // The n-th offset of an explosion is the same every time it plays.
  CrtSrand(seed.Value());
  // Replays the sequence from the seed, since other draws may have come in between: with
  // shiftCounter at 3 it draws three pairs and keeps the third.
  for (int32_t i = 0; i < shiftCounter; ++i) {
    nextShift[0] = RandomUnit();
    nextShift[1] = RandomUnit();
  }
  ++shiftCounter;
}

void QV_ExplosionConstructor::MoveParticle(Particle& p) {
  driftSpeed.AdvanceClock(motionTime);
  const int state = timeline->CurrentStateCode();
  // While nothing is shown the noise returns to its beginning, so the next appearance starts from
  // zero offsets. The clock is advanced before this so that the reset has the last word.
  if (state == 1) {
    shift[0] = shift[1] = nextShift[0] = nextShift[1] = 0;
    shiftCounter = 1;
    driftSpeed.ResetClock();
  }
  p.position = position.Value();
  float g = 1;
  // While appearing, alpha is full from an opacity of 0.2 on, but the size grows throughout from a
  // quarter to the whole: opacity 0.5 gives alpha 1 and g = 0.625.
  if (state == 2) {
    p.alpha = std::min(5 * timeline->CurrentOpacity(), 1.0f);
    UpdateColor(p);
    g = 0.75f * timeline->CurrentOpacity() + 0.25f;
  }
  const float half = state == 1 ? 0.0f : static_cast<float>(particleSize.Value() / 2) * g;
  p.halfWidth = p.halfHeight = half;
}

void QV_ExplosionConstructor::ResetTime() {
  QV_StatBaseFXCtrl::ResetTime();
  shiftCounter = 1;
  shift[0] = shift[1] = nextShift[0] = nextShift[1] = 0;
  driftSpeed.ResetClock();
}

uint32_t QV_ExplosionConstructor::FallbackEffectId() const { return kExplosionEffectId; }

void QV_ExplosionConstructor::ReloadEffect(SceneContext& scene) {
  QV_StatBaseFXCtrl::ReloadEffect(scene);
  gradientTexture = FirstFrameOf(scene, picture);
  noiseTexture = FirstFrameOf(scene, overlayPicture);
  NextShift();
}

bool QV_ExplosionConstructor::PrepareEffect(SceneContext&, QV_2D_Light&) {
  Effect& e = *effectObject;
  double whole = 0;
  const float frac = static_cast<float>(std::modf(static_cast<double>(motionTime), &whole));
  // On each new whole second the next offset becomes the current one and another is drawn. A jump
  // of several seconds in one frame still moves on by a single offset.
  if (lastWholeSecond < static_cast<float>(whole)) {
    shift[0] = nextShift[0], shift[1] = nextShift[1];
    NextShift();
    lastWholeSecond = static_cast<float>(whole);
  }
  const float angle = static_cast<float>(driftDirection.Value()) * 3.14159265f / 180.0f;
  const float c = driftSpeed.Clock();
  const float drift[2] = {-std::cos(angle) * c, std::sin(angle) * c};
  const int state = timeline->CurrentStateCode();
  const float opacity = timeline->CurrentOpacity();
  // At opacity 0.75, state 3 gives fadeOut 0.25 and state 2 gives fadeIn 0.5; fadeIn runs from 2
  // down to 0.
  const float fadeOut = state == 3 ? 1 - opacity : 0.0f;
  const float fadeIn = state == 2 ? 2 * (1 - opacity) : 0.0f;
  e.SetTechnique("Main");
  e.SetTexture("GradientTex", gradientTexture);
  e.SetTexture("NoiseTex", noiseTexture);
  SetColor3(e, "color1", colour.Value());
  SetColor3(e, "color2", color2.Value());
  // Both offsets get the same drift, so it carries on evenly when nextShift becomes shift.
  // Direction 0 drifts by (-c, 0), 90 by (0, c).
  const float noiseShift[4] = {shift[0] + drift[0], shift[1] + drift[1], drift[0] + nextShift[0],
                               drift[1] + nextShift[1]};
  e.SetFloatArray("noise_shift", noiseShift, 4);
  const float noise[3] = {noiseA.ScaledValue(), noiseB.ScaledValue(), noiseC.ScaledValue()};
  e.SetFloatArray("noise_params", noise, 3);
  // The parts of the current second gone and still to go: motionTime 2.25 gives {0.25, 0.75}.
  const float time[2] = {frac, 1 - frac};
  e.SetFloatArray("time", time, 2);
  const float third[2] = {fadeOut, 1 - fadeOut};
  e.SetFloatArray("phase_3rd", third, 2);
  e.SetFloat("phase_1st", fadeIn);
  return state != 1;
}

QV_StaticTextConstructor::QV_StaticTextConstructor() { colour.SetValue(0x0000FF); }

void QV_StaticTextConstructor::Persist(FieldVisitor& v) {
  const bool writeOld = tag_.version == 1 && !v.IntoObject();
  if (writeOld) oldRecord_.Swap(*this);
  VisitParam(v, "verticalAlign", verticalAlign);
  VisitParam(v, "horizontalAlign", horizontalAlign);
  VisitParam(v, "text", text);
  VisitParam(v, "font", font);
  if (tag_.version == 1) {
    static const char* const kNames[4] = {"oldA", "oldB", "oldC", "oldD"};
    for (int i = 0; i < 4; ++i) v.UInt(kNames[i], oldTimeline[i]);
  }
  PersistStatBase(v);
  if (writeOld) oldRecord_.Swap(*this);
  if (tag_.version == 1 && v.IntoObject()) oldRecord_.Read(*this, [&](QV_TimeLineControl&) {
    const uint32_t* o = oldTimeline;
    // With o = {500, 300, 2000, 1000} the fades become 50 and 30, shown 200 and hidden 100. A zero
    // o[2] leaves the times alone and sets only the mode.
    if (o[2] != 0) {
      timeline->minHiddenTime.SetValue(o[3] / 10);
      timeline->maxHiddenTime.SetValue(o[3] / 10);
      timeline->minShownTime.SetValue(o[2] / 10);
      timeline->maxShownTime.SetValue(o[2] / 10);
      timeline->objectFadeIn.SetValue(o[0] / 10);
      timeline->objectFadeOut.SetValue(o[1] / 10);
    } else {
      timeline->appearanceMode.SetValue(0);
    }
  });
}

uint32_t QV_StaticTextConstructor::DrawTextFlags() const {
  uint32_t flags = horizontalAlign.Value() == 1 ? DT_CENTER : horizontalAlign.Value() == 2 ? DT_RIGHT : DT_LEFT;
  if (verticalAlign.Value() == 1) flags |= DT_VCENTER;
  else if (verticalAlign.Value() == 2) flags |= DT_BOTTOM;
  return flags;
}

uint32_t QV_StaticTextConstructor::FallbackEffectId() const { return kTextEffectId; }

void QV_StaticTextConstructor::ReloadEffect(SceneContext& scene) {
  QV_StatBaseFXCtrl::ReloadEffect(scene);
  // The old target must go first, because RestoreDeviceObjects creates one only when there is
  // none. An empty box ends with neither target nor font, and PrepareEffect then returns false.
  textTarget.Release();
  fontObject.reset();
  if (!scene.device || !scene.store || boxWidth.Value() == 0 || boxHeight.Value() == 0) return;
  RestoreDeviceObjects(scene);
  // The store keeps one font per key: this object's own, keyed by its address.
  Guid guid;
  const auto address = reinterpret_cast<uintptr_t>(this);
  guid.data1 = static_cast<uint32_t>(address);
  // Bits 32 to 47 of the address. Widening to 64 bits first keeps the shift defined where
  // uintptr_t has only 32.
  guid.data2 = static_cast<uint16_t>(static_cast<uint64_t>(address) >> 32);
  guid.data3 = 0x7E47;
  fontObject = scene.store->GetFont(guid, font);
}

void QV_StaticTextConstructor::ReleaseDeviceObjects() {
  // The effect lets go of its textures before the target is released; Direct3D 9 cannot reset a
  // device while a render target is still held.
  QV_StatBaseFXCtrl::ReleaseDeviceObjects();
  textTarget.Release();
}

void QV_StaticTextConstructor::RestoreDeviceObjects(SceneContext& scene) {
  QV_StatBaseFXCtrl::RestoreDeviceObjects(scene);
  if (!scene.device || !textTarget.Empty() || boxWidth.Value() == 0 || boxHeight.Value() == 0) return;
  // Large boxes are drawn into targets no larger than the device allows.
  textTarget.CreateTargets(*scene.device, std::min<uint32_t>(boxWidth.Value(), 4096),
                           std::min<uint32_t>(boxHeight.Value(), 4096));
}

bool QV_StaticTextConstructor::PrepareEffect(SceneContext& scene, QV_2D_Light& layer) {
  if (textTarget.Empty() || !scene.device) return false;
  Device& d = *scene.device;
  // From here to PopTargetSize drawing goes to the text target; a return in between would leave
  // the scene redirected.
  textTarget.BeginRedirect(d, textTarget);
  layer.PushTargetSize(scene, textTarget, kCapture);
  // White with zero alpha, so that filtered glyph edges blend with white and get no dark fringe.
  d.Clear(D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0);
  if (fontObject) {
    RECT rect{0, 0, static_cast<int32_t>(textTarget.Width()), static_cast<int32_t>(textTarget.Height())};
    fontObject->DrawTextW(text.Value(), &rect, DrawTextFlags(), 0xFFFFFFFF);
  }
  textTarget.EndRedirect(d);
  layer.PopTargetSize(scene);
  effectObject->SetTechnique("Common");
  effectObject->SetTexture("Texture1", textTarget.Current());
  return true;
}

void QV_StaticTextConstructor::MoveParticle(Particle& p) {
  p.position = position.Value();
  // The quad keeps the full box size even where the target is capped: a box 8000 wide shows a
  // 4096-wide target stretched to 8000.
  p.halfWidth = static_cast<float>(boxWidth.Value()) / 2;
  p.halfHeight = static_cast<float>(boxHeight.Value()) / 2;
  UpdateColor(p);
}

}  // namespace lumen
