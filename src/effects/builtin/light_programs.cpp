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
  // (how much of it).
  const char* result;
};

// The same light laid straight over what is drawn, for the modes blending
// can compute: with k at most 1 it gives the technique's result without a
// copy of the picture so far. GLSL computes vec4 over from vec3 light and
// float k; the target keeps its alpha.
struct OverTechnique {
  const char* name;
  const char* over;
  uint32_t src, dest, op;
};

const OverTechnique kOverTechniques[] = {
    {"Blend_Normal_Over", "vec4(light, k)", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
    // 1 - (1 - base)(1 - light k) = base (1 - light k) + light k
    {"Blend_Screen_Over", "vec4(light * k, 0.0)", D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD},
    {"Blend_Sum_Over", "vec4(light * k, 0.0)", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD},
};

// Texture1 is the picture (so far); Texture2 the mask.
const BlendTechnique kBlendTechniques[] = {
    {"Blend_Max", "max(base, light * k)"},
    {"Blend_Normal", "mix(base, light, k)"},
    {"Blend_Screen", "mix(base, 1.0 - (1.0 - base) * (1.0 - light), k)"},
    {"Blend_ColorDodge", "mix(base, min(base / max(1.0 - light, 0.02), 1.0), k)"},
    {"Blend_Sum", "base + light * k"},
    {"Common", "base"},
};

// The brush generators' techniques. Their sprites are drawn into a mask
// target as light: the dab picture tinted and faded by the vertex colour,
// premultiplied, its coverage the brightest channel times the alpha (so a
// glow on black and a picture with alpha both work). The composites then
// lay that light over the picture; they set nothing but their textures.
struct TargetTechnique {
  const char* name;
  const char* pixel;  // GLSL body of main()
  std::vector<std::pair<uint32_t, uint32_t>> states;
};

const char* const kDabLight =
    "  vec4 t = texture(Texture1, lumen_TexCoord[0].xy);\n"
    "  vec4 c = lumen_Color[0];\n"
    "  vec3 light = t.rgb * t.a * c.rgb * c.a;\n"
    "  float a = max(max(t.r, t.g), t.b) * t.a * c.a;\n";

std::vector<std::pair<uint32_t, uint32_t>> States(uint32_t src, uint32_t dest, uint32_t op = D3DBLENDOP_ADD) {
  return {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, src},        {D3DRS_DESTBLEND, dest},
          {D3DRS_BLENDOP, op},         {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ZENABLE, 0}};
}

std::vector<TargetTechnique> TargetTechniques() {
  return {
      // Dabs add up; overlapping glows brighten.
      {"BlendMask", "  lumen_FragColor = vec4(light, a);\n", States(D3DBLEND_ONE, D3DBLEND_ONE)},
      // Overlapping strokes keep the brighter, so welded ends show no seams.
      {"BlendMask_Max", "  lumen_FragColor = vec4(light, a);\n", States(D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX)},
      {"JoinMask", "  lumen_FragColor = vec4(light, a);\n", States(D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX)},
      // Texture1 = the target: its light over the picture, covering by its alpha.
      {"CommonTex", "  lumen_FragColor = texture(Texture1, lumen_TexCoord[0].xy);\n",
       States(D3DBLEND_ONE, D3DBLEND_INVSRCALPHA)},
      // Texture1 = the target: its light added.
      {"Blend_SumTex", "  lumen_FragColor = vec4(texture(Texture1, lumen_TexCoord[0].xy).rgb, 1.0);\n",
       States(D3DBLEND_ONE, D3DBLEND_ONE)},
      // Texture1 = the picture so far, Texture2 = the target.
      {"Blend_ScreenTex",
       "  vec3 base = texture(Texture1, lumen_TexCoord[0].xy).rgb;\n"
       "  vec3 light = clamp(texture(Texture2, lumen_TexCoord[0].xy).rgb, 0.0, 1.0);\n"
       "  lumen_FragColor = vec4(1.0 - (1.0 - base) * (1.0 - light), 1.0);\n",
       program::Opaque()},
      {"Blend_ColorDodgeTex",
       "  vec3 base = texture(Texture1, lumen_TexCoord[0].xy).rgb;\n"
       "  vec3 light = clamp(texture(Texture2, lumen_TexCoord[0].xy).rgb, 0.0, 1.0);\n"
       "  lumen_FragColor = vec4(min(base / max(1.0 - light, 0.02), 1.0), 1.0);\n",
       program::Opaque()},
  };
}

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
                              "  vec3 light = BlendColor.rgb;\n"
                              "  float k = BlendColor.a * MaskCoverage(Texture2, uv);\n"
                              "  vec3 result = " +
                              t.result +
                              ";\n"
                              "  lumen_FragColor = vec4(clamp(result, 0.0, 1.0), 1.0);\n"
                              "}\n";
    desc.techniques.push_back({t.name, {{"P0", "", pixel, program::Opaque(), samplers}}});
  }
  for (const OverTechnique& t : kOverTechniques) {
    const std::string pixel = std::string(program::kCoverageGlsl) +
                              "void main() {\n"
                              "  vec3 light = BlendColor.rgb;\n"
                              "  float k = clamp(BlendColor.a * MaskCoverage(Texture2, lumen_TexCoord[0].xy), 0.0, 1.0);\n"
                              "  lumen_FragColor = " +
                              t.over +
                              ";\n"
                              "}\n";
    std::vector<std::pair<uint32_t, uint32_t>> states = States(t.src, t.dest, t.op);
    states.insert(states.end(), {{D3DRS_SEPARATEALPHABLENDENABLE, 1},
                                 {D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO},
                                 {D3DRS_DESTBLENDALPHA, D3DBLEND_ONE},
                                 {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD}});
    // Only the mask's covered area changes.
    desc.techniques.push_back({t.name, {{"P0", "", pixel, states, {samplers[1]}, "Texture2"}}});
  }
  for (const TargetTechnique& t : TargetTechniques()) {
    const bool dabs = std::string(t.name).find("Mask") != std::string::npos;
    const std::string pixel = "void main() {\n" + (dabs ? std::string(kDabLight) : std::string()) + t.pixel + "}\n";
    desc.techniques.push_back({t.name, {{"P0", "", pixel, t.states, samplers}}});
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
