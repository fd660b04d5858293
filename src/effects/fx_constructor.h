// The base of every shader post-effect description, its two intermediate
// bases (effects moving along a direction, effects centred on a point) and
// the live object all of them create.
//
// A description names an effect (a compiled effect the document carries, or
// a library effect we supply ourselves), a mask picture painted by the
// author (looked up by GUID in the document's picture table) and an area of
// its own (a four-cornered quad in picture pixels). Every frame the live
// object advances the description's effect clock and lets the member bind
// its variables and draw through one of the shared routines below.
#pragma once

#include <memory>

#include "document/file_link.h"
#include "document/guid.h"
#include "effects/effect_grid.h"
#include "scene/scene_context.h"
#include "scene/scene_object.h"

namespace lumen {

class Effect;
class Texture;
class QV_2D_Light;

// The colour 0x00BBGGRR as three floats R/255, G/255, B/255.
struct RgbFloats {
  float r, g, b;
};
RgbFloats ColorAsRgb(uint32_t bbggrr);

// A signed parameter stored as an unsigned 32-bit value (flags and modes).
void VisitIntAsULong(FieldVisitor& v, const char* name, MediaParamTB<int32_t>& p);

class QV_FX_Constructor : public QV_ABObj_Constructor {
 public:
  QV_FX_Constructor();
  QV_FX_Constructor(const QV_FX_Constructor& other);

  // A new QV_BrushObj around a clone, the clone holding its effect and mask.
  std::unique_ptr<QV_ABObj> CreateLiveObject(SceneContext& scene) const override;
  virtual std::unique_ptr<QV_FX_Constructor> Clone() const = 0;

  // A fresh mask key: the mask is let go, the name emptied, the flag set.
  void RenewIdentity();
  // Takes the effect from the store and the mask given; members load their
  // pictures and build their geometry here too.
  virtual void InitResources(SceneContext& scene, std::shared_ptr<Texture> mask);
  // quad → the grid mesh, texture coordinates = corner pixels / picture size.
  virtual void BuildQuadMesh(const PictureMetrics& metrics);
  // Advances the effect time; members compute their animated values after it.
  virtual void Update(SceneContext& scene, float objectTime);
  virtual void Render(SceneContext& scene, QV_2D_Light& layer) = 0;
  // The member draws over a copy of the picture drawn so far: a whole-layer
  // effect, unless the member can draw without one.
  virtual bool NeedsSceneCopy() const { return wholeLayer.Value() != 0; }
  void SetMask(std::shared_ptr<Texture> texture) { mask_ = std::move(texture); }
  // Draw with this effect from now on (a host supplying its own, a recording one in tests).
  void SetEffect(std::shared_ptr<Effect> effect) { effect_ = std::move(effect); }

  // The effect time τ every member animates with.
  float EffectTime() const { return speed.Clock(); }
  const std::shared_ptr<Texture>& Mask() const { return mask_; }
  const std::shared_ptr<Effect>& GetEffect() const { return effect_; }
  const QV_GridMesh& QuadMesh() const { return quadMesh_; }
  // The timeline's opacity now.
  float Opacity() const { return timeline->CurrentOpacity(); }

  MediaSpeedParam speed{0, 1.0f, 0.0f};
  MediaParamT<int32_t> wholeLayer{0};
  QV_HLSLEffectFile effectFile;
  UINTSclaleTo<float> scale{50, 0.02f, 0.0f};
  MediaQuad quad;
  MediaParamTB<int32_t> auxValue{0};
  // The mask's key as stored (registry form) and parsed (all zero when the
  // text is not a GUID).
  qv_string maskIdText;
  Guid maskId;
  qv_string maskName;
  uint8_t maskFlag = 1;

 protected:
  // The "QV_FX_Constructor" section, which ends with the description section.
  void PersistFx(FieldVisitor& v);
  // The effect a member draws with when its link resolves to nothing (a
  // library effect we do not carry): our own, registered under this key.
  virtual LinkKey OwnEffect() const = 0;

  // A member's own defaults: the speed value and factor, the effect link (none: empty).
  void SetDefaults(uint32_t speedValue, float speedFactor, const LinkKey& link = {});

  // ---- Shared drawing routines ----
  // Technique by wholeLayer, "Scale" (a/S, 1/S), "Mask", "Background", then
  // the layer's picture quad with every pass.
  void DrawOverPicture(SceneContext& scene, QV_2D_Light& layer);
  // wholeLayer 0: "Main" on the own grid; otherwise "MainFX" on the picture quad.
  void DrawByMode(SceneContext& scene, QV_2D_Light& layer);
  // "Scale" (a/S, 1/S, S/a, S), "Mask", "Background" and the technique; draws nothing.
  void BindCommonInputs(QV_2D_Light& layer);
  // The layer's picture size: a = W / H.
  static float PictureAspect(const QV_2D_Light& layer);
  // Under members that draw only part of the picture: when the layer handed
  // this object the picture drawn so far (wholeLayer set), the target it
  // draws into starts black, so that picture is put back first.
  void DrawSceneUnder(SceneContext& scene, QV_2D_Light& layer);
  // The store's entry of a picture link (null without a store) and its current frame.
  static TextureSet* PictureEntry(SceneContext& scene, const QV_ImageFileLink& link);
  static std::shared_ptr<Texture> CurrentFrame(const TextureSet* entry);

  QV_GridMesh quadMesh_;
  Device* device_ = nullptr;  // of the unit the resources were taken for

 private:
  // The mask key text → maskId.
  void ParseMaskId();

  std::shared_ptr<Texture> mask_;
  std::shared_ptr<Effect> effect_;
  SectionTag fxTag_{u"QV_FX_Constructor", 3};
};

// Effects moving along a direction given as an angle in degrees
// (0 right, 90 up the picture).
class QV_DirectionBased : public QV_FX_Constructor {
 public:
  QV_DirectionBased();
  QV_DirectionBased(const QV_DirectionBased& other);

  UINTSclaleTo<float> amount{0, 1.0f, 0.0f};
  MediaParamT<uint32_t> directionAngle{0};
  // (cos θ, sin θ, 0, 1) with θ = (360 − angle) degrees; kept in step with the angle.
  const D3DXVECTOR4& Direction() const { return direction_; }

 protected:
  void PersistDirection(FieldVisitor& v);

 private:
  void UpdateDirection();
  D3DXVECTOR4 direction_{1, 0, 0, 1};
  std::unique_ptr<MediaControl> angleObserver_;
  SectionTag directionTag_{u"QV_DirectionBased", 1};
};

// Effects centred on a point of the picture.
class QV_CentralBased : public QV_FX_Constructor {
 public:
  // The centre starts in the middle of the picture of the unit whose
  // metrics are given (none: the origin).
  explicit QV_CentralBased(const PictureMetrics* metrics = nullptr);
  QV_CentralBased(const QV_CentralBased&) = default;

  MediaParamT<D3DXVECTOR3> center;

 protected:
  void PersistCenter(FieldVisitor& v);
  // BindCommonInputs, then "Center" = centre / picture size.
  void BindCenter(QV_2D_Light& layer);
  // The centre in effect texture coordinates.
  void CenterUv(const QV_2D_Light& layer, float out[2]) const;

 private:
  SectionTag centerTag_{u"QV_CentralBased", 1};
};

// The live object of every effect: updates and draws its description clone.
class QV_BrushObj final : public QV_ABObj {
 public:
  // Takes the clone's mask from the store's GUID table and lets it take its resources.
  QV_BrushObj(std::unique_ptr<QV_FX_Constructor> clone, SceneContext& scene);

  void Render(SceneContext& scene, QV_2D_Light& layer) override;
  void Update(SceneContext& scene, float objectTime) override { fx_->Update(scene, objectTime); }
  // The layer hands the picture drawn so far to whole-layer effects while enabled.
  int NeedsSceneCopy() const override { return fx_->NeedsSceneCopy() && Enabled() ? 1 : 0; }
  ObjectKind Kind() const override { return ObjectKind::kEffect; }

  QV_FX_Constructor& Fx() { return *fx_; }

 private:
  QV_FX_Constructor* fx_;  // the description the base owns
};

// The name under which our own effects of this family are registered when
// they stand in for no library effect.
inline constexpr char16_t kEffectsLibrary[] = u"lumen_effects.dll";

}  // namespace lumen
