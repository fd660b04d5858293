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
                    Var("c12", 2), Var("c13", 2), Var("bg_scale_factor", 2, {1, 1}), Var("ColorK1", 3, {1, 0, 0}),
                    Var("ColorK2", 3, {0, 1, 0}), Tex("Mask"), Tex("Background"), Var("Brightness", 1, {0.15f}),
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
      "  vec2 t = lumen_TexCoord[0].xy;\n"  // u across the tiles, v from the top (0) to the bottom (1)
      "  float rise = 1.0 - t.y;\n"
      "  float n = texture(Noise, t * vec2(1.0, 0.8) + c11).r * 0.55\n"
      "          + texture(Noise, t * vec2(2.0, 1.5) + c12).r * 0.30\n"
      "          + texture(Noise, t * vec2(4.0, 3.0) + c13).r * 0.15;\n"
      "  vec2 torn = vec2((n - 0.5) * 0.18 * rise, (n - 0.5) * 0.35 * rise - 0.06 * rise);\n"
      "  float flame = texture(Pattern, t + torn).r;\n"
      "  float f = clamp(flame * (0.55 + 0.9 * n) * (1.0 + Density) + Density, 0.0, 1.0);\n"
      "  f = smoothstep(0.08, 0.9, f);\n"
      "  vec3 colour = ColorK1 + ColorK2 * pow(f, 1.6);\n"
      "  float glow = 1.0 + 3.0 * Brightness;\n"
      "  float a = clamp(f * 1.2, 0.0, 1.0);\n"
      "  lumen_FragColor = vec4(clamp(colour * glow, 0.0, 1.0) * a, a * 0.8);\n"
      "}\n";
  // Premultiplied: the flame's light adds, its body covers a little.
  pass.renderStates = {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
                       {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ZENABLE, 0}};
  pass.samplers = {Sampler("Noise", D3DTADDRESS_WRAP), Sampler("Pattern", D3DTADDRESS_WRAP)};
  // "AsEffect": the same fire where a layer draws it on its own quad.
  desc.techniques = {{"Main", {pass}}, {"AsEffect", {pass}}};
  return desc;
}

}  // namespace lumen
