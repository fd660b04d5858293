/*
 * Emulates Direct3D 9's fixed-function pipeline by writing a GLSL shader pair for each distinct
 * FfKey. FfProgramCache::Get looks the key up and calls Build on a miss; Build generates both
 * sources, compiles and links them and fetches the uniform locations. The two generators must read
 * the key alike, since the vertex shader's vTexN outputs have to match the fragment shader's
 * inputs. Values that change without changing the code, such as matrices, light colours and the
 * alpha reference, stay uniforms and so do not cause another program to be built.
 */
#include "platform/fixed_function.h"

#include <epoxy/gl.h>

#include <cstring>

#include "platform/gl_state_cache.h"
#include "platform/render_states.h"

namespace lumen {

// Compares raw bytes, as Hash does, so equal keys hash equally. Any padding in FfKey counts too
// and must be set to the same value whenever a key is filled.
bool FfKey::operator==(const FfKey& other) const { return std::memcmp(this, &other, sizeof(FfKey)) == 0; }

uint64_t FfKey::Hash() const {
  // FNV-1a over the key's bytes.
  uint64_t h = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const uint8_t*>(this);
  for (size_t i = 0; i < sizeof(FfKey); ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return h;
}

namespace {

std::string Num(uint32_t i) { return std::to_string(i); }

bool IsBumpOp(uint32_t op) { return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE; }

// The value of a packed stage argument as a vec4 expression.
std::string ArgExpr(uint8_t arg, uint32_t stage) {
  std::string value;
  // The low three bits choose the source and bits 8 and 16 are modifiers, one place below
  // Direct3D's D3DTA_COMPLEMENT (0x10) and D3DTA_ALPHAREPLICATE (0x20). An unmodified D3DTA_ value
  // cannot be passed in when it carries those flags.
  switch (arg & 7) {
    case D3DTA_DIFFUSE: value = "diffuse"; break;
    case D3DTA_CURRENT: value = "current"; break;
    case D3DTA_TEXTURE: value = "tex" + Num(stage); break;
    case D3DTA_TFACTOR: value = "uTextureFactor"; break;
    case D3DTA_SPECULAR: value = "specular"; break;
    case D3DTA_TEMP: value = "vec4(0.0)"; break;  // result-to-temp is not emulated: temp stays 0
    default: value = "vec4(1.0)"; break;           // per-stage constants are not emulated
  }
  // Complement comes before alpha replication. At stage 1, argument 26 (texture 2 + 8 + 16)
  // becomes "vec4((vec4(1.0) - tex1).a)"; the parentheses make the .a apply to the whole
  // difference.
  if (arg & 8) value = "(vec4(1.0) - " + value + ")";
  if (arg & 16) value = "vec4(" + value + ".a)";
  return value;
}

// The result of a blending operation on one part of the colour (".rgb" or ".a").
std::string OpExpr(uint32_t op, const uint8_t args[3], uint32_t stage, const std::string& part) {
  const std::string a1 = ArgExpr(args[0], stage) + part;
  const std::string a2 = ArgExpr(args[1], stage) + part;
  const std::string a0 = ArgExpr(args[2], stage) + part;
  // Kept without the part suffix, because some colour operations need the first argument's alpha
  // while computing rgb.
  const std::string a1v = ArgExpr(args[0], stage);
  const std::string tex = "tex" + Num(stage);
  const bool rgb = part == ".rgb";
  const std::string one = rgb ? "vec3(1.0)" : "1.0";
  const std::string half = rgb ? "vec3(0.5)" : "0.5";
  // The returned text is not parenthesised as a whole. It is meant to stand as one constructor
  // argument, as in GenerateFragmentShader; multiplying it further would need parentheses around
  // it.
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - " + half;
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - " + half + ")";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " * (" + one + " - " + a1 + ")";
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + tex + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTextureFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + tex + ".a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      return rgb ? a1 + " + " + a1v + ".a * " + a2 : a1;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      return rgb ? a1 + " * " + a2 + " + vec3(" + a1v + ".a)" : a1;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      return rgb ? "(1.0 - " + a1v + ".a) * " + a2 + " + " + a1 : a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      return rgb ? "(vec3(1.0) - " + a1 + ") * " + a2 + " + vec3(" + a1v + ".a)" : a1;
    case D3DTOP_DOTPRODUCT3: {
      // Colours in 0…1 stand for signed vector components: 0.5 becomes 0 and 1.0 stays 1. The dot
      // product uses rgb even when the alpha part is asked for.
      const std::string dot = "clamp(dot(" + ArgExpr(args[0], stage) + ".rgb * 2.0 - 1.0, " +
                              ArgExpr(args[1], stage) + ".rgb * 2.0 - 1.0), 0.0, 1.0)";
      return rgb ? "vec3(" + dot + ")" : dot;
    }
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return "current" + part;  // DISABLE, PREMODULATE and the bump operations pass the colour on
  }
}

bool ArgUsesTexture(uint8_t arg) { return (arg & 7) == D3DTA_TEXTURE; }

uint32_t ArgCount(uint32_t op) {
  switch (op) {
    case D3DTOP_DISABLE: return 0;
    case D3DTOP_SELECTARG1: return 1;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return 3;
    default: return 2;
  }
}

// Tests only the arguments the operation reads, so a leftover texture argument in an unused slot
// does not count. SELECTARG2 is handled apart because the loop starts at the first argument, which
// it ignores.
bool OpUsesArgs(uint32_t op, const uint8_t args[3], bool (*test)(uint8_t)) {
  if (op == D3DTOP_SELECTARG2) return test(args[1]);
  const uint32_t n = ArgCount(op);
  for (uint32_t i = 0; i < n; ++i) {
    if (test(args[i])) return true;
  }
  return false;
}

}  // namespace

bool StageSamplesTexture(const FfStageKey& s) {
  if (s.colorOp == 0) return false;
  // Bump operations and the two texture-alpha blends read the stage's texture without naming it as
  // an argument, so looking at the arguments alone would miss them. GenerateFragmentShader
  // declares texN only where the key's sampled flag is set, so that flag must be set wherever the
  // generated expression names texN.
  if (IsBumpOp(s.colorOp)) return true;
  if (s.colorOp == D3DTOP_BLENDTEXTUREALPHA || s.colorOp == D3DTOP_BLENDTEXTUREALPHAPM) return true;
  if (s.alphaOp == D3DTOP_BLENDTEXTUREALPHA || s.alphaOp == D3DTOP_BLENDTEXTUREALPHAPM) return true;
  return OpUsesArgs(s.colorOp, s.colorArg, ArgUsesTexture) || OpUsesArgs(s.alphaOp, s.alphaArg, ArgUsesTexture);
}

std::string GenerateVertexShader(const FfKey& key) {
  std::string s = "#version 330 core\n";
  const char* interp = key.flatShading ? "flat " : "";
  s += "layout(location = 0) in vec4 aPosition;\n";
  if (key.hasNormal) s += "layout(location = 1) in vec3 aNormal;\n";
  if (key.hasDiffuse) s += "layout(location = 2) in vec4 aDiffuse;\n";
  if (key.hasSpecular) s += "layout(location = 3) in vec4 aSpecular;\n";
  // Stages may share a coordinate set, and declaring an attribute twice would not compile. With
  // stages 0 and 1 both on set 0, a single aTex0 appears, at location 4. Generated coordinates
  // need no attribute.
  bool setDeclared[8] = {};
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const FfStageKey& st = key.stages[i];
    if (!st.sampled || st.texGen || !st.texComponents || setDeclared[st.texSet]) continue;
    setDeclared[st.texSet] = true;
    s += "layout(location = " + Num(4u + st.texSet) + ") in vec4 aTex" + Num(st.texSet) + ";\n";
  }
  s += "uniform mat4 uWorldView;\nuniform mat4 uProjection;\nuniform mat3 uNormalMatrix;\n";
  s += "uniform vec4 uScreen;  // 2/W, 2/H, 1/W, 1/H of the render target\n";
  if (key.lighting) {
    s += "uniform vec4 uMaterialDiffuse, uMaterialAmbient, uMaterialSpecular, uMaterialEmissive;\n";
    s += "uniform float uMaterialPower;\nuniform vec4 uAmbient;\n";
    s += "uniform vec3 uLightDirection;  // towards the light, camera space\n";
    s += "uniform vec4 uLightDiffuse, uLightSpecular, uLightAmbient;\n";
  }
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    if (key.stages[i].sampled && key.stages[i].transformCount) s += "uniform mat4 uTexMatrix" + Num(i) + ";\n";
  }
  s += std::string(interp) + "out vec4 vDiffuse;\n" + interp + "out vec4 vSpecular;\n";
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    if (key.stages[i].sampled) s += "out vec4 vTex" + Num(i) + ";\n";
  }
  s += "void main() {\n";
  // Both start at zero because lighting and coordinate generation may name them even when the
  // vertex is pretransformed or has no normal.
  s += "  vec3 P = vec3(0.0);\n  vec3 N = vec3(0.0);\n";
  if (key.pretransformed) {
    // Screen pixels with centres on integer coordinates; depth in [0, 1]; 1/w for perspective.
    s += "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n";
    // On a target 800 pixels wide, x = 0 gives 0.5 * 2 / 800 - 1 = -0.99875, the centre of the
    // leftmost pixel. y is not negated, as row 0 of the target is the top one.
    s += "  vec2 ndc = (aPosition.xy + 0.5) * uScreen.xy - 1.0;\n";
    // Multiplying by w cancels GL's later division, so the position stays put while the other
    // outputs are interpolated with perspective. An input w of 0.5 gives w = 2.
    s += "  gl_Position = vec4(ndc, aPosition.z * 2.0 - 1.0, 1.0) * w;\n";
  } else {
    s += "  vec4 viewPos = uWorldView * vec4(aPosition.xyz, 1.0);\n  P = viewPos.xyz;\n";
    // Clip space spans 2 units over W pixels after division, so the 1/W added below shifts by half
    // a pixel; scaling it by clip.w makes it survive that division.
    s += "  vec4 clip = uProjection * viewPos;\n";
    // Direct3D's viewport puts pixel centres on integer coordinates and y down;
    // the render targets hold the top row first, depth maps [0, w] to [-w, w].
    s += "  gl_Position = vec4(clip.x + clip.w * uScreen.z, -clip.y + clip.w * uScreen.w,\n";
    s += "                     2.0 * clip.z - clip.w, clip.w);\n";
    if (key.hasNormal) {
      s += key.normalizeNormals ? "  N = normalize(uNormalMatrix * aNormal);\n" : "  N = uNormalMatrix * aNormal;\n";
    }
  }
  s += std::string("  vec4 vertexDiffuse = ") + (key.hasDiffuse ? "aDiffuse" : "vec4(1.0)") + ";\n";
  s += std::string("  vec4 vertexSpecular = ") + (key.hasSpecular ? "aSpecular" : "vec4(0.0)") + ";\n";
  if (key.lighting) {
    // Falls back to the material when the vertex lacks the requested colour, since naming an
    // undeclared attribute would not compile.
    auto source = [&](uint8_t mcs, const char* material) -> std::string {
      if (mcs == D3DMCS_COLOR1 && key.hasDiffuse) return "aDiffuse";
      if (mcs == D3DMCS_COLOR2 && key.hasSpecular) return "aSpecular";
      return material;
    };
    s += "  vec4 Dm = " + source(key.diffuseSource, "uMaterialDiffuse") + ";\n";
    s += "  vec4 Am = " + source(key.ambientSource, "uMaterialAmbient") + ";\n";
    s += "  vec4 Sm = " + source(key.specularSource, "uMaterialSpecular") + ";\n";
    s += "  vec4 Em = " + source(key.emissiveSource, "uMaterialEmissive") + ";\n";
    // Emission and global ambient apply even with the light off or behind the surface; the light's
    // own ambient is added outside the NdotL test for the same reason.
    s += "  vec3 lit = Em.rgb + Am.rgb * uAmbient.rgb;\n  vec3 highlight = vec3(0.0);\n";
    if (key.lightEnabled) {
      s += "  float NdotL = dot(N, uLightDirection);\n";
      s += "  lit += Am.rgb * uLightAmbient.rgb;\n";
      s += "  if (NdotL > 0.0) {\n    lit += Dm.rgb * uLightDiffuse.rgb * NdotL;\n";
      if (key.specularEnable) {
        // Without a local viewer, one constant direction stands for the eye, which saves
        // normalising the position for each vertex.
        s += key.localViewer ? "    vec3 V = normalize(-P);\n" : "    vec3 V = vec3(0.0, 0.0, -1.0);\n";
        s += "    float NdotH = dot(N, normalize(V + uLightDirection));\n";
        s += "    if (NdotH > 0.0) highlight = Sm.rgb * uLightSpecular.rgb * pow(NdotH, uMaterialPower);\n";
      }
      s += "  }\n";
    }
    // Alpha comes from the diffuse source alone; lights do not affect it.
    s += "  vDiffuse = vec4(clamp(lit, 0.0, 1.0), Dm.a);\n";
    s += "  vSpecular = vec4(clamp(highlight, 0.0, 1.0), 0.0);\n";
  } else {
    s += "  vDiffuse = vertexDiffuse;\n  vSpecular = vertexSpecular;\n";
  }
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const FfStageKey& st = key.stages[i];
    if (!st.sampled) continue;
    const std::string out = "vTex" + Num(i);
    std::string tc;
    // texGen holds the D3DTSS_TCI flags shifted down by 16, so 0 means the vertex's own
    // coordinates and 1 the camera-space normal.
    switch (st.texGen) {
      case D3DTSS_TCI_CAMERASPACENORMAL >> 16: tc = "vec4(N, 1.0)"; break;
      case D3DTSS_TCI_CAMERASPACEPOSITION >> 16: tc = "vec4(P, 1.0)"; break;
      case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16: {
        // The stage number in the name keeps two reflecting stages from declaring the same
        // variable twice.
        s += "  vec3 E" + Num(i) + " = normalize(-P);\n";
        tc = "vec4(2.0 * dot(E" + Num(i) + ", N) * N - E" + Num(i) + ", 1.0)";
        break;
      }
      case 0: {
        // Missing components are filled the Direct3D way: (u) → (u, 1, 0, 0), (u, v) → (u, v, 1, 0).
        const std::string a = "aTex" + Num(st.texSet);
        switch (st.texComponents) {
          case 1: tc = "vec4(" + a + ".x, 1.0, 0.0, 0.0)"; break;
          case 2: tc = "vec4(" + a + ".xy, 1.0, 0.0)"; break;
          case 3: tc = "vec4(" + a + ".xyz, 1.0)"; break;
          case 4: tc = a; break;
          default: tc = "vec4(0.0)"; break;
        }
        break;
      }
      default: tc = "vec4(0.0)"; break;  // sphere mapping is not emulated
    }
    // The filled-in components matter here: with (u, v, 1, 0) the matrix's third column is added
    // unscaled and acts as the translation.
    if (st.transformCount) tc = "uTexMatrix" + Num(i) + " * " + tc;
    s += "  " + out + " = " + tc + ";\n";
  }
  s += "}\n";
  return s;
}

std::string GenerateFragmentShader(const FfKey& key) {
  std::string s = "#version 330 core\n";
  const char* interp = key.flatShading ? "flat " : "";
  s += std::string(interp) + "in vec4 vDiffuse;\n" + interp + "in vec4 vSpecular;\n";
  s += "uniform vec4 uTextureFactor;\nuniform float uAlphaRef;\n";
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const FfStageKey& st = key.stages[i];
    if (st.sampled) s += "in vec4 vTex" + Num(i) + ";\nuniform sampler2D uTexture" + Num(i) + ";\n";
    if (IsBumpOp(st.colorOp)) s += "uniform vec4 uBumpMatrix" + Num(i) + ";\n";
    if (st.colorOp == D3DTOP_BUMPENVMAPLUMINANCE) s += "uniform vec2 uBumpLuminance" + Num(i) + ";\n";
  }
  s += "out vec4 fragColor;\n";
  s += "void main() {\n";
  // The first stage sees the diffuse colour as its current value, so with no stages the output is
  // plain diffuse, apart from specular and the alpha test.
  s += "  vec4 diffuse = vDiffuse;\n  vec4 specular = vSpecular;\n  vec4 current = diffuse;\n";
  s += "  vec2 bumpOffset = vec2(0.0);\n  float bumpLuminance = 1.0;\n";
  // A bump stage affects only the lookup of the stage right after it, so the previous operation is
  // all that has to be remembered.
  uint32_t previousOp = 0;
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const FfStageKey& st = key.stages[i];
    const std::string n = Num(i);
    s += "  // stage " + n + "\n";
    if (st.sampled) {
      const std::string v = "vTex" + n;
      std::string uv = v + ".xy";
      // The divisor is the last component the transform yields: a count of 3 gives "vTex0.xy /
      // vTex0.z". The count must not exceed 4, the table's last index.
      if (st.projected && st.transformCount >= 2) {
        static const char* kComponent[] = {"x", "x", "y", "z", "w"};
        uv = "(" + v + ".xy / " + v + "." + kComponent[st.transformCount] + ")";
      }
      if (IsBumpOp(previousOp)) uv = "(" + uv + " + bumpOffset)";
      s += "  vec4 tex" + n + " = texture(uTexture" + n + ", " + uv + ");\n";
      if (previousOp == D3DTOP_BUMPENVMAPLUMINANCE) s += "  tex" + n + ".rgb *= bumpLuminance;\n";
    }
    if (IsBumpOp(st.colorOp)) {
      // (du, dv) from this stage's map, turned by the bump matrix, shift the next stage's lookup.
      s += "  bumpOffset = vec2(uBumpMatrix" + n + ".x * tex" + n + ".r + uBumpMatrix" + n + ".z * tex" + n +
           ".g,\n                    uBumpMatrix" + n + ".y * tex" + n + ".r + uBumpMatrix" + n + ".w * tex" + n +
           ".g);\n";
      if (st.colorOp == D3DTOP_BUMPENVMAPLUMINANCE) {
        s += "  bumpLuminance = clamp(tex" + n + ".b * uBumpLuminance" + n + ".x + uBumpLuminance" + n +
             ".y, 0.0, 1.0);\n";
      }
    }
    // A bump stage leaves the colour alone, but its alpha operation still runs.
    const std::string rgb = IsBumpOp(st.colorOp) ? "current.rgb" : OpExpr(st.colorOp, st.colorArg, i, ".rgb");
    std::string alpha = st.alphaOp ? OpExpr(st.alphaOp, st.alphaArg, i, ".a") : "current.a";
    if (st.colorOp == D3DTOP_DOTPRODUCT3) alpha = rgb + ".r";  // the dot product goes to every channel
    // Colour and alpha are built in a single assignment, so both read the previous stage's
    // current; splitting it would let alpha see the new colour. Each stage clamps before the next
    // one reads the result.
    s += "  current = clamp(vec4(" + rgb + ", " + alpha + "), 0.0, 1.0);\n";
    previousOp = st.colorOp;
  }
  // Specular is added after the last stage and before the alpha test, and leaves alpha unchanged.
  if (key.specularEnable) s += "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
  // Zero means no alpha test. Otherwise the value indexes the table by D3DCMP number, 1 for never
  // to 8 for always, and larger values count as always.
  if (key.alphaFunc) {
    static const char* kCompare[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
    const uint32_t f = key.alphaFunc <= D3DCMP_ALWAYS ? key.alphaFunc : uint32_t{D3DCMP_ALWAYS};
    std::string test = kCompare[f];
    // The comparison runs in whole steps of 0…255, so == and != work on exact values: alpha 0.5
    // becomes floor(128.0) = 128. uAlphaRef has to be on that same scale.
    if (f != D3DCMP_NEVER && f != D3DCMP_ALWAYS) test = "floor(current.a * 255.0 + 0.5) " + test + " uAlphaRef";
    s += "  if (!(" + test + ")) discard;\n";
  }
  s += "  fragColor = current;\n}\n";
  return s;
}

FfProgramCache::~FfProgramCache() {
  for (auto& entry : programs_) objects_.Release(GlKind::Program, entry.second->program);
}

// The cache keeps ownership, and the pointer stays valid as the map grows because each program is
// allocated separately. A failed build is not stored, so asking for the same key again compiles
// again.
FfProgram* FfProgramCache::Get(const FfKey& key) {
  auto it = programs_.find(key);
  if (it != programs_.end()) return it->second.get();
  std::unique_ptr<FfProgram> program = Build(key);
  if (!program) return nullptr;
  FfProgram* raw = program.get();
  programs_.emplace(key, std::move(program));
  return raw;
}

namespace {

// Returns the shader even when compilation fails; a non-empty error is the signal, and Build
// releases the handle either way. Success leaves error untouched, so a vertex message survives a
// good fragment compile.
uint32_t CompileShader(GlObjects& objects, GLenum stage, const std::string& source, std::string& error) {
  const GLuint shader = glCreateShader(stage);
  objects.Adopt(GlKind::Shader, shader);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    error = std::string(stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + log;
  }
  return shader;
}

}  // namespace

std::unique_ptr<FfProgram> FfProgramCache::Build(const FfKey& key) {
  // Counts attempts, failed ones included.
  ++compileCount_;
  std::string error;
  const uint32_t vs = CompileShader(objects_, GL_VERTEX_SHADER, GenerateVertexShader(key), error);
  const uint32_t fs = CompileShader(objects_, GL_FRAGMENT_SHADER, GenerateFragmentShader(key), error);
  auto result = std::make_unique<FfProgram>();
  result->program = objects_.Create(GlKind::Program);
  glAttachShader(result->program, vs);
  glAttachShader(result->program, fs);
  glLinkProgram(result->program);
  glDetachShader(result->program, vs);
  glDetachShader(result->program, fs);
  objects_.Release(GlKind::Shader, vs);
  objects_.Release(GlKind::Shader, fs);
  GLint linked = GL_FALSE;
  glGetProgramiv(result->program, GL_LINK_STATUS, &linked);
  // A compile message takes precedence over the link log, which would only report the consequence.
  if (!linked || !error.empty()) {
    if (error.empty()) {
      char log[2048] = {};
      glGetProgramInfoLog(result->program, sizeof(log), nullptr, log);
      error = std::string("link: ") + log;
    }
    lastError_ = error;
    objects_.Release(GlKind::Program, result->program);
    return nullptr;
  }
  FfProgram& p = *result;
  const GLuint prog = p.program;
  auto loc = [prog](const std::string& name) { return glGetUniformLocation(prog, name.c_str()); };
  // Uniforms this key's shaders do not use get -1, a location at which GL ignores uploads, so a
  // caller may set them without asking.
  p.worldView = loc("uWorldView");
  p.projection = loc("uProjection");
  p.normalMatrix = loc("uNormalMatrix");
  p.screen = loc("uScreen");
  p.textureFactor = loc("uTextureFactor");
  p.alphaRef = loc("uAlphaRef");
  p.materialDiffuse = loc("uMaterialDiffuse");
  p.materialAmbient = loc("uMaterialAmbient");
  p.materialSpecular = loc("uMaterialSpecular");
  p.materialEmissive = loc("uMaterialEmissive");
  p.materialPower = loc("uMaterialPower");
  p.ambient = loc("uAmbient");
  p.lightDirection = loc("uLightDirection");
  p.lightDiffuse = loc("uLightDiffuse");
  p.lightSpecular = loc("uLightSpecular");
  p.lightAmbient = loc("uLightAmbient");
  // glUniform1i writes to the bound program, so it must be bound before the loop. Sampler i reads
  // texture unit i; the assignment is stored in the program and needs doing only once.
  glUseProgram(prog);
  for (uint32_t i = 0; i < kMaxStages; ++i) {
    p.texMatrix[i] = loc("uTexMatrix" + Num(i));
    p.bumpMatrix[i] = loc("uBumpMatrix" + Num(i));
    p.bumpLuminance[i] = loc("uBumpLuminance" + Num(i));
    const GLint sampler = loc("uTexture" + Num(i));
    if (sampler >= 0) glUniform1i(sampler, static_cast<GLint>(i));
  }
  // The program was bound behind the state cache's back; let the next draw bind what it needs.
  cache_.ForgetProgram();
  return result;
}

}  // namespace lumen
