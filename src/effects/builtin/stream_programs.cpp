// Flowing water (105) and drifting clouds (our own) in the member's quad,
// blended over what is drawn.
#include "effects/builtin/effect_programs.h"
#include "effects/builtin/program_parts.h"

namespace lumen {

using program::Blended;
using program::Opaque;
using program::Sampler;
using program::Tex;
using program::Var;

// "Noise": the picture refracted by the noise picture (a normal map)
// scrolled along the flow. "ColorWaves": one layer of the picture's bright
// parts (above "treshold") slid along the flow by "shift" and tinted by
// "base_color", as translucent as "transluency" says; several layers at
// spread phases make a steady stream. The "…FX" techniques are the same;
// "DrawBackground" copies the background.
BuiltInEffectDesc WaterfallEffect() {
  BuiltInEffectDesc desc;
  desc.variables = {Tex("Background"),          Tex("Mask"),           Tex("NoiseMap"),
                    Var("shift", 2),            Var("transluency", 1), Var("treshold", 1, {1}),
                    Var("base_color", 3, {1, 1, 1}), Var("noise_shift", 2), Var("noise_amplitude", 1),
                    Var("bump_scale", 2, {1, 1})};
  const std::vector<BuiltInSampler> samplers = {Sampler("Background", D3DTADDRESS_CLAMP),
                                                Sampler("Mask", D3DTADDRESS_CLAMP),
                                                Sampler("NoiseMap", D3DTADDRESS_WRAP)};
  const std::string noise = std::string(program::kCoverageGlsl) +
                            "void main() {\n"
                            "  vec2 uv = lumen_TexCoord[0].xy;\n"
                            "  vec2 n = texture(NoiseMap, uv * bump_scale + noise_shift).xy * 2.0 - 1.0;\n"
                            "  vec2 m = texture(NoiseMap, uv * bump_scale * 2.3 + noise_shift * 1.7).xy * 2.0 - 1.0;\n"
                            "  vec3 c = texture(Background, uv + (n + 0.5 * m) * noise_amplitude * 3.0).rgb;\n"
                            "  lumen_FragColor = vec4(c, MaskCoverage(Mask, uv));\n"
                            "}\n";
  const std::string waves = std::string(program::kCoverageGlsl) +
                            "void main() {\n"
                            "  vec2 uv = lumen_TexCoord[0].xy;\n"
                            "  vec3 c = texture(Background, uv + shift).rgb;\n"
                            "  float lum = dot(c, vec3(0.299, 0.587, 0.114));\n"
                            "  float bright = smoothstep(treshold - 0.45, treshold, lum + 0.25);\n"
                            // Streaks stretched along the flow, carried with the layer.
                            "  vec2 s = uv + shift;\n"
                            "  vec2 along = normalize(shift + vec2(1e-6));\n"
                            "  float streak = texture(NoiseMap, vec2(dot(s, along) * 2.0, dot(s, vec2(-along.y, along.x)) * 14.0)).r;\n"
                            "  streak = smoothstep(0.35, 0.75, streak);\n"
                            "  vec3 tint = mix(c, base_color, 0.45) * 1.15;\n"
                            "  lumen_FragColor = vec4(tint, transluency * bright * (0.25 + 0.9 * streak) * MaskCoverage(Mask, uv));\n"
                            "}\n";
  const std::string copy =
      "void main() { lumen_FragColor = vec4(texture(Background, lumen_TexCoord[0].xy).rgb, 1.0); }\n";
  desc.techniques = {{"ColorWaves", {{"P0", "", waves, Blended(), samplers}}},
                     {"Noise", {{"P0", "", noise, Blended(), samplers}}},
                     {"ColorWavesFX", {{"P0", "", waves, Blended(), samplers}}},
                     {"NoiseFX", {{"P0", "", noise, Blended(), samplers}}},
                     {"DrawBackground", {{"P0", "", copy, Opaque(), {samplers[0]}}}}};
  return desc;
}

// Clouds from a grey cloud picture ("Background", its brightness the cloud's
// thickness) on a sky plane seen in perspective: towards the horizon the
// clouds shrink and crowd ("PX_Transform", "PY_TransformH",
// "PY_TransformZ", "tex_shift"), drifting by "Velocity". The picture is
// read at four octaves, each turned against the last so no tiling shows,
// and the sum is bent by a slower, drifting copy of itself, so broad banks
// with soft frayed edges billow and change shape as they pass. "Threshold"
// clears the thin parts, "Density" thickens the rest; ColorK1 lights the
// sides facing the light, ColorK2 shades the undersides and the thin
// parts. "Main" draws in the member's own quad (texture coordinates 0..1
// across it, the mask placed by "mask_tex_shift"); "MainFX" over the
// whole picture.
BuiltInEffectDesc CloudEffect() {
  BuiltInEffectDesc desc;
  desc.variables = {Tex("Mask"),          Tex("Background"),          Var("ColorK1", 3, {1, 1, 1}),
                    Var("ColorK2", 3),    Var("Scale", 2, {1, 1}),     Var("Velocity", 2),
                    Var("Threshold", 1, {1}), Var("Density", 1),       Var("mask_tex_shift", 4, {1, 0, 1, 0}),
                    Var("PX_Transform", 1), Var("PY_TransformH", 1, {1}), Var("PY_TransformZ", 1),
                    Var("tex_shift", 4, {1, 1, 0, 0})};
  const std::vector<BuiltInSampler> samplers = {Sampler("Background", D3DTADDRESS_WRAP),
                                                Sampler("Mask", D3DTADDRESS_CLAMP)};
  const std::string clouds = std::string(program::kCoverageGlsl) +
                             "float Fbm(vec2 p) {\n"
                             "  const mat2 turn = mat2(0.8, -0.6, 0.6, 0.8);\n"
                             "  float f = 0.0, a = 0.5;\n"
                             "  for (int i = 0; i < 4; ++i) {\n"
                             "    f += a * texture(Background, p).r;\n"
                             "    p = turn * p * 2.03 + vec2(0.173, 0.291);\n"
                             "    a *= 0.5;\n"
                             "  }\n"
                             // Averaging octaves flattens the contrast: stretch it back
                             // about the picture's mean brightness.
                             "  return (f / 0.9375 - 0.435) * 2.6 + 0.5;\n"
                             "}\n"
                             "float Thickness(vec2 t, float evolve) {\n"
                             "  vec2 slow = t * 0.45 + vec2(0.31, 0.77) + vec2(evolve, -evolve) * 0.35;\n"
                             "  vec2 bend = vec2(texture(Background, slow).r, texture(Background, slow.yx + 0.5).r) - 0.5;\n"
                             "  return Fbm(t + bend * 0.18);\n"
                             "}\n"
                             "vec4 Clouds(vec2 q, vec2 maskUv) {\n"
                             "  float yy = tex_shift.w + tex_shift.y * q.y;\n"  // 0 overhead .. 1 at the horizon
                             // A cloud deck seen from below: across and in depth alike, the
                             // deck recedes by 1 / near, so the clouds flatten and crowd
                             // together towards the horizon instead of stretching into streaks.
                             "  float near = max(1.0 - PX_Transform * yy, 0.08);\n"
                             "  float depth = PY_TransformH * yy / near / (1.0 + 0.25 * PY_TransformZ);\n"
                             "  vec2 plane = vec2((q.x - 0.5) / near, depth + tex_shift.z);\n"
                             "  vec2 t = plane * Scale * 0.07 + Velocity;\n"
                             "  float evolve = length(Velocity);\n"
                             "  float d = Thickness(t, evolve);\n"
                             // Thicker cloud between this point and the light: its shadow.
                             "  float towardLight = Thickness(t + vec2(0.012, -0.018), evolve);\n"
                             "  float cut = 0.3 + 0.25 * (1.0 - 1.0 / max(Threshold, 1.0));\n"
                             "  float cover = smoothstep(cut, cut + 0.32, d) * clamp(0.6 + 0.7 * Density, 0.0, 1.0);\n"
                             // Far clouds melt into the haze over the horizon.
                             "  cover *= 1.0 - 0.6 * smoothstep(0.5, 1.0, yy);\n"
                             "  float lit = clamp(0.62 + (d - towardLight) * 6.0, 0.0, 1.0);\n"
                             "  float body = smoothstep(cut, cut + 0.5, d);\n"
                             "  vec3 colour = mix(ColorK2, ColorK1, clamp(0.35 + 0.45 * lit + 0.3 * (1.0 - body), 0.0, 1.0));\n"
                             "  return vec4(colour, cover * MaskCoverage(Mask, maskUv));\n"
                             "}\n";
  const std::string main = clouds +
                           "void main() {\n"
                           "  vec2 q = lumen_TexCoord[0].xy;\n"
                           "  lumen_FragColor = Clouds(q, q * mask_tex_shift.xz + mask_tex_shift.yw);\n"
                           "}\n";
  const std::string fx = clouds +
                         "void main() {\n"
                         "  vec2 uv = lumen_TexCoord[0].xy;\n"
                         "  vec2 q = (uv - mask_tex_shift.yw) / max(abs(mask_tex_shift.xz), vec2(1e-4));\n"
                         "  lumen_FragColor = Clouds(q, uv);\n"
                         "}\n";
  desc.techniques = {{"Main", {{"P0", "", main, Blended(), samplers}}},
                     {"MainFX", {{"P0", "", fx, Blended(), samplers}}}};
  return desc;
}

BuiltInEffectDesc SceneCopyEffect() {
  BuiltInEffectDesc desc;
  desc.variables = {Tex("Background")};
  const std::string copy =
      "void main() { lumen_FragColor = vec4(texture(Background, lumen_TexCoord[0].xy).rgb, 1.0); }\n";
  desc.techniques = {{"Main", {{"P0", "", copy, Opaque(), {Sampler("Background", D3DTADDRESS_CLAMP)}}}}};
  return desc;
}

}  // namespace lumen
