// Our built-in effects, registered under kBuiltInLibrary.
#include "platform/builtin_effect.h"

namespace lumen {

BuiltInEffectDesc CopyFilterEffect() {
  BuiltInEffectDesc desc;
  desc.variables = {{"ViewportSize", false, 1, 2, 0, {1.0f, 1.0f}}, {"SourceTexture", true, 1, 1, 0, {}}};
  BuiltInPass pass;
  // A position in target pixels (centres at half pixels) to clip space, as
  // the compiled filters' vertex shader does.
  pass.vertexGlsl =
      "void main() {\n"
      "  vec2 q = (aPosition.xy - 0.5) / ViewportSize * vec2(2.0, -2.0) - vec2(1.0, -1.0);\n"
      "  gl_Position = lumen_FromDirect3D(vec4(q, aPosition.z, 1.0));\n"
      "  lumen_TexCoord[0] = aTex0;\n"
      "}\n";
  pass.pixelGlsl = "void main() { lumen_FragColor = texture(SourceTexture, lumen_TexCoord[0].xy); }\n";
  pass.samplers = {{"SourceTexture", {{D3DSAMP_MINFILTER, D3DTEXF_POINT}, {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
                                      {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP}, {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP}}}};
  desc.techniques = {{"", {pass}}};
  return desc;
}

}  // namespace lumen
