// Recording of the fixed-function state, its defaults, and the condensing of
// the state into the key that selects the fixed-function program.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/device.h"
#include "platform/fixed_function.h"

namespace lumen {

namespace {

// Matrices act on row vectors here, so Multiply(world, view) applies world first and view second;
// swapping the arguments changes the result.
D3DXMATRIX Multiply(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

// Inverse of the upper 3×3 block, row-major; the identity when singular.
void Inverse3x3(const D3DXMATRIX& m, float out[9]) {
  const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
  const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
  const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  // A, B and C are the signed cofactors of the first row. They give the determinant by expansion
  // along that row, and scaled by 1/det they become the first column of the inverse.
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  // The limit is absolute and the determinant grows with the cube of the scale: a uniform scale of
  // 1e-7 gives 1e-21 and takes the identity branch, while 1e-6 gives 1e-18 and is inverted.
  if (std::fabs(det) < 1e-20f) {
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(out, identity, sizeof(identity));
    return;
  }
  const float s = 1.0f / det;
  out[0] = A * s;
  out[1] = -(b * i - c * h) * s;
  out[2] = (b * f - c * e) * s;
  out[3] = B * s;
  out[4] = (a * i - c * g) * s;
  out[5] = -(a * f - c * d) * s;
  out[6] = C * s;
  out[7] = -(a * h - b * g) * s;
  out[8] = (a * e - b * d) * s;
}

// Lists the render states that BuildKey reads. A state that BuildKey starts to read must be added
// here as well, or SetRenderState will not set keyDirty_ for it and the old key stays in use.
bool AffectsProgram(D3DRENDERSTATETYPE state) {
  switch (state) {
    case D3DRS_LIGHTING:
    case D3DRS_SPECULARENABLE:
    case D3DRS_SHADEMODE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
      return true;
    default:
      return false;
  }
}

// States whose change makes SetRenderState set rasterDirty_. None of them appears in
// AffectsProgram, so changing blending or depth leaves the program key alone.
bool AffectsRaster(D3DRENDERSTATETYPE state) {
  switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA:
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_SCISSORTESTENABLE:
      return true;
    default:
      return false;
  }
}

// Number of leading arguments that PackOp copies. D3DTOP_SELECTARG2 would get 2 here, so PackOp
// handles it before asking.
uint32_t ArgCount(uint32_t op) {
  switch (op) {
    case D3DTOP_SELECTARG1: return 1;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return 3;
    default: return 2;
  }
}

// An operation that reads the stage's texture while none is set: Direct3D
// then passes the current colour on unchanged.
bool ReadsMissingTexture(uint32_t op, const uint32_t args[3]) {
  // These operations read the texture implicitly, whatever their arguments say.
  if (op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE) return true;
  if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM) return true;
  // The mask strips modifier bits, so D3DTA_TEXTURE combined with D3DTA_COMPLEMENT still counts as
  // the texture.
  auto isTexture = [](uint32_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
  // An argument matters only if the operation reads it: a texture left in the first slot is
  // harmless under D3DTOP_SELECTARG2, and one in the third slot counts only for the two
  // three-argument operations.
  if (isTexture(args[0]) && op != D3DTOP_SELECTARG2) return true;
  if (isTexture(args[1]) && op != D3DTOP_SELECTARG1) return true;
  if (isTexture(args[2]) && (op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP)) return true;
  return false;
}

// Fills an operation and its arguments, leaving unread arguments zero so
// equivalent states share one program.
void PackOp(uint32_t op, const uint32_t args[3], bool hasTexture, uint8_t& outOp, uint8_t outArgs[3]) {
  uint32_t a[3] = {args[0], args[1], args[2]};
  // Example: D3DTOP_MODULATE of texture and current with no texture set is packed as
  // D3DTOP_SELECTARG1 of current. The rewrite touches only the local copies, so the recorded stage
  // state survives and applies again once a texture is set.
  if (!hasTexture && ReadsMissingTexture(op, a)) {
    op = D3DTOP_SELECTARG1;
    a[0] = D3DTA_CURRENT;
  }
  outOp = static_cast<uint8_t>(op);
  outArgs[0] = outArgs[1] = outArgs[2] = 0;
  if (op == D3DTOP_SELECTARG2) {
    // The argument keeps its own slot 1 and slot 0 stays zero, so a change to the unread first
    // argument does not produce another key.
    outArgs[1] = PackStageArg(a[1]);
  } else if (op != D3DTOP_BUMPENVMAP && op != D3DTOP_BUMPENVMAPLUMINANCE) {
    const uint32_t n = ArgCount(op);
    for (uint32_t i = 0; i < n; ++i) outArgs[i] = PackStageArg(a[i]);
  }
}

}  // namespace

// Marks a uniform group as changed. Code that alters a value in a group has to call this, since
// the version is the only trace of the change left here.
void Device::Bump(uint32_t group) { ++uniformVersion_[group]; }

// Null goes back to having no external program. A program without a GL name is refused and the
// previous one stays. The bare pointer is stored without ownership, so the program must outlive
// its use here.
HRESULT Device::SetExternalProgram(ExternalProgram* program) {
  if (program && program->glProgram() == 0) return D3DERR_INVALIDCALL;
  external_ = program;
  return D3D_OK;
}

// Writes the arrays directly instead of going through the setters, so it must raise the dirty
// flags and bump the uniform groups itself. parameters_ has to be filled in beforehand because the
// depth default depends on it. Textures, stream, indices and scissor rectangle are not touched.
void Device::SetDefaultStates() {
  renderStates_.fill(0);
  auto& rs = renderStates_;
  rs[D3DRS_ZENABLE] = parameters_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = 1;
  rs[D3DRS_LASTPIXEL] = 1;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[D3DRS_CLIPPING] = 1;
  rs[D3DRS_LIGHTING] = 1;
  rs[D3DRS_COLORVERTEX] = 1;
  rs[D3DRS_LOCALVIEWER] = 1;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

  for (uint32_t i = 0; i < kMaxSamplerStages; ++i) {
    auto& ts = stageStates_[i];
    ts.fill(0);
    // Only stage 0 starts enabled. BuildKey stops at the first disabled stage, so the defaults
    // yield a key with one stage.
    ts[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_TEXCOORDINDEX] = i;
    ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;

    auto& ss = samplerStates_[i];
    ss.fill(0);
    ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    ss[D3DSAMP_MAXANISOTROPY] = 1;
    samplerDirty_[i] = true;
    textureMatrices_[i] = D3DXMATRIX();
  }
  world_ = view_ = projection_ = D3DXMATRIX();
  material_ = D3DMATERIAL9();
  light0_ = D3DLIGHT9();
  light0Enabled_ = false;
  fvf_ = 0;
  external_ = nullptr;
  // fvf_ and layout_ are reset together because SetFVF returns early on an equal code and would
  // not repair a layout that disagrees with it.
  layout_ = VertexLayout();
  keyDirty_ = true;
  rasterDirty_ = true;
  derivedDirty_ = true;
  for (uint32_t g = 0; g < kUniformGroupCount; ++g) Bump(g);
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX& matrix) {
  switch (type) {
    case D3DTS_WORLD: world_ = matrix; break;
    case D3DTS_VIEW: view_ = matrix; break;
    case D3DTS_PROJECTION: projection_ = matrix; break;
    default:
      // The texture transforms are consecutive values, so the offset from D3DTS_TEXTURE0 is the
      // index. They feed no derived matrix and need just their own group bumped.
      if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) {
        textureMatrices_[type - D3DTS_TEXTURE0] = matrix;
        Bump(kUniformTexMatrices);
        return D3D_OK;
      }
      return D3DERR_INVALIDCALL;
  }
  // Projection takes this path too, although nothing is computed from it: UpdateDerivedTransforms
  // is what bumps kUniformTransforms.
  derivedDirty_ = true;
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE type, D3DXMATRIX* matrix) const {
  if (!matrix) return D3DERR_INVALIDCALL;
  switch (type) {
    case D3DTS_WORLD: *matrix = world_; return D3D_OK;
    case D3DTS_VIEW: *matrix = view_; return D3D_OK;
    case D3DTS_PROJECTION: *matrix = projection_; return D3D_OK;
    default:
      if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) {
        *matrix = textureMatrices_[type - D3DTS_TEXTURE0];
        return D3D_OK;
      }
      return D3DERR_INVALIDCALL;
  }
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
  if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
  // Setting the same value again is free: no flag is raised and no version moves.
  if (renderStates_[state] == value) return D3D_OK;
  renderStates_[state] = value;
  if (AffectsProgram(state)) keyDirty_ = true;
  if (AffectsRaster(state)) rasterDirty_ = true;
  // These values reach the program as uniforms, so a new texture factor or alpha reference keeps
  // the current key.
  if (state == D3DRS_TEXTUREFACTOR || state == D3DRS_ALPHAREF) Bump(kUniformStageConstants);
  if (state == D3DRS_AMBIENT) Bump(kUniformLighting);
  return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT& rect) {
  // An empty rectangle, with right equal to left, is accepted; an inverted one is refused and the
  // old one stays.
  if (rect.right < rect.left || rect.bottom < rect.top) return D3DERR_INVALIDCALL;
  scissorRect_ = rect;
  rasterDirty_ = true;
  return D3D_OK;
}

uint32_t Device::GetRenderState(D3DRENDERSTATETYPE state) const {
  // An unknown state reads as 0, which a caller cannot tell from a stored 0.
  return state < kRenderStateCount ? renderStates_[state] : 0;
}

HRESULT Device::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
  if (sampler >= kMaxSamplerStages || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
  if (samplerStates_[sampler][type] != value) {
    samplerStates_[sampler][type] = value;
    // The flag is kept per sampler, so a change to one leaves the others as they were.
    samplerDirty_[sampler] = true;
  }
  return D3D_OK;
}

uint32_t Device::GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type) const {
  return sampler < kMaxSamplerStages && type < kSamplerStateCount ? samplerStates_[sampler][type] : 0;
}

HRESULT Device::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
  if (stage >= kMaxSamplerStages || type >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
  if (stageStates_[stage][type] == value) return D3D_OK;
  stageStates_[stage][type] = value;
  switch (type) {
    // The bump matrix and luminance values are numbers handed over as uniforms. Other stage states
    // go to the default branch, which has the key rebuilt.
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
      Bump(kUniformStageConstants);
      break;
    default:
      keyDirty_ = true;
      break;
  }
  return D3D_OK;
}

uint32_t Device::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type) const {
  return stage < kMaxSamplerStages && type < kTextureStageStateCount ? stageStates_[stage][type] : 0;
}

HRESULT Device::SetTexture(uint32_t stage, std::shared_ptr<Texture> texture) {
  if (stage >= kMaxSamplerStages) return D3DERR_INVALIDCALL;
  if (texture && texture->core() != core_) return D3DERR_INVALIDCALL;  // made by another device
  // The key records whether a stage has a texture, not which one, so swapping one texture for
  // another keeps it. The comparison must come before the move, which empties the parameter.
  if (static_cast<bool>(textures_[stage]) != static_cast<bool>(texture)) keyDirty_ = true;
  textures_[stage] = std::move(texture);
  return D3D_OK;
}

std::shared_ptr<Texture> Device::GetTexture(uint32_t stage) const {
  return stage < kMaxSamplerStages ? textures_[stage] : nullptr;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9& material) {
  material_ = material;
  Bump(kUniformLighting);
  return D3D_OK;
}

HRESULT Device::SetLight(uint32_t index, const D3DLIGHT9& light) {
  // Only light 0 is kept; calls for other lights succeed and do nothing.
  if (index != 0) return D3D_OK;
  // Compared before light0_ is overwritten, because BuildKey counts the light as enabled only when
  // it is directional.
  if (light0_.Type != light.Type) keyDirty_ = true;
  light0_ = light;
  // The camera-space light direction is derived from this light and must be recomputed.
  derivedDirty_ = true;
  Bump(kUniformLighting);
  return D3D_OK;
}

HRESULT Device::LightEnable(uint32_t index, bool enable) {
  if (index != 0) return D3D_OK;
  if (light0Enabled_ != enable) keyDirty_ = true;
  light0Enabled_ = enable;
  return D3D_OK;
}

HRESULT Device::SetFVF(uint32_t fvf) {
  if (fvf == fvf_) return D3D_OK;
  const VertexLayout layout = DecodeFvf(fvf);
  // Code 0 is let through whatever the decoder says, so a caller can clear the format. On failure
  // the previous format and layout remain.
  if (!layout.valid && fvf != 0) return D3DERR_INVALIDCALL;
  fvf_ = fvf;
  layout_ = layout;
  keyDirty_ = true;
  return D3D_OK;
}

HRESULT Device::SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> buffer, uint32_t offsetInBytes,
                                uint32_t stride) {
  // There is a single stream. The key is untouched because the vertex layout comes from SetFVF,
  // not from the buffer.
  if (stream != 0) return D3DERR_INVALIDCALL;
  if (buffer && buffer->glName() == 0) return D3DERR_INVALIDCALL;
  stream_ = std::move(buffer);
  streamOffset_ = offsetInBytes;
  streamStride_ = stride;
  return D3D_OK;
}

HRESULT Device::SetIndices(std::shared_ptr<IndexBuffer> buffer) {
  indices_ = std::move(buffer);
  return D3D_OK;
}

// Brings the camera-space values up to date after SetTransform or SetLight. The versions are
// bumped last, once the new values are in place.
void Device::UpdateDerivedTransforms() {
  const D3DXMATRIX wv = Multiply(world_, view_);
  std::memcpy(worldView_, wv.m, sizeof(worldView_));
  // Stores the plain inverse in row-major order. Normals under non-uniform scale need its
  // transpose, which the same nine floats give when read column by column.
  Inverse3x3(wv, normalMatrix_);
  // The light shines along Direction (world space); lighting wants the unit
  // vector towards the light in camera space.
  const D3DVECTOR& d = light0_.Direction;
  float c[3];
  // The view's translation row is left out because a direction has no position.
  for (int j = 0; j < 3; ++j) c[j] = d.x * view_.m[0][j] + d.y * view_.m[1][j] + d.z * view_.m[2][j];
  const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  // Example: with an identity view, direction (0, 0, 2) has length 2 and gives (0, 0, -1). A zero
  // direction gives a zero vector instead of a division by zero.
  for (int j = 0; j < 3; ++j) lightDirection_[j] = length > 0 ? -c[j] / length : 0.0f;
  derivedDirty_ = false;
  Bump(kUniformTransforms);
  Bump(kUniformLighting);
}

// Condenses the recorded state into a canonical key: a field that cannot matter stays zero, so
// states that draw alike tend to share a program. It leaves keyDirty_ for the caller to clear.
FfKey Device::BuildKey() const {
  FfKey key;  // every field starts at zero and the key has no padding
  const auto& rs = renderStates_;
  key.pretransformed = layout_.pretransformed;
  // A negative offset in the layout means the vertex lacks that element.
  key.hasNormal = layout_.normal >= 0;
  key.hasDiffuse = layout_.diffuse >= 0;
  key.hasSpecular = layout_.specular >= 0;
  key.lighting = rs[D3DRS_LIGHTING] && !layout_.pretransformed;
  if (key.lighting) {
    key.lightEnabled = light0Enabled_ && light0_.Type == D3DLIGHT_DIRECTIONAL;
    key.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
    key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
    // With vertex colours off the sources stay 0, which is D3DMCS_MATERIAL.
    if (rs[D3DRS_COLORVERTEX]) {
      key.diffuseSource = static_cast<uint8_t>(rs[D3DRS_DIFFUSEMATERIALSOURCE] & 3);
      key.ambientSource = static_cast<uint8_t>(rs[D3DRS_AMBIENTMATERIALSOURCE] & 3);
      key.specularSource = static_cast<uint8_t>(rs[D3DRS_SPECULARMATERIALSOURCE] & 3);
      key.emissiveSource = static_cast<uint8_t>(rs[D3DRS_EMISSIVEMATERIALSOURCE] & 3);
    }
  }
  key.specularEnable = rs[D3DRS_SPECULARENABLE] != 0;
  key.flatShading = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  // Zero in alphaFunc stands for no test, and a test that always passes is folded into it. An
  // enabled test with an out-of-range function is stored as D3DCMP_ALWAYS.
  if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS) {
    key.alphaFunc = static_cast<uint8_t>(rs[D3DRS_ALPHAFUNC] >= D3DCMP_NEVER && rs[D3DRS_ALPHAFUNC] <= D3DCMP_ALWAYS
                                             ? rs[D3DRS_ALPHAFUNC]
                                             : D3DCMP_ALWAYS);
  }
  for (uint32_t i = 0; i < kMaxStages; ++i) {
    const auto& ts = stageStates_[i];
    const uint32_t colorOp = ts[D3DTSS_COLOROP];
    // The first disabled or unknown operation ends the cascade. With stage 0 modulating, stage 1
    // disabled and stage 2 modulating, stageCount is 1 and stage 2 is ignored.
    if (colorOp == D3DTOP_DISABLE || colorOp < D3DTOP_DISABLE || colorOp > D3DTOP_LERP) break;
    FfStageKey& st = key.stages[i];
    const bool hasTexture = textures_[i] != nullptr;
    // Argument 0 goes last, so slot 2 is the one read only by the three-argument operations.
    // PackOp and ReadsMissingTexture rely on this order.
    const uint32_t colorArgs[3] = {ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2], ts[D3DTSS_COLORARG0]};
    PackOp(colorOp, colorArgs, hasTexture, st.colorOp, st.colorArg);
    const uint32_t alphaOp = ts[D3DTSS_ALPHAOP];
    // A disabled, unknown or bump-mapping alpha operation leaves the alpha fields zero.
    if (alphaOp > D3DTOP_DISABLE && alphaOp <= D3DTOP_LERP && alphaOp != D3DTOP_BUMPENVMAP &&
        alphaOp != D3DTOP_BUMPENVMAPLUMINANCE) {
      const uint32_t alphaArgs[3] = {ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], ts[D3DTSS_ALPHAARG0]};
      PackOp(alphaOp, alphaArgs, hasTexture, st.alphaOp, st.alphaArg);
    }
    // Has to follow both PackOp calls: it looks at the packed stage, where reads of a missing
    // texture are already replaced.
    st.sampled = StageSamplesTexture(st);
    if (st.sampled) {
      const uint32_t tci = ts[D3DTSS_TEXCOORDINDEX];
      // The low half of the index selects the coordinate set and the high half the generation
      // mode. A set number out of range falls back to 0.
      st.texSet = static_cast<uint8_t>((tci & 0xFFFF) < kMaxTexCoordSets ? (tci & 0xFFFF) : 0);
      st.texGen = layout_.pretransformed ? 0 : static_cast<uint8_t>((tci >> 16) & 0xF);
      if (st.texGen == 0) {
        st.texComponents = st.texSet < layout_.texCount ? layout_.texComponents[st.texSet] : 0;
      } else {
        // Generated coordinates use no vertex set, so 0x20001 ends as texGen 2 with texSet 0 and
        // shares its key with 0x20000.
        st.texSet = 0;
      }
      const uint32_t ttff = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
      // The low byte is the coordinate count, capped at 4. Flags 0x103 give count 3 and projected
      // 1; 0x101 gives count 1 and projected 0, since dividing by the last coordinate needs at
      // least two.
      st.transformCount = static_cast<uint8_t>(std::min<uint32_t>(ttff & 0xFF, 4));
      st.projected = st.transformCount >= 2 && (ttff & D3DTTFF_PROJECTED) ? 1 : 0;
    }
    key.stageCount = static_cast<uint8_t>(i + 1);
  }
  return key;
}

}  // namespace lumen
