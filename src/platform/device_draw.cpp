// Drawing: resolving the fixed-function program, sending the state that
// changed, and the draw calls.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/device.h"
#include "platform/device_core.h"
#include "platform/fixed_function.h"

namespace lumen {

namespace {

// Turns the recorded Direct3D state into OpenGL calls at draw time. A draw call converts its
// primitive count to a vertex count, checks its input and calls PrepareDraw, which binds the
// targets, chooses the program, uploads changed uniforms and applies samplers and raster state.
// ApplyVertexStream comes after that, because it writes into the vertex array PrepareDraw bound.
// Dirty flags, uniform versions and the last applied stream let steps be skipped when nothing
// changed. With an external program set, PrepareExternalDraw replaces the fixed-function half of
// the path.
GLenum BlendFactor(uint32_t blend) {
  switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    // An unlisted factor blends as ONE instead of failing the draw.
    default: return GL_ONE;
  }
}

// Source and destination factors; the "both" factors set the pair at once.
void BlendPair(uint32_t src, uint32_t dst, GLenum& glSrc, GLenum& glDst) {
  // The paired factors are recognised in src alone, and dst is then ignored. With BOTHSRCALPHA a
  // source alpha of 0.25 weighs the source by 0.25 and the destination by 0.75.
  if (src == D3DBLEND_BOTHSRCALPHA) {
    glSrc = GL_SRC_ALPHA;
    glDst = GL_ONE_MINUS_SRC_ALPHA;
  } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
    glSrc = GL_ONE_MINUS_SRC_ALPHA;
    glDst = GL_SRC_ALPHA;
  } else {
    glSrc = BlendFactor(src);
    glDst = BlendFactor(dst);
  }
}

// SUBTRACT is source minus destination in both interfaces, and REVSUBTRACT the other way round.
// ADD has no case of its own and shares the default with unknown values.
GLenum BlendEquation(uint32_t op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// D3DCMP_ALWAYS is handled by the default, together with unknown values, so an unrecognised
// function lets every pixel pass.
GLenum CompareFunc(uint32_t func) {
  switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLint AddressMode(uint32_t mode) {
  switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    // Mirroring once is not part of OpenGL 3.3, hence the extension test. The fallback to plain
    // clamping gives the same result for coordinates from 0 to 1 but loses the mirrored copy on
    // the negative side.
    case D3DTADDRESS_MIRRORONCE:
      return epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge") ? GL_MIRROR_CLAMP_TO_EDGE
                                                                          : GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

// GL mode and vertex (or index) count of a Direct3D primitive run; 0 vertices if unknown.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type, uint32_t primitives, uint32_t& vertices) {
  // Lists give each primitive its own vertices, while strips and fans share them: 10 triangles
  // take 30 vertices as a list and 12 as a strip or fan. The draw calls treat a count of 0 as a
  // refusal.
  switch (type) {
    case D3DPT_POINTLIST: vertices = primitives; return GL_POINTS;
    case D3DPT_LINELIST: vertices = primitives * 2; return GL_LINES;
    case D3DPT_LINESTRIP: vertices = primitives + 1; return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: vertices = primitives * 3; return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: vertices = primitives + 2; return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: vertices = primitives + 2; return GL_TRIANGLE_FAN;
    default: vertices = 0; return GL_POINTS;
  }
}

// The output order is R, G, B, A although the word starts with alpha: 0xFF336699 gives 0.2, 0.4,
// 0.6, 1.0.
void ColorToFloats(D3DCOLOR c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Some Direct3D states carry a float inside a 32-bit integer. The bits are reinterpreted, not
// converted, so 0x3F800000 gives 1.0; memcpy does this without breaking the aliasing rules as a
// pointer cast would.
float BitsToFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// A negative location means the linked program has no such uniform.
void Uniform(GLint location, const D3DCOLORVALUE& c) {
  if (location >= 0) glUniform4f(location, c.r, c.g, c.b, c.a);
}

// Short names for the shared attribute locations; the assertion below stops the build if the two
// sets drift apart.
constexpr GLuint kAttribPosition = 0, kAttribNormal = 1, kAttribDiffuse = 2, kAttribSpecular = 3, kAttribTex0 = 4;
constexpr GLuint kAttribCount = kAttribTex0 + kMaxTexCoordSets;
static_assert(kAttribPosition == kFfAttribPosition && kAttribNormal == kFfAttribNormal &&
              kAttribDiffuse == kFfAttribDiffuse && kAttribSpecular == kFfAttribSpecular &&
              kAttribTex0 == kFfAttribTex0, "external programs bind their inputs at these locations");

}  // namespace

// Sends the whole raster group when rasterDirty_ is set, on both the fixed-function and the
// external path. It needs a render target for the scissor limits, which BindTargets has checked by
// then.
void Device::ApplyRasterState() {
  GlStateCache& gl = core_->gl;
  const auto& rs = renderStates_;
  // Without a depth buffer the test is off whatever ZENABLE says. GL writes no depth while the
  // test is off, so the mask below needs no such condition.
  gl.Enable(GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil_ != nullptr);
  gl.DepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
  gl.DepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
  // Render targets hold the top row first, so a triangle that Direct3D sees
  // clockwise on the screen is counter-clockwise in GL's window coordinates:
  // with GL's default front face (CCW), Direct3D's CCW culling is GL_BACK.
  switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
      gl.Enable(GL_CULL_FACE, true);
      gl.CullFace(GL_FRONT);
      break;
    case D3DCULL_CCW:
      gl.Enable(GL_CULL_FACE, true);
      gl.CullFace(GL_BACK);
      break;
    default:
      gl.Enable(GL_CULL_FACE, false);
      break;
  }
  gl.Enable(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0);
  GLenum src, dst, srcAlpha, dstAlpha;
  BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], src, dst);
  GLenum equation = BlendEquation(rs[D3DRS_BLENDOP]), equationAlpha = equation;
  // GL takes separate factors for alpha in any case, so without this state alpha simply repeats
  // the colour factors and equation.
  if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
    BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], srcAlpha, dstAlpha);
    equationAlpha = BlendEquation(rs[D3DRS_BLENDOPALPHA]);
  } else {
    srcAlpha = src;
    dstAlpha = dst;
  }
  gl.BlendFunc(src, dst, srcAlpha, dstAlpha);
  gl.BlendEquation(equation, equationAlpha);
  // The Direct3D bits are red 1, green 2, blue 4 and alpha 8, so a value of 7 leaves the target's
  // alpha untouched.
  gl.ColorMask(rs[D3DRS_COLORWRITEENABLE] & 0xF);
  gl.PolygonMode(rs[D3DRS_FILLMODE] == D3DFILL_POINT ? GL_POINT
                 : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                           : GL_FILL);
  if (rs[D3DRS_SCISSORTESTENABLE]) {
    // Render targets hold the top row first, so the rectangle's rows are GL's
    // window rows as they stand.
    const auto w = static_cast<int32_t>(renderTarget_->width()), h = static_cast<int32_t>(renderTarget_->height());
    // Left and top are clamped first and then serve as lower limits for right and bottom, so the
    // size cannot become negative. On a target 640 wide, left 700 and right 800 both become 640:
    // the width is 0 and nothing is drawn.
    const int32_t left = std::clamp(scissorRect_.left, 0, w), top = std::clamp(scissorRect_.top, 0, h);
    const int32_t right = std::clamp(scissorRect_.right, left, w), bottom = std::clamp(scissorRect_.bottom, top, h);
    gl.Scissor(true, left, top, right - left, bottom - top);
  } else {
    gl.Scissor(false);
  }
  rasterDirty_ = false;
}

// Writes to the stage's own sampler object, which needs no binding for this and leaves the
// texture's parameters alone.
void Device::ApplySampler(uint32_t stage) {
  const auto& ss = samplerStates_[stage];
  const GLuint sampler = samplers_[stage];
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(ss[D3DSAMP_ADDRESSU]));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(ss[D3DSAMP_ADDRESSV]));
  float border[4];
  ColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
  // The comparison takes in the filters above LINEAR, so anisotropic filtering is drawn as linear.
  const bool magLinear = ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
  const bool minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
  // POINT reads the nearest mip level and LINEAR blends two. With no mip filter the choice above
  // stands, and only the base level is read.
  if (ss[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) {
    minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  } else if (ss[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR) {
    minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, BitsToFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
  // Direct3D's maximum mip level names the largest picture allowed, which is GL's minimum LOD:
  // with mipmapping on, 2 keeps levels 0 and 1 out of use. It is a plain integer, unlike the bias,
  // which is a float stored as bits.
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
  samplerDirty_[stage] = false;
}

// Uniform values belong to a GL program, so each program remembers the version of each group it
// last received. One that last saw version 5 is brought up to date when it is next used at version
// 6, however many others ran in between. The program must already be in use, as glUniform writes
// to the current one.
void Device::UploadUniforms(FfProgram& p) {
  uint64_t* seen = p.seenVersion;
  if (seen[kUniformTransforms] != uniformVersion_[kUniformTransforms]) {
    seen[kUniformTransforms] = uniformVersion_[kUniformTransforms];
    // Row-major Direct3D matrices read as column-major are their transposes,
    // so "M * v" in GLSL computes the row-vector product "v * M".
    glUniformMatrix4fv(p.worldView, 1, GL_FALSE, worldView_);
    glUniformMatrix4fv(p.projection, 1, GL_FALSE, &projection_.m[0][0]);
    // GL_TRUE reads the nine floats as rows, so this matrix keeps its layout where the two above
    // arrive transposed.
    if (p.normalMatrix >= 0) glUniformMatrix3fv(p.normalMatrix, 1, GL_TRUE, normalMatrix_);
  }
  if (seen[kUniformScreen] != uniformVersion_[kUniformScreen]) {
    seen[kUniformScreen] = uniformVersion_[kUniformScreen];
    const float w = static_cast<float>(renderTarget_->width()), h = static_cast<float>(renderTarget_->height());
    // In clip space, which is 2 units across, a pixel is 2 / w wide and half a pixel 1 / w. For a
    // target 800 wide that is 0.0025 and 0.00125.
    glUniform4f(p.screen, 2.0f / w, 2.0f / h, 1.0f / w, 1.0f / h);
  }
  if (seen[kUniformTexMatrices] != uniformVersion_[kUniformTexMatrices]) {
    seen[kUniformTexMatrices] = uniformVersion_[kUniformTexMatrices];
    for (uint32_t i = 0; i < kMaxStages; ++i) {
      if (p.texMatrix[i] >= 0) glUniformMatrix4fv(p.texMatrix[i], 1, GL_FALSE, &textureMatrices_[i].m[0][0]);
    }
  }
  if (seen[kUniformStageConstants] != uniformVersion_[kUniformStageConstants]) {
    seen[kUniformStageConstants] = uniformVersion_[kUniformStageConstants];
    float factor[4];
    ColorToFloats(renderStates_[D3DRS_TEXTUREFACTOR], factor);
    if (p.textureFactor >= 0) glUniform4fv(p.textureFactor, 1, factor);
    // The reference is sent on the 0 to 255 scale, not as a fraction, and only its low byte
    // counts.
    if (p.alphaRef >= 0) glUniform1f(p.alphaRef, static_cast<float>(renderStates_[D3DRS_ALPHAREF] & 0xFF));
    for (uint32_t i = 0; i < kMaxStages; ++i) {
      const auto& ts = stageStates_[i];
      if (p.bumpMatrix[i] >= 0) {
        glUniform4f(p.bumpMatrix[i], BitsToFloat(ts[D3DTSS_BUMPENVMAT00]), BitsToFloat(ts[D3DTSS_BUMPENVMAT01]),
                    BitsToFloat(ts[D3DTSS_BUMPENVMAT10]), BitsToFloat(ts[D3DTSS_BUMPENVMAT11]));
      }
      if (p.bumpLuminance[i] >= 0) {
        glUniform2f(p.bumpLuminance[i], BitsToFloat(ts[D3DTSS_BUMPENVLSCALE]),
                    BitsToFloat(ts[D3DTSS_BUMPENVLOFFSET]));
      }
    }
  }
  // A program without material uniforms skips the whole group, and its seen version is left as it
  // was.
  if (seen[kUniformLighting] != uniformVersion_[kUniformLighting] && p.materialDiffuse >= 0) {
    seen[kUniformLighting] = uniformVersion_[kUniformLighting];
    Uniform(p.materialDiffuse, material_.Diffuse);
    Uniform(p.materialAmbient, material_.Ambient);
    Uniform(p.materialSpecular, material_.Specular);
    Uniform(p.materialEmissive, material_.Emissive);
    if (p.materialPower >= 0) glUniform1f(p.materialPower, material_.Power);
    float ambient[4];
    ColorToFloats(renderStates_[D3DRS_AMBIENT], ambient);
    if (p.ambient >= 0) glUniform4fv(p.ambient, 1, ambient);
    if (p.lightDirection >= 0) glUniform3fv(p.lightDirection, 1, lightDirection_);
    Uniform(p.lightDiffuse, light0_.Diffuse);
    Uniform(p.lightSpecular, light0_.Specular);
    Uniform(p.lightAmbient, light0_.Ambient);
  }
}

// The program is bound before either upload, because both write to the current program. program_
// and keyDirty_ are not touched, so the fixed-function choice is still usable once the external
// program is removed.
bool Device::PrepareExternalDraw() {
  GlStateCache& gl = core_->gl;
  gl.UseProgram(external_->glProgram());
  if (FfProgram* uniforms = external_->deviceUniforms()) UploadUniforms(*uniforms);
  external_->UploadConstants();
  const uint32_t stages = external_->sampledStages();
  for (uint32_t i = 0; i < kMaxSamplerStages; ++i) {
    // A mask of 5, binary 101, binds stages 0 and 2 and leaves the rest alone. A changed sampler
    // on a skipped stage stays dirty until a draw reads it.
    if (!(stages & (1u << i))) continue;
    if (samplerDirty_[i]) ApplySampler(i);
    // A stage without a texture samples GL's incomplete texture (0, 0, 0, 1).
    gl.BindTexture(i, textures_[i] ? textures_[i]->GlNameWithContents() : 0);
    gl.BindSampler(i, samplers_[i]);
  }
  if (rasterDirty_) ApplyRasterState();
  gl.BindVertexArray(vao_);
  return true;
}

// Common to the draw calls; false means that nothing may be drawn. The targets come first, because
// binding them can raise the screen version that UploadUniforms compares, and the scissor limits
// depend on the target.
bool Device::PrepareDraw() {
  if (!BindTargets()) return false;
  ++core_->surfaceWrites;  // every draw may change its targets
  const auto& rs = renderStates_;
  // Counts only draws that can write depth. A frame of pictures drawn with depth writes off leaves
  // the counter alone, which lets Clear skip the next depth fill.
  if (depthStencil_ && rs[D3DRS_ZENABLE] != D3DZB_FALSE && rs[D3DRS_ZWRITEENABLE]) ++core_->depthWrites;
  // Must precede both program paths, since the uploads send the matrices and light direction held
  // by the device.
  if (derivedDirty_) UpdateDerivedTransforms();
  if (external_) return PrepareExternalDraw();
  if (keyDirty_) {
    // The program is looked up only after a state that shapes the key has changed, and the stage
    // mask is rebuilt with it: stages 0 and 1 sampled give binary 11.
    const FfKey key = BuildKey();
    program_ = programs_->Get(key);
    sampledStages_ = 0;
    for (uint32_t i = 0; i < key.stageCount; ++i) {
      if (key.stages[i].sampled) sampledStages_ |= 1u << i;
    }
    keyDirty_ = false;
  }
  // When the lookup gave no program, draws are refused until keyDirty_ is set again, with no new
  // lookup in between.
  if (!program_) return false;
  GlStateCache& gl = core_->gl;
  gl.UseProgram(program_->program);
  UploadUniforms(*program_);
  for (uint32_t i = 0; i < kMaxStages; ++i) {
    if (!(sampledStages_ & (1u << i))) continue;
    if (samplerDirty_[i]) ApplySampler(i);
    // A stage marked as sampled must have a texture bound: this path has no fallback to texture 0
    // like the external one.
    gl.BindTexture(i, textures_[i]->GlNameWithContents());
    gl.BindSampler(i, samplers_[i]);
  }
  if (rasterDirty_) ApplyRasterState();
  // The vertex array has to be bound before the caller sets attribute pointers or the element
  // buffer, because GL stores both in it.
  gl.BindVertexArray(vao_);
  return true;
}

// The pointers persist in vao_, so an unchanged stream needs no GL calls. The FVF stands for the
// layout, and the deletion count is compared because GL may reuse names: a new buffer 7 would
// otherwise pass for a deleted buffer 7 that the pointers were set for.
void Device::ApplyVertexStream(uint32_t buffer, uint32_t offset, uint32_t stride) {
  const VertexStreamState wanted{buffer, offset, stride, fvf_, core_->objects.DeletedCount(GlKind::Buffer)};
  if (wanted == appliedStream_) return;
  appliedStream_ = wanted;
  // glVertexAttribPointer captures the array buffer bound at that moment, so this must come before
  // the pointers.
  core_->gl.BindArrayBuffer(buffer);
  bool enabled[kAttribCount] = {};
  auto pointer = [&](GLuint location, GLint size, GLenum type, GLboolean normalized, uint32_t attributeOffset) {
    // The last argument is a byte offset in pointer form: a stream offset of 64 and an attribute
    // offset of 12 give 76.
    glVertexAttribPointer(location, size, type, normalized, static_cast<GLsizei>(stride),
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(offset + attributeOffset)));
    enabled[location] = true;
  };
  const VertexLayout& l = layout_;
  pointer(kAttribPosition, static_cast<GLint>(l.positionComponents), GL_FLOAT, GL_FALSE, 0);
  // A negative offset marks an element the layout does not have.
  if (l.normal >= 0) pointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, static_cast<uint32_t>(l.normal));
  // Vertex colours are 0xAARRGGBB words, bytes B, G, R, A in memory.
  if (l.diffuse >= 0) pointer(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<uint32_t>(l.diffuse));
  if (l.specular >= 0) {
    pointer(kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<uint32_t>(l.specular));
  }
  for (uint32_t i = 0; i < l.texCount; ++i) pointer(kAttribTex0 + i, l.texComponents[i], GL_FLOAT, GL_FALSE, l.texOffset[i]);
  // Attributes the layout lacks must be switched off, or they would go on reading through pointers
  // left by an earlier layout.
  for (GLuint i = 0; i < kAttribCount; ++i) {
    if (enabled[i]) {
      glEnableVertexAttribArray(i);
    } else {
      glDisableVertexAttribArray(i);
    }
  }
}

// lastVertexExclusive is one past the highest vertex read. The last vertex needs only its own
// data, not a full stride: 4 vertices of stride 32 and layout size 24 need 128 - 32 + 24 = 120
// bytes. The sums are made in 64 bits so that large counts do not wrap at 32.
HRESULT Device::CheckVertexRange(uint64_t lastVertexExclusive, uint32_t stride) const {
  if (!stream_) return D3DERR_INVALIDCALL;
  const uint64_t bytes = uint64_t(streamOffset_) + lastVertexExclusive * stride;
  if (lastVertexExclusive > 0 && bytes - stride + layout_.stride > stream_->length()) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) {
  // A lost device accepts the draw and does nothing; the application learns of the loss from
  // Present or TestCooperativeLevel.
  if (lost_) return D3D_OK;
  uint32_t count = 0;
  const GLenum mode = PrimitiveMode(type, primitiveCount, count);
  if (count == 0 || !stream_ || !layout_.valid) return D3DERR_INVALIDCALL;
  // A recorded stride of 0 means vertices packed as tightly as the FVF allows.
  const uint32_t stride = streamStride_ ? streamStride_ : layout_.stride;
  // The range is checked before PrepareDraw, so a draw refused here changes neither GL state nor
  // the write counters.
  if (FAILED(CheckVertexRange(uint64_t(startVertex) + count, stride))) return D3DERR_INVALIDCALL;
  if (!PrepareDraw()) return D3DERR_INVALIDCALL;
  ApplyVertexStream(stream_->glName(), streamOffset_, stride);
  glDrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
  return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, uint32_t /*minVertexIndex*/,
                                     uint32_t /*numVertices*/, uint32_t startIndex, uint32_t primitiveCount) {
  if (lost_) return D3D_OK;
  uint32_t count = 0;
  const GLenum mode = PrimitiveMode(type, primitiveCount, count);
  if (count == 0 || !stream_ || !indices_ || !layout_.valid) return D3DERR_INVALIDCALL;
  // The index range must be known to fit before MaxIndex is asked about it.
  if (uint64_t(startIndex) + count > indices_->indexCount()) return D3DERR_INVALIDCALL;
  const uint32_t stride = streamStride_ ? streamStride_ : layout_.stride;
  // Indices come from documents: a draw that would read past the vertex buffer is refused.
  const int64_t lastVertex = int64_t(baseVertexIndex) + indices_->MaxIndex(startIndex, count);
  // With a base of 100 and a highest index of 35 the last vertex is 135, so 136 vertices must fit.
  // A negative base is refused before the sum is cast to unsigned.
  if (baseVertexIndex < 0 || FAILED(CheckVertexRange(uint64_t(lastVertex) + 1, stride))) return D3DERR_INVALIDCALL;
  if (!PrepareDraw()) return D3DERR_INVALIDCALL;
  ApplyVertexStream(stream_->glName(), streamOffset_, stride);
  // This binding is part of the vertex array's state, so it has to follow PrepareDraw.
  core_->gl.BindElementBuffer(indices_->glName());
  const uint32_t indexSize = indices_->indexSize();
  // GL takes the start as a byte offset: index 6 lies at byte 12 with 16-bit indices and at byte
  // 24 with 32-bit ones.
  glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize),
                           baseVertexIndex);
  return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                uint32_t stride) {
  // Done before any check, so the stream is unset even when the draw is refused or the device is
  // lost.
  stream_.reset();
  if (lost_) return D3D_OK;
  uint32_t count = 0;
  const GLenum mode = PrimitiveMode(type, primitiveCount, count);
  // Here a stride of 0 is not replaced by the layout's size; any stride smaller than the layout is
  // refused.
  if (count == 0 || !vertices || !layout_.valid || stride < layout_.stride) return D3DERR_INVALIDCALL;
  if (!PrepareDraw()) return D3DERR_INVALIDCALL;
  core_->gl.BindArrayBuffer(upBuffer_);
  // Each call gives the buffer new storage, so the driver need not wait for an earlier draw that
  // still reads the old vertices.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uint64_t(count) * stride), vertices, GL_STREAM_DRAW);
  // The buffer name and offset are the same at each call, so repeated draws with one FVF and
  // stride usually keep their pointers and only the contents change.
  ApplyVertexStream(upBuffer_, 0, stride);
  glDrawArrays(mode, 0, static_cast<GLsizei>(count));
  return D3D_OK;
}

}  // namespace lumen
