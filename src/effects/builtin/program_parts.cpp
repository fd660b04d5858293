/*
 * Builds the pieces the masked effects have in common and assembles them into a complete effect
 * with two techniques around a caller's GLSL colour function.
 */
#include "effects/builtin/program_parts.h"

namespace lumen::program {

// One address mode serves both axes. ADDRESSV has to stay last: FireEffect overwrites the last
// state to clamp v alone.
BuiltInSampler Sampler(const char* texture, uint32_t address) {
  return {texture,
          {{D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
           {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
           {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
           {D3DSAMP_ADDRESSU, address},
           {D3DSAMP_ADDRESSV, address}}};
}

// Straight alpha: the blend multiplies the colour by its alpha, so shaders must not premultiply
// it.
std::vector<std::pair<uint32_t, uint32_t>> Blended() {
  return {{D3DRS_ALPHABLENDENABLE, 1},
          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
          {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
          {D3DRS_CULLMODE, D3DCULL_NONE},
          {D3DRS_ZENABLE, 0}};
}

std::vector<std::pair<uint32_t, uint32_t>> Opaque() {
  return {{D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ZENABLE, 0}};
}

// White at half alpha gives 0.5, opaque pure red 0.299, and black or clear 0.
const char* const kCoverageGlsl =
    "float MaskCoverage(sampler2D mask, vec2 uv) {\n"
    "  vec4 m = texture(mask, uv);\n"
    "  return clamp(dot(m.rgb, vec3(0.299, 0.587, 0.114)) * m.a, 0.0, 1.0);\n"
    "}\n";

// The body must define vec4 EffectColor(vec2 uv); each name in wrapped also needs its Tex entry in
// own.
BuiltInEffectDesc MaskedEffect(std::vector<BuiltInVariable> own, const std::string& body,
                               const std::vector<const char*>& wrapped, bool mirrorBackground) {
  BuiltInEffectDesc desc;
  desc.variables = {Var("Scale", 4, {1, 1, 1, 1}), Tex("Mask"), Tex("Background")};
  for (auto& v : own) desc.variables.push_back(std::move(v));
  std::vector<BuiltInSampler> samplers = {
      Sampler("Background", mirrorBackground ? D3DTADDRESS_MIRROR : D3DTADDRESS_CLAMP),
      Sampler("Mask", D3DTADDRESS_CLAMP)};
  for (const char* name : wrapped) samplers.push_back(Sampler(name, D3DTADDRESS_WRAP));
  // Coverage goes first because GLSL needs a function declared before use, and a body may call
  // MaskCoverage itself, as MoveEffect does.
  const std::string common = std::string(kCoverageGlsl) + body;
  BuiltInPass main{"Main", "",
                   common +
                       "void main() {\n"
                       "  vec2 uv = lumen_TexCoord[0].xy;\n"
                       "  vec4 c = EffectColor(uv);\n"
                       "  lumen_FragColor = vec4(c.rgb, clamp(c.a, 0.0, 1.0) * MaskCoverage(Mask, uv));\n"
                       "}\n",
                   Blended(), samplers, "Mask"};
  // Blending is off here, so the shader does the mix: k = 0.25 keeps three quarters of the
  // background. Uncovered pixels must be written too.
  BuiltInPass fx{"MainFX", "",
                 common +
                     "void main() {\n"
                     "  vec2 uv = lumen_TexCoord[0].xy;\n"
                     "  vec4 c = EffectColor(uv);\n"
                     "  vec3 bg = texture(Background, uv).rgb;\n"
                     "  float k = clamp(c.a, 0.0, 1.0) * MaskCoverage(Mask, uv);\n"
                     "  lumen_FragColor = vec4(mix(bg, c.rgb, k), 1.0);\n"
                     "}\n",
                 Opaque(), samplers};
  desc.techniques = {{"Main", {main}}, {"MainFX", {fx}}};
  return desc;
}

}  // namespace lumen::program
