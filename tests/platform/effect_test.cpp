// Effects: compiled D3DX effect binaries (the DigitalRise vectors in
// tests/data/effects) and built-in GLSL effects behind one interface.
// Filters are checked pixel by pixel against their formulas and against
// golden pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/builtin_effect.h"
#include "platform/d3dx_math.h"
#include "platform/device_fixture.h"
#include "platform/effect_binary.h"
#include "platform/mojo_effect.h"

namespace lumen::testing {
namespace {

// Draws a 32 by 32 quad through effects and reads the pixels back. The binary reader is tested
// first without a device; the fixture then gives each device test a source texture with known
// texels and a target of the same size, so one pixel corresponds to one texel. A draw needs its
// inputs set, then Begin, BeginPass, the draw, EndPass and End in that order. Later tests change
// names, call order, saved state and finally the file bytes, expecting either a clear failure or
// an effect that can still run.
constexpr uint32_t kSize = 32;

// A file that can't be opened gives an empty vector rather than an error, so the failure shows up
// in whatever parses the bytes. Binary mode keeps line-end translation from altering them on
// Windows.
std::vector<uint8_t> ReadData(const std::string& name) {
  std::ifstream in(std::string(LUMEN_TEST_DATA_DIR) + "/effects/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Rgba {
  float r, g, b, a;
};

// The channels become fractions of 255, and the top byte needs no mask because the unsigned shift
// leaves nothing above it. ToArgb turns the result back into the same value.
Rgba ToRgba(uint32_t argb) {
  return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
          (argb >> 24) / 255.0f};
}

// Clamping comes before rounding, so formulas may return values outside 0 to 1: white has a sepia
// red of 0.393 + 0.769 + 0.189 = 1.351, which is stored as 255. Without the clamp it would spill
// into the neighbouring channel.
uint32_t ToArgb(Rgba c) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Every texel its own colour and alpha.
Image SourcePicture() {
  Image image;
  image.width = image.height = kSize;
  image.format = D3DFMT_A8R8G8B8;
  image.pixels.resize(kSize * kSize * 4);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      // No channel leaves its byte within 32 by 32: alpha runs from 255 down to 100, red and green
      // from 4 to 252, blue from 250 down to 33. Texel (3, 7) is 0xF01C3CD5. A larger kSize would
      // soon make alpha and blue go below zero. Since no texel is 0, a cleared pixel can't be
      // mistaken for a copied one.
      const uint32_t argb = (255 - 5 * x) << 24 | (8 * x + 4) << 16 | (8 * y + 4) << 8 | (250 - 3 * x - 4 * y);
      // The packed value is copied in the machine's byte order; on a little-endian machine that
      // gives blue, green, red, alpha in memory, the layout of D3DFMT_A8R8G8B8.
      std::memcpy(&image.pixels[(y * kSize + x) * 4], &argb, 4);
    }
  }
  return image;
}

// Position in target pixels and one texture pair (FVF 0x102), the geometry the filters expect.
struct PixelVertex {
  float x, y, z, u, v;
};

class EffectTest : public DeviceTest {
 protected:
  // A fatal failure here makes the test framework skip the test body, so the tests use device_,
  // source_ and target_ without checking them again.
  void SetUp() override {
    DeviceTest::SetUp();
    device_ = MakeDevice(kSize, kSize, false);
    ASSERT_TRUE(device_);
    source_ = device_->CreateTextureFromImage(SourcePicture());
    target_ = device_->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    ASSERT_TRUE(source_ && target_);
    // The target stays bound for the whole test. The draw helpers rely on this and never set a
    // render target themselves.
    device_->SetRenderTarget(0, target_->GetSurfaceLevel(0));
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    // With culling off, the quad appears whatever winding a filter's vertex shader or a flipped
    // projection gives its triangles.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->Clear(D3DCLEAR_TARGET, 0x00000000, 1, 0);
  }

  // Failure is reported here with the file name and the reader's message, but as a non-fatal one,
  // so null can come back. Callers assert on the result before they use it.
  std::shared_ptr<Effect> Compiled(const std::string& file) {
    std::string error;
    auto effect = CreateCompiledEffect(*device_, ReadData(file), &error);
    EXPECT_TRUE(effect) << file << ": " << error;
    return effect;
  }

  // Corners are given in target pixels, not in clip space. Either the effect's vertex shader
  // scales them by ViewportSize, or the device transforms do so when a pass has no vertex shader.
  // The four strip vertices make two triangles.
  HRESULT DrawQuad() {
    const float s = static_cast<float>(kSize);
    const PixelVertex quad[] = {{0, 0, 0, 0, 0}, {s, 0, 0, 1, 0}, {0, s, 0, 0, 1}, {s, s, 0, 1, 1}};
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    return device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PixelVertex));
  }

  // Draws the quad through the given pass, or through every pass when pass < 0.
  void Run(Effect& effect, int pass = -1) {
    uint32_t passes = 0;
    ASSERT_EQ(effect.Begin(&passes, 0), D3D_OK);
    for (uint32_t i = 0; i < passes; ++i) {
      if (pass >= 0 && static_cast<uint32_t>(pass) != i) continue;
      ASSERT_EQ(effect.BeginPass(i), D3D_OK) << device_->lastProgramError();
      EXPECT_EQ(DrawQuad(), D3D_OK);
      EXPECT_EQ(effect.EndPass(), D3D_OK);
    }
    EXPECT_EQ(effect.End(), D3D_OK);
  }

  // Fails the test if either name is missing, so it suits only effects known to declare both. The
  // corruption run sets the same inputs itself because damaged names are expected there.
  void BindFilterInputs(Effect& effect) {
    const float viewport[] = {static_cast<float>(kSize), static_cast<float>(kSize)};
    EXPECT_EQ(effect.SetFloatArray("ViewportSize", viewport, 2), D3D_OK);
    EXPECT_EQ(effect.SetTexture("SourceTexture", source_), D3D_OK);
  }

  Image Result() { return device_->ReadSurface(*target_->GetSurfaceLevel(0)); }

  std::unique_ptr<Device> device_;
  std::shared_ptr<Texture> source_, target_;
};

// ---- Reading the containers ----

struct VectorCase {
  const char* file;
  std::vector<std::string> variables;
  std::vector<std::string> passes;
};

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// same table drives the reader test, the drawing test and the corruption run; a file added here
// takes part in all three.
const std::vector<VectorCase>& Vectors() {
  static const std::vector<VectorCase> cases = {
      {"CopyFilter.efb", {"ViewportSize", "SourceTexture"}, {""}},
      {"SepiaFilter.efb", {"ViewportSize", "Strength", "SourceTexture"}, {"Full", "Partial"}},
      {"SaturationFilter.efb", {"ViewportSize", "Saturation", "SourceTexture"}, {""}},
      {"NormalMapDistortionFilter.efb",
       {"ViewportSize", "Scale", "Offset", "Strength", "SourceTexture", "NormalMap"},
       {"Basic", "Blur4"}},
      {"GrainFilter.efb",
       {"ViewportSize", "Time", "Strength", "GrainScale", "LuminanceThreshold", "SourceTexture"},
       {"EqualNoise", "ScaledNoise"}},
      {"RadialBlur.efb", {"ViewportSize", "NumberOfSamples", "MaxBlurRadius", "MaxBlurAmount", "SourceTexture"}, {""}},
  };
  return cases;
}

TEST(EffectBinaryTest, ReadsEveryVector) {
  for (const VectorCase& c : Vectors()) {
    SCOPED_TRACE(c.file);
    EffectBinary binary;
    std::string error;
    ASSERT_TRUE(ReadEffectBinary(ReadData(c.file), &binary, &error)) << error;
    for (const std::string& name : c.variables) EXPECT_GE(binary.FindParameter(name), 0) << name;
    ASSERT_EQ(binary.techniques.size(), 1u);
    // The sizes must match before the loop below indexes both lists with the same counter, hence
    // the fatal assertion.
    ASSERT_EQ(binary.techniques[0].passes.size(), c.passes.size());
    for (size_t i = 0; i < c.passes.size(); ++i) {
      const FxPass& pass = binary.techniques[0].passes[i];
      EXPECT_EQ(pass.name, c.passes[i]);
      // Every pass of these filters has its own vertex and pixel shader, both stored.
      ASSERT_NE(binary.FindShader(pass.vertexShader), nullptr);
      ASSERT_NE(binary.FindShader(pass.pixelShader), nullptr);
      EXPECT_TRUE(binary.FindShader(pass.vertexShader)->vertex);
      EXPECT_FALSE(binary.FindShader(pass.pixelShader)->vertex);
    }
    // The sampler reads the source texture by name.
    const int sampler = binary.FindParameter("SourceSampler");
    ASSERT_GE(sampler, 0);
    bool readsSource = false;
    // A sampler holds several states and only some name a texture, so one match anywhere in the
    // list is enough.
    for (const FxState& state : binary.parameters[sampler].samplerStates) {
      readsSource |= state.textureName == "SourceTexture";
    }
    EXPECT_TRUE(readsSource);
  }
}

TEST(EffectBinaryTest, DefaultValuesAndShapes) {
  EffectBinary binary;
  ASSERT_TRUE(ReadEffectBinary(ReadData("SaturationFilter.efb"), &binary, nullptr));
  const FxParameter& viewport = binary.parameters[binary.FindParameter("ViewportSize")];
  EXPECT_EQ(viewport.valueClass, FxClass::Vector);
  EXPECT_EQ(viewport.columns, 2u);
  EXPECT_EQ(viewport.rows, 1u);
  const FxParameter& saturation = binary.parameters[binary.FindParameter("Saturation")];
  EXPECT_EQ(saturation.type, FxType::Float);
  EXPECT_EQ(saturation.registers[0], 0u);  // documented default 0
  // The lambda returns a copy of the parameter, and binding it to a const reference keeps that
  // copy alive until the end of the test.
  const FxParameter& samples = [] {
    static EffectBinary blur;
    ReadEffectBinary(ReadData("RadialBlur.efb"), &blur, nullptr);
    return blur.parameters[blur.FindParameter("NumberOfSamples")];
  }();
  EXPECT_EQ(samples.type, FxType::Int);
}

// ---- Running them ----

TEST_F(EffectTest, EveryVectorLoadsAndDrawsEveryPass) {
  auto normalMap = device_->CreateTextureFromImage(Checker(16, 4, 0xFF8080FF, 0xFFA060FF));
  for (const VectorCase& c : Vectors()) {
    SCOPED_TRACE(c.file);
    auto effect = Compiled(c.file);
    ASSERT_TRUE(effect);
    for (const std::string& name : c.variables) EXPECT_TRUE(effect->HasVariable(name)) << name;
    ASSERT_EQ(effect->TechniqueCount(), 1u);
    ASSERT_EQ(effect->PassCount(0), c.passes.size());
    for (size_t i = 0; i < c.passes.size(); ++i) EXPECT_EQ(effect->PassName(0, static_cast<uint32_t>(i)), c.passes[i]);
    BindFilterInputs(*effect);
    // The results of these three calls are ignored because most vectors lack some of the names. A
    // failed set changes nothing, so one block of settings serves the whole table.
    effect->SetTexture("NormalMap", normalMap);
    effect->SetFloat("NumberOfSamples", 4);
    effect->SetFloat("Strength", 0.5f);
    // Clearing for each file matters: pixels left by the previous filter would otherwise count as
    // covered.
    device_->Clear(D3DCLEAR_TARGET, 0x00000000, 1, 0);
    Run(*effect);
    // Whatever the filter does, it covered the target: no pixel kept the clear colour.
    const Image image = Result();
    uint32_t untouched = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) untouched += PixelAt(image, x, y) == 0;
    }
    // The limit is 256 of 1024 pixels, so a filter may produce transparent black in places, while
    // a draw that misses a quarter of the target or more fails.
    EXPECT_LT(untouched, kSize * kSize / 4);
  }
}

// A null golden skips the picture comparison and leaves only the formula check. A pass of -1 draws
// every pass. The setup function runs after the common inputs are bound, and the formula maps one
// source colour to the expected one.
struct FilterCase {
  const char* golden;
  const char* file;
  int pass;
  std::function<void(Effect&)> setup;
  std::function<Rgba(Rgba)> formula;
};

// Results can exceed 1 and are left that way. When Lerp mixes them with the source colour,
// clamping happens once, at the end, in ToArgb.
Rgba Sepia(Rgba c) {
  return {0.393f * c.r + 0.769f * c.g + 0.189f * c.b, 0.349f * c.r + 0.686f * c.g + 0.168f * c.b,
          0.272f * c.r + 0.534f * c.g + 0.131f * c.b, c.a};
}

Rgba Lerp(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The weights add up to 1, so a grey input stays as it is for any s. With s = 0.5, pure red has a
// grey of 0.2126 and becomes 0.6063 in red and 0.1063 in green and blue. At s = 1 the colour comes
// back unchanged.
Rgba Saturate(Rgba c, float s) {
  const float grey = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
  return {grey + (c.r - grey) * s, grey + (c.g - grey) * s, grey + (c.b - grey) * s, c.a};
}

TEST_F(EffectTest, FiltersMatchTheirFormulas) {
  const std::vector<FilterCase> cases = {
      {"effect_copy", "CopyFilter.efb", -1, [](Effect&) {}, [](Rgba c) { return c; }},
      {"effect_sepia_full", "SepiaFilter.efb", 0, [](Effect&) {}, Sepia},
      {"effect_sepia_partial", "SepiaFilter.efb", 1, [](Effect& e) { e.SetFloat("Strength", 0.4f); },
       [](Rgba c) { return Lerp(c, Sepia(c), 0.4f); }},
      {"effect_saturation_grey", "SaturationFilter.efb", -1, [](Effect&) {},  // default Saturation 0
       [](Rgba c) { return Saturate(c, 0.0f); }},
      {"effect_saturation_half", "SaturationFilter.efb", -1, [](Effect& e) { e.SetFloat("Saturation", 0.5f); },
       [](Rgba c) { return Saturate(c, 0.5f); }},
      {nullptr, "SaturationFilter.efb", -1, [](Effect& e) { e.SetFloat("Saturation", 1.0f); },
       [](Rgba c) { return c; }},
  };
  const Image source = SourcePicture();
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.golden ? c.golden : c.file);
    // Each case creates its effect anew. The case that relies on the default Saturation would
    // otherwise depend on what an earlier case had set.
    auto effect = Compiled(c.file);
    ASSERT_TRUE(effect);
    BindFilterInputs(*effect);
    c.setup(*effect);
    device_->Clear(D3DCLEAR_TARGET, 0x00000000, 1, 0);
    Run(*effect, c.pass);
    const Image image = Result();
    int worst = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        const uint32_t expected = ToArgb(c.formula(ToRgba(PixelAt(source, x, y))));
        // Only the largest distance is kept, so a wrong filter gives one failure per case instead
        // of up to 1024. The tolerance of 2 leaves room for rounding differences between the
        // shader and the formula here.
        worst = std::max(worst, ColorDistance(PixelAt(image, x, y), expected));
      }
    }
    EXPECT_LE(worst, 2);
    if (c.golden) {
      EXPECT_TRUE(MatchesGolden(image, c.golden));
    }
  }
}

TEST_F(EffectTest, PassWithoutVertexShaderTakesDeviceTransforms) {
  // CopyFilter with its pass's vertex-shader state renamed to a state that
  // does not exist: the pass keeps only its pixel shader.
  std::vector<uint8_t> bytes = ReadData("CopyFilter.efb");
  EffectBinary original;
  ASSERT_TRUE(ReadEffectBinary(bytes, &original, nullptr));
  bool patched = false;
  // The search steps through aligned words after the first 8 bytes. The value 146 may also occur
  // as a size, an offset or shader data, so each hit is tried on a fresh copy. It is accepted only
  // if the file still parses and its first pass has lost its vertex shader.
  for (size_t at = 8; at + 16 <= bytes.size() && !patched; at += 4) {
    uint32_t word;
    std::memcpy(&word, &bytes[at], 4);
    if (word != 146) continue;
    std::vector<uint8_t> candidate = bytes;
    const uint32_t unknown = 400;
    std::memcpy(&candidate[at], &unknown, 4);
    EffectBinary binary;
    if (ReadEffectBinary(candidate, &binary, nullptr) && binary.techniques[0].passes[0].vertexShader < 0) {
      bytes = candidate;
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  auto effect = Compiled("CopyFilter.efb");
  std::string error;
  auto pixelOnly = CreateCompiledEffect(*device_, bytes, &error);
  ASSERT_TRUE(pixelOnly) << error;
  pixelOnly->SetTexture("SourceTexture", source_);
  // Pixel p at Direct3D's screen position p - 0.5: the quad covers the target texel for texel.
  const float s = static_cast<float>(kSize);
  D3DXMATRIX projection;
  // The half-pixel shift puts pixel 10 at quad position 10.5, where u is 10.5 / 32, the centre of
  // texel 10. That is why the copy can be compared for equality. Passing a bottom larger than the
  // top makes y grow downwards, as in the source picture.
  D3DXMatrixOrthoOffCenterLH(&projection, 0.5f, s + 0.5f, s + 0.5f, 0.5f, 0.0f, 1.0f);
  device_->SetTransform(D3DTS_PROJECTION, projection);
  Run(*pixelOnly);
  const Image image = Result();
  const Image source = SourcePicture();
  for (uint32_t y = 0; y < kSize; y += 3) {
    for (uint32_t x = 0; x < kSize; x += 3) EXPECT_EQ(PixelAt(image, x, y), PixelAt(source, x, y)) << x << "," << y;
  }
  // A world transform moves it: half the target to the right, the left half keeps the clear colour.
  device_->Clear(D3DCLEAR_TARGET, 0x00000000, 1, 0);
  D3DXMATRIX world;
  // The shift is 16 pixels, so target pixel 19 shows source column 3 while pixel 5 lies outside
  // the quad.
  D3DXMatrixTranslation(&world, s / 2, 0, 0);
  device_->SetTransform(D3DTS_WORLD, world);
  Run(*pixelOnly);
  const Image moved = Result();
  EXPECT_EQ(PixelAt(moved, 5, 5), 0u);
  EXPECT_EQ(PixelAt(moved, kSize / 2 + 3, 7), PixelAt(source, 3, 7));
}

// ---- The interface ----

std::shared_ptr<Effect> MakeEffect(Device& device, bool builtIn) {
  if (builtIn) return FindBuiltInEffect(device, kBuiltInLibrary, kBuiltInCopyFilter);
  return CreateCompiledEffect(device, ReadData("CopyFilter.efb"));
}

// A caller that only knows the interface: copies the source through whatever effect it is given.
Image CopyThrough(Effect& effect, Device& device, std::shared_ptr<Texture> source,
                  std::shared_ptr<Texture> target) {
  const float viewport[] = {static_cast<float>(kSize), static_cast<float>(kSize)};
  effect.SetFloatArray("ViewportSize", viewport, 2);
  effect.SetTexture("SourceTexture", std::move(source));
  device.Clear(D3DCLEAR_TARGET, 0x00000000, 1, 0);
  uint32_t passes = 0;
  effect.Begin(&passes, 0);
  const float s = static_cast<float>(kSize);
  const PixelVertex quad[] = {{0, 0, 0, 0, 0}, {s, 0, 0, 1, 0}, {0, s, 0, 0, 1}, {s, s, 0, 1, 1}};
  for (uint32_t i = 0; i < passes; ++i) {
    effect.BeginPass(i);
    device.SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PixelVertex));
    effect.EndPass();
  }
  effect.End();
  return device.ReadSurface(*target->GetSurfaceLevel(0));
}

TEST_F(EffectTest, BuiltInAndCompiledEffectsAreInterchangeable) {
  auto builtIn = MakeEffect(*device_, true);
  auto compiled = MakeEffect(*device_, false);
  ASSERT_TRUE(builtIn && compiled);
  const Image viaBuiltIn = CopyThrough(*builtIn, *device_, source_, target_);
  const Image viaCompiled = CopyThrough(*compiled, *device_, source_, target_);
  const Image source = SourcePicture();
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      // Equality is required without a tolerance because a copy does no arithmetic on the colour,
      // and texels and pixels line up.
      ASSERT_EQ(PixelAt(viaBuiltIn, x, y), PixelAt(source, x, y)) << x << "," << y;
      ASSERT_EQ(PixelAt(viaCompiled, x, y), PixelAt(source, x, y)) << x << "," << y;
    }
  }
}

TEST_F(EffectTest, BuiltInRegistry) {
  EXPECT_TRUE(FindBuiltInEffect(*device_, "LUMEN_Builtin.DLL", kBuiltInCopyFilter));  // names compare without case
  EXPECT_FALSE(FindBuiltInEffect(*device_, kBuiltInLibrary, 9999));
  EXPECT_FALSE(FindBuiltInEffect(*device_, "common_res.dll", 90));
  // Registration takes no device, so the entry isn't tied to this fixture. Registering null
  // further down removes it again, which keeps it from leaking into later tests.
  RegisterBuiltInEffect("common_res.dll", 90, &CopyFilterEffect);
  auto registered = FindBuiltInEffect(*device_, "Common_Res.dll", 90);
  ASSERT_TRUE(registered);
  EXPECT_TRUE(registered->HasVariable("SourceTexture"));
  RegisterBuiltInEffect("common_res.dll", 90, nullptr);
  EXPECT_FALSE(FindBuiltInEffect(*device_, "common_res.dll", 90));
  // A description that samples a texture it does not declare is refused.
  BuiltInEffectDesc broken = CopyFilterEffect();
  broken.techniques[0].passes[0].samplers[0].texture = "Missing";
  std::string error;
  EXPECT_FALSE(CreateBuiltInEffect(*device_, broken, &error));
  EXPECT_NE(error.find("Missing"), std::string::npos);
}

TEST_F(EffectTest, BuiltInVariablesReachTheShader) {
  // Pixel stage only (device transforms), with a float4 tint and a matrix.
  BuiltInEffectDesc desc;
  // The shader text uses these names without declaring them, so a variable's name here must match
  // its use in the GLSL. Picture must also appear among the pass's samplers.
  desc.variables = {{"Tint", false, 1, 4, 0, {1, 1, 1, 1}}, {"Mix", false, 4, 4, 0, {}}, {"Picture", true, 1, 1, 0, {}}};
  BuiltInPass pass;
  pass.name = "P0";
  pass.pixelGlsl =
      "void main() {\n"
      "  vec4 c = texture(Picture, lumen_TexCoord[0].xy) * Tint;\n"
      "  lumen_FragColor = Mix * c;\n"
      "}\n";
  pass.samplers = {{"Picture", {}}};
  // The two techniques share one pass. The first one listed is current until another is chosen.
  desc.techniques = {{"Main", {pass}}, {"Other", {pass}}};
  std::string error;
  auto effect = CreateBuiltInEffect(*device_, desc, &error);
  ASSERT_TRUE(effect) << error;
  EXPECT_EQ(effect->CurrentTechnique(), "Main");
  const float tint[] = {0.5f, 1.0f, 0.25f, 1.0f};
  ASSERT_EQ(effect->SetFloatArray("Tint", tint, 4), D3D_OK);
  // v·M with M swapping red and blue.
  D3DXMATRIX swap;
  // Only four entries are written. The expected green and alpha rely on a default-constructed
  // matrix being the identity, with 1 at [1][1] and [3][3]. The result is symmetric, so it acts
  // the same on a row vector as on a column vector.
  swap.m[0][0] = swap.m[2][2] = 0;
  swap.m[0][2] = swap.m[2][0] = 1;
  ASSERT_EQ(effect->SetMatrix("Mix", swap), D3D_OK);
  // Both checker colours are equal, which makes a plain texture: the result doesn't depend on
  // where it is sampled.
  ASSERT_EQ(effect->SetTexture("Picture", device_->CreateTextureFromImage(Checker(4, 4, 0xFFC08040, 0xFFC08040))),
            D3D_OK);
  const float s = static_cast<float>(kSize);
  D3DXMATRIX projection;
  D3DXMatrixOrthoOffCenterLH(&projection, 0.5f, s + 0.5f, s + 0.5f, 0.5f, 0.0f, 1.0f);
  device_->SetTransform(D3DTS_PROJECTION, projection);
  Run(*effect);
  // Texel (0xC0, 0x80, 0x40) × tint (0.5, 1, 0.25) = (0x60, 0x80, 0x10), then red and blue swap.
  EXPECT_LE(ColorDistance(PixelAt(Result(), 10, 10), 0xFF108060u), 1);
}

TEST_F(EffectTest, UnknownNamesFailAndKeepState) {
  for (bool builtIn : {false, true}) {
    SCOPED_TRACE(builtIn ? "built-in" : "compiled");
    auto effect = MakeEffect(*device_, builtIn);
    ASSERT_TRUE(effect);
    const float size[] = {640, 480};
    // These values are there to survive the six failing calls that follow; a call that failed but
    // still wrote something would change them.
    ASSERT_EQ(effect->SetFloatArray("ViewportSize", size, 2), D3D_OK);
    EXPECT_NE(effect->SetFloat("NoSuchVariable", 3.0f), D3D_OK);
    EXPECT_NE(effect->SetFloatArray("NoSuchVariable", size, 2), D3D_OK);
    EXPECT_NE(effect->SetMatrix("NoSuchVariable", D3DXMATRIX()), D3D_OK);
    EXPECT_NE(effect->SetTexture("NoSuchTexture", source_), D3D_OK);
    EXPECT_NE(effect->SetTexture("ViewportSize", source_), D3D_OK);  // a number is not a texture
    EXPECT_NE(effect->SetFloat("SourceTexture", 1.0f), D3D_OK);      // nor a texture a number
    const std::vector<float> values = effect->GetFloats("ViewportSize");
    // More than two values may come back, so only the first two are compared.
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values[0], 640.0f);
    EXPECT_EQ(values[1], 480.0f);
    const std::string technique = effect->CurrentTechnique();
    EXPECT_NE(effect->SetTechnique("NoSuchTechnique"), D3D_OK);
    EXPECT_EQ(effect->CurrentTechnique(), technique);
    // Extra values are ignored, a short array changes only its part.
    const float many[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(effect->SetFloatArray("ViewportSize", many, 5), D3D_OK);
    // The five-value set stored 1 and 2. This one replaces the first with 9 and has to leave the 2
    // alone.
    ASSERT_EQ(effect->SetFloat("ViewportSize", 9), D3D_OK);
    EXPECT_EQ(effect->GetFloats("ViewportSize")[0], 9.0f);
    EXPECT_EQ(effect->GetFloats("ViewportSize")[1], 2.0f);
  }
}

TEST_F(EffectTest, SequenceRulesAndDeviceLoss) {
  auto effect = Compiled("SepiaFilter.efb");
  ASSERT_TRUE(effect);
  uint32_t passes = 99;
  EXPECT_NE(effect->BeginPass(0), D3D_OK);  // not begun
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(passes, 2u);
  EXPECT_NE(effect->Begin(&passes, 0), D3D_OK);  // already begun
  EXPECT_NE(effect->BeginPass(2), D3D_OK);       // no such pass
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  // A refused call must not disturb the open sequence: EndPass still closes pass 0 after this, and
  // End still succeeds.
  EXPECT_NE(effect->BeginPass(1), D3D_OK);  // inside a pass
  EXPECT_EQ(effect->EndPass(), D3D_OK);
  EXPECT_EQ(effect->End(), D3D_OK);
  EXPECT_NE(effect->End(), D3D_OK);

  ASSERT_EQ(effect->OnLostDevice(), D3D_OK);
  EXPECT_NE(effect->Begin(&passes, 0), D3D_OK);
  // Begin writes 0 when it fails here, replacing the 2 from before. A caller that ignores the
  // result and loops over the passes then draws nothing.
  EXPECT_EQ(passes, 0u);
  ASSERT_EQ(effect->OnResetDevice(), D3D_OK);
  // Inputs are bound after the reset, and drawing pass 0 shows that the effect works again and not
  // just that the call succeeded.
  BindFilterInputs(*effect);
  Run(*effect, 0);
  EXPECT_LE(ColorDistance(PixelAt(Result(), 3, 3), ToArgb(Sepia(ToRgba(PixelAt(SourcePicture(), 3, 3))))), 2);
}

TEST_F(EffectTest, EndPutsBackTheStatesThePassesChanged) {
  auto effect = Compiled("CopyFilter.efb");
  ASSERT_TRUE(effect);
  BindFilterInputs(*effect);
  auto mine = device_->CreateTextureFromImage(Checker(4, 2, 0xFF000000, 0xFFFFFFFF));
  device_->SetTexture(0, mine);
  // Mirror differs from Direct3D's default of wrap, so a restore that merely went back to defaults
  // would be noticed.
  device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
  device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
  uint32_t passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  EXPECT_EQ(device_->GetTexture(0), source_);
  EXPECT_NE(device_->GetExternalProgram(), nullptr);
  effect->EndPass();
  // The program is released at EndPass, but the texture and sampler states come back only at End.
  // Code that draws between the two still sees the effect's texture.
  EXPECT_EQ(device_->GetExternalProgram(), nullptr);
  effect->End();
  EXPECT_EQ(device_->GetTexture(0), mine);
  EXPECT_EQ(device_->GetSamplerState(0, D3DSAMP_ADDRESSU), D3DTADDRESS_MIRROR);
  // Without state saving the effect's bindings stay.
  ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
  effect->BeginPass(0);
  effect->EndPass();
  effect->End();
  EXPECT_EQ(device_->GetTexture(0), source_);
  // The fixed-function pipeline draws again after the effect.
  device_->Clear(D3DCLEAR_TARGET, 0x00000000, 1, 0);
  // After the unsaved run the effect's bindings are still on the device, so plain states and a
  // texture of its own are set before the fixed-function draw.
  PlainTextureStates(*device_);
  device_->SetTexture(0, device_->CreateTextureFromImage(Checker(4, 4, 0xFF2040A0, 0xFF2040A0)));
  // The qualification is needed because the fixture's own DrawQuad, which takes no arguments,
  // hides the inherited one.
  ASSERT_EQ(DeviceTest::DrawQuad(*device_, ScreenQuad(0, 0, kSize, kSize)), D3D_OK);
  EXPECT_EQ(PixelAt(Result(), 9, 9), 0xFF2040A0u);
}

TEST_F(EffectTest, NoProgramIsBuiltAfterTheFirstFrame) {
  auto sepia = Compiled("SepiaFilter.efb");
  auto blur = Compiled("RadialBlur.efb");
  auto builtIn = MakeEffect(*device_, true);
  ASSERT_TRUE(sepia && blur && builtIn);
  uint64_t afterFirstFrame = 0;
  for (int frame = 0; frame < 4; ++frame) {
    device_->Clear(D3DCLEAR_TARGET, 0x00000000, 1, 0);
    for (Effect* effect : {sepia.get(), blur.get(), builtIn.get()}) {
      BindFilterInputs(*effect);
      // Values change from frame to frame, with Strength going from 0 to 0.3 and NumberOfSamples
      // from 2 to 5, so the test also shows that new values need no new program. The results are
      // ignored because no effect here has both variables.
      effect->SetFloat("Strength", 0.1f * frame);
      effect->SetFloat("NumberOfSamples", 2.0f + frame);
      Run(*effect);
    }
    PlainTextureStates(*device_);
    device_->SetTexture(0, source_);
    // The fixed-function draw is part of each frame, so switching between it and the effects must
    // not cause a rebuild either.
    DeviceTest::DrawQuad(*device_, ScreenQuad(0, 0, 8, 8));
    if (frame == 0) afterFirstFrame = device_->programCompileCount();
  }
  // Guards the next check: two equal counts would prove nothing if the counter never moved.
  EXPECT_GT(afterFirstFrame, 0u);
  EXPECT_EQ(device_->programCompileCount(), afterFirstFrame);
}

// ---- Malformed data ----

TEST_F(EffectTest, MalformedBytesGiveNoEffectAndNeverCrash) {
  const std::vector<uint8_t> copy = ReadData("CopyFilter.efb");
  const std::vector<std::vector<uint8_t>> refused = {
      {},
      {0x01, 0x09, 0xFF},
      {0x01, 0x09, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x00},                       // magic, nothing after
      {0x01, 0x09, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4},          // start offset past the end
      {'n', 'o', 't', ' ', 'a', 'n', ' ', 'e', 'f', 'f', 'e', 'c', 't', '!'},  // foreign
      std::vector<uint8_t>(copy.begin(), copy.begin() + copy.size() / 2),
  };
  for (const auto& bytes : refused) {
    std::string error;
    EXPECT_EQ(CreateCompiledEffect(*device_, bytes, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
  // A shader's own constant table whose first constant's type claims structure
  // members far outside the table (MojoShader would follow the offset).
  {
    std::vector<uint8_t> bytes = copy;
    const uint8_t ctab[] = {'C', 'T', 'A', 'B'};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(ctab), std::end(ctab));
    ASSERT_NE(at, bytes.end());
    // Offsets inside the constant table count from just after the four-byte tag. The word at 16
    // leads to the first constant, and the word at 12 within that constant leads to its type
    // record. Bytes 10 and 12 of the type hold the member count and the member offset, which are
    // overwritten below.
    const size_t table = size_t(at - bytes.begin()) + 4;
    auto word = [&](size_t offset) {
      uint32_t v = 0;
      std::memcpy(&v, &bytes[table + offset], 4);
      return v;
    };
    const size_t type = table + word(word(16) + 12);
    ASSERT_LT(type + 16, bytes.size());
    const uint16_t members = 5;
    const uint32_t far = 0x7FFFFFF0u;
    std::memcpy(&bytes[type + 10], &members, 2);
    std::memcpy(&bytes[type + 12], &far, 4);
    std::string error;
    EXPECT_EQ(CreateCompiledEffect(*device_, bytes, &error), nullptr);
    EXPECT_NE(error.find("constant table"), std::string::npos) << error;
  }
  // Every cut of every vector, and seeded corruptions: creation either fails or
  // gives an effect that runs its passes.
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps at 2^32, so a fixed seed gives the same corruptions on every run.
  // The first value is 87628868, which is divisible by 4, so the first variant changes one byte.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  uint32_t created = 0, tried = 0;
  // Return values inside a run are mostly ignored because damaged data may fail at any step. What
  // counts is that the process survives and that an effect which begins can be ended.
  auto exercise = [&](const std::vector<uint8_t>& bytes) {
    ++tried;
    auto effect = CreateCompiledEffect(*device_, bytes);
    if (!effect) return;
    ++created;
    const float viewport[] = {static_cast<float>(kSize), static_cast<float>(kSize)};
    effect->SetFloatArray("ViewportSize", viewport, 2);  // names may be damaged: results vary
    effect->SetTexture("SourceTexture", source_);
    uint32_t passes = 0;
    if (effect->Begin(&passes, 0) != D3D_OK) return;
    for (uint32_t i = 0; i < passes; ++i) {
      effect->BeginPass(i);
      DrawQuad();
      effect->EndPass();
    }
    effect->End();
    Result();  // waits for the rendering, so a fault shows up with the data that caused it
  };
  for (const VectorCase& c : Vectors()) {
    const std::vector<uint8_t> bytes = ReadData(c.file);
    // Cuts start with the empty file and go up in steps of 7 bytes, always short of the full
    // length.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) exercise({bytes.begin(), bytes.begin() + cut});
    for (int variant = 0; variant < 150; ++variant) {
      std::vector<uint8_t> corrupt = bytes;
      const int flips = 1 + static_cast<int>(next() % 4);
      // The right side of an assignment is evaluated first in C++17, so the new byte is drawn
      // before its position. Drawing them the other way round would give different corruptions
      // from the same seed. The byte comes from the top bits because the low bits of such a
      // generator repeat quickly.
      for (int f = 0; f < flips; ++f) corrupt[next() % corrupt.size()] = static_cast<uint8_t>(next() >> 24);
      exercise(corrupt);
    }
  }
  // Six files with 150 variants give 900 runs, and the 1432 bytes of SaturationFilter alone add
  // 205 cuts. Fewer than 1000 would mean that part of the loop didn't run.
  EXPECT_GT(tried, 1000u);
  EXPECT_LT(created, tried);
}

TEST_F(EffectTest, DamagedShaderStillDrawsSafely) {
  // Three bytes changed in SaturationFilter (found by the corruption run
  // above): the variable name no longer matches the shader's constant, and
  // the vertex shader writes only the y of its texture coordinate. The x
  // the shader leaves unwritten must not reach the sampler as garbage.
  std::vector<uint8_t> bytes = ReadData("SaturationFilter.efb");
  // The positions below fit only this exact file; a rebuilt one with another size stops the test
  // here. The new byte values are written in octal.
  ASSERT_EQ(bytes.size(), 1432u);
  bytes[104] = 0366;
  bytes[1060] = 0115;
  bytes[1370] = 0222;
  std::string error;
  auto effect = CreateCompiledEffect(*device_, bytes, &error);
  ASSERT_TRUE(effect) << error;
  EXPECT_FALSE(effect->HasVariable("Saturation"));
  BindFilterInputs(*effect);
  Run(*effect);
  // Unwritten x reads 0: every pixel of a row shows the grey of texel column 0.
  const Image image = Result();
  // The first and last columns differ strongly in the source, with red 4 against 252 and alpha 255
  // against 100. They can match only if x has no influence on the sampling.
  for (uint32_t y = 0; y < kSize; y += 5) EXPECT_EQ(PixelAt(image, 0, y), PixelAt(image, kSize - 1, y)) << y;
}

}  // namespace
}  // namespace lumen::testing
