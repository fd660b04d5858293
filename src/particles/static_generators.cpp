/*
 * Brush generators that write quads into staged meshes: smoke puffs, a single framed picture with
 * its plant and animated kinds, and a ring of rays. InitBrush calls the base class first and then
 * makes the mesh list; UpdateBrush advances a clock and RenderBrush draws. They differ in when the
 * quads are written: smoke on every update, the framed picture once at init, and the rays at init
 * and again on every render. EnsureMesh has to come before the writes to staged, and UnlockMesh
 * after the last of them.
 */
#include "particles/static_generators.h"

#include <algorithm>
#include <cmath>

#include "platform/crt_rand.h"
#include "platform/d3dx_math.h"
#include "platform/device.h"
#include "particles/builtin/particle_programs.h"
#include "platform/effect.h"
#include "scene/slide_layer.h"

namespace lumen {

namespace {

// An emitter never holds more puffs than one mesh can draw, whatever its
// stored rate and life ask for.
constexpr size_t kMaxPuffs = 0x10000 / 4;

D3DXVECTOR3 Turned(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &v, &m);
  return out;
}

}  // namespace

void QV_StaticGenerator::PersistStatic(FieldVisitor& v) {
  VisitSection(v, "static", staticTag_, [&] {
    VisitParam(v, "position", position);
    PersistTexGenerator(v);
  });
}

// ---- Emitter ----

void EmittedParticle::Step(float dt) {
  for (const Modifier& m : modifiers) {
    switch (m.op) {
      case Op::kMove:
        // The position uses the velocity from before the step plus half the acceleration term, so
        // a constant acceleration gives the same path whatever the step length. With velocity 10,
        // acceleration 4 and dt 0.5 it moves 5.5 and the velocity becomes 12.
        position.x += velocity.x * dt + acceleration.x * dt * dt / 2;
        position.y += velocity.y * dt + acceleration.y * dt * dt / 2;
        position.z += velocity.z * dt + acceleration.z * dt * dt / 2;
        velocity.x += acceleration.x * dt;
        velocity.y += acceleration.y * dt;
        velocity.z += acceleration.z * dt;
        break;
      case Op::kGrow: size += m.a * dt; break;
      // For both fades m.b is a remaining life: fading in lasts while more than that is left,
      // fading out starts once less is left.
      case Op::kFadeIn:
        if (m.b < lifeLeft) alpha += m.a * dt;
        break;
      case Op::kFadeOut:
        if (m.b > lifeLeft) alpha -= m.a * dt;
        break;
      case Op::kSpin: {
        // The axes turn about z as a rotation matrix would turn them (row
        // vectors: x' = x c − y s, y' = x s + y c), without building one.
        const float angle = m.a * dt * D3DX_PI / 180.0f;
        const float c = std::cos(angle), s = std::sin(angle);
        const D3DXVECTOR3 u = axisU, v = axisV;
        axisU = {u.x * c - u.y * s, u.x * s + u.y * c, u.z};
        axisV = {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
        break;
      }
    }
  }
}

QV_ParticleOriginGenerator::QV_ParticleOriginGenerator() = default;

void QV_ParticleOriginGenerator::PersistEmitterFields(FieldVisitor& v) {
  VisitParam(v, "lifeTime", lifeTime);
  VisitParam(v, "rate", rate);
  VisitParam(v, "emitSize", emitSize);
  VisitParam(v, "emitDirection", emitSector);
  VisitParam(v, "emitSpeed", emitSpeed);
  VisitParam(v, "position", position);
}

void QV_ParticleOriginGenerator::Emit() {
  EmittedParticle& p = particles.emplace_back();
  p.lifeLeft = lifeTime.ScaledValue();
  p.position = position.Value();
  const float spread = static_cast<float>(emitSector.halfWidth.Value());
  const float a = static_cast<float>(emitSector.Value()) + RandomRange(-spread, spread);
  D3DXMATRIX r;
  // 360 minus a reverses the sense of the turn: a = 90 becomes 270 degrees and the unit vector (0,
  // -1). The speed is then 100 units a second on the clock that feeds StepEmitter.
  D3DXMatrixRotationZ(&r, (360.0f - a) * D3DX_PI / 180.0f);
  const D3DXVECTOR3 unit = Turned({1, 0, 0}, r);
  p.velocity = {100 * unit.x, 100 * unit.y, 100 * unit.z};
}

void QV_ParticleOriginGenerator::StepEmitter(float dt) {
  // Old puffs age and die before new ones are made, so a new puff takes its first step in the next
  // call and the cap counts only living puffs.
  for (EmittedParticle& p : particles) {
    p.lifeLeft -= dt;
    p.Step(dt);
  }
  std::erase_if(particles, [](const EmittedParticle& p) { return p.lifeLeft < 0; });
  const float perSecond = Opacity() * static_cast<float>(rate.Value());
  // The negated comparisons stop NaN here too. Past this point neither the interval nor the
  // division by life in QV_Smoke::Emit meets a 0.
  if (!(perSecond > 0) || !(lifeTime.ScaledValue() > 0)) {
    // Nothing can be emitted now: time that passes meanwhile is not owed
    // later, or a hidden emitter would burst out everything at once on showing.
    emitDebt = 0;
    return;
  }
  emitDebt += dt;
  const float interval = 1.0f / perSecond;
  // The remainder stays for the next call: at 10 a second and dt 0.25 two puffs are made and 0.05
  // is kept, so the rate does not depend on the frame length.
  while (emitDebt > interval) {
    emitDebt -= interval;
    if (particles.size() >= kMaxPuffs) {
      emitDebt = 0;
      break;
    }
    Emit();
  }
}

QV_Smoke::QV_Smoke() = default;

void QV_Smoke::Persist(FieldVisitor& v) {
  VisitParam(v, "wind", wind);
  PersistEmitterFields(v);
  PersistTexGenerator(v);
}

void QV_Smoke::Emit() {
  QV_ParticleOriginGenerator::Emit();
  EmittedParticle& p = particles.back();
  using Op = EmittedParticle::Op;
  const float life = lifeTime.ScaledValue();
  p.acceleration.x = wind.ScaledValue();
  p.size = 0.5f;
  p.alpha = 0;
  // At full opacity and a life of 1 second, alpha gains 5 a second for the first 0.2 seconds while
  // the fade-out takes 1 a second from the first step on, so it peaks near 0.8 and is back at
  // about 0 at the end. The fade rates do not stretch with the life, but the growth does: size
  // goes from 0.5 to about 1.5 over any life.
  p.modifiers = {{Op::kMove},
                 {Op::kGrow, 1 / life},
                 {Op::kFadeIn, 5 * Opacity(), 0.8f * life},
                 {Op::kFadeOut, 1, life},
                 {Op::kSpin, RandomUnit() * 100 - 50}};
  D3DXMATRIX r;
  D3DXMatrixRotationZ(&r, RandomUnit() * 360 * D3DX_PI / 180.0f);
  p.axisU = Turned({1, 0, 0}, r);
  p.axisV = Turned({0, 1, 0}, r);
}

// The start-up time is run in short steps: a single long one would leave every puff at age 0,
// since StepEmitter does not age what it has just emitted.
void QV_Smoke::InitBrush(SceneContext& scene, QV_ParticlesObj& object) {
  QV_TexParticleGenerator::InitBrush(scene, object);
  MakeMeshes(1);
  // The smoke starts five seconds old.
  for (int i = 0; i < 100; ++i) StepEmitter(0.05f);
}

void QV_Smoke::UpdateBrush(SceneContext& scene, float time, QV_ParticlesObj&) {
  emitSpeed.AdvanceClock(time);
  StepEmitter(emitSpeed.LastStep());
  const auto n = static_cast<uint32_t>(particles.size());
  EnsureMesh(scene, 0, n);
  if (n == 0) return;
  const float size = static_cast<float>(emitSize.Value());
  const float t = static_cast<float>(color1.Opacity()) / 255.0f;
  // Only the alpha differs from puff to puff.
  const uint32_t rgb = BrushColor(color1.Value(), 0) & 0x00FFFFFFu;
  for (uint32_t j = 0; j < n; ++j) {
    const EmittedParticle& p = particles[j];
    QuadPCT q = OrientedQuad(p.position, p.axisU, p.axisV, size * p.size);
    SetQuadColor(q, ColorByte(p.alpha * t) << 24 | rgb);
    staged[0][j] = q;
  }
  UnlockMesh(0);
}

void QV_Smoke::RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj&) {
  if (!scene.device) return;
  scene.device->SetTexture(0, PictureTexture(0));
  DrawMesh(scene, layer, 0, effectObject.get());
}

// ---- Single picture in a frame ----

void QV_SingleRectGN::PersistRect(FieldVisitor& v) {
  VisitSection(v, "rect", rectTag_, [&] {
    VisitParam(v, "frame", frame);
    if (rectTag_.version == 1) {
      v.Float("oldA", oldFloats[0]);
      v.Float("oldB", oldFloats[1]);
    }
    PersistStatic(v);
  });
}

void QV_SingleRectGN::InitBrush(SceneContext& scene, QV_ParticlesObj& object) {
  QV_TexParticleGenerator::InitBrush(scene, object);
  MakeMeshes(1);
  EnsureMesh(scene, 0, 1);
  QuadPCT q = BoxQuad({}, 0, 0);
  for (int i = 0; i < 4; ++i) {
    const D3DXVECTOR3& c = frame.corners[i].Value();
    q.v[i].x = c.x, q.v[i].y = c.y, q.v[i].z = c.z;
  }
  float ua = 0, ub = 1, va = 0, vb = 1;
  if (mirrorHorizontal.Value() != 0) std::swap(ua, ub);
  if (mirrorVertical.Value() != 0) std::swap(va, vb);
  SetQuadUv(q, ua, ub, va, vb);
  SetQuadColor(q, BrushColor(color1.Value(), static_cast<float>(color1.Opacity()) / 255.0f));
  // The plant and the animation draw this quad as it is written here, since their updates touch
  // only clocks and frame numbers.
  staged[0][0] = q;
  UnlockMesh(0);
}

void QV_Plant::Persist(FieldVisitor& v) {
  VisitParam(v, "swaySpeed", swaySpeed);
  VisitParam(v, "frequency", frequency);
  VisitParam(v, "windMagnitude", windMagnitude);
  VisitParam(v, "bendMagnitude", bendMagnitude);
  PersistRect(v);
}

void QV_Plant::InitBrush(SceneContext& scene, QV_ParticlesObj& object) {
  QV_SingleRectGN::InitBrush(scene, object);
  if (!effectObject && scene.device && scene.store) {
    effectObject = FindBuiltInEffect(*scene.device, kParticleEffectsLibrary, kPlantSwayEffectId);
  }
}

void QV_Plant::UpdateBrush(SceneContext&, float time, QV_ParticlesObj&) { swaySpeed.AdvanceClock(time); }

void QV_Plant::RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj&) {
  if (!scene.device) return;
  Effect* e = effectObject.get();
  if (e) {
    e->SetTechnique("Main");
    e->SetTexture("Texture", PictureTexture(0));
    e->SetFloat("Time", swaySpeed.Clock());
    e->SetFloat("Frequency", frequency.ScaledValue());
    e->SetFloat("WMagnitude", windMagnitude.ScaledValue());
    e->SetFloat("BMagnitude", bendMagnitude.ScaledValue());
    const float o = timeline->clockMode.Value() == 1 ? Opacity() : 1.0f;
    const float color[4] = {1, 1, 1, o};
    e->SetFloatArray("color", color, 4);
  } else {
    // No sway without the effect: the plant stands still.
    scene.device->SetTexture(0, PictureTexture(0));
  }
  DrawMesh(scene, layer, 0, e);
}

QV_StaticAnimation::QV_StaticAnimation() { effect.Set({u"common_res.dll", 116}); }

void QV_StaticAnimation::Persist(FieldVisitor& v) {
  VisitParam(v, "playSpeed", playSpeed);
  VisitParam(v, "reverse", reverse);
  PersistRect(v);
}

void QV_StaticAnimation::UpdateBrush(SceneContext&, float time, QV_ParticlesObj&) {
  playSpeed.AdvanceClock(time);
  if (pictureFrames.empty()) return;
  PictureFrames& f = pictureFrames[0];
  const float c = playSpeed.Clock();
  // A clock that was set back would otherwise hold the frame until it passed the old switch time.
  if (c < lastSwitch) lastSwitch = c;
  const size_t count = std::min(f.frames.size(), f.durations.size());
  if (count == 0) return;
  if (f.current >= count) f.current = 0;
  if (f.durations[f.current] < c - lastSwitch) {
    // The switch time becomes the present clock, so a long gap costs one frame step, not several:
    // 0.35 seconds at a duration of 0.1 moves on by one.
    lastSwitch = c;
    if (reverse.Value() != 0)
      f.current = f.current == 0 ? static_cast<uint32_t>(count - 1) : f.current - 1;
    else
      f.current = static_cast<uint32_t>((f.current + 1) % count);
  }
}

void QV_StaticAnimation::RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj&) {
  if (!scene.device) return;
  Effect* e = effectObject.get();
  if (e) {
    e->SetTechnique("Blend_Normal");
    e->SetTexture("Texture", PictureTexture(0));
    const uint32_t c = color1.Value();
    const float color[4] = {static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 8 & 0xFF) / 255.0f,
                            static_cast<float>(c >> 16 & 0xFF) / 255.0f,
                            Opacity() * static_cast<float>(color1.Opacity()) / 255.0f};
    e->SetFloatArray("Color", color, 4);
  } else {
    scene.device->SetTexture(0, PictureTexture(0));
  }
  DrawMesh(scene, layer, 0, e);
}

// ---- Radial rays ----

void QV_RadialRays::Persist(FieldVisitor& v) {
  VisitParam(v, "rayLength", rayLength);
  VisitParam(v, "rayWidth", rayWidth);
  VisitParam(v, "rayCount", rayCount);
  VisitParam(v, "pictureIndex", pictureIndex);
  VisitParam(v, "irregular", irregular);
  VisitParam(v, "seed", seed);
  VisitParam(v, "lengthSpread", lengthSpread);
  VisitParam(v, "turnSpeed", turnSpeed);
  VisitParam(v, "turnMode", turnMode);
  VisitParam(v, "minScale", minScale);
  VisitParam(v, "swingAmplitude", swingAmplitude);
  PersistStatic(v);
}

void QV_RadialRays::InitBrush(SceneContext& scene, QV_ParticlesObj& object) {
  QV_TexParticleGenerator::InitBrush(scene, object);
  MakeMeshes(1);
  BuildRays(scene);
}

void QV_RadialRays::UpdateBrush(SceneContext&, float time, QV_ParticlesObj&) {
  turnSpeed.AdvanceClock(time);
  float a = turnSpeed.Clock();
  // The clock is used as radians, so a full turn takes 2 pi of it. Mode 1 turns the other way and
  // mode 2 swings between plus and minus swingAmplitude.
  if (turnMode.Value() == 1) a = -a;
  else if (turnMode.Value() == 2) a = std::sin(a) * swingAmplitude.ScaledValue();
  turnAngle = a;
  D3DXMatrixRotationZ(&rotation, a);
}

void QV_RadialRays::BuildRays(SceneContext& scene) {
  // An uneven ring seeds the shared generator with its own seed, so that its rays come out alike
  // on each rebuild. This draw is kept to reseed the generator afterwards; otherwise all later
  // random numbers would follow from the ring's seed.
  const int r0 = CrtRand();
  const bool uneven = irregular.Value() != 0;
  if (uneven) CrtSrand(seed.Value());
  // A ring of more rays than one mesh draws is cut to what it draws.
  const uint32_t n = std::min<uint32_t>(rayCount.Value(), 0x10000 / 4);
  EnsureMesh(scene, 0, n);
  if (n > 0) {
    float len = static_cast<float>(rayLength.Value()), wd = static_cast<float>(rayWidth.Value());
    const float ms = minScale.ScaledValue();
    // Opacity 0 to 1 maps to minScale to 1: with minScale 0.25 and opacity 0.5, u is 0.625. Clock
    // mode 0 applies it to the size and mode 1 to the alpha, where 255 becomes 159.
    const float u = Opacity() * (1 - ms) + ms;
    float alpha = static_cast<float>(color1.Opacity());
    if (timeline->clockMode.Value() == 0) {
      len *= u;
      wd *= u;
    } else if (timeline->clockMode.Value() == 1) {
      alpha = std::trunc(u * alpha);
    }
    D3DXVECTOR3 dir = Turned({len, 0, 0}, rotation);
    const float step = 2 * D3DX_PI / static_cast<float>(n);
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, step);
    const float spread = lengthSpread.ScaledValue();
    const uint32_t color = BrushColor(color1.Value(), alpha / 255.0f);
    for (uint32_t i = 0; i < n; ++i) {
      // With spread 0.6 a ray gets 0.6 to 1 of the full length. The length is drawn before the
      // turn; swapping the two draws would change the look of every stored seed.
      const float e = uneven ? spread + RandomUnit() * (1 - spread) : 1.0f;
      QuadPCT q;
      if (!SegmentQuad(q, position.Value(), {dir.x * e, dir.y * e, dir.z * e}, e * len, e * wd, e * wd)) {
        q = BoxQuad(position.Value(), 0, 0);
      }
      SetQuadUv(q, 0.01f, 0.99f, 0.01f, 0.99f);
      SetQuadColor(q, color);
      // The gaps lie evenly about the regular step: with 10 rays and spread 0.6, between 21.6 and
      // 50.4 degrees around 36.
      if (uneven) D3DXMatrixRotationZ(&turn, RandomRange(spread * step, (2 - spread) * step));
      dir = Turned(dir, turn);
      staged[0][i] = q;
    }
    UnlockMesh(0);
  }
  if (uneven) CrtSrand(static_cast<uint32_t>(r0));
}

void QV_RadialRays::RenderBrush(SceneContext& scene, QV_2D_Light& layer, QV_ParticlesObj&) {
  // The quads depend on the opacity and on the rotation that UpdateBrush made, so a ring built
  // earlier would lag behind both.
  BuildRays(scene);
  const int32_t i = pictureIndex.Value();
  DrawDabs(scene, layer, i >= 0 ? PictureTexture(static_cast<size_t>(i)) : nullptr);
}

}  // namespace lumen
