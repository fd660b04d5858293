/*
 * Shared base of the masked shader effects: it persists their common fields, fetches effect and
 * mask, builds the quad and offers drawing helpers to the derived Render methods. A description
 * makes a live object by cloning itself into a QV_BrushObj, which looks up the mask by maskId and
 * calls InitResources on the clone. The direction and centre variants add one input each and wrap
 * the common fields in a section of their own.
 */
#include "effects/fx_constructor.h"

#include <cmath>
#include <random>

#include "document/doc_res_manager.h"
#include "effects/builtin/effect_programs.h"
#include "platform/d3dx_math.h"
#include "platform/effect.h"
#include "scene/fun_light_ctrl.h"
#include "scene/slide_layer.h"

namespace lumen {
namespace {

// A version-4 GUID, as a new mask key.
Guid FreshGuid() {
  std::random_device source;
  std::uniform_int_distribution<uint32_t> bytes(0, 255);
  Guid g;
  g.data1 = source();
  g.data2 = static_cast<uint16_t>(source());
  // The top four bits become the version, 4, and below the top two bits of data4[0] become the
  // variant, binary 10: 0xFF turns into 0xBF.
  g.data3 = static_cast<uint16_t>((source() & 0x0FFF) | 0x4000);
  for (auto& b : g.data4) b = static_cast<uint8_t>(bytes(source));
  g.data4[0] = static_cast<uint8_t>((g.data4[0] & 0x3F) | 0x80);
  return g;
}

}  // namespace

// The cast goes both ways in the one visitor callback, so a negative value survives the round
// trip: -1 is visited as 4294967295 and comes back as -1.
void VisitIntAsULong(FieldVisitor& v, const char* name, MediaParamTB<int32_t>& p) {
  VisitParamWith(v, p, [&](int32_t& x) {
    auto u = static_cast<uint32_t>(x);
    v.ULong(name, u);
    x = static_cast<int32_t>(u);
  });
}

// Red sits in the lowest byte: 0x00FFFF gives (1, 1, 0), yellow. The top byte is ignored.
RgbFloats ColorAsRgb(uint32_t bbggrr) {
  return {static_cast<float>(bbggrr & 0xFF) / 255.0f, static_cast<float>((bbggrr >> 8) & 0xFF) / 255.0f,
          static_cast<float>((bbggrr >> 16) & 0xFF) / 255.0f};
}

// ---- QV_FX_Constructor ----

QV_FX_Constructor::QV_FX_Constructor() : maskId(FreshGuid()) { maskIdText = FormatGuid(maskId); }

// Members are listed by hand, so a new field must be added here or clones lose it. The mask id is
// copied too, which lets a live clone find the mask of its description; RenewIdentity is what
// separates the two.
QV_FX_Constructor::QV_FX_Constructor(const QV_FX_Constructor& other)
    : QV_ABObj_Constructor(other), speed(other.speed), wholeLayer(other.wholeLayer), effectFile(other.effectFile),
      scale(other.scale), quad(other.quad), auxValue(other.auxValue), maskIdText(other.maskIdText),
      maskId(other.maskId), maskName(other.maskName), maskFlag(other.maskFlag), quadMesh_(other.quadMesh_),
      device_(other.device_), mask_(other.mask_), effect_(other.effect_), fxTag_(other.fxTag_) {}

void QV_FX_Constructor::SetDefaults(uint32_t speedValue, float speedFactor, const LinkKey& link) {
  speed.SetScale(speedFactor, 0.0f);
  speed.SetValue(speedValue);
  effectFile.Set(link);
}

// Text that does not parse replaces the previous id with a default Guid, while maskIdText keeps
// what was read.
void QV_FX_Constructor::ParseMaskId() {
  const std::optional<Guid> parsed = ParseGuid(maskIdText);
  maskId = parsed ? *parsed : Guid{};
}

// The id and its text must change together: PersistFx stores the text, but the mask is looked up
// by the Guid.
void QV_FX_Constructor::RenewIdentity() {
  mask_.reset();
  maskId = FreshGuid();
  maskIdText = FormatGuid(maskId);
  maskName.clear();
  maskFlag = 1;
}

// Fields depend on the section's version: version 2 adds the scale, version 3 the quad and
// auxValue. A version 2 section therefore leaves the quad as it was. The id is parsed only when
// values flow into the object.
void QV_FX_Constructor::PersistFx(FieldVisitor& v) {
  VisitSection(v, "fx", fxTag_, [&] {
    VisitParam(v, "speed", speed);
    VisitIntAsULong(v, "wholeLayer", wholeLayer);
    v.String("maskId", maskIdText);
    if (v.IntoObject()) ParseMaskId();
    v.String("maskName", maskName);
    v.Byte("maskFlag", maskFlag);
    VisitParam(v, "effectFile", effectFile);
    if (fxTag_.version > 1) VisitParam(v, "scale", scale);
    if (fxTag_.version > 2) {
      VisitParam(v, "quad", quad);
      VisitIntAsULong(v, "auxValue", auxValue);
    }
    PersistDescription(v);
  });
}

std::unique_ptr<QV_ABObj> QV_FX_Constructor::CreateLiveObject(SceneContext& scene) const {
  return std::make_unique<QV_BrushObj>(Clone(), scene);
}

void QV_FX_Constructor::InitResources(SceneContext& scene, std::shared_ptr<Texture> mask) {
  device_ = scene.device;
  // A clone arrives with the effect of its source; dropping it first keeps a scene without a store
  // from drawing with it.
  effect_.reset();
  if (scene.store) {
    effect_ = scene.store->GetEffect(effectFile.Key());
    // A link into a library we do not carry (or that names an effect it
    // does not hold): the member's own effect draws instead.
    if (!effect_) effect_ = scene.store->GetEffect(OwnEffect());
  }
  SetMask(std::move(mask));
}

// Texture coordinates are the position over the picture size, so the quad samples what lies
// beneath it: x = 200 on an 800-wide picture gives 0.25. A zero size gives 0 instead of dividing.
void QV_FX_Constructor::BuildQuadMesh(const PictureMetrics& metrics) {
  const float w = metrics.pictureWidth, h = metrics.pictureHeight;
  DX_V::PT corners[4];
  for (int i = 0; i < 4; ++i) {
    const D3DXVECTOR3& c = quad.corners[i].Value();
    corners[i] = {c.x, c.y, c.z, w != 0 ? c.x / w : 0.0f, h != 0 ? c.y / h : 0.0f};
  }
  quadMesh_.FillGrid(corners);
}

void QV_FX_Constructor::Update(SceneContext&, float objectTime) { speed.AdvanceClock(objectTime); }

float QV_FX_Constructor::PictureAspect(const QV_2D_Light& layer) {
  const float h = layer.GetPictureHeight();
  return h != 0 ? layer.GetPictureWidth() / h : 1.0f;
}

// Covers the whole picture in both modes; wholeLayer only picks the technique. DrawByMode differs
// by drawing the quad's grid for "Main".
void QV_FX_Constructor::DrawOverPicture(SceneContext& scene, QV_2D_Light& layer) {
  Effect& e = *effect_;
  e.SetTechnique(wholeLayer.Value() != 0 ? "MainFX" : "Main");
  const float a = PictureAspect(layer), s = scale.ScaledValue();
  const float values[2] = {a / s, 1.0f / s};
  e.SetFloatArray("Scale", values, 2);
  e.SetTexture("Mask", mask_);
  e.SetTexture("Background", layer.GetSceneTexture());
  layer.DrawPictureWithEffect(scene, e);
}

// Sets nothing but the technique, so the caller must have bound textures and values before.
void QV_FX_Constructor::DrawByMode(SceneContext& scene, QV_2D_Light& layer) {
  Effect& e = *effect_;
  if (wholeLayer.Value() == 0) {
    e.SetTechnique("Main");
    layer.DrawGridWithEffect(scene, quadMesh_, e);
  } else {
    e.SetTechnique("MainFX");
    layer.DrawPictureWithEffect(scene, e);
  }
}

void QV_FX_Constructor::BindCommonInputs(QV_2D_Light& layer) {
  Effect& e = *effect_;
  const float a = PictureAspect(layer), s = scale.ScaledValue();
  // The second pair inverts the first, so a shader can go to pattern space and back: aspect 2 and
  // scale 0.5 give 4, 2, 0.25, 0.5.
  const float values[4] = {a / s, 1.0f / s, s / a, s};
  e.SetFloatArray("Scale", values, 4);
  e.SetTexture("Mask", mask_);
  e.SetTexture("Background", layer.GetSceneTexture());
  e.SetTechnique(wholeLayer.Value() != 0 ? "MainFX" : "Main");
}

// The copy is opaque, so it must be drawn before the effect's own output or it would cover it. In
// quad mode, or without the copy effect, it does nothing.
void QV_FX_Constructor::DrawSceneUnder(SceneContext& scene, QV_2D_Light& layer) {
  if (wholeLayer.Value() == 0 || !scene.store) return;
  const std::shared_ptr<Effect> copy = scene.store->GetEffect({kEffectsLibrary, kSceneCopyEffectId});
  if (!copy) return;
  copy->SetTechnique("Main");
  copy->SetTexture("Background", layer.GetSceneTexture());
  layer.DrawPictureWithEffect(scene, *copy);
}

// The result points at the store's own entry and is not the caller's to free; CurrentFrame accepts
// the null.
TextureSet* QV_FX_Constructor::PictureEntry(SceneContext& scene, const QV_ImageFileLink& link) {
  // An empty link names no picture (not the library's default one).
  if (!scene.store || (link.Path().empty() && link.Stamp() == 0)) return nullptr;
  return &scene.store->GetTextures(link.Key());
}

std::shared_ptr<Texture> QV_FX_Constructor::CurrentFrame(const TextureSet* entry) {
  if (!entry || entry->textures.empty()) return nullptr;
  // An index past the end falls back to the first frame: with 3 textures, currentFrame 3 gives
  // textures[0].
  return entry->textures[entry->currentFrame < entry->textures.size() ? entry->currentFrame : 0];
}

// ---- QV_DirectionBased ----

QV_DirectionBased::QV_DirectionBased() {
  angleObserver_ = std::make_unique<QV_FunLightCtrl2<QV_DirectionBased>>(&directionAngle, this,
                                                                          &QV_DirectionBased::UpdateDirection);
  UpdateDirection();
}

QV_DirectionBased::QV_DirectionBased(const QV_DirectionBased& other)
    : QV_FX_Constructor(other), amount(other.amount), directionAngle(other.directionAngle),
      directionTag_(other.directionTag_) {
  // The observer is bound to one object's angle and address, so a copy needs its own; sharing the
  // source's would update the source's direction.
  angleObserver_ = std::make_unique<QV_FunLightCtrl2<QV_DirectionBased>>(&directionAngle, this,
                                                                          &QV_DirectionBased::UpdateDirection);
  UpdateDirection();
}

void QV_DirectionBased::UpdateDirection() {
  D3DXMATRIX r;
  // The angle is subtracted from 360 because y grows downwards in the picture: 90 degrees becomes
  // a rotation by 270 and gives (0, -1), which points up.
  D3DXMatrixRotationZ(&r, (360.0f - static_cast<float>(directionAngle.Value())) * D3DX_PI / 180.0f);
  const D3DXVECTOR3 x{1, 0, 0};
  D3DXVec3Transform(&direction_, &x, &r);
}

void QV_DirectionBased::PersistDirection(FieldVisitor& v) {
  VisitSection(v, "direction", directionTag_, [&] {
    VisitParam(v, "amount", amount);
    VisitParam(v, "directionAngle", directionAngle);
    PersistFx(v);
  });
}

// ---- QV_CentralBased ----

QV_CentralBased::QV_CentralBased(const PictureMetrics* metrics) {
  // Starts in the middle of the picture, (400, 300) for 800 × 600; without metrics the centre
  // keeps its default.
  if (metrics) center.SetValue({metrics->pictureWidth / 2, metrics->pictureHeight / 2, 0});
}

void QV_CentralBased::PersistCenter(FieldVisitor& v) {
  VisitSection(v, "central", centerTag_, [&] {
    VisitParamWith(v, center, [&](D3DXVECTOR3& c) {
      v.Float("centerX", c.x);
      v.Float("centerY", c.y);
      v.Float("centerZ", c.z);
    });
    PersistFx(v);
  });
}

// Turns the centre from picture units into texture coordinates; a zero width or height yields 0 on
// that axis.
void QV_CentralBased::CenterUv(const QV_2D_Light& layer, float out[2]) const {
  const float w = layer.GetPictureWidth(), h = layer.GetPictureHeight();
  out[0] = w != 0 ? center.Value().x / w : 0.0f;
  out[1] = h != 0 ? center.Value().y / h : 0.0f;
}

void QV_CentralBased::BindCenter(QV_2D_Light& layer) {
  BindCommonInputs(layer);
  float c[2];
  CenterUv(layer, c);
  GetEffect()->SetFloatArray("Center", c, 2);
}

// ---- QV_BrushObj ----

QV_BrushObj::QV_BrushObj(std::unique_ptr<QV_FX_Constructor> clone, SceneContext& scene)
    : QV_ABObj(std::move(clone)), fx_(static_cast<QV_FX_Constructor*>(&Description())) {
  // fx_ points into the description that the base class owns, so the base has to be constructed
  // before it is taken. Without a store the mask is null.
  std::shared_ptr<Texture> mask = scene.store ? scene.store->GetGuidTexture(fx_->maskId) : nullptr;
  fx_->InitResources(scene, std::move(mask));
}

// This check is what lets the effects' Render methods and the drawing helpers dereference the
// effect without testing it.
void QV_BrushObj::Render(SceneContext& scene, QV_2D_Light& layer) {
  // Without an effect (the link and our own library both gave none) there is nothing to draw with.
  if (fx_->GetEffect()) fx_->Render(scene, layer);
}

}  // namespace lumen
