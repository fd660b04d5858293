// Fire rising in its own quad: the flame pattern, torn by three layers of
// noise scrolling upwards at different speeds, coloured from ColorK1 at the
// flame's edge to ColorK1 + ColorK2 at its core. The quad has a vertex stage
// of its own and takes its transforms from "WorldViewProj".
#include "effects/builtin/effect_programs.h"
#include "effects/builtin/program_parts.h"

namespace lumen {

using program::Matrix;
using program::Sampler;
using program::Tex;
using program::Var;

BuiltInEffectDesc FireEffect() {
  BuiltInEffectDesc desc;
  desc.variables = {Matrix("WorldViewProj"), Matrix("ViewProj"), Tex("Noise"), Tex("Pattern"), Var("c11", 2),
                    Var("c12", 2), Var("c13", 2), Var("bg_scale_factor", 2, {1, 1}), Var("ColorK1", 3, {1.0f, 0.32f, 0.04f}),
                    Var("ColorK2", 3, {0.0f, 0.58f, 0.3f}), Tex("Mask"), Tex("Background"), Var("Brightness", 1, {0.15f}),
                    Var("Density", 1)};
  BuiltInPass pass;
  pass.name = "P0";
  pass.vertexGlsl =
      "void main() {\n"
      "  gl_Position = lumen_FromDirect3D(WorldViewProj * vec4(aPosition.xyz, 1.0));\n"
      "  lumen_TexCoord[0] = aTex0;\n"
      "}\n";
  pass.pixelGlsl =
      "void main() {\n"
      // u runs across the pattern's tiles, v from the top of the quad (0) to the base of the fire (1).
      "  vec2 t = lumen_TexCoord[0].xy;\n"
      "  float h = 1.0 - t.y;\n"
      // Three layers of noise rising at their own speeds, coarse to fine.
      "  float n1 = texture(Noise, t * vec2(0.8, 0.55) + c11).r;\n"
      "  float n2 = texture(Noise, t * vec2(1.7, 1.1) + c12).r;\n"
      "  float n3 = texture(Noise, t * vec2(3.4, 2.3) + c13).r;\n"
      "  float n = n1 * 0.5 + n2 * 0.32 + n3 * 0.18;\n"
      // The flame pattern widened into a broad fire (neighbouring tiles merge at the base), swaying and torn more the higher it licks.
      "  float u = fract(t.x) - 0.5;\n"
      "  float sway = ((n1 - 0.5) * 0.55 + (n2 - 0.5) * 0.35) * h;\n"
      "  vec2 p = vec2(0.5 + u * 0.42 + sway * 0.35, t.y + 0.18 * h - (n - 0.5) * 0.25 * h);\n"
      "  float shape = texture(Pattern, vec2(p.x, clamp(p.y, 0.002, 0.998))).r;\n"
      // Tongues: the noise eats the shape from above, deepest where the noise is thin.
      "  float f = shape * (1.25 + 0.4 * h) - (1.0 - n) * (0.25 + 0.9 * h) * 0.85;\n"
      "  f = clamp(f * (1.0 + Density) + Density, 0.0, 1.0);\n"
      "  float a = smoothstep(0.02, 0.35, f);\n"
      // Deep red at the edges, ColorK1 in the body, ColorK1 + ColorK2 and towards white in the core.
      "  vec3 colour = mix(ColorK1 * vec3(0.55, 0.2, 0.1), ColorK1, smoothstep(0.02, 0.3, f));\n"
      "  colour = mix(colour, ColorK1 + ColorK2, smoothstep(0.25, 0.7, f));\n"
      "  colour = mix(colour, vec3(1.0, 0.97, 0.85), smoothstep(0.75, 1.0, f) * 0.7);\n"
      "  colour *= 1.0 + 2.5 * Brightness;\n"
      "  lumen_FragColor = vec4(clamp(colour, 0.0, 1.0) * a, a * (0.45 + 0.5 * f));\n"
      "}\n";
  // Premultiplied: the flame's light adds, its body covers a little.
  pass.renderStates = {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
                       {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ZENABLE, 0}};
  // The pattern repeats across the quad but not from its tip to its base.
  BuiltInSampler pattern = Sampler("Pattern", D3DTADDRESS_WRAP);
  pattern.states.back().second = D3DTADDRESS_CLAMP;
  pass.samplers = {Sampler("Noise", D3DTADDRESS_WRAP), pattern};
  // "AsEffect": a layer's fire along the foot of its picture. Its quad's u
  // runs once across the picture over a band of tongues that wraps left to
  // right, v from the quad's top (0) to its base (0.95); the noise licks the
  // tongues sideways and tears them at their tips.
  BuiltInPass band = pass;
  band.pixelGlsl =
      "void main() {\n"
      "  vec2 t = lumen_TexCoord[0].xy;\n"
      "  float h = clamp(1.0 - t.y / 0.95, 0.0, 1.0);\n"
      // The quad is about two and a half times as wide as high: square noise cells.
      "  vec2 q = vec2(t.x * 2.4, t.y);\n"
      "  float n1 = texture(Noise, q * 1.1 + c11).r;\n"
      "  float n2 = texture(Noise, q * 2.5 + c12).r;\n"
      "  float n3 = texture(Noise, q * 5.2 + c13).r;\n"
      "  float n = n1 * 0.5 + n2 * 0.32 + n3 * 0.18;\n"
      "  float sway = ((n1 - 0.5) * 0.05 + (n2 - 0.5) * 0.025) * (0.3 + h);\n"
      "  vec2 p = vec2(t.x + sway, t.y + (n - 0.5) * 0.5 * h);\n"
      "  float shape = texture(Pattern, vec2(p.x, clamp(p.y, 0.002, 0.998))).r;\n"
      "  float f = shape * 1.35 - (1.0 - n) * (0.12 + 0.6 * h);\n"
      "  f = clamp(f * (1.0 + Density) + Density, 0.0, 1.0);\n"
      "  float a = smoothstep(0.0, 0.4, f);\n"
      "  vec3 colour = mix(ColorK1 * vec3(0.6, 0.25, 0.15), ColorK1, smoothstep(0.05, 0.4, f));\n"
      "  colour = mix(colour, ColorK1 + ColorK2, smoothstep(0.35, 0.85, f));\n"
      "  colour = mix(colour, vec3(1.0, 0.96, 0.8), smoothstep(0.85, 1.0, f) * 0.5);\n"
      // The body flickers with the noise rather than burning as one flat sheet.
      "  colour *= (0.7 + 0.6 * n) * (1.0 + 2.5 * Brightness);\n"
      // Mostly light: the picture glows through the thinner parts.
      "  lumen_FragColor = vec4(clamp(colour, 0.0, 1.0) * a, a * (0.2 + 0.6 * f));\n"
      "}\n";
  desc.techniques = {{"Main", {pass}}, {"AsEffect", {band}}};
  return desc;
}

}  // namespace lumen
