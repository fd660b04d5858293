#include "layers/builtin/layer_programs.h"

#include "effects/builtin/program_parts.h"
#include "document/wide_string.h"

namespace lumen {

using program::Sampler;
using program::Tex;
using program::Var;

BuiltInEffectDesc HazeEffect() {
  BuiltInEffectDesc desc;
  desc.variables = {Tex("SceneTex"), Tex("Bumpmap"), Var("stenght", 1, {0.0025f}), Var("Offset", 2),
                    Var("bump_scale", 2, {0.208f, 0.208f})};
  // The normal map's tilt (n = 2c − 1) displaces the lookup; the haze
  // rises, so it is strongest low in the picture and fades towards the top.
  const char* pixel =
      "void main() {\n"
      "  vec2 uv = lumen_TexCoord[0].xy;\n"
      "  vec2 n = texture(Bumpmap, uv * bump_scale + Offset).rg * 2.0 - 1.0;\n"
      "  vec2 m = texture(Bumpmap, uv * bump_scale * 1.7 - Offset * 1.3).rg * 2.0 - 1.0;\n"
      "  float rise = 0.35 + 0.65 * uv.y;\n"
      "  vec2 shift = (n + 0.6 * m) * stenght * 4.0 * rise;\n"
      "  lumen_FragColor = vec4(texture(SceneTex, clamp(uv + shift, 0.0, 1.0)).rgb, 1.0);\n"
      "}\n";
  desc.techniques = {{"BumpmapDistortLow2",
                      {{"P0", "", pixel, program::Opaque(),
                        {Sampler("SceneTex", D3DTADDRESS_CLAMP), Sampler("Bumpmap", D3DTADDRESS_WRAP)}}}}};
  return desc;
}

BuiltInEffectDesc GlassBallEffect() {
  BuiltInEffectDesc desc;
  // Ball: centre (x, y) and radius in target pixels, target width/height.
  desc.variables = {Tex("SceneTex"), Tex("Background"), Tex("Refraction"), Tex("EdgeMask"), Tex("Highlight1"),
                    Tex("Highlight2"), Tex("Shadow"), Var("Ball", 4), Var("Target", 2, {1, 1}),
                    Var("Lens", 4, {1.6f, 0.125f, 0, 0}), Var("Look", 4), Var("PictureAspect", 1, {1.0f})};
  // A full-target quad; position is given in clip space already.
  const char* vertex =
      "void main() {\n"
      "  gl_Position = lumen_FromDirect3D(vec4(aPosition.xy, 0.0, 1.0));\n"
      "  lumen_TexCoord[0] = aTex0;\n"
      "}\n";
  // Look: x scroll (turning modes), y wobble (pulse × k3), z highlight 1 on,
  // w highlight 2 on. Lens: x magnification k1, z shadow on.
  const char* pixel =
      "void main() {\n"
      "  vec2 uv = lumen_TexCoord[0].xy;\n"
      "  vec2 px = uv * Target;\n"
      "  vec2 d = (px - Ball.xy) / Ball.z;\n"
      "  vec3 colour = texture(Background, uv).rgb;\n"
      "  if (Lens.z > 0.5) {\n"
      "    vec2 s = (px - Ball.xy - vec2(0.02, 1.02) * Ball.z) / (Ball.z * vec2(0.95, 0.22));\n"
      "    if (abs(s.x) < 1.0 && abs(s.y) < 1.0) {\n"
      "      float a = texture(Shadow, s * 0.5 + 0.5).a;\n"
      "      colour *= 1.0 - a;\n"
      "    }\n"
      "  }\n"
      "  float r = length(d);\n"
      "  if (r < 1.0) {\n"
      "    vec2 t = d * 0.5 + 0.5;\n"
      "    vec2 slope = texture(Refraction, t).rg * (32767.0 / 25600.0);\n"
      "    vec2 bump = vec2(0.2 * slope.x, 0.25 * slope.y);\n"
      "    vec2 inside = vec2(d.x / PictureAspect, d.y) * 0.5 / Lens.x;\n"
      "    vec2 suv = 0.5 + inside + bump * 0.5 + vec2(Look.x + Look.y, 0.0);\n"
      "    suv.x = fract(suv.x);\n"
      "    vec3 seen = texture(SceneTex, clamp(suv, vec2(0.0), vec2(1.0))).rgb;\n"
      "    float rim = smoothstep(0.55, 1.0, r);\n"
      "    seen = mix(seen, seen * 0.55 + vec3(0.05, 0.07, 0.1), rim * rim);\n"
      "    seen += Look.z * texture(Highlight1, t).a * 0.8;\n"
      "    seen += Look.w * texture(Highlight2, t).a;\n"
      "    float edge = texture(EdgeMask, t).a;\n"
      "    float inner = 1.0 - smoothstep(0.985, 1.0, r);\n"
      "    colour = mix(colour, clamp(seen, 0.0, 1.0), inner * (1.0 - edge));\n"
      "  }\n"
      "  lumen_FragColor = vec4(colour, 1.0);\n"
      "}\n";
  desc.techniques = {{"Main",
                      {{"P0", vertex, pixel, program::Opaque(),
                        {Sampler("SceneTex", D3DTADDRESS_CLAMP), Sampler("Background", D3DTADDRESS_CLAMP),
                         Sampler("Refraction", D3DTADDRESS_CLAMP), Sampler("EdgeMask", D3DTADDRESS_CLAMP),
                         Sampler("Highlight1", D3DTADDRESS_CLAMP), Sampler("Highlight2", D3DTADDRESS_CLAMP),
                         Sampler("Shadow", D3DTADDRESS_CLAMP)}}}}};
  return desc;
}

BuiltInEffectDesc LakeEffect() {
  BuiltInEffectDesc desc;
  // Drawn over the lake rectangle: TexCoord[0] = bump coordinates,
  // TexCoord[1] = reflection coordinates. BumpMatrix = (M00, M01, M10, M11).
  // Tint: the colour; TintAlpha: its opacity at the shore and at the bottom.
  // Shore: the lake's fraction x of the picture height and the soft band's
  // height as a fraction of the lake.
  desc.variables = {Tex("Reflection"), Tex("Bump"), Var("BumpMatrix", 4, {0.04f, 0, 0, 0.04f}), Var("Tint", 3),
                    Var("TintAlpha", 2), Var("Shore", 2)};
  const char* pixel =
      "void main() {\n"
      "  vec2 b = texture(Bump, lumen_TexCoord[0].xy).rg * 2.0 - 1.0;\n"
      "  vec2 shift = vec2(BumpMatrix.x * b.x + BumpMatrix.z * b.y, BumpMatrix.y * b.x + BumpMatrix.w * b.y);\n"
      "  vec2 r = lumen_TexCoord[1].xy;\n"
      "  float depth = clamp((1.0 - Shore.x - r.y) / max(Shore.x, 1e-4), 0.0, 1.0);\n"  // 0 at the shore, 1 at the bottom
      "  vec3 seen = texture(Reflection, clamp(r + shift * (0.3 + depth), 0.0, 1.0)).rgb;\n"
      "  float a = mix(TintAlpha.x, TintAlpha.y, depth);\n"
      "  vec3 colour = mix(seen * 0.92, Tint.rgb, a);\n"
      "  float blend = smoothstep(0.0, max(Shore.y, 1e-4), depth) ;\n"
      "  lumen_FragColor = vec4(colour, 0.35 + 0.65 * blend);\n"
      "}\n";
  desc.techniques = {{"Main",
                      {{"P0", "", pixel, program::Blended(),
                        {Sampler("Reflection", D3DTADDRESS_MIRROR), Sampler("Bump", D3DTADDRESS_WRAP)}}}}};
  return desc;
}

void RegisterLayerPrograms() {
  RegisterBuiltInEffect("common_res.dll", kHazeEffectId, &HazeEffect);
  const std::string library = ToUtf8(kLayersLibrary);
  RegisterBuiltInEffect(library, kGlassBallEffectId, &GlassBallEffect);
  RegisterBuiltInEffect(library, kLakeEffectId, &LakeEffect);
}

}  // namespace lumen
