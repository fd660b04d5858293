// The light effects: a pulsing brightening of the masked area (76, "Main"
// and "MainFX") and the blend effect that lays a coloured light over the
// picture in one of several blend modes (97; 76 carries its techniques too,
// as both light members name it by default).
#include "effects/builtin/effect_programs.h"
#include "effects/builtin/program_parts.h"

namespace lumen {
namespace {

using program::Sampler;
using program::Tex;
using program::Var;

struct BlendTechnique {
  const char* name;
  // GLSL computing vec3 result from vec3 base (Texture1), vec3 light, float k
  // (how much of it), vec4 tex (Texture2).
  const char* result;
};

// Texture1 is the picture (so far); Texture2 the mask, or for the "…Tex"
// modes a picture whose colour tints the light.
const BlendTechnique kBlendTechniques[] = {
    {"Blend_Max", "max(base, light * k)"},
    {"Blend_Normal", "mix(base, light, k)"},
    {"Blend_Screen", "mix(base, 1.0 - (1.0 - base) * (1.0 - light), k)"},
    {"Blend_ScreenTex", "mix(base, 1.0 - (1.0 - base) * (1.0 - light * tex.rgb), BlendColor.a * tex.a)"},
    {"Blend_ColorDodge", "mix(base, min(base / max(1.0 - light, 0.02), 1.0), k)"},
    {"Blend_ColorDodgeTex", "mix(base, min(base / max(1.0 - light * tex.rgb, 0.02), 1.0), BlendColor.a * tex.a)"},
    {"Blend_SumTex", "base + light * tex.rgb * BlendColor.a * tex.a"},
    {"Blend_Sum", "base + light * k"},
    {"Common", "base"},
    {"BlendMask_Max", "max(base, vec3(k))"},
    {"BlendMask", "base * k"},
    {"JoinMask", "max(base, tex.rgb * tex.a)"},
    {"CommonTex", "tex.rgb"},
};

void AddBlendTechniques(BuiltInEffectDesc& desc) {
  desc.variables.push_back(Tex("Texture1"));
  desc.variables.push_back(Tex("Texture2"));
  desc.variables.push_back(Var("BlendColor", 4, {1, 1, 1, 1}));
  const std::vector<BuiltInSampler> samplers = {Sampler("Texture1", D3DTADDRESS_CLAMP),
                                                Sampler("Texture2", D3DTADDRESS_CLAMP)};
  for (const BlendTechnique& t : kBlendTechniques) {
    // Opaque: the light is drawn over the whole picture quad, the picture
    // (or the picture so far) included.
    const std::string pixel = std::string(program::kCoverageGlsl) +
                              "void main() {\n"
                              "  vec2 uv = lumen_TexCoord[0].xy;\n"
                              "  vec3 base = texture(Texture1, uv).rgb;\n"
                              "  vec4 tex = texture(Texture2, uv);\n"
                              "  vec3 light = BlendColor.rgb;\n"
                              "  float k = BlendColor.a * MaskCoverage(Texture2, uv);\n"
                              "  vec3 result = " +
                              t.result +
                              ";\n"
                              "  lumen_FragColor = vec4(clamp(result, 0.0, 1.0), 1.0);\n"
                              "}\n";
    desc.techniques.push_back({t.name, {{"P0", "", pixel, program::Opaque(), samplers}}});
  }
}

}  // namespace

// "multiplier" brightens the masked area, warmly at the top of its range.
BuiltInEffectDesc LightEffect() {
  BuiltInEffectDesc desc = program::MaskedEffect(
      {Var("multiplier", 1)},
      "vec4 EffectColor(vec2 uv) {\n"
      "  vec3 c = texture(Background, uv).rgb;\n"
      "  float m = max(multiplier, 0.0);\n"
      "  return vec4(c * (1.0 + 1.5 * m) + vec3(1.0, 0.95, 0.85) * 0.18 * m, 1.0);\n"
      "}\n");
  AddBlendTechniques(desc);
  return desc;
}

BuiltInEffectDesc LightBlendEffect() {
  BuiltInEffectDesc desc;
  AddBlendTechniques(desc);
  return desc;
}

}  // namespace lumen
