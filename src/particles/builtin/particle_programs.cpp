#include "particles/builtin/particle_programs.h"

#include "document/doc_res_manager.h"
#include "effects/builtin/program_parts.h"
#include "scene/scene_context.h"

namespace lumen {
namespace {

using program::Sampler;
using program::Tex;
using program::Var;

// Premultiplied output: light adds, the body covers as far as its alpha.
std::vector<std::pair<uint32_t, uint32_t>> Premultiplied() {
  return {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
          {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ZENABLE, 0}};
}

// Smooth value noise and its octaves, enough for fireballs without a noise picture.
const char* const kNoiseGlsl =
    "float Hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }\n"
    "float Noise(vec2 p) {\n"
    "  vec2 i = floor(p), f = fract(p);\n"
    "  vec2 s = f * f * (3.0 - 2.0 * f);\n"
    "  return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), s.x), mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0)), s.x), s.y);\n"
    "}\n"
    "float Fbm(vec2 p) {\n"
    "  float sum = 0.0, a = 0.5;\n"
    "  for (int i = 0; i < 5; ++i) { sum += a * Noise(p); p = p * 2.03 + vec2(17.0, 9.0); a *= 0.5; }\n"
    "  return sum / 0.97;\n"
    "}\n";

}  // namespace

BuiltInEffectDesc PlantSwayEffect() {
  BuiltInEffectDesc desc;
  desc.variables = {Tex("Texture"), Var("Time", 1), Var("Frequency", 1, {1}), Var("WMagnitude", 1),
                    Var("BMagnitude", 1), Var("color", 4, {1, 1, 1, 1})};
  BuiltInPass pass;
  pass.name = "P0";
  // The foot of the picture (its bottom edge) stays where it is; what is
  // above it leans with the wind, the lean growing with the square of the
  // height so stems bend rather than tilt. Gusts swell and ebb slowly; the
  // bend term shivers faster on top of them.
  pass.pixelGlsl =
      "void main() {\n"
      "  vec2 uv = lumen_TexCoord[0].xy;\n"
      "  float h = clamp(1.0 - uv.y, 0.0, 1.0);\n"
      "  float t = Time * Frequency;\n"
      "  float gust = 0.65 + 0.35 * sin(0.31 * t + 0.7);\n"
      "  float wind = WMagnitude * gust * (sin(t) + 0.25 * sin(2.3 * t + 1.1));\n"
      "  float shiver = BMagnitude * 0.5 * sin(3.7 * t + 4.0 * h);\n"
      "  float lean = (wind + shiver * h) * h * h;\n"
      "  vec2 q = vec2(uv.x - lean, uv.y);\n"
      "  vec4 c = texture(Texture, q);\n"
      "  if (q.x < 0.0 || q.x > 1.0) c.a = 0.0;\n"
      "  c *= lumen_Color[0] * color;\n"
      "  lumen_FragColor = c;\n"
      "}\n";
  pass.renderStates = program::Blended();
  pass.samplers = {Sampler("Texture", D3DTADDRESS_CLAMP)};
  desc.techniques.push_back({"Main", {pass}});
  return desc;
}

BuiltInEffectDesc ExplosionEffect() {
  BuiltInEffectDesc desc;
  desc.variables = {Tex("GradientTex"),
                    Tex("NoiseTex"),
                    Var("color1", 3, {1, 0.85f, 0.4f}),
                    Var("color2", 3, {0.6f, 0.1f, 0.02f}),
                    Var("noise_shift", 4),
                    Var("noise_params", 3, {0.79f, 0.15f, 0.42f}),
                    Var("time", 2, {0, 1}),
                    Var("phase_3rd", 2, {0, 1}),
                    Var("phase_1st", 1)};
  BuiltInPass pass;
  pass.name = "P0";
  // noise_params: x the radius of the burst (of the quad's half size), y
  // how deeply the churning tears its rim, z how much of it glows white-hot.
  // The rim is lobed: its radius follows noise around the circle, so the
  // burst is a ragged cloud of billows rather than a disc. Inside, a hot
  // core (white to color1) cools outwards through color2 into dark, sooty
  // smoke that covers the picture behind. The noise offset of this second
  // and of the next are blended across the second ("time"), so the churning
  // never jumps. While fading in (phase_1st from 2 to 0) the burst is
  // smaller and hotter; while fading out (phase_3rd.x from 0 to 1) it
  // swells, the fire dies into smoke and the noise eats holes in it.
  pass.pixelGlsl = std::string(kNoiseGlsl) +
                   "// x: the rim's lobes, noise around the circle; y: the billows, churning noise inside.\n"
                   "vec2 Field(vec2 p, vec2 shift) {\n"
                   "  float r = length(p);\n"
                   "  vec2 dir = p / max(r, 1e-4);\n"
                   "  float swirl = 0.45 * (1.0 - r);\n"
                   "  mat2 turn = mat2(cos(swirl), sin(swirl), -sin(swirl), cos(swirl));\n"
                   "  return vec2(Fbm(dir * 1.7 + shift * 9.0), Fbm(turn * p * 5.5 + shift * 9.0 + vec2(3.1, 7.7)));\n"
                   "}\n"
                   "void main() {\n"
                   "  vec2 p = lumen_TexCoord[0].xy * 2.0 - 1.0;\n"
                   "  float r = length(p);\n"
                   "  vec2 f = mix(Field(p, noise_shift.xy), Field(p, noise_shift.zw), smoothstep(0.0, 1.0, time.x));\n"
                   "  float lobes = f.x, billows = f.y;\n"
                   "  float fadeIn = clamp(phase_1st * 0.5, 0.0, 1.0);\n"
                   "  float fadeOut = clamp(phase_3rd.x, 0.0, 1.0);\n"
                   "  float radius = max(noise_params.x, 0.05) * (0.5 + 0.6 * lobes) * (0.85 + 0.35 * fadeOut) * (1.0 - 0.35 * fadeIn);\n"
                   "  float d = r / radius + (billows - 0.5) * 2.2 * (noise_params.y + 0.1);\n"
                   "  float body = 1.0 - smoothstep(0.75, 1.0, d);\n"
                   "  body *= 1.0 - smoothstep(0.88, 1.0, r);\n"
                   "  float heat = clamp(1.1 - d, 0.0, 1.0) * (0.3 + 1.4 * billows);\n"
                   "  heat = clamp(heat * (1.0 + 1.5 * fadeIn) * (1.0 - 0.75 * fadeOut), 0.0, 1.0);\n"
                   "  vec3 soot = mix(vec3(0.09, 0.075, 0.07), color2 * 0.35, 0.35) * (0.7 + 0.6 * billows);\n"
                   "  vec3 col = mix(soot, color2, smoothstep(0.18, 0.4, heat));\n"
                   "  col = mix(col, color1, smoothstep(0.4, 0.7, heat));\n"
                   "  col = mix(col, vec3(1.0, 0.97, 0.88), smoothstep(1.0 - noise_params.z * 0.6, 1.0, heat) * 0.85);\n"
                   "  body *= smoothstep(fadeOut - 0.05, fadeOut + 0.15, billows + 0.15 * (1.0 - d));\n"
                   "  float fire = smoothstep(0.2, 0.45, heat);\n"
                   "  float a = body * lumen_Color[0].a;\n"
                   "  float cover = a * mix(0.8 * (0.6 + 0.4 * billows), 0.95, fire);\n"
                   "  lumen_FragColor = vec4(col * lumen_Color[0].rgb * a * mix(0.85, 1.0, fire), cover);\n"
                   "}\n";
  pass.renderStates = Premultiplied();
  pass.samplers = {Sampler("GradientTex", D3DTADDRESS_CLAMP), Sampler("NoiseTex", D3DTADDRESS_WRAP)};
  desc.techniques.push_back({"Main", {pass}});
  return desc;
}

BuiltInEffectDesc TextEffect() {
  BuiltInEffectDesc desc;
  desc.variables = {Tex("Texture1")};
  BuiltInPass pass;
  pass.name = "P0";
  pass.pixelGlsl =
      "void main() {\n"
      "  vec2 uv = lumen_TexCoord[0].xy;\n"
      "  vec2 px = 1.0 / vec2(textureSize(Texture1, 0));\n"
      "  float shadow = 0.0;\n"
      "  for (int i = -1; i <= 1; ++i)\n"
      "    for (int j = -1; j <= 1; ++j) shadow += texture(Texture1, uv - px * (vec2(2.0, 3.0) + vec2(i, j) * 1.5)).a;\n"
      "  shadow = clamp(shadow / 9.0 * 0.55, 0.0, 1.0);\n"
      "  vec4 t = texture(Texture1, uv);\n"
      "  vec4 tint = lumen_Color[0];\n"
      "  float a = t.a * tint.a;\n"
      "  float s = shadow * (1.0 - t.a) * tint.a;\n"
      "  lumen_FragColor = vec4(t.rgb * tint.rgb * a, a + s);\n"
      "}\n";
  pass.renderStates = Premultiplied();
  pass.samplers = {Sampler("Texture1", D3DTADDRESS_CLAMP)};
  desc.techniques.push_back({"Common", {pass}});
  return desc;
}

BuiltInEffectDesc FramedPictureEffect() {
  BuiltInEffectDesc desc;
  desc.variables = {Tex("Texture"), Var("Color", 4, {1, 1, 1, 1})};
  BuiltInPass pass;
  pass.name = "P0";
  pass.pixelGlsl =
      "void main() {\n"
      "  vec4 c = texture(Texture, lumen_TexCoord[0].xy);\n"
      "  lumen_FragColor = vec4(c.rgb * Color.rgb, c.a * Color.a);\n"
      "}\n";
  pass.renderStates = program::Blended();
  pass.samplers = {Sampler("Texture", D3DTADDRESS_CLAMP)};
  desc.techniques.push_back({"Blend_Normal", {pass}});
  return desc;
}

void RegisterParticlePrograms() {
  RegisterBuiltInEffect(kParticleEffectsLibrary, kPlantSwayEffectId, &PlantSwayEffect);
  RegisterBuiltInEffect(kParticleEffectsLibrary, kExplosionEffectId, &ExplosionEffect);
  RegisterBuiltInEffect(kParticleEffectsLibrary, kTextEffectId, &TextEffect);
  RegisterBuiltInEffect("common_res.dll", kFramedPictureEffectId, &FramedPictureEffect);
}

std::shared_ptr<Effect> ResolveEffectOr(SceneContext& scene, const LinkKey& link, bool named, uint32_t fallbackId) {
  if (!scene.store) return nullptr;
  if (named) {
    if (std::shared_ptr<Effect> e = scene.store->GetEffect(link)) return e;
  }
  if (!scene.device) return nullptr;
  return FindBuiltInEffect(*scene.device, kParticleEffectsLibrary, fallbackId);
}

}  // namespace lumen
