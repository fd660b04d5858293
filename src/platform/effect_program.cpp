/*
 * Turns shader text into linked GL programs for effect passes. TranslateShaderGlsl rewrites GLSL
 * 1.20 by text replacement, while FixedFunctionVertexStage writes a complete vertex shader; both
 * produce the same lumen_TexCoord and lumen_Color outputs, so either can feed a translated pixel
 * shader. EffectProgram::Link compiles and links two sources, then records the device uniform
 * locations and the array sizes that later lookups use. GL names are registered with the shared
 * DeviceCore, which the program holds on to so that its destructor can hand its name back.
 */
#include "platform/effect_program.h"

#include <epoxy/gl.h>

#include "platform/device_core.h"

namespace lumen {

namespace {

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would never end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Texture lookups of translated shaders. Coordinates pass through
// lumen_Sane first: damaged effect data can compute NaN or infinite
// coordinates, which some GL drivers (llvmpipe among them) do not survive.
constexpr const char* kTextureFunctions =
    "vec2 lumen_Sane(vec2 c) { return clamp(mix(c, vec2(0.0), isnan(c)), -65536.0, 65536.0); }\n"
    "vec3 lumen_Sane(vec3 c) { return clamp(mix(c, vec3(0.0), isnan(c)), -65536.0, 65536.0); }\n"
    "vec4 lumen_Sane(vec4 c) { return clamp(mix(c, vec4(0.0), isnan(c)), -65536.0, 65536.0); }\n"
    "float lumen_Sane(float c) { return isnan(c) ? 0.0 : clamp(c, -65536.0, 65536.0); }\n"
    "#define texture2D(s, c) texture(s, lumen_Sane(c))\n"
    "#define texture2DProj(s, c) textureProj(s, lumen_Sane(c))\n"
    "#define texture2DLod(s, c, l) textureLod(s, lumen_Sane(c), lumen_Sane(l))\n"
    "#define texture2DProjLod(s, c, l) textureProjLod(s, lumen_Sane(c), lumen_Sane(l))\n"
    "#define texture2DGrad(s, c, dx, dy) textureGrad(s, lumen_Sane(c), lumen_Sane(dx), lumen_Sane(dy))\n"
    "#define texture3D(s, c) texture(s, lumen_Sane(c))\n"
    "#define texture3DLod(s, c, l) textureLod(s, lumen_Sane(c), lumen_Sane(l))\n"
    "#define textureCube(s, c) texture(s, lumen_Sane(c))\n"
    "#define textureCubeLod(s, c, l) textureLod(s, lumen_Sane(c), lumen_Sane(l))\n";

// Direct3D clip space to ours: pixel centres on integer coordinates, y down
// (targets hold the top row first), depth 0…w to -w…w. uScreen.zw = 1/W, 1/H.
constexpr const char* kClipFromDirect3D =
    "vec4 lumen_FromDirect3D(vec4 p) {\n"
    "  return vec4(p.x + p.w * uScreen.z, -p.y + p.w * uScreen.w, 2.0 * p.z - p.w, p.w);\n"
    "}\n";

// Returns 0 on failure, with the shader already released; on success the caller must release it
// through core.objects.
uint32_t CompileShader(DeviceCore& core, GLenum type, const std::string& source, std::string* error) {
  const GLuint shader = glCreateShader(type);
  core.objects.Adopt(GlKind::Shader, shader);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
    if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    core.objects.Release(GlKind::Shader, shader);
    return 0;
  }
  return shader;
}

}  // namespace

std::string TranslateShaderGlsl(const std::string& glsl120, ShaderStage stage) {
  std::string body = glsl120;
  const size_t version = body.find("#version");
  // The count runs through the line's newline: "#version 120" at offset 0 has its newline at 12,
  // so 13 characters go. The directive has to leave the body because the new one in the head must
  // come first.
  if (version != std::string::npos) body.erase(version, body.find('\n', version) + 1 - version);
  // An empty result means "not translatable". Output that writes gl_FragData without element 0 has
  // nothing to map to the single lumen_FragColor.
  if (body.find("gl_FragData[") != std::string::npos && body.find("gl_FragData[0]") == std::string::npos) {
    return {};
  }
  for (int target = 1; target < 4; ++target) {
    if (body.find("gl_FragData[" + std::to_string(target) + "]") != std::string::npos) return {};
  }
  ReplaceAll(body, "gl_TexCoord", "lumen_TexCoord");
  std::string head = "#version 330 core\n";
  head += kTextureFunctions;
  if (stage == ShaderStage::Vertex) {
    ReplaceAll(body, "gl_FrontSecondaryColor", "lumen_Color[1]");
    ReplaceAll(body, "gl_FrontColor", "lumen_Color[0]");
    // The leading newline restricts the match to declarations that begin a line, leaving the word
    // alone elsewhere.
    ReplaceAll(body, "\nattribute ", "\nin ");
    // The shader's own entry point becomes an ordinary function, so that the main appended below
    // can set defaults before it and convert the position after it.
    ReplaceAll(body, "void main()", "void lumen_main()");
    head += "out vec4 lumen_TexCoord[8];\nout vec4 lumen_Color[2];\nuniform vec4 uScreen;\n";
    body += kClipFromDirect3D;
    // Outputs the shader leaves unwritten read (0, 0, 0, 1), not whatever the driver has.
    body +=
        "void main() {\n"
        "  for (int i = 0; i < 8; ++i) lumen_TexCoord[i] = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "  lumen_Color[0] = lumen_Color[1] = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "  gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "  lumen_main();\n"
        "  gl_Position = lumen_FromDirect3D(gl_Position);\n"
        "}\n";
  } else {
    ReplaceAll(body, "gl_SecondaryColor", "lumen_Color[1]");
    ReplaceAll(body, "gl_Color", "lumen_Color[0]");
    ReplaceAll(body, "gl_FragColor", "lumen_FragColor");
    ReplaceAll(body, "gl_FragData[0]", "lumen_FragColor");
    ReplaceAll(body, "\nvarying ", "\nin ");
    head += "in vec4 lumen_TexCoord[8];\nin vec4 lumen_Color[2];\nout vec4 lumen_FragColor;\n";
  }
  // The head goes first because GLSL needs declarations before use: the body relies on the texture
  // macros, the arrays and, in vertex shaders, uScreen.
  return head + body;
}

std::string FixedFunctionVertexStage() {
  std::string s = "#version 330 core\n";
  s += "layout(location = " + std::to_string(kFfAttribPosition) + ") in vec4 aPosition;\n";
  s += "layout(location = " + std::to_string(kFfAttribDiffuse) + ") in vec4 aDiffuse;\n";
  s += "layout(location = " + std::to_string(kFfAttribSpecular) + ") in vec4 aSpecular;\n";
  for (uint32_t i = 0; i < 8; ++i) {
    s += "layout(location = " + std::to_string(kFfAttribTex0 + i) + ") in vec4 aTex" + std::to_string(i) + ";\n";
  }
  s += "uniform mat4 uWorldView;\nuniform mat4 uProjection;\nuniform vec4 uScreen;\n";
  s += "out vec4 lumen_TexCoord[8];\nout vec4 lumen_Color[2];\n";
  s += kClipFromDirect3D;
  s += "void main() {\n";
  // The input w is replaced by 1, so translations in uWorldView apply whatever w the vertex data
  // carries.
  s += "  gl_Position = lumen_FromDirect3D(uProjection * (uWorldView * vec4(aPosition.xyz, 1.0)));\n";
  for (uint32_t i = 0; i < 8; ++i) s += "  lumen_TexCoord[" + std::to_string(i) + "] = aTex" + std::to_string(i) + ";\n";
  s += "  lumen_Color[0] = aDiffuse;\n  lumen_Color[1] = aSpecular;\n}\n";
  return s;
}

std::unique_ptr<EffectProgram> EffectProgram::Link(const std::shared_ptr<DeviceCore>& core,
                                                   const std::string& vertexSource, const std::string& fragmentSource,
                                                   const AttributeBindings& attributes, std::string* error) {
  // The GL calls below act on whichever context is current, so this has to succeed before the
  // first of them.
  if (!core || !core->EnsureCurrent()) {
    if (error) *error = "the device is gone";
    return nullptr;
  }
  const uint32_t vs = CompileShader(*core, GL_VERTEX_SHADER, vertexSource, error);
  if (!vs) return nullptr;
  const uint32_t fs = CompileShader(*core, GL_FRAGMENT_SHADER, fragmentSource, error);
  if (!fs) {
    core->objects.Release(GlKind::Shader, vs);
    return nullptr;
  }
  std::unique_ptr<EffectProgram> result(new EffectProgram());
  // Set before the program exists: when linking fails, destroying result releases the program
  // through core_.
  result->core_ = core;
  const GLuint program = glCreateProgram();
  core->objects.Adopt(GlKind::Program, program);
  result->program_ = program;
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Attribute bindings take effect only at the next link, so they must precede glLinkProgram.
  for (const auto& [name, location] : attributes) glBindAttribLocation(program, location, name.c_str());
  glLinkProgram(program);
  ++core->externalProgramLinks;
  // GL keeps a deleted shader alive while it is attached, so both are detached before their
  // release.
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  core->objects.Release(GlKind::Shader, vs);
  core->objects.Release(GlKind::Shader, fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
    if (error) *error = std::string("link: ") + log;
    return nullptr;
  }
  FfProgram& u = result->deviceUniforms_;
  u.program = program;
  u.worldView = glGetUniformLocation(program, "uWorldView");
  u.projection = glGetUniformLocation(program, "uProjection");
  u.screen = glGetUniformLocation(program, "uScreen");
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name) - 1, nullptr, &size, &type, name);
    std::string base = name;
    // GL reports an array under its first element: "c[0]" with size 12 is stored as "c" with 12,
    // the plain name UniformSize compares with.
    if (const size_t bracket = base.find('['); bracket != std::string::npos) base.resize(bracket);
    result->uniformSizes_.emplace_back(base, size);
  }
  return result;
}

EffectProgram::~EffectProgram() {
  if (program_ && core_) core_->objects.Release(GlKind::Program, program_);
}

int32_t EffectProgram::UniformLocation(const std::string& name) const {
  return glGetUniformLocation(program_, name.c_str());
}

// Gives 0 for a name the linked program does not use, since only active uniforms were recorded; a
// plain uniform gives 1.
int32_t EffectProgram::UniformSize(const std::string& name) const {
  for (const auto& [uniform, size] : uniformSizes_) {
    if (uniform == name) return size;
  }
  return 0;
}

}  // namespace lumen
